// The till's answer in file-interface mode: the response file, the code a
// give-up tells after a failed bank call, an approval whose response could
// not be written yet, and a request kept until it is answered so that a
// program that ended mid-sale answers it at its next start.
#include <algorithm>

#include "common/text.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "records/journal_record.h"
#include "tillora/core.h"
#include "tillora/file_bytes.h"
#include "tillora/file_interface.h"
#include "tillora/pending.h"

namespace tillora {

bool IsUnknownOutcome(std::string_view code) {
  return code == "Y5" || code == "Z0" || code == "ZX" || code == "Y8" || code == "ZB";
}

void Core::DropPending() { platform::RemoveFile(PendingPath(InterfacePath(program_dir, 1))); }

bool Core::WriteResponseFile(int kind) {
  std::string path = InterfacePath(program_dir, 2);
  std::string bytes;
  if (!held_result.empty()) {
    bytes = held_result;
  } else if (kind == kResultResponse) {
    bytes = ResponseBytes(kind, block, request, false);
  } else {
    bytes = GiveUpBytes(outcome_code.empty() ? "ER" : outcome_code, request, request_type == 'X');
  }
  if (WriteResponse(path, bytes)) {
    held_result.clear();
    DropPending();
    return true;
  }
  Status("写应答文件失败:" + path);
  if (kind == kResultResponse || !held_result.empty()) {
    // The sale went through: the till must get this result, never a cancel.
    held_result = bytes;
    Status("ERROR:交易已成功,应答文件未写入,稍后重写");
    screen->MessageBox("提示", "交易已成功,但应答文件写入失败!\n请勿重复收款,程序将再次写入应答。");
  }
  return false;
}

void Core::NoteOutcome() {
  std::string code(common::FieldText(block.resp_code, 2));
  // A library that returned without a code leaves the outcome open.
  if (common::TrimView(code).empty()) code = "Y5";
  // Once money may have moved, a later refusal must not hide it.
  if (IsUnknownOutcome(outcome_code) && !IsUnknownOutcome(code)) return;
  outcome_code = code;
}

bool Core::AnswerEarlierRequest() {
  if (!held_result.empty()) {
    WriteResponseFile(kResultResponse);
    return true;
  }
  std::string pending_path = PendingPath(InterfacePath(program_dir, 1));
  std::string bytes;
  if (!platform::FileExists(pending_path) || !ReadFileBytes(pending_path, &bytes, 4096)) return false;
  PendingRequest pending;
  std::string response = InterfacePath(program_dir, 2);
  // Without a whole request there is nothing to answer; a response that is
  // there was written for it before the program ended.
  if (!ParsePending(bytes, &pending) || platform::FileExists(response)) {
    DropPending();
    return platform::FileExists(response);
  }
  request = pending.request;
  request_type = 'X';
  records::TransBlock found{};
  std::string answer;
  if (FindApprovedCall(File(records::kJournalFile), pending, platform::CurrentClock()->Now(), &found)) {
    answer = ResponseBytes(kResultResponse, found, request, false);
    Status("上笔交易已成功,补写应答");
  } else {
    answer = GiveUpBytes("Y5", request, false);
    Status("上笔交易结果未知,请查询上笔交易");
  }
  if (WriteResponse(response, answer)) {
    DropPending();
  } else {
    Status("写应答文件失败:" + response);
  }
  return true;
}

bool Core::TakeRequest() {
  bool deleted = true, kept = true;
  int64_t journal_size = std::max<int64_t>(platform::FileSize(File(records::kJournalFile)), 0);
  std::string note = PendingNote(platform::CurrentClock()->Now(), journal_size);
  std::string path = InterfacePath(program_dir, 1);
  if (ReadAndKeepRequest(path, PendingPath(path), note, &request, &deleted, &kept)) return true;
  request_type = 'X';
  // A request that stays behind would run again at every show.
  if (!deleted) Status("清除接口文件失败");
  if (!kept) {
    // Without its copy a sale could end unanswered: it is not run.
    request_type = request[kReqType];
    Status("保存请求文件失败,交易取消");
    WriteResponseFile(kCancelResponse);
    request_type = 'X';
  }
  return false;
}

}  // namespace tillora
