// The state of one vek_bankpos call, process-wide like the engine itself:
// the engine's copy of the caller's record, the conversation identifiers,
// the marks of the call, the pad's link settings and the hint window.
#ifndef VEK_CARVEX_ENGINE_H_
#define VEK_CARVEX_ENGINE_H_

#include <cstdint>
#include <string>

#include "records/trans_record.h"
#include "carvex/wpinpad.h"
#include "platform/hint_window.h"

namespace carvex {

// The engine's copy of the caller's record.
extern records::TransRecord gsFilein;

struct CallState {
  records::TransRecord* caller = nullptr;  // where every end copies gsFilein back
  char PACK_ID[6 + 1] = {};                // hhmmss of the call's start
  char seq[20 + 1] = {};                   // YYYYMMDDhhmmss and a six-digit random number
  bool settlement = false;                 // the transaction name contains "结算"
  bool management = false;                 // set by the completion
  PadSettings pad;
  platform::HintWindow hint;
  bool quit_seen = false;  // a quit message was taken off the caller's queue
  int quit_code = 0;
};

CallState& Call();

// Message path bytes.
inline constexpr uint8_t kPathPadAnswer = 0x02;
inline constexpr uint8_t kPathInstruction = 0x03;
inline constexpr uint8_t kPathHostReply = 0x06;
inline constexpr uint8_t kPathUnanswered = 0x55;
inline constexpr uint8_t kNak = 0x15;

// Sends `body` to the pad with the header of `path` (PACK_TYPE, PACK_ID).
int SendToPad(uint8_t path, const uint8_t* body, int len);

// The response code and text of an ACK or NAK body (fields 2 and 3) into
// gsFilein and the context; a text of two characters or fewer is replaced
// by the rsp.ini text of the code.
void TakeResponse(const uint8_t* body, int len);

// Instructions to the pad.
int TransactionRequest();
int getInformation_998(const char* seq);
int SendPrint991();
int FetchPinpadSlip();

// Results of the conversation loop.
enum ConversationEnd {
  kEndApproved = 0,     // final ACK "00": the completion follows
  kEndRecover = 1,      // no frame in time after path 0x55
  kEndUnconfirmed = 2,  // no frame in time after a host reply reached the pad
  kEndNoFrame = -9,
  kEndNak = -11,
  kEndLinkFailed = -12,
  kEndNoAnswer = -13,
  kEndRelayFailed = -14,
  kEndDeclined = -17,
};
int RunConversation();

// After a NAK: a response code that needs a new sign-on marks pos.ini
// (LoginDate "A0A0A0A0", gbIssignon "2").
void NoteSignOnNeeded();

// Ends of the call after the conversation.
int ApprovalCompletion();
int RecoveryRule();
// The host may have approved and the pad said nothing more: the caller is
// told to check the last transaction ("Y5", -10), as the recovery rule
// does when the pad cannot confirm.
int UnconfirmedEnd();

// Ends the call: `clear` empties gsFilein first, then the codes are set
// (nullptr leaves them), the record is copied back to the caller, the port
// closed, the hint window destroyed and the host link released.
int EndCall(int ret, bool clear, const char* resp_code, const char* resp_chin);

}  // namespace carvex

#endif  // VEK_CARVEX_ENGINE_H_
