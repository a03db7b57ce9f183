// The instructions the completion sends the pad after its final ACK: 998
// (the transaction's result data), 991 (print the slip on the pad) and 994
// (the pad's slip lines, written to the slip file).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "carvex/carvex_log.h"
#include "carvex/config.h"
#include "carvex/context.h"
#include "carvex/engine.h"
#include "carvex/pad_frame.h"
#include "carvex/wpinpad.h"
#include "common/card_mask.h"
#include "common/text.h"
#include "platform/files.h"

namespace carvex {

namespace {

// Lines 1 to `count` of the pad's 994 reply (its fields from the third on)
// into a new slip file `slip_path`, each ended by CR LF: 0, -4 the file
// cannot be made, -5 a line is missing, -6 a line cannot be written.
int WriteSlipLines(const char* slip_path, const uint8_t* reply, int reply_len, long count) {
  std::remove(slip_path);
  std::FILE* f = platform::CreateFileForWriting(slip_path, platform::FileAccess::kOwnerOnly);
  if (f == nullptr) {
    CV_LOG(common::kError, "创建文件%s失败", slip_path);
    return -4;
  }
  // A reply holds fewer fields than bytes: a larger count runs into a
  // missing line.
  if (count > kPadMaxPayload) count = kPadMaxPayload;
  for (long i = 1; i <= count; ++i) {
    std::vector<char> line(static_cast<size_t>(reply_len) + 1);
    if (common::GetFsField(static_cast<int>(i + 2), reinterpret_cast<const char*>(reply),
                           static_cast<size_t>(reply_len), line.data(), line.size()) < 0) {
      CV_LOG(common::kWarn, "取第[%d]行错误", static_cast<int>(i));
      std::fclose(f);
      return -5;
    }
    CV_LOG(common::kWarn, "取第[%d]行数据:[%s]", static_cast<int>(i), common::MaskDigitRuns(line.data()).c_str());
    size_t n = std::strlen(line.data());
    if (std::fwrite(line.data(), 1, n, f) != n || std::fwrite("\r\n", 1, 2, f) != 2 || std::fflush(f) != 0) {
      CV_LOG(common::kWarn, "往签购单中写第[%d]行出现错误", static_cast<int>(i));
      std::fclose(f);
      return -6;
    }
  }
  if (std::fclose(f) != 0) {
    CV_LOG(common::kWarn, "往签购单中写第[%d]行出现错误", static_cast<int>(count));
    return -6;
  }
  return 0;
}

// The line count of a 994 answer: decimal digits, a sign allowed, spaces
// around them ignored. False when the field is missing or no number.
bool ReadLineCount(const std::string& text, long* count) {
  const std::string_view t = common::TrimView(text);
  const bool negative = !t.empty() && t[0] == '-';
  const size_t digits_at = !t.empty() && (t[0] == '-' || t[0] == '+') ? 1 : 0;
  if (t.size() == digits_at) return false;
  for (size_t i = digits_at; i < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9') return false;
  }
  // Leading zeros aside, more than nine digits is beyond any slip.
  const std::string_view digits = t.substr(digits_at);
  const size_t first = digits.find_first_not_of('0');
  const std::string_view value = first == std::string_view::npos ? std::string_view() : digits.substr(first);
  if (value.size() > 9) return false;
  const long n = value.empty() ? 0 : std::strtol(std::string(value).c_str(), nullptr, 10);
  *count = negative ? -n : n;
  return true;
}

}  // namespace

int getInformation_998(PadLink& pad, TerminalConfig& config, TransContext& context, records::TransRecord& record,
                       const char* seq) {
  std::string body;
  AppendField(&body, "998");
  AppendField(&body, common::FieldText(config.smchtid, 15));
  AppendField(&body, common::FieldText(config.stermid, 8));
  AppendField(&body, common::FieldText(config.MCHT_NAME, 512));
  AppendField(&body, "");
  AppendField(&body, seq);
  SendToPad(pad, kPathInstruction, reinterpret_cast<const uint8_t*>(body.data()), static_cast<int>(body.size()));

  uint8_t frame[kPadMaxPayload];
  uint16_t len = 0;
  int r = PinpadReceive(pad.port, frame, &len, config.COMM_TIMEOUT_OTHER);
  if (r != 0) {
    CV_LOG(common::kError, "接收串口数据失败,iRet=[%d]", r);
    return -1;
  }
  if (len <= kPadHeaderSize) return -1;
  const uint8_t* answer = frame + kPadHeaderSize;
  int answer_len = len - kPadHeaderSize;
  if (answer[0] == kNak) {
    TakeResponse(record, context, answer, answer_len);
    CV_LOG(common::kDebug, "收到pos机返回NAK,rspcode=[%2.2s],resp_chin=[%-.40s]", record.resp_code, record.resp_chin);
    return 1;
  }
  int missing = Store998Answer(context, config, reinterpret_cast<const char*>(answer), static_cast<size_t>(answer_len));
  if (missing != 0) {
    CV_LOG(common::kError, "getInformation_998取参数失败,iRet=[%d],i=[%d]", -1, missing);
    return -1;
  }
  CV_LOG(common::kDebug, "getInformation_998 END");
  return 0;
}

int SendPrint991(PadLink& pad, const TransContext& context) {
  std::string body;
  AppendField(&body, "991");
  AppendField(&body, std::string_view(context.resF011, 6));
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(body.data());
  int n = static_cast<int>(body.size());
  CV_LOG(common::kAlways, "第一次发送991指令");
  int r = SendToPad(pad, kPathInstruction, bytes, n);
  if (r == 0) return 0;
  CV_LOG(common::kError, "第一次发送991指令失败,iRet=[%d]", r);
  PinpadLinkTest(pad.port, pad.settings);
  CV_LOG(common::kAlways, "第二次发送991指令");
  r = SendToPad(pad, kPathInstruction, bytes, n);
  if (r != 0) {
    CV_LOG(common::kError, "第二次发送991指令失败,iRet=[%d]", r);
    return -1;
  }
  return 0;
}

int FetchPinpadSlip(PadLink& pad, const TerminalConfig& config, const TransContext& context, const char* slip_path) {
  std::string body;
  AppendField(&body, "994");
  AppendField(&body, std::string_view(context.resF011, 6));
  SendToPad(pad, kPathInstruction, reinterpret_cast<const uint8_t*>(body.data()), static_cast<int>(body.size()));
  uint8_t frame[kPadMaxPayload];
  uint16_t len = 0;
  int r = PinpadReceive(pad.port, frame, &len, config.COMM_TIMEOUT_OTHER);
  if (r != 0 || len <= kPadHeaderSize) {
    CV_LOG(common::kError, "接收串口数据失败,iRet=[%d]", r);
    return -1;
  }
  const uint8_t* reply = frame + kPadHeaderSize;
  int reply_len = len - kPadHeaderSize;
  if (reply[0] == kNak) {
    CV_LOG(common::kError, "取签购单信息失败");
    return -2;
  }
  std::string count_text = BodyField(reply, reply_len, 2, 16);
  CV_LOG(common::kWarn, "总行数[%s]", count_text.c_str());
  long count = 0;
  if (!ReadLineCount(count_text, &count)) {
    // Without a count nothing says whether this transaction has a slip.
    CV_LOG(common::kError, "取签购单内容总行数错误");
    return -3;
  }
  if (count == 0) {
    CV_LOG(common::kWarn, "管理类交易不生成签购单");
    return 0;
  }
  if (count < 0) {
    CV_LOG(common::kError, "取签购单内容总行数错误");
    return -3;
  }
  return WriteSlipLines(slip_path, reply, reply_len, count);
}

}  // namespace carvex
