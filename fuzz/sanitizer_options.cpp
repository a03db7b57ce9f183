// AddressSanitizer settings of every fuzz target; ASAN_OPTIONS still
// overrides them.
//
// Freed memory is kept from reuse until 16 MiB more have been freed, not
// the default 256 MiB: a run frees far less than that, so a use after free
// within a run is still caught, while cycling through 256 MiB of held
// memory cost page faults on every run (two to three times fewer runs per
// second in the slower targets).
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options() {
  return "quarantine_size_mb=16";
}
