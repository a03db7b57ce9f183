// The conversation with the PIN pad: the transaction request, relaying the
// pad's host-bound messages and the host's replies, and the pad's final ACK
// or NAK.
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

// A field of the caller's record without its outer spaces, trimmed in place
// too. Read within its N - 1 characters: the caller may fill them all and
// leave no NUL behind them.
template <size_t N>
std::string TrimmedField(char (&field)[N]) {
  std::string text = common::Trimmed(common::FieldText(field, N - 1));
  common::SetTextField(field, N - 1, text);
  return text;
}

// Not an end of the conversation: it goes on with the pad's next frame.
constexpr int kGoOn = 100;

// No frame from the pad in time (the receive's result `r`): a link test, and
// the end that fits how far the conversation came.
int QuietPadEnd(PadLink& pad, int r, int timeout, uint8_t pathflag, bool reply_relayed) {
  CV_LOG(common::kError, "接收串口数据失败,iRet=[%d],timeout=[%d]", r, timeout);
  PinpadLinkTest(pad.port, pad.settings);
  if (pathflag == kPathUnanswered) return kEndRecover;
  if (reply_relayed) return kEndUnconfirmed;
  CV_LOG(common::kError, "与密码键盘通讯失败");
  return kEndNoFrame;
}

// The frame carries the call's PACK_ID (a frame of another call is dropped).
bool OfThisCall(const char* pack_id, const uint8_t* frame) {
  if (std::memcmp(frame + 2, pack_id, 6) != 0) {
    CV_LOG(common::kError, "收到的数据ID不一致,PACK_ID=[%.6s],recv PACK_ID=[%.6s]", pack_id,
           reinterpret_cast<const char*>(frame + 2));
    return false;
  }
  CV_LOG(common::kDebug, "收到的数据ID一致,PACK_ID[%.6s]==recv PACK_ID[%.6s]!", pack_id,
         reinterpret_cast<const char*>(frame + 2));
  return true;
}

// The pad's final ACK or NAK (`body` on `path`): its response into `record`
// and `context`, and the conversation's end. The ACK of a path 02 answer is
// not final (kGoOn).
int PadVerdict(records::TransRecord& record, TransContext& context, uint8_t path, const uint8_t* body, int body_len) {
  if (body[0] == kNak) {
    CV_LOG(common::kDebug, "收到键盘返回NAK");
    std::memset(&record, 0, sizeof record);
    TakeResponse(record, context, body, body_len);
    return kEndNak;
  }
  if (path == kPathPadAnswer) {
    CV_LOG(common::kDebug, "忽略PATH=02即99指令的ACK，重新等待串口数据\n");
    return kGoOn;
  }
  TakeResponse(record, context, body, body_len);
  CV_LOG(common::kDebug, "收到键盘返回ACK,rspcode=[%c%c],resp_chin=[%s]", record.resp_code[0], record.resp_code[1],
         record.resp_chin);
  CV_LOG(common::kDebug, "tratype=[%.3s],F039=[%2.2s]", record.tratype, context.resF039);
  return std::strcmp(record.resp_code, "00") == 0 ? kEndApproved : kEndDeclined;
}

// A host-bound message (`body`): to the host, and the host's reply back to
// the pad. kGoOn once the reply reached the pad, else the conversation's
// end.
int RelayToHost(CallState& call, const uint8_t* body, int body_len) {
  call.hint.ShowHint("网络通讯中......");
  uint8_t buf[kHostBufferSize];
  int n = BuildHostMessage(body, body_len, call.config.TPDU, buf);
  // With slips from the host's print data, the request's chip card data
  // and the reply's print data go into the context on the way.
  if (n >= 0 && call.slip_source == SlipSource::kHostReply) {
    const int walked = T_UnpackNacMessageSEND(call.context, call.config, call.erp_tags, buf, static_cast<size_t>(n));
    if (walked != 0) {
      CV_LOG(common::kError, "解包获取51指令错误[%d],采用HUBX平台返回签购单", walked);
      call.slip_source = SlipSource::kPad;
    }
  }
  int reply = n < 0 ? -1 : CallHost(call.host, call.config.PACK_TYPE, call.config.smchtid, call.config.stermid, buf, n);
  if (reply < 0) {
    CV_LOG(common::kAlways, "通讯链路异常,请检查连接");
    return kEndLinkFailed;
  }
  if (reply == 0) {
    CV_LOG(common::kError, "主机无应答");
    return kEndNoAnswer;
  }
  CV_LOG(common::kAlways, "与后台通讯返回数据长度=[%d]", reply);
  if (call.slip_source == SlipSource::kHostReply) {
    const int walked = T_UnpackNacMessageREV(call.context, call.config, call.erp_tags, buf, static_cast<size_t>(reply));
    if (walked != 0) {
      CV_LOG(common::kError, "解包获取流水错误[%d],采用HUBX平台返回签购单", walked);
      call.slip_source = SlipSource::kPad;
    }
  }
  int sent = reply >= 2 ? SendToPad(call.pad, kPathHostReply, buf + 2, reply - 2) : 255;
  if (sent != 0) {
    CV_LOG(common::kError, "发送串口数据失败,iRet=[%d]", sent);
    return kEndRelayFailed;
  }
  return kGoOn;
}

}  // namespace

