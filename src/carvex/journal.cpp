#include "carvex/journal.h"

#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "carvex/carvex_log.h"
#include "carvex/context.h"
#include "common/log.h"
#include "common/text.h"
#include "platform/files.h"

namespace carvex {

namespace {

void PutLe32(uint8_t* out, int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  out[0] = static_cast<uint8_t>(u & 0xFF);
  out[1] = static_cast<uint8_t>((u >> 8) & 0xFF);
  out[2] = static_cast<uint8_t>((u >> 16) & 0xFF);
  out[3] = static_cast<uint8_t>((u >> 24) & 0xFF);
}

}  // namespace

// The record copies two stretches of the context as they lie there.
static_assert(offsetof(TransContext, resF042) + 15 - offsetof(TransContext, resF004) == 79);
static_assert(offsetof(TransContext, slipExtra) + 29 - offsetof(TransContext, issuerCode) == 65);
// The shared layout the cashier program reads back agrees with those copies.
constexpr size_t InRecord(size_t context_offset) { return 80 + context_offset - offsetof(TransContext, resF004); }
static_assert(records::kJournalCardNo.offset == 60 && records::kJournalAmount.offset == 80);
static_assert(InRecord(offsetof(TransContext, resF011)) == records::kJournalTrace.offset);
static_assert(InRecord(offsetof(TransContext, resF012)) == records::kJournalTime.offset);
static_assert(InRecord(offsetof(TransContext, resF013)) == records::kJournalDate.offset);
static_assert(InRecord(offsetof(TransContext, resF037)) == records::kJournalReference.offset);
static_assert(InRecord(offsetof(TransContext, resF042)) == records::kJournalMerchant.offset);
static_assert(records::kJournalIssuer.offset == 159);

void BuildTradeLogRecord(const TransContext& context, uint8_t (&record)[kJournalRecordSize]) {
  const TransContext& c = context;
  std::memset(record, ' ', sizeof record);
  std::memcpy(record + 0, c.resF999, 30);
  std::memcpy(record + 30, c.cashierSerial, 20);
  PutLe32(record + 52, 0);
  int32_t card_len = c.lenF002 < 0 ? 0 : (c.lenF002 > 19 ? 19 : c.lenF002);
  PutLe32(record + 56, c.lenF002);
  std::memcpy(record + 60, c.resF002, static_cast<size_t>(card_len));
  // Amount through merchant number, and issuer code through the first 29
  // bytes of the slip extra area, lie in the context as in the record.
  std::memcpy(record + 80, c.resF004, 79);
  std::memcpy(record + 159, c.issuerCode, 65);
  std::memcpy(record + 224, c.cardOrg, 3);
  record[227] = static_cast<uint8_t>(c.foreignFlag[0]);
  std::memcpy(record + 228, c.transName, 60);
}

// A record cut short by a process killed or a disk filled during its
// append would shift every later record of the period: the detail list
// would read them all at the wrong offset. So a tail that is not a whole
// record is cut back before the next record goes on, and a write that
// falls short takes its own piece back at once.
int WriteTradeLog(const TransContext& context) {
  uint8_t record[kJournalRecordSize];
  BuildTradeLogRecord(context, record);
  int64_t size = platform::FileSize(kJournalFile);
  int64_t torn = size > 0 ? size % static_cast<int64_t>(sizeof record) : 0;
  if (torn != 0) {
    CV_LOG(common::kError, "[%s]末尾有不完整的记录[%d]字节,截去后再写", kJournalFile, static_cast<int>(torn));
    if (!platform::TruncateFile(kJournalFile, size - torn)) {
      CV_LOG(common::kError, "截去[%s]末尾不完整的记录失败", kJournalFile);
      return -1;
    }
    size -= torn;
  }
  // The journal holds card data: the till's account alone reads it.
  platform::AppendFile f;
  if (!f.Open(kJournalFile, platform::FileAccess::kOwnerOnly)) {
    CV_LOG(common::kError, "打开[%s]文件失败", kJournalFile);
    return -1;
  }
  if (!f.Write(std::string_view(reinterpret_cast<const char*>(record), sizeof record))) {
    f.Close();
    CV_LOG(common::kError, "写[%s]文件失败", kJournalFile);
    platform::TruncateFile(kJournalFile, size < 0 ? 0 : size);
    return -1;
  }
  // An approved payment's record must survive a power cut right after the
  // call; the record stays in the file when this fails.
  if (!f.Sync()) {
    CV_LOG(common::kError, "[%s]写入磁盘失败", kJournalFile);
    return -1;
  }
  return 0;
}

std::string ReadJournal(size_t max_records) {
  std::string bytes;
  std::FILE* f = std::fopen(kJournalFile, "rb");
  if (f == nullptr) return bytes;
  bytes.resize(max_records * kJournalRecordSize);
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
  std::fclose(f);
  return bytes;
}

bool LastJournalRecord(uint8_t (&record)[kJournalRecordSize]) {
  const int64_t size = platform::FileSize(kJournalFile);
  // A torn tail is no record: the last whole one ends before it.
  const int64_t whole = size < 0 ? 0 : size - size % kJournalRecordSize;
  if (whole < kJournalRecordSize || whole - kJournalRecordSize > LONG_MAX) return false;
  std::FILE* f = std::fopen(kJournalFile, "rb");
  if (f == nullptr) return false;
  const bool ok = std::fseek(f, static_cast<long>(whole - kJournalRecordSize), SEEK_SET) == 0 &&
                  std::fread(record, 1, sizeof record, f) == sizeof record;
  std::fclose(f);
  return ok;
}

// A settlement keeps the period's journal under a dated name instead of
// deleting it: the merchant keeps the record if the settlement fails.
void ArchiveJournal() {
  if (!platform::FileExists(kJournalFile)) return;
  char stamp[16];
  common::HLP_TimeStamp(stamp, 1);
  std::string archived = std::string(kJournalFile) + "." + stamp;
  if (!platform::RenameFile(kJournalFile, archived)) {
    CV_LOG(common::kError, "流水文件[%s]改名失败", kJournalFile);
  }
}

}  // namespace carvex
