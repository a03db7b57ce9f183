// Every loaded entry of the kit, called from 32-bit x86 code the way its
// declared pointer type tells the caller: the entry must take exactly its
// own arguments off the stack (__stdcall, as on Windows x86). A library
// built with another convention than its loader leaves the caller's stack
// pointer off by the argument bytes, which corrupts the caller's frame
// only later and far away; here it is seen at the call.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <allgate.h>
#include <gtest/gtest.h>

#include "carvex/bankpos.h"
#include "hostlink/comm_to_srv.h"
#include "platform/dynlib.h"
#include "records/bank_records.h"
#include "testutil.h"
#include "tillface/tillface.h"

static_assert(sizeof(void*) == 4, "the 32-bit build's test");

// Calls `fn` with `count` 32-bit arguments pushed right to left (esp
// 16-byte aligned at the call, as the ABI asks), stores its return value in
// *result and returns how many bytes the callee took off the stack: the
// stack pointer after the call minus the one before the pushes, plus the
// pushed bytes.
extern "C" int vek_callee_pops(const void* fn, const uint32_t* args, int count, int* result);
asm(R"(
  .text
  .globl vek_callee_pops
  .type vek_callee_pops, @function
vek_callee_pops:
  push %ebp
  mov %esp, %ebp
  push %ebx
  push %esi
  push %edi
  mov 12(%ebp), %esi
  mov 16(%ebp), %ebx
  lea (,%ebx,4), %ecx
  mov %esp, %edi
  sub %ecx, %edi
  and $-16, %edi
  add %ecx, %edi
  mov %edi, %esp
  mov %ebx, %ecx
1:
  test %ecx, %ecx
  jz 2f
  dec %ecx
  pushl (%esi,%ecx,4)
  jmp 1b
2:
  call *8(%ebp)
  mov 20(%ebp), %ecx
  mov %eax, (%ecx)
  mov %esp, %eax
  sub %edi, %eax
  lea (%eax,%ebx,4), %eax
  lea -12(%ebp), %esp
  pop %edi
  pop %esi
  pop %ebx
  pop %ebp
  ret
  .size vek_callee_pops, .-vek_callee_pops
)");

namespace {

// What a caller that holds a pointer of this type expects the callee to
// take off the stack: a __stdcall callee its arguments (4 bytes each here),
// any other none.
template <typename R, typename... A>
constexpr int CalleePops(R(__attribute__((stdcall)) *)(A...)) {
  return static_cast<int>(4 * sizeof...(A));
}
template <typename R, typename... A>
constexpr int CalleePops(R (*)(A...)) {
  return 0;
}
template <typename R, typename... A>
constexpr int Arity(R(__attribute__((stdcall)) *)(A...)) {
  return static_cast<int>(sizeof...(A));
}
template <typename R, typename... A>
constexpr int Arity(R (*)(A...)) {
  return static_cast<int>(sizeof...(A));
}

// The declared types are the production convention, so the loaders call
// the entries as a Windows x86 caller does.
static_assert(CalleePops(BankPosFn{}) == 4 * Arity(BankPosFn{}), "vek_bankpos is __stdcall");
static_assert(CalleePops(CommToSrvFn{}) == 4 * Arity(CommToSrvFn{}), "HLP_CommToSrv is __stdcall");
static_assert(CalleePops(AllinOneFn{}) == 4 * Arity(AllinOneFn{}), "AllinOne is __stdcall");
static_assert(CalleePops(BankallFn{}) == 4 * Arity(BankallFn{}), "bankall is __stdcall");
static_assert(CalleePops(BanktransFn{}) == 4 * Arity(BanktransFn{}), "banktrans is __stdcall");

uint32_t Word(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

struct Entry {
  const char* library;  // file name in the kit
  const char* symbol;
  int expected_pops;  // from the entry's declared pointer type
  int arity;
  std::vector<uint32_t> args;
  int expected_result;  // the entry's answer to these arguments
};

TEST(EntryStackTest, EachLoadedEntryTakesItsOwnArguments) {
  testutil::ScopedTempDir kit;
  for (const auto& [name, file] :
       {std::pair{VEK_CARVEX_NAME, VEK_CARVEX_FILE}, std::pair{VEK_HOSTLINK_NAME, VEK_HOSTLINK_FILE},
        std::pair{VEK_ALLGATE_NAME, VEK_ALLGATE_FILE}, std::pair{VEK_TILLFACE_NAME, VEK_TILLFACE_FILE}}) {
    testutil::WriteFile(kit.File(name), testutil::ReadFile(file));
  }
  char response[sizeof(records::BankResponse)];
  std::memset(response, 0, sizeof response);
  unsigned char frame[4096] = {};

  // Arguments that each entry answers at once, without a pad or a host.
  const Entry entries[] = {
      // No record: -1.
      {VEK_CARVEX_NAME, "vek_bankpos", CalleePops(BankPosFn{}), Arity(BankPosFn{}), {0, 0}, -1},
      // Application type 0 is refused before any connection: -1023.
      {VEK_HOSTLINK_NAME,
       "HLP_CommToSrv",
       CalleePops(CommToSrvFn{}),
       Arity(CommToSrvFn{}),
       {0, Word(""), Word(""), Word(frame), 0},
       -1023},
      // No request: 0, with an ER response.
      {VEK_ALLGATE_NAME, "AllinOne", CalleePops(AllinOneFn{}), Arity(AllinOneFn{}), {0, Word(response)}, 0},
      // No records: -1.
      {VEK_TILLFACE_NAME, "bankall", CalleePops(BankallFn{}), Arity(BankallFn{}), {0, 0}, -1},
      {VEK_TILLFACE_NAME, "banktrans", CalleePops(BanktransFn{}), Arity(BanktransFn{}), {Word(""), 0}, -1},
  };
  for (const Entry& e : entries) {
    SCOPED_TRACE(e.symbol);
    ASSERT_EQ(static_cast<int>(e.args.size()), e.arity);
    void* lib = platform::OpenLibrary(kit.File(e.library));
    ASSERT_NE(lib, nullptr);
    void* fn = platform::FindSymbol(lib, e.symbol);
    ASSERT_NE(fn, nullptr);
    int result = 12345;
    EXPECT_EQ(vek_callee_pops(fn, e.args.data(), e.arity, &result), e.expected_pops);
    EXPECT_EQ(result, e.expected_result);
    platform::CloseLibrary(lib);
  }
  EXPECT_EQ(std::string(response, 2), "ER");
}

}  // namespace
