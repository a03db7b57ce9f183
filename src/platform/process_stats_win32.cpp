#include <windows.h>
// windows.h first: the others need its types.
#include <psapi.h>
#include <tlhelp32.h>

#include <cstdint>

#include "platform/process_stats.h"

namespace platform {

namespace {

int ThreadCount() {
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snap == INVALID_HANDLE_VALUE) return -1;
  DWORD pid = GetCurrentProcessId();
  int count = 0;
  THREADENTRY32 te;
  te.dwSize = sizeof te;
  for (BOOL ok = Thread32First(snap, &te); ok; ok = Thread32Next(snap, &te)) {
    if (te.th32OwnerProcessID == pid) ++count;
  }
  CloseHandle(snap);
  return count;
}

// Takes indexes until TlsAlloc fails, then gives them all back. A process
// has 64 + 1024 indexes; the array is static so the reading itself moves no
// heap memory.
int FreeTlsIndexes() {
  static DWORD taken[2048];
  int n = 0;
  while (n < static_cast<int>(sizeof taken / sizeof taken[0])) {
    DWORD index = TlsAlloc();
    if (index == TLS_OUT_OF_INDEXES) break;
    taken[n++] = index;
  }
  for (int i = 0; i < n; ++i) TlsFree(taken[i]);
  return n;
}

// Wine answers 0 for the handle count; there the open handles are counted
// one by one (handle values are multiples of 4).
int CountHandles() {
  DWORD count = 0;
  if (GetProcessHandleCount(GetCurrentProcess(), &count) && count > 0) return static_cast<int>(count);
  int n = 0;
  for (uintptr_t value = 4; value < 4 * 65536; value += 4) {
    DWORD flags;
    if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++n;
  }
  return n;
}

// The private memory committed in the process's address space, region by
// region: what PrivateUsage counts on Windows, in the program's own view.
int64_t CommittedPrivateBytes() {
  int64_t total = 0;
  const char* at = nullptr;
  MEMORY_BASIC_INFORMATION mbi;
  while (VirtualQuery(at, &mbi, sizeof mbi) == sizeof mbi) {
    if (mbi.State == MEM_COMMIT && mbi.Type == MEM_PRIVATE) total += static_cast<int64_t>(mbi.RegionSize);
    const char* next = static_cast<const char*>(mbi.BaseAddress) + mbi.RegionSize;
    if (next <= at) break;  // the top of the address space
    at = next;
  }
  return total;
}

}  // namespace

ProcessStats ReadProcessStats() {
  ProcessStats s{};
  PROCESS_MEMORY_COUNTERS_EX pmc{};
  pmc.cb = sizeof pmc;
  if (GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&pmc), sizeof pmc)) {
    // The commit charge. Wine leaves PrivateUsage 0 and gives the host
    // process's anonymous resident memory in PagefileUsage, which under
    // qemu-i386 (32-bit wine on a kernel without IA32 emulation) is mostly
    // the emulator's cache of translated code; there the committed private
    // regions of the address space stand in for it.
    s.private_bytes = pmc.PrivateUsage > 0 ? static_cast<int64_t>(pmc.PrivateUsage) : CommittedPrivateBytes();
    s.working_set = static_cast<int64_t>(pmc.WorkingSetSize);
  } else {
    s.private_bytes = -1;
    s.working_set = -1;
  }
  s.open_handles = CountHandles();
  s.threads = ThreadCount();
  s.free_tls_indexes = FreeTlsIndexes();
  return s;
}

}  // namespace platform
