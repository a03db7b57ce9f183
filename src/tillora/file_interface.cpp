/*
 * Handles the files the till and the program exchange. InterfacePath finds the request and
 * response files from vekconfig.ini. ReadAndKeepRequest takes a request, optionally copies it with
 * a note to a pending file, and removes it. ParseRequest fixes the request's width and amount.
 * ResponseBytes and GiveUpBytes build fixed-width responses, and WriteResponse writes them.
 */
#include "tillora/file_interface.h"

#include <algorithm>
#include <cstring>

#include "common/text.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "tillora/file_bytes.h"
#include "tillora/ini_edit.h"

namespace tillora {

std::string InterfacePath(const std::string& program_dir, int kind) {
  std::string ini = platform::JoinPath(program_dir, "vekconfig.ini");
  // Kind 2 is the response file; any other kind is the request file. Each falls back to its
  // default name when the key is absent.
  std::string name = kind == 2 ? ReadIniString(ini, "FILEPATH", "RESPONSE", "response.txt")
                               : ReadIniString(ini, "FILEPATH", "REQUEST", "request.txt");
  // Configured paths are written with backslashes; the platform's own
  // separator stands for them.
  for (char& c : name) {
    if (c == '\\' || c == '/') c = platform::PathSeparator();
  }
  return platform::JoinPath(program_dir, name);
}

bool ReadRequest(const std::string& path, std::string* buffer, bool* deleted) {
  bool kept = true;
  // With no pending path nothing is copied, so only a whole request that was deleted returns true.
  return ReadAndKeepRequest(path, "", "", buffer, deleted, &kept);
}

bool ReadAndKeepRequest(const std::string& path, const std::string& pending_path, const std::string& note,
                        std::string* buffer, bool* deleted, bool* kept) {
  *buffer = kNoRequestPattern;
  *deleted = true;
  *kept = true;
  if (!platform::FileExists(path)) return false;
  std::string bytes;
  bool opened = ReadFileBytes(path, &bytes, kRequestSize);
  std::string request;
  bool whole = opened && ParseRequest(bytes, &request);
  // The copy is made before the request is removed. When the removal fails, the copy is removed
  // again and false is returned. A request shorter than kRequestSize is still deleted but returns
  // false with the no-request pattern.
  if (whole && !pending_path.empty()) {
    *kept = platform::ReplaceFileContents(pending_path, bytes.substr(0, kRequestSize) + note);
  }
  *deleted = platform::RemoveFile(path);
  if (!*deleted && whole && !pending_path.empty()) platform::RemoveFile(pending_path);
  if (!whole || !*deleted) return false;
  *buffer = request;
  return *kept;
}

bool ParseRequest(std::string_view bytes, std::string* buffer) {
  if (bytes.size() < kRequestSize) {
    *buffer = kNoRequestPattern;
    return false;
  }
  buffer->assign(bytes.substr(0, kRequestSize));
  // Any '-' in the amount field becomes '0'.
  for (size_t i = kReqAmount; i < kReqAmount + kReqAmountLen; ++i) {
    if ((*buffer)[i] == '-') (*buffer)[i] = '0';
  }
  return true;
}

namespace {

void Put(std::string* out, size_t offset, size_t width, const char* src, size_t src_width) {
  // At most the smaller of the two widths goes through common::FieldText, and that many bytes are
  // overwritten at the field's fixed offset.
  std::string_view v = common::FieldText(src, std::min(width, src_width));
  out->replace(offset, v.size(), v);
}

void Put(std::string* out, size_t offset, std::string_view v) { out->replace(offset, v.size(), v); }

}  // namespace

std::string ResponseBytes(int kind, const records::TransBlock& b, const std::string& request, bool no_request) {
  if (kind == kCancelResponse) return GiveUpBytes("ER", request, no_request);
  std::string out(kResponseSize, ' ');
  // The request's tail field is echoed at offset 64; "000" is used when the request is too short
  // to hold it.
  std::string tail = request.size() >= kReqTail + kReqTailLen ? request.substr(kReqTail, kReqTailLen) : "000";
  Put(&out, 0, 2, b.resp_code, sizeof b.resp_code);
  Put(&out, 2, 12, b.amount, sizeof b.amount);
  Put(&out, 14, 19, b.card_no, sizeof b.card_no);
  Put(&out, 52, 4, b.bank_code, sizeof b.bank_code);
  Put(&out, 64, tail);
  Put(&out, 67, 15, b.mer_id, sizeof b.mer_id);
  Put(&out, 82, 8, b.ter_id, sizeof b.ter_id);
  Put(&out, 90, 6, b.batch_no, sizeof b.batch_no);
  Put(&out, 96, 6, b.trace_no, sizeof b.trace_no);
  Put(&out, 102, 12, b.reference, sizeof b.reference);
  Put(&out, 114, 4, b.date, sizeof b.date);
  Put(&out, 118, 6, b.time, sizeof b.time);
  // Any NUL bytes left by the block's fields become spaces, so the response is plain fixed-width
  // text.
  common::NulsToSpaces(out.data(), out.size());
  return out;
}

std::string GiveUpBytes(std::string_view code, const std::string& request, bool no_request) {
  std::string out(kResponseSize, ' ');
  std::string tail = request.size() >= kReqTail + kReqTailLen ? request.substr(kReqTail, kReqTailLen) : "000";
  Put(&out, 0, code.substr(0, 2));
  // A give-up response carries only the code's first two characters, a zero amount and the tail,
  // with "000" when there was no request.
  Put(&out, 2, "000000000000");
  Put(&out, 64, no_request ? "000" : tail);
  common::NulsToSpaces(out.data(), out.size());
  return out;
}

bool WriteResponse(const std::string& path, const std::string& bytes) {
  // A till that waits for the file sees it whole or not at all.
  bool ok = platform::ReplaceFileContents(path, bytes.substr(0, kResponseSize));
  // The write is followed by a 100 ms pause on the current clock.
  platform::CurrentClock()->SleepMs(100);
  return ok;
}

}  // namespace tillora
