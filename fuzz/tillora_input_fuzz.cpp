// The files a till and its configuration hand the cashier desk program: a
// request file, TransConfig.ini and allgate.ini of any bytes. Reading the
// request, building and enabling the menu and making the response must
// stay within their buffers and keep their sizes.
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include <fuzzer/FuzzedDataProvider.h>

#include "platform/files.h"
#include "tillora/amount.h"
#include "tillora/file_bytes.h"
#include "tillora/file_interface.h"
#include "tillora/ini_edit.h"
#include "tillora/menu.h"

namespace {

// A scratch folder of this process, removed at exit.
std::string g_dir;

void RemoveDir() {
  for (const char* f : {"/request.txt", "/TransConfig.ini", "/allgate.ini"}) platform::RemoveFile(g_dir + f);
  rmdir(g_dir.c_str());
}

const std::string& Dir() {
  if (g_dir.empty()) {
    char templ[] = "/tmp/tillora_fuzz_XXXXXX";
    const char* d = mkdtemp(templ);
    if (d == nullptr) std::abort();
    g_dir = d;
    std::atexit(RemoveDir);
  }
  return g_dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  std::string request = in.ConsumeRandomLengthString(80);
  std::string allgate = in.ConsumeRandomLengthString(2000);
  std::string config = in.ConsumeRemainingBytesAsString();
  int width = static_cast<int>(size * 37 % 3000);

  const std::string req_path = Dir() + "/request.txt";
  const std::string config_path = Dir() + "/TransConfig.ini";
  const std::string allgate_path = Dir() + "/allgate.ini";
  tillora::WriteFileBytes(req_path, request);
  tillora::WriteFileBytes(config_path, config);
  tillora::WriteFileBytes(allgate_path, allgate);

  std::string buffer;
  bool deleted = false;
  bool read = tillora::ReadRequest(req_path, &buffer, &deleted);
  if (buffer.size() != tillora::kRequestSize || platform::FileExists(req_path)) std::abort();
  if (read && request.size() < tillora::kRequestSize) std::abort();
  std::string amount = tillora::FieldToAmount(buffer.substr(tillora::kReqAmount, tillora::kReqAmountLen), 12);
  tillora::AmountToField(tillora::ShiftAmountText(amount), 12);

  records::TransBlock block;
  std::memset(&block, 'x', sizeof block);
  if (tillora::ResponseBytes(tillora::kResultResponse, block, buffer, !read).size() != tillora::kResponseSize)
    std::abort();

  tillora::TransNames names;
  tillora::Menu menu;
  menu.Build(config_path, allgate_path, 2, width, names);
  if (menu.entries() > tillora::kMaxEntries) std::abort();
  menu.Refresh(true, 2, 1, true, buffer[tillora::kReqType], names);
  menu.Lock();
  for (const std::string& name : menu.names()) {
    if (tillora::IniSectionKeys(config, name).size() > config.size()) std::abort();
  }
  return 0;
}
