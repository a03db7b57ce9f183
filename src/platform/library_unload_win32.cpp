// The thread functions of the C++ runtime inside each DLL, and the release
// of everything the DLL's copy of the runtime holds when the DLL is freed.
//
// The runtime (libstdc++, libgcc) is linked into every DLL and calls
// pthread_once, the mutex, condition and key functions. The stock
// implementation gives each DLL copy a thread-local-storage index, handles
// and memory that it never returns, so a DLL loaded and freed for every sale
// would use up the process's 1,088 indexes. The DLL link (top-level
// CMakeLists.txt) redirects those calls with --wrap to the __wrap_ functions
// below, whose state lives in lists that the unload step empties.
//
// Locks and conditions are slim reader/writer locks and condition
// variables, created on first use from the runtime's static initialisers;
// keys share one TLS index per DLL. When the DLL is freed (not at process
// exit), after its static objects are destroyed: the AtLibraryUnload work
// runs, every thread's key values go to their destructors (which free the
// runtime's thread-local variables), the TLS index is freed, the runtime's
// emergency exception buffer is released and the lock objects are freed.
#include <windows.h>
// windows.h first: pthread.h needs its types.
#include <pthread.h>

#include <cerrno>
#include <cstdint>
#include <ctime>

#include "platform/library_unload.h"

// libstdc++ frees its emergency exception buffer here (meant for leak
// checkers; it has no header).
namespace __gnu_cxx {
void __freeres() noexcept;
}

// The image base of the module this file is linked into.
extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace {

// --- the lists of live objects -------------------------------------------

struct Node {
  Node* prev;
  Node* next;
};

// One lock for every list; it is only taken to add, remove or walk.
SRWLOCK g_lists = SRWLOCK_INIT;

// Set once the DLL's lock objects are freed, in the last step of its
// unloading. Exit functions of the runtime registered before that step
// (libgcc's removal of the DLL's unwind tables, on 32-bit) still lock and
// unlock their static mutexes afterwards: those calls must not touch the
// freed objects (they would write into the process heap's free blocks).
// The loader lock is held and no other thread runs the DLL's code, so the
// locks have nothing left to exclude.
volatile bool g_released = false;

struct List {
  Node head{&head, &head};
  void Add(Node* n) {
    AcquireSRWLockExclusive(&g_lists);
    n->prev = &head;
    n->next = head.next;
    head.next->prev = n;
    head.next = n;
    ReleaseSRWLockExclusive(&g_lists);
  }
  void Remove(Node* n) {
    AcquireSRWLockExclusive(&g_lists);
    n->prev->next = n->next;
    n->next->prev = n->prev;
    ReleaseSRWLockExclusive(&g_lists);
  }
  // Takes the first node off the list; nullptr when empty.
  Node* Take() {
    AcquireSRWLockExclusive(&g_lists);
    Node* n = head.next == &head ? nullptr : head.next;
    if (n != nullptr) {
      n->prev->next = n->next;
      n->next->prev = n->prev;
    }
    ReleaseSRWLockExclusive(&g_lists);
    return n;
  }
};

// The process heap, not malloc: the C runtime may already be shutting down
// for this module when the lists are emptied.
void* Allocate(size_t size) { return HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size); }
void Release(void* p) {
  if (p != nullptr) HeapFree(GetProcessHeap(), 0, p);
}

// Milliseconds from now until the CLOCK_REALTIME time `t`, 0 when passed.
DWORD MsUntil(const struct timespec* t) {
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  int64_t now_100ns = (static_cast<int64_t>(ft.dwHighDateTime) << 32 | ft.dwLowDateTime) - 116444736000000000LL;
  int64_t left_ms = (static_cast<int64_t>(t->tv_sec) * 1000 + t->tv_nsec / 1000000) - now_100ns / 10000;
  if (left_ms <= 0) return 0;
  if (left_ms >= INFINITE) return INFINITE - 1;
  return static_cast<DWORD>(left_ms);
}