std::string BodyField(const uint8_t* body, int len, int n, size_t max) {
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

int SendToPad(PadLink& pad, uint8_t path, const uint8_t* body, int len) {
  if (len < 0 || len > kPadMaxPayload - kPadHeaderSize) return 255;
  uint8_t payload[kPadMaxPayload];
  payload[0] = path;
  payload[1] = pad.settings.pack_type;
  std::memcpy(payload + 2, pad.settings.pack_id, 6);
  if (len > 0) std::memcpy(payload + kPadHeaderSize, body, static_cast<size_t>(len));
  return PinpadSend(pad.port, payload, len + kPadHeaderSize);
}

void TakeResponse(records::TransRecord& record, TransContext& context, const uint8_t* body, int len) {
  std::string code = BodyField(body, len, 2, 2);
  std::string text = BodyField(body, len, 3, 40);
  common::SetTextField(record.resp_code, 2, code);
  std::memset(context.resF039, 0, sizeof context.resF039);
  std::memcpy(context.resF039, code.data(), code.size() < 2 ? code.size() : 2);
  common::SetTextField(record.resp_chin, 40, text);
  if (std::strlen(record.resp_chin) <= 2) GetRspText(record.resp_code, record.resp_chin);
}

int TransactionRequest(PadLink& pad, records::TransRecord& record) {
  std::string body;
  AppendField(&body, common::FieldText(record.tratype, 3));
  AppendField(&body, TrimmedField(record.old_trace));
  AppendField(&body, TrimmedField(record.old_reference));
  AppendField(&body, TrimmedField(record.old_date));
  AppendField(&body, common::FieldText(record.amount, 12));
  AppendField(&body, TrimmedField(record.trans_name));
  AppendField(&body, "");
  AppendField(&body, TrimmedField(record.lumoCode));
  return SendToPad(pad, kPathInstruction, reinterpret_cast<const uint8_t*>(body.data()), static_cast<int>(body.size()));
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
    int r = PinpadReceive(call.pad.port, frame, &len, timeout);
    if (r != 0) return QuietPadEnd(call.pad, r, timeout, pathflag, reply_relayed);
    if (len < kPadHeaderSize + 1) continue;  // no body: nothing to act on
    if (pathflag != kPathUnanswered) pathflag = frame[0];
    CV_LOG(common::kDebug, "接收串口数据成功,pathflag=[%02x]", pathflag);
    timeout = call.config.COMM_TIMEOUT_OTHER;
    int code = 0;
    if (platform::DispatchPendingMessages(&code)) {
      call.quit_seen = true;
      call.quit_code = code;
    }
    if (!OfThisCall(call.pack_id, frame)) continue;
    const uint8_t* body = frame + kPadHeaderSize;
    const int body_len = len - kPadHeaderSize;
    if (body[0] == kPadAck || body[0] == kNak) {
      const int end = PadVerdict(call.record, call.context, frame[0], body, body_len);
      if (end != kGoOn) return end;
      continue;
    }
    const int end = RelayToHost(call, body, body_len);
    if (end != kGoOn) return end;
    reply_relayed = true;
  }
}

// A NAK's code that needs a new sign-on marks pos.ini for the integration
// front.
void NoteSignOnNeeded(const char* resp_code) {
  for (const char* code : kSignOnCodes) {
    if (std::strcmp(resp_code, code) == 0) {
      WritePosItem(records::kLoginDate, records::kNoDate);
      WritePosItem(records::kSignOnState, records::kSignOnNeeded);
      return;
    }
  }
}

}  // namespace carvex
