#include <windows.h>
// windows.h first: the others need its types.
#include <psapi.h>
#include <tlhelp32.h>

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

}  // namespace

ProcessStats ReadProcessStats() {
  ProcessStats s{};
  PROCESS_MEMORY_COUNTERS_EX pmc{};
  pmc.cb = sizeof pmc;
  if (GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&pmc), sizeof pmc)) {
    s.private_bytes = static_cast<int64_t>(pmc.PrivateUsage);
    s.working_set = static_cast<int64_t>(pmc.WorkingSetSize);
  } else {
    s.private_bytes = -1;
    s.working_set = -1;
  }
  DWORD handles = 0;
  s.open_handles = GetProcessHandleCount(GetCurrentProcess(), &handles) ? static_cast<int>(handles) : -1;
  s.threads = ThreadCount();
  s.free_tls_indexes = FreeTlsIndexes();
  return s;
}

}  // namespace platform