// --- locks -----------------------------------------------------------------

struct Mutex : Node {
  SRWLOCK lock;
  int type;              // PTHREAD_MUTEX_NORMAL, _ERRORCHECK or _RECURSIVE
  volatile DWORD owner;  // thread holding it, 0 when free
  unsigned depth;        // times the owner holds it
};
List g_mutexes;

constexpr intptr_t kNormalInit = PTHREAD_MUTEX_INITIALIZER;
constexpr intptr_t kErrorcheckInit = PTHREAD_ERRORCHECK_MUTEX_INITIALIZER;
constexpr intptr_t kRecursiveInit = PTHREAD_RECURSIVE_MUTEX_INITIALIZER;

// A mutex that is still one of the static initialisers (0 after destroy).
bool IsMutexInit(intptr_t v) { return v == 0 || v == kNormalInit || v == kErrorcheckInit || v == kRecursiveInit; }

Mutex* MutexOf(pthread_mutex_t* m) {
  intptr_t v = __atomic_load_n(m, __ATOMIC_ACQUIRE);
  if (!IsMutexInit(v)) return reinterpret_cast<Mutex*>(v);
  auto* made = static_cast<Mutex*>(Allocate(sizeof(Mutex)));
  if (made == nullptr) return nullptr;
  made->type = v == kRecursiveInit    ? PTHREAD_MUTEX_RECURSIVE
               : v == kErrorcheckInit ? PTHREAD_MUTEX_ERRORCHECK
                                      : PTHREAD_MUTEX_NORMAL;
  g_mutexes.Add(made);
  if (__atomic_compare_exchange_n(m, &v, reinterpret_cast<intptr_t>(made), false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
    return made;
  }
  // Another thread made it first; v now holds its object.
  g_mutexes.Remove(made);
  Release(made);
  return reinterpret_cast<Mutex*>(v);
}

bool HeldByCaller(const Mutex* mu) { return mu->owner == GetCurrentThreadId(); }

void TakeOwnership(Mutex* mu) {
  mu->owner = GetCurrentThreadId();
  mu->depth = 1;
}

// --- conditions ------------------------------------------------------------

struct Cond : Node {
  CONDITION_VARIABLE cv;
};
List g_conds;

constexpr intptr_t kCondInit = PTHREAD_COND_INITIALIZER;

Cond* CondOf(pthread_cond_t* c) {
  intptr_t v = __atomic_load_n(c, __ATOMIC_ACQUIRE);
  if (v != kCondInit && v != 0) return reinterpret_cast<Cond*>(v);
  auto* made = static_cast<Cond*>(Allocate(sizeof(Cond)));
  if (made == nullptr) return nullptr;
  g_conds.Add(made);
  if (__atomic_compare_exchange_n(c, &v, reinterpret_cast<intptr_t>(made), false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
    return made;
  }
  g_conds.Remove(made);
  Release(made);
  return reinterpret_cast<Cond*>(v);
}

// Waits on `cv` with `mu` held by the caller, who holds it again
// afterwards as many times as before. false on time-out.
bool WaitOn(Cond* cv, Mutex* mu, DWORD ms) {
  unsigned depth = mu->depth;
  mu->owner = 0;
  mu->depth = 0;
  BOOL woken = SleepConditionVariableSRW(&cv->cv, &mu->lock, ms, 0);
  mu->owner = GetCurrentThreadId();
  mu->depth = depth;
  return woken != FALSE;
}

// --- keys ------------------------------------------------------------------

// The runtime uses one key (for its thread-local variables); a few spare.
constexpr unsigned kMaxKeys = 32;

bool g_key_used[kMaxKeys];
void (*g_key_destructor[kMaxKeys])(void*);

// Each thread's key values, found through the one TLS index of this DLL.
struct ThreadValues : Node {
  void* value[kMaxKeys];
};
List g_threads;
volatile DWORD g_tls = TLS_OUT_OF_INDEXES;

ThreadValues* CallerValues() {
  DWORD tls = g_tls;
  if (tls == TLS_OUT_OF_INDEXES) return nullptr;
  return static_cast<ThreadValues*>(TlsGetValue(tls));
}

// Hands a thread's values to the key destructors, as a thread exit does:
// again while destructors set new values, at most four rounds.
void RunDestructors(ThreadValues* t) {
  for (int round = 0; round < 4; ++round) {
    bool ran = false;
    for (unsigned k = 0; k < kMaxKeys; ++k) {
      AcquireSRWLockShared(&g_lists);
      void (*destructor)(void*) = g_key_destructor[k];
      ReleaseSRWLockShared(&g_lists);
      void* value = t->value[k];
      if (value == nullptr || destructor == nullptr) continue;
      t->value[k] = nullptr;
      destructor(value);
      ran = true;
    }
    if (!ran) return;
  }
}

// A thread that ends while the DLL is loaded gives its values back here.
void NTAPI OnThreadEvent(PVOID, DWORD reason, PVOID) {
  if (reason != DLL_THREAD_DETACH) return;
  ThreadValues* t = CallerValues();
  if (t == nullptr) return;
  RunDestructors(t);
  TlsSetValue(g_tls, nullptr);
  g_threads.Remove(t);
  Release(t);
}

// --- unloading ---------------------------------------------------------------

struct Hook {
  void (*fn)();
  Hook* next;
};
Hook* g_hooks = nullptr;

bool ProcessIsExiting() {
  using Fn = BOOLEAN(NTAPI*)();
  Fn shutdown_in_progress = reinterpret_cast<Fn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlDllShutdownInProgress")));
  // Without the answer, leave everything as it is.
  return shutdown_in_progress == nullptr || shutdown_in_progress() != FALSE;
}

void ReleaseAll() {
  // A program (not a DLL) that links this file keeps its runtime to the end.
  if (GetModuleHandleW(nullptr) == reinterpret_cast<HMODULE>(&__ImageBase)) return;
  if (ProcessIsExiting()) return;
  while (Hook* h = g_hooks) {
    g_hooks = h->next;
    h->fn();
    Release(h);
  }
  while (Node* n = g_threads.Take()) {
    RunDestructors(static_cast<ThreadValues*>(n));
    Release(n);
  }
  if (g_tls != TLS_OUT_OF_INDEXES) TlsFree(g_tls);
  g_tls = TLS_OUT_OF_INDEXES;
  __gnu_cxx::__freeres();
  g_released = true;
  while (Node* n = g_conds.Take()) Release(n);
  while (Node* n = g_mutexes.Take()) Release(n);
}

// Built before any other static object of the DLL, so its destructor, which
// releases everything, runs after all the others. Not after everything: an
// exit function registered before it still runs, and on 32-bit libgcc's
// removal of the DLL's unwind tables takes a lock there.
struct UnloadStep {
  ~UnloadStep() { ReleaseAll(); }
};
UnloadStep g_unload_step __attribute__((init_priority(101)));

}  // namespace

// The loader calls this for threads that start and end while the DLL is
// loaded (a TLS callback: DllMain stays free for the DLL itself).
extern "C" {
extern const IMAGE_TLS_DIRECTORY _tls_used;
__attribute__((section(".CRT$XLV"), used)) const PIMAGE_TLS_CALLBACK vek_thread_event = OnThreadEvent;
__attribute__((used)) const void* const vek_keep_tls_directory = &_tls_used;
}

namespace platform {

void AtLibraryUnload(void (*fn)()) {
  auto* h = static_cast<Hook*>(Allocate(sizeof(Hook)));
  if (h == nullptr) return;
  h->fn = fn;
  AcquireSRWLockExclusive(&g_lists);
  h->next = g_hooks;
  g_hooks = h;
  ReleaseSRWLockExclusive(&g_lists);
}

}  // namespace platform

// --- the runtime's thread functions ----------------------------------------

extern "C" {

int __wrap_pthread_once(pthread_once_t* once, void (*fn)(void)) {
  // 0: not run, 1: done, 2: running. A call that throws leaves 0, so the
  // next caller runs it again.
  for (;;) {
    LONG state = InterlockedCompareExchange(once, 2, 0);
    if (state == 1) return 0;
    if (state == 0) {
      try {
        fn();
      } catch (...) {
        InterlockedExchange(once, 0);
        throw;
      }
      InterlockedExchange(once, 1);
      return 0;
    }
    Sleep(1);
  }
}

int __wrap_pthread_mutex_init(pthread_mutex_t* m, const pthread_mutexattr_t* attr) {
  int type = attr != nullptr ? static_cast<int>(*attr & 3) : PTHREAD_MUTEX_NORMAL;
  *m = type == PTHREAD_MUTEX_RECURSIVE    ? kRecursiveInit
       : type == PTHREAD_MUTEX_ERRORCHECK ? kErrorcheckInit
                                          : kNormalInit;
  return 0;
}

int __wrap_pthread_mutex_destroy(pthread_mutex_t* m) {
  intptr_t v = *m;
  if (!IsMutexInit(v) && !g_released) {
    Mutex* mu = reinterpret_cast<Mutex*>(v);
    if (mu->owner != 0) return EBUSY;
    g_mutexes.Remove(mu);
    Release(mu);
  }
  *m = 0;
  return 0;
}

int __wrap_pthread_mutex_lock(pthread_mutex_t* m) {
  if (g_released) return 0;
  Mutex* mu = MutexOf(m);
  if (mu == nullptr) return ENOMEM;
  if (mu->type != PTHREAD_MUTEX_NORMAL && HeldByCaller(mu)) {
    if (mu->type == PTHREAD_MUTEX_ERRORCHECK) return EDEADLK;
    ++mu->depth;
    return 0;
  }
  AcquireSRWLockExclusive(&mu->lock);
  TakeOwnership(mu);
  return 0;
}

int __wrap_pthread_mutex_trylock(pthread_mutex_t* m) {
  if (g_released) return 0;
  Mutex* mu = MutexOf(m);
  if (mu == nullptr) return ENOMEM;
  if (mu->type == PTHREAD_MUTEX_RECURSIVE && HeldByCaller(mu)) {
    ++mu->depth;
    return 0;
  }
  if (!TryAcquireSRWLockExclusive(&mu->lock)) return EBUSY;
  TakeOwnership(mu);
  return 0;
}

int __wrap_pthread_mutex_timedlock(pthread_mutex_t* m, const struct timespec* deadline) {
  for (;;) {
    int r = __wrap_pthread_mutex_trylock(m);
    if (r != EBUSY) return r;
    DWORD left = MsUntil(deadline);
    if (left == 0) return ETIMEDOUT;
    Sleep(left < 5 ? left : 5);
  }
}

int __wrap_pthread_mutex_unlock(pthread_mutex_t* m) {
  if (g_released) return 0;
  Mutex* mu = MutexOf(m);
  if (mu == nullptr) return ENOMEM;
  if (!HeldByCaller(mu)) return EPERM;
  if (--mu->depth > 0) return 0;
  mu->owner = 0;
  ReleaseSRWLockExclusive(&mu->lock);
  return 0;
}

int __wrap_pthread_cond_init(pthread_cond_t* c, const pthread_condattr_t*) {
  *c = kCondInit;
  return 0;
}

int __wrap_pthread_cond_destroy(pthread_cond_t* c) {
  intptr_t v = *c;
  if (v != kCondInit && v != 0 && !g_released) {
    Cond* cv = reinterpret_cast<Cond*>(v);
    g_conds.Remove(cv);
    Release(cv);
  }
  *c = kCondInit;
  return 0;
}

int __wrap_pthread_cond_signal(pthread_cond_t* c) {
  if (g_released) return 0;
  Cond* cv = CondOf(c);
  if (cv == nullptr) return ENOMEM;
  WakeConditionVariable(&cv->cv);
  return 0;
}

int __wrap_pthread_cond_broadcast(pthread_cond_t* c) {
  if (g_released) return 0;
  Cond* cv = CondOf(c);
  if (cv == nullptr) return ENOMEM;
  WakeAllConditionVariable(&cv->cv);
  return 0;
}

int __wrap_pthread_cond_wait(pthread_cond_t* c, pthread_mutex_t* m) {
  if (g_released) return 0;  // a wake-up without a signal, as POSIX allows
  Cond* cv = CondOf(c);
  Mutex* mu = MutexOf(m);
  if (cv == nullptr || mu == nullptr) return ENOMEM;
  if (!HeldByCaller(mu)) return EPERM;
  WaitOn(cv, mu, INFINITE);
  return 0;
}

int __wrap_pthread_cond_timedwait(pthread_cond_t* c, pthread_mutex_t* m, const struct timespec* deadline) {
  if (g_released) return 0;
  Cond* cv = CondOf(c);
  Mutex* mu = MutexOf(m);
  if (cv == nullptr || mu == nullptr) return ENOMEM;
  if (!HeldByCaller(mu)) return EPERM;
  return WaitOn(cv, mu, MsUntil(deadline)) ? 0 : ETIMEDOUT;
}

int __wrap_pthread_key_create(pthread_key_t* key, void (*destructor)(void*)) {
  AcquireSRWLockExclusive(&g_lists);
  for (unsigned k = 0; k < kMaxKeys; ++k) {
    if (!g_key_used[k]) {
      g_key_used[k] = true;
      g_key_destructor[k] = destructor;
      ReleaseSRWLockExclusive(&g_lists);
      *key = k;
      return 0;
    }
  }
  ReleaseSRWLockExclusive(&g_lists);
  return EAGAIN;
}

int __wrap_pthread_key_delete(pthread_key_t key) {
  if (key >= kMaxKeys) return EINVAL;
  AcquireSRWLockExclusive(&g_lists);
  g_key_used[key] = false;
  g_key_destructor[key] = nullptr;
  for (Node* n = g_threads.head.next; n != &g_threads.head; n = n->next) {
    static_cast<ThreadValues*>(n)->value[key] = nullptr;
  }
  ReleaseSRWLockExclusive(&g_lists);
  return 0;
}

void* __wrap_pthread_getspecific(pthread_key_t key) {
  // The runtime reads thread-local variables between a failed system call
  // and its GetLastError.
  DWORD error = GetLastError();
  ThreadValues* t = CallerValues();
  SetLastError(error);
  return t != nullptr && key < kMaxKeys ? t->value[key] : nullptr;
}

int __wrap_pthread_setspecific(pthread_key_t key, const void* value) {
  if (key >= kMaxKeys) return EINVAL;
  DWORD error = GetLastError();
  ThreadValues* t = CallerValues();
  int result = 0;
  if (t == nullptr && value != nullptr && g_released) {
    result = ENOMEM;  // no new TLS index once everything was given back
  } else if (t == nullptr && value != nullptr) {
    if (g_tls == TLS_OUT_OF_INDEXES) {
      AcquireSRWLockExclusive(&g_lists);
      if (g_tls == TLS_OUT_OF_INDEXES) g_tls = TlsAlloc();
      ReleaseSRWLockExclusive(&g_lists);
    }
    if (g_tls == TLS_OUT_OF_INDEXES) {
      result = EAGAIN;
    } else if ((t = static_cast<ThreadValues*>(Allocate(sizeof(ThreadValues)))) == nullptr) {
      result = ENOMEM;
    } else {
      g_threads.Add(t);
      TlsSetValue(g_tls, t);
    }
  }
  if (t != nullptr) t->value[key] = const_cast<void*>(value);
  SetLastError(error);
  return result;
}

}  // extern "C"
