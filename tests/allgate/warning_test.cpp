// The test-version warning box comes only with VEK_ALLGATE_WARNING, before
// anything else of the call.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include <allgate.h>
#include <gtest/gtest.h>

#include "records/bank_records.h"
#include "platform/dynlib.h"
#include "testutil.h"

namespace {

// What one AllinOne call of the library at `file` writes to standard
// error, and its response. The library lies alone in its folder: the call
// ends for want of the engine.
std::string StderrOfACall(const char* file, std::string* response) {
  testutil::ScopedTempDir kit;
  testutil::WriteFile(kit.File("liballgate.so"), testutil::ReadFile(file));
  void* lib = platform::OpenLibrary(kit.File("liballgate.so"));
  if (lib == nullptr) return "(not loaded)";
  auto allinone = reinterpret_cast<AllinOneFn>(platform::FindSymbol(lib, "AllinOne"));
  records::BankRequest q;
  std::memset(&q, ' ', sizeof q);
  std::memcpy(q.trans, "000", 3);
  char out[sizeof(records::BankResponse)];
  std::fflush(stderr);
  int saved = dup(2);
  FILE* capture = std::fopen(kit.File("stderr").c_str(), "wb");
  dup2(fileno(capture), 2);
  allinone(reinterpret_cast<const char*>(&q), out);
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  std::fclose(capture);
  platform::CloseLibrary(lib);
  *response = std::string(out, sizeof out);
  return testutil::ReadFile(kit.File("stderr"));
}

TEST(AllgateWarning, OnlyInTheWarningBuild) {
  std::string response;
  EXPECT_EQ(StderrOfACall(VEK_ALLGATE_WARNED_FILE, &response), "警告: KORA3.1.1测试版本,禁止在生产环境使用!!!\n");
  EXPECT_EQ(response.substr(0, 2), "ER");
  EXPECT_EQ(response.substr(44, 11), "加载dll失败");
  EXPECT_EQ(StderrOfACall(VEK_ALLGATE_FILE, &response), "");
  EXPECT_EQ(response.substr(44, 11), "加载dll失败");
}

}  // namespace
