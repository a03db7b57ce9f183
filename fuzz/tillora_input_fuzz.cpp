// The files a till and its configuration hand the cashier desk program: a
// request file, TransConfig.ini and allgate.ini of any bytes. Reading the
// request, building and enabling the menu, reading an entry's transaction
// type and making the response must stay within their buffers and keep
// their sizes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>

#include "tillora/amount.h"
#include "tillora/file_interface.h"
#include "tillora/ini_edit.h"
#include "tillora/menu.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  std::string request = in.ConsumeRandomLengthString(80);
  std::string allgate = in.ConsumeRandomLengthString(2000);
  std::string config = in.ConsumeRemainingBytesAsString();
  int width = static_cast<int>(size * 37 % 3000);

  std::string buffer;
  bool read = tillora::ParseRequest(request, &buffer);
  if (buffer.size() != tillora::kRequestSize || read != (request.size() >= tillora::kRequestSize)) std::abort();
  std::string amount = tillora::FieldToAmount(buffer.substr(tillora::kReqAmount, tillora::kReqAmountLen), 12);
  tillora::AmountToField(tillora::ShiftAmountText(amount), 12);

  records::TransBlock block;
  std::memset(&block, 'x', sizeof block);
  if (tillora::ResponseBytes(tillora::kResultResponse, block, buffer, !read).size() != tillora::kResponseSize)
    std::abort();

  tillora::TransNames names;
  tillora::Menu menu;
  menu.BuildFromBytes(config, allgate, 2, width, names);
  if (menu.entries() > tillora::kMaxEntries) std::abort();
  menu.Refresh(true, 2, 1, true, buffer[tillora::kReqType], names);
  menu.Lock();
  // The first entry's section keys, and its transaction type as a click on
  // it reads it: a key list never holds more than the configuration, a
  // value is all digits and never longer than it. (Walking every name's
  // section would cost names times the configuration's length per run and
  // reach no other code.)
  if (menu.entries() > 0) {
    const std::string& first = menu.names()[0];
    if (tillora::IniSectionKeys(config, first).size() > config.size()) std::abort();
    int value = -1;
    std::string text;
    const bool ok = tillora::TransConfigInt(config, first.c_str(), "TransType", "", &value, &text);
    if (text.size() > config.size() ||
        (ok && (value < 0 || text.find_first_not_of("0123456789 ") != std::string::npos)))
      std::abort();
  }
  return 0;
}
