// The exports of tillface.
#include <cstring>

#include "platform/clock.h"
#include "platform/dynlib.h"
#include "platform/files.h"
#include "tillface/forward.h"
#include "tillface/tillface.h"

namespace {

// The folder of the loaded module that holds bankall, so CallAllinOne looks for allgate beside
// this library.
std::string OwnFolder() {
  return platform::DirectoryOf(platform::ModulePathOf(reinterpret_cast<const void*>(&bankall)));
}

// 0 once allgate was loaded and AllinOne called, whatever its response code; -1 when loading
// failed, and CallAllinOne has then written a failure response.
int Bankall(const char* request, char* response) {
  return tillface::CallAllinOne(OwnFolder(), request, response) ? 0 : -1;
}

// The caller's buffer must hold at least a whole TransBlock; it is worked on as a local copy and
// written back whole once the output fields are set.
int Banktrans(unsigned char* data) {
  records::TransBlock block;
  std::memcpy(&block, data, sizeof block);
  records::BankRequest request;
  records::BankResponse response;
  std::string why;
  // A block that fails the checks is answered in the block itself with code ER and the reason, and
  // returns 0 without allgate being called.
  if (!tillface::BlockToRequest(block, platform::CurrentClock()->Now().year, &request, &why)) {
    tillface::FailureResponse(nullptr, "ER", why.c_str(), &response);
    tillface::ResponseToBlock(response, &block);
    std::memcpy(data, &block, sizeof block);
    return 0;
  }
  // Blank-filled first, so fields AllinOne leaves untouched come back empty after Put drops
  // trailing blanks.
  std::memset(&response, ' ', sizeof response);
  int ret =
      tillface::CallAllinOne(OwnFolder(), reinterpret_cast<const char*>(&request), reinterpret_cast<char*>(&response))
          ? 0
          : -1;
  tillface::ResponseToBlock(response, &block);
  std::memcpy(data, &block, sizeof block);
  return ret;
}

// An exception that left an export would end the till's process: it ends
// here as an outcome the till must check, since allgate may have been
// called and the payment approved before the fault.
constexpr const char* kFaultCode = "Y5";
constexpr const char* kFault = "请重打上笔交易结果,确定交易是否成功!";

}  // namespace

extern "C" VEK_EXPORT int VEK_CALL bankall(const char* request, char* response) {
  if (request == nullptr || response == nullptr) return -1;
  try {
    return Bankall(request, response);
  } catch (...) {
    // The request is read as a BankRequest only so its lrc is echoed into the response.
    tillface::FailureResponse(reinterpret_cast<const records::BankRequest*>(request), kFaultCode, kFault,
                              reinterpret_cast<records::BankResponse*>(response));
    return -1;
  }
}

// The folder argument is ignored; allgate is always looked for beside this library.
extern "C" VEK_EXPORT int VEK_CALL banktrans(const char* /*dir*/, unsigned char* data) {
  if (data == nullptr) return -1;
  try {
    return Banktrans(data);
  } catch (...) {
    records::BankResponse response;
    // No request is passed, so the response's lrc stays blank.
    tillface::FailureResponse(nullptr, kFaultCode, kFault, &response);
    records::TransBlock block;
    std::memcpy(&block, data, sizeof block);
    tillface::ResponseToBlock(response, &block);
    std::memcpy(data, &block, sizeof block);
    return -1;
  }
}
