// The steps of one vek_bankpos call and the state of the call: the entry
// makes a CallState for the call; the steps that end it take the whole
// state, the others what they use of it.
#ifndef VEK_CARVEX_ENGINE_H_
#define VEK_CARVEX_ENGINE_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "carvex/config.h"
#include "carvex/context.h"
#include "carvex/host_call.h"
#include "carvex/print_data.h"
#include "records/trans_record.h"
#include "carvex/wpinpad.h"
#include "platform/hint_window.h"

namespace carvex {

// Where the sign slip of an approved call comes from: pos.ini's
// PrintReportType when the call starts. A settlement takes the pad's slip,
// and so does a call whose walk of the host messages fails; a transaction
// that moves no money takes the pad's slip instead of the template's.
enum class SlipSource : int32_t { kPad = 0, kTemplate = 1, kNone = 2, kHostReply = 3 };

// Everything one call works on: the engine's copy of the caller's record,
// the configuration and slip path read from pos.ini, the transaction
// context, the conversation identifiers, the marks of the call, the pad's
// link, the loaded host link and the hint window.
struct CallState {
  records::TransRecord record = {};  // the engine's copy of the caller's record
  TerminalConfig config = {};
  SlipPath slip_path = {};
  TransContext context = {};
  ErpTagTable erp_tags;                    // hubx.ini's print data tags, read for each walk
  records::TransRecord* caller = nullptr;  // where every end copies `record` back
  char pack_id[6 + 1] = {};                // PACK_ID: hhmmss of the call's start
  char seq[20 + 1] = {};                   // YYYYMMDDhhmmss and a six-digit random number
  bool settlement = false;                 // the transaction name contains "结算"; the
                                           // journal goes aside once the pad approves it
  bool management = false;                 // set by the completion
  SlipSource slip_source = SlipSource::kPad;
  PadLink pad;
  HostLink host;
  platform::HintWindow hint;
  bool quit_seen = false;  // a quit message was taken off the caller's queue
  int quit_code = 0;
};

// Message path bytes.
inline constexpr uint8_t kPathPadAnswer = 0x02;
inline constexpr uint8_t kPathInstruction = 0x03;
inline constexpr uint8_t kPathHostReply = 0x06;
inline constexpr uint8_t kPathUnanswered = 0x55;
inline constexpr uint8_t kNak = 0x15;

// Field `n` (from 1) of an FS-separated pad body, at most `max` bytes;
// empty when the body has no such field.
std::string BodyField(const uint8_t* body, int len, int n, size_t max);
// Appends `field` and an FS to a body being built.
void AppendField(std::string* body, std::string_view field);

// Sends `body` to the pad with the header of `path` (the link's PACK_TYPE
// and PACK_ID).
int SendToPad(PadLink& pad, uint8_t path, const uint8_t* body, int len);

// The response code and text of an ACK or NAK body (fields 2 and 3) into
// the call's record and context; a text of two characters or fewer is
// replaced by the rsp.ini text of the code.
void TakeResponse(records::TransRecord& record, TransContext& context, const uint8_t* body, int len);

// Instructions to the pad: the transaction request (conversation.cpp), and
// after the final ACK the result data, printing on the pad and the pad's
// slip (result_instructions.cpp).
//
// The request from the caller's record (its text fields trimmed in place).
int TransactionRequest(PadLink& pad, records::TransRecord& record);
// The result data of call `seq` into `context` (the pad's merchant name
// replaces MCHT_NAME of `config`): 0; 1 the pad answered NAK (its response
// into `record` and `context`); -1 no usable answer.
int getInformation_998(PadLink& pad, TerminalConfig& config, TransContext& context, records::TransRecord& record,
                       const char* seq);
// The pad prints the slip of `context`'s transaction, asked twice with a
// link test between: 0, or -1.
int SendPrint991(PadLink& pad, const TransContext& context);
// The pad's slip lines of `context`'s transaction into the file `slip_path`:
// 0 (also when there are none), -1 no answer, -2 NAK, -3 to -6 a missing or
// wrong line count, a missing line or a file that cannot be written.
int FetchPinpadSlip(PadLink& pad, const TerminalConfig& config, const TransContext& context, const char* slip_path);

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
int RunConversation(CallState& call);

// After a NAK: a response code that needs a new sign-on marks pos.ini
// (LoginDate "A0A0A0A0", gbIssignon "2").
void NoteSignOnNeeded(const char* resp_code);

// Ends of the call after the conversation.
int ApprovalCompletion(CallState& call);
int RecoveryRule(CallState& call);
// The host may have approved and the pad said nothing more: the caller is
// told to check the last transaction ("Y5", -10), as the recovery rule
// does when the pad cannot confirm.
int UnconfirmedEnd(CallState& call);

// The call's result in its `record`: `clear` empties the record first, then
// the codes are set (nullptr leaves them).
void SetCallResult(records::TransRecord& record, bool clear, const char* resp_code, const char* resp_chin);
// The record copied back to the caller, the port closed and the host link
// released.
void HandBack(CallState& call);
// Ends the call: its result set, handed back, the hint window destroyed.
int EndCall(CallState& call, int ret, bool clear, const char* resp_code, const char* resp_chin);

// Results of vek_bankpos besides the transaction's own: another call of
// the engine runs in the process (this one did nothing), or an exception
// ended the call inside the engine.
inline constexpr int kReturnCallRunning = -18;
inline constexpr int kReturnFault = -19;

// Runs `run` on the caller's record and returns its result. Whatever it
// throws stops here: the record's resp_code becomes "Y5" and resp_chin asks
// to check the last transaction (the pad may have approved already), its
// other fields stay as they are, and the result is kReturnFault.
int CallWithinBarrier(records::TransRecord* record, int (*run)(records::TransRecord*));

// The whole of vek_bankpos on the caller's record (a TransRecord): -1 for
// none, kReturnCallRunning when another call runs, else the call's result.
int BankPos(char* record);

}  // namespace carvex

#endif  // VEK_CARVEX_ENGINE_H_
