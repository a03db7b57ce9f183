#include "tillora/pending.h"

#include <cstdio>
#include <cstring>

#include "common/text.h"
#include "platform/files.h"
#include "records/journal_record.h"
#include "tillora/file_interface.h"

namespace tillora {

namespace {

// One call appends one record; more than this after a reading is not a
// journal of this program's calls.
constexpr size_t kMaxJournalRecords = 4096;

// Up to `max` bytes of the journal from `offset`; empty when it cannot be
// read.
std::string ReadJournal(const std::string& path, int64_t offset, size_t max) {
  std::string bytes;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return bytes;
  if (offset > 0 && std::fseek(f, static_cast<long>(offset), SEEK_SET) != 0) {
    std::fclose(f);
    return bytes;
  }
  bytes.resize(max);
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
  std::fclose(f);
  return bytes;
}

// How far the host's clock (which stamps the journal) may lag the till's.
constexpr int64_t kClockSlackSeconds = 300;

// Days since 1970-01-01 of a civil date.
int64_t DaysFromCivil(int64_t y, int m, int d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

int64_t SecondsOf(int64_t y, int mo, int d, int h, int mi, int s) {
  return DaysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s;
}

int64_t SecondsOf(const platform::LocalTime& t) {
  return SecondsOf(t.year, t.month, t.day, t.hour, t.minute, t.second);
}

// Digits of a fixed field as a number; -1 when any is not a digit.
int64_t Number(std::string_view digits) {
  if (digits.empty()) return -1;
  int64_t v = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
  }
  return v;
}

std::string_view Field(std::string_view record, records::JournalField f) { return record.substr(f.offset, f.size); }

// Whether the record's MMDD hhmmss falls within [from, to] in the year of
// `from` or the next (a call across the new year).
bool StampWithin(std::string_view record, int64_t from, int from_year, int64_t to) {
  std::string_view date = Field(record, records::kJournalDate), time = Field(record, records::kJournalTime);
  int64_t md = Number(date), hms = Number(time);
  if (md < 0 || hms < 0) return false;
  for (int year : {from_year, from_year + 1}) {
    int64_t s = SecondsOf(year, static_cast<int>(md / 100), static_cast<int>(md % 100), static_cast<int>(hms / 10000),
                          static_cast<int>(hms / 100 % 100), static_cast<int>(hms % 100));
    if (s >= from && s <= to) return true;
  }
  return false;
}

void Copy(char* dst, size_t width, std::string_view record, records::JournalField f) {
  common::SetTextField(dst, width, common::TrimView(Field(record, f)));
}

void FillBlock(std::string_view r, records::TransBlock* b) {
  common::SetTextField(b->resp_code, 2, "00");
  Copy(b->amount, 12, r, records::kJournalAmount);
  Copy(b->card_no, 19, r, records::kJournalCardNo);
  Copy(b->bank_code, 4, r, records::kJournalIssuer);
  Copy(b->mer_id, 15, r, records::kJournalMerchant);
  Copy(b->ter_id, 8, r, records::kJournalTerminal);
  Copy(b->batch_no, 6, r, records::kJournalBatch);
  Copy(b->trace_no, 6, r, records::kJournalTrace);
  Copy(b->reference, 12, r, records::kJournalReference);
  Copy(b->date, 4, r, records::kJournalDate);
  Copy(b->time, 6, r, records::kJournalTime);
  Copy(b->settle_date, 4, r, records::kJournalSettleDate);
  Copy(b->auth_code, 6, r, records::kJournalAuthCode);
}

}  // namespace

std::string PendingPath(const std::string& request_path) { return request_path + ".pending"; }

std::string PendingNote(const platform::LocalTime& t, int64_t journal_size) {
  char note[96];
  std::snprintf(note, sizeof note, "\r\nREAD=%04d%02d%02d%02d%02d%02d\r\nJOURNAL=%lld\r\n", t.year % 10000, t.month,
                t.day, t.hour, t.minute, t.second, static_cast<long long>(journal_size));
  return note;
}

bool ParsePending(std::string_view bytes, PendingRequest* p) {
  *p = PendingRequest{};
  if (!ParseRequest(bytes, &p->request)) return false;
  std::string_view note = bytes.substr(kRequestSize);
  size_t at = note.find("READ=");
  int64_t stamp = at == std::string_view::npos ? -1 : Number(note.substr(at + 5, 14));
  if (stamp >= 0 && at + 5 + 14 <= note.size()) {
    p->read_at.year = static_cast<int>(stamp / 10000000000);
    p->read_at.month = static_cast<int>(stamp / 100000000 % 100);
    p->read_at.day = static_cast<int>(stamp / 1000000 % 100);
    p->read_at.hour = static_cast<int>(stamp / 10000 % 100);
    p->read_at.minute = static_cast<int>(stamp / 100 % 100);
    p->read_at.second = static_cast<int>(stamp % 100);
  }
  at = note.find("JOURNAL=");
  if (at != std::string_view::npos) {
    std::string_view digits = note.substr(at + 8);
    digits = digits.substr(0, std::min(digits.find_first_not_of("0123456789"), size_t{18}));
    p->journal_size = Number(digits);
  }
  return true;
}

bool FindApprovedCall(const std::string& journal_path, const PendingRequest& p, const platform::LocalTime& now,
                      records::TransBlock* block) {
  if (p.read_at.year <= 0 || p.journal_size < 0) return false;
  const int64_t size = static_cast<int64_t>(records::kJournalRecordSize);
  // Records before the reading are other calls', unless the journal was
  // set aside (a settlement) and a new one begun since. A torn tail at the
  // reading was cut back before the next record went on.
  int64_t now_size = platform::FileSize(journal_path);
  int64_t first = now_size >= p.journal_size ? p.journal_size / size * size : 0;
  std::string journal = ReadJournal(journal_path, first, kMaxJournalRecords * records::kJournalRecordSize);
  int64_t from = SecondsOf(p.read_at) - kClockSlackSeconds, to = SecondsOf(now) + kClockSlackSeconds;
  std::string_view amount = std::string_view(p.request).substr(kReqAmount, kReqAmountLen);
  bool found = false;
  for (size_t at = 0; at + records::kJournalRecordSize <= journal.size(); at += records::kJournalRecordSize) {
    std::string_view r = std::string_view(journal).substr(at, records::kJournalRecordSize);
    if (Field(r, records::kJournalAmount) != amount || Field(r, records::kJournalRespCode) != "00") continue;
    if (!StampWithin(r, from, p.read_at.year, to)) continue;
    FillBlock(r, block);
    found = true;
  }
  return found;
}

}  // namespace tillora
