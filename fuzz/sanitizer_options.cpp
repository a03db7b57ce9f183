// AddressSanitizer settings of every fuzz target; ASAN_OPTIONS still
// overrides them.
//
// Freed memory is kept from reuse until 16 MiB more have been freed, not
// the default 256 MiB: a run frees far less than that, so a use after free
// within a run is still caught, while cycling through 256 MiB of held
// memory cost page faults on every run (two to three times fewer runs per
// second in the slower targets).
//
// The stack recorded at each allocation and release is 8 frames deep, not
// 30: recording it is a tenth of a run in the targets that allocate most,
// and 8 frames still name the caller in the kit. Set
// ASAN_OPTIONS=malloc_context_size=30 when reproducing a finding for the
// whole stacks.
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options() {
  return "quarantine_size_mb=16:malloc_context_size=8";
}
