// The conversation with the PIN pad: the transaction request, relaying the
// pad's host-bound messages and the host's replies, the pad's final ACK or
// NAK, and the instructions 998, 991 and 994.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "carvex/carvex_log.h"
#include "carvex/config.h"
#include "carvex/context.h"
#include "carvex/engine.h"
#include "carvex/host_call.h"
#include "carvex/hubx_walk.h"
#include "carvex/pad_frame.h"
#include "carvex/wpinpad.h"
#include "common/card_mask.h"
#include "common/ini.h"
#include "common/text.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/hint_window.h"

namespace carvex {

namespace {

// Response codes after which the terminal must sign on again.
const char* const kSignOnCodes[] = {"03", "22", "57", "58", "66", "77", "94", "96", "97", "99", "A0", "A4"};

std::string Field(const uint8_t* body, int len, int n, size_t max) {
  std::vector<char> out(max + 1);
  if (common::GetFsField(n, reinterpret_cast<const char*>(body), static_cast<size_t>(len), out.data(), out.size()) <
      0) {
    return std::string();
  }
  return out.data();
}

void AppendField(std::string* body, std::string_view field) {
  body->append(field);
  body->push_back(common::kFs);
}

// A field of the caller's record without its outer spaces, trimmed in place
// too. Read within its N - 1 characters: the caller may fill them all and
// leave no NUL behind them.
template <size_t N>
std::string TrimmedField(char (&field)[N]) {
  std::string text = common::Trimmed(common::FieldText(field, N - 1));
  common::SetTextField(field, N - 1, text);
  return text;
}

bool SamePackId(const CallState& call, const uint8_t* payload) {
  return std::memcmp(payload + 2, call.pack_id, 6) == 0;
}

}  // namespace

int SendToPad(CallState& call, uint8_t path, const uint8_t* body, int len) {
  if (len < 0 || len > kPadMaxPayload - kPadHeaderSize) return 255;
  uint8_t payload[kPadMaxPayload];
  payload[0] = path;
  payload[1] = call.config.PACK_TYPE;
  std::memcpy(payload + 2, call.pack_id, 6);
  if (len > 0) std::memcpy(payload + kPadHeaderSize, body, static_cast<size_t>(len));
  return PinpadSend(call.pad_port, payload, len + kPadHeaderSize);
}

void TakeResponse(CallState& call, const uint8_t* body, int len) {
  std::string code = Field(body, len, 2, 2);
  std::string text = Field(body, len, 3, 40);
  common::SetTextField(call.record.resp_code, 2, code);
  std::memset(call.context.resF039, 0, sizeof call.context.resF039);
  std::memcpy(call.context.resF039, code.data(), code.size() < 2 ? code.size() : 2);
  common::SetTextField(call.record.resp_chin, 40, text);
  if (std::strlen(call.record.resp_chin) <= 2) GetRspText(call.record.resp_code, call.record.resp_chin);
}

int TransactionRequest(CallState& call) {
  records::TransRecord& r = call.record;
  std::string body;
  AppendField(&body, common::FieldText(r.tratype, 3));
  AppendField(&body, TrimmedField(r.old_trace));
  AppendField(&body, TrimmedField(r.old_reference));
  AppendField(&body, TrimmedField(r.old_date));
  AppendField(&body, common::FieldText(r.amount, 12));
  AppendField(&body, TrimmedField(r.trans_name));
  AppendField(&body, "");
  AppendField(&body, TrimmedField(r.lumoCode));
  return SendToPad(call, kPathInstruction, reinterpret_cast<const uint8_t*>(body.data()),
                   static_cast<int>(body.size()));
}

int getInformation_998(CallState& call, const char* seq) {
  std::string body;
  AppendField(&body, "998");
  AppendField(&body, common::FieldText(call.config.smchtid, 15));
  AppendField(&body, common::FieldText(call.config.stermid, 8));
  AppendField(&body, common::FieldText(call.config.MCHT_NAME, 512));
  AppendField(&body, "");
  AppendField(&body, seq);
  SendToPad(call, kPathInstruction, reinterpret_cast<const uint8_t*>(body.data()), static_cast<int>(body.size()));

  uint8_t frame[kPadMaxPayload];
  uint16_t len = 0;
  int r = PinpadReceive(call.pad_port, frame, &len, call.config.COMM_TIMEOUT_OTHER);
  if (r != 0) {
    CV_LOG(common::kError, "接收串口数据失败,iRet=[%d]", r);
    return -1;
  }
  if (len <= kPadHeaderSize) return -1;
  const uint8_t* answer = frame + kPadHeaderSize;
  int answer_len = len - kPadHeaderSize;
  if (answer[0] == kNak) {
    TakeResponse(call, answer, answer_len);
    CV_LOG(common::kDebug, "收到pos机返回NAK,rspcode=[%2.2s],resp_chin=[%-.40s]", call.record.resp_code,
           call.record.resp_chin);
    return 1;
  }
  int missing =
      Store998Answer(call.context, call.config, reinterpret_cast<const char*>(answer), static_cast<size_t>(answer_len));
  if (missing != 0) {
    CV_LOG(common::kError, "getInformation_998取参数失败,iRet=[%d],i=[%d]", -1, missing);
    return -1;
  }
  CV_LOG(common::kDebug, "getInformation_998 END");
  return 0;
}

int SendPrint991(CallState& call) {
  std::string body;
  AppendField(&body, "991");
  AppendField(&body, std::string_view(call.context.resF011, 6));
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(body.data());
  int n = static_cast<int>(body.size());
  CV_LOG(common::kAlways, "第一次发送991指令");
  int r = SendToPad(call, kPathInstruction, bytes, n);
  if (r == 0) return 0;
  CV_LOG(common::kError, "第一次发送991指令失败,iRet=[%d]", r);
  PinpadLinkTest(call.pad_port, call.pad);
  CV_LOG(common::kAlways, "第二次发送991指令");
  r = SendToPad(call, kPathInstruction, bytes, n);
  if (r != 0) {
    CV_LOG(common::kError, "第二次发送991指令失败,iRet=[%d]", r);
    return -1;
  }
  return 0;
}

int FetchPinpadSlip(CallState& call) {
  std::string body;
  AppendField(&body, "994");
  AppendField(&body, std::string_view(call.context.resF011, 6));
  SendToPad(call, kPathInstruction, reinterpret_cast<const uint8_t*>(body.data()), static_cast<int>(body.size()));
  uint8_t frame[kPadMaxPayload];
  uint16_t len = 0;
  int r = PinpadReceive(call.pad_port, frame, &len, call.config.COMM_TIMEOUT_OTHER);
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
  std::string count_text = Field(reply, reply_len, 2, 16);
  CV_LOG(common::kWarn, "总行数[%s]", count_text.c_str());
  long count = std::strtol(count_text.c_str(), nullptr, 10);
  if (count == 0) {
    CV_LOG(common::kWarn, "管理类交易不生成签购单");
    return 0;
  }
  if (count < 0) {
    CV_LOG(common::kError, "取签购单内容总行数错误");
    return -3;
  }
  std::remove(call.slip_path);
  std::FILE* f = platform::CreateFileForWriting(call.slip_path, platform::FileAccess::kOwnerOnly);
  if (f == nullptr) {
    CV_LOG(common::kError, "创建文件%s失败", call.slip_path);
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

int RunConversation(CallState& call) {
  int timeout = call.config.COMM_TIMEOUT_FIRST;
  uint8_t pathflag = 0;
  // Once a host reply has reached the pad the host may have approved, so
  // a pad that goes quiet then (its ACK lost or garbled) must not end as
  // a plain failure: the cashier is told to check the last transaction.
  bool reply_relayed = false;
  uint8_t frame[kPadMaxPayload];
  for (;;) {
    uint16_t len = 0;
    int r = PinpadReceive(call.pad_port, frame, &len, timeout);
    if (r != 0) {
      CV_LOG(common::kError, "接收串口数据失败,iRet=[%d],timeout=[%d]", r, timeout);
      PinpadLinkTest(call.pad_port, call.pad);
      if (pathflag == kPathUnanswered) return kEndRecover;
      if (reply_relayed) return kEndUnconfirmed;
      CV_LOG(common::kError, "与密码键盘通讯失败");
      return kEndNoFrame;
    }
    if (len < kPadHeaderSize + 1) continue;  // no body: nothing to act on
    if (pathflag != kPathUnanswered) pathflag = frame[0];
    CV_LOG(common::kDebug, "接收串口数据成功,pathflag=[%02x]", pathflag);
    timeout = call.config.COMM_TIMEOUT_OTHER;
    int code = 0;
    if (platform::DispatchPendingMessages(&code)) {
      call.quit_seen = true;
      call.quit_code = code;
    }
    if (!SamePackId(call, frame)) {
      CV_LOG(common::kError, "收到的数据ID不一致,PACK_ID=[%.6s],recv PACK_ID=[%.6s]", call.pack_id,
             reinterpret_cast<const char*>(frame + 2));
      continue;
    }
    CV_LOG(common::kDebug, "收到的数据ID一致,PACK_ID[%.6s]==recv PACK_ID[%.6s]!", call.pack_id,
           reinterpret_cast<const char*>(frame + 2));
    const uint8_t* body = frame + kPadHeaderSize;
    int body_len = len - kPadHeaderSize;

    if (body[0] == kPadAck) {
      if (frame[0] == kPathPadAnswer) {
        CV_LOG(common::kDebug, "忽略PATH=02即99指令的ACK，重新等待串口数据\n");
        continue;
      }
      TakeResponse(call, body, body_len);
      CV_LOG(common::kDebug, "收到键盘返回ACK,rspcode=[%c%c],resp_chin=[%s]", call.record.resp_code[0],
             call.record.resp_code[1], call.record.resp_chin);
      CV_LOG(common::kDebug, "tratype=[%.3s],F039=[%2.2s]", call.record.tratype, call.context.resF039);
      return std::strcmp(call.record.resp_code, "00") == 0 ? kEndApproved : kEndDeclined;
    }

    if (body[0] == kNak) {
      CV_LOG(common::kDebug, "收到键盘返回NAK");
      std::memset(&call.record, 0, sizeof call.record);
      TakeResponse(call, body, body_len);
      return kEndNak;
    }

    // A host-bound message: to the host, and the reply back to the pad.
    call.hint.ShowHint("网络通讯中......");
    uint8_t buf[kHostBufferSize];
    int n = BuildHostMessage(body, body_len, call.config.TPDU, buf);
    // With slips from the host's print data, the request's chip card data
    // and the reply's print data go into the context on the way.
    if (n >= 0 && call.config.PrintReportType == 3) {
      const int walked = T_UnpackNacMessageSEND(call.context, call.config, call.erp_tags, buf, static_cast<size_t>(n));
      if (walked != 0) {
        CV_LOG(common::kError, "解包获取51指令错误[%d],采用HUBX平台返回签购单", walked);
        call.config.PrintReportType = 0;
      }
    }
    int reply =
        n < 0 ? -1 : CallHost(call.host, call.config.PACK_TYPE, call.config.smchtid, call.config.stermid, buf, n);
    if (reply < 0) {
      CV_LOG(common::kAlways, "通讯链路异常,请检查连接");
      return kEndLinkFailed;
    }
    if (reply == 0) {
      CV_LOG(common::kError, "主机无应答");
      return kEndNoAnswer;
    }
    CV_LOG(common::kAlways, "与后台通讯返回数据长度=[%d]", reply);
    if (call.config.PrintReportType == 3) {
      const int walked =
          T_UnpackNacMessageREV(call.context, call.config, call.erp_tags, buf, static_cast<size_t>(reply));
      if (walked != 0) {
        CV_LOG(common::kError, "解包获取流水错误[%d],采用HUBX平台返回签购单", walked);
        call.config.PrintReportType = 0;
      }
    }
    int sent = reply >= 2 ? SendToPad(call, kPathHostReply, buf + 2, reply - 2) : 255;
    if (sent != 0) {
      CV_LOG(common::kError, "发送串口数据失败,iRet=[%d]", sent);
      return kEndRelayFailed;
    }
    reply_relayed = true;
  }
}

// The NAK's codes are in the call's record; a code that needs a new sign-on
// marks pos.ini for the integration front.
void NoteSignOnNeeded(const CallState& call) {
  for (const char* code : kSignOnCodes) {
    if (std::strcmp(call.record.resp_code, code) == 0) {
      common::HLP_SetCfgItem(kPosIni, kPosSection, "LoginDate", "A0A0A0A0");
      common::HLP_SetCfgItem(kPosIni, kPosSection, "gbIssignon", "2");
      return;
    }
  }
}

}  // namespace carvex
