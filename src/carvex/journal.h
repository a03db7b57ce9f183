// The journal: tradelog in the current directory, one 288-byte record for
// each transaction of the settlement period. A call appends its record after
// the host's answer, the detail list reads the records back, and a
// settlement keeps the period's journal under a dated name.
#ifndef VEK_CARVEX_JOURNAL_H_
#define VEK_CARVEX_JOURNAL_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "records/journal_record.h"

namespace carvex {

struct TransContext;

// The record's layout is shared with the cashier program, which reads the
// journal back after a crash.
inline constexpr int kJournalRecordSize = static_cast<int>(records::kJournalRecordSize);
inline constexpr const char* kJournalFile = records::kJournalFile;
// Where a record holds the trace number (6) and the date MMDD (4).
inline constexpr int kJournalTraceAt = static_cast<int>(records::kJournalTrace.offset);
inline constexpr int kJournalDateAt = static_cast<int>(records::kJournalDate.offset);

// The journal record of the transaction in `context`.
void BuildTradeLogRecord(const TransContext& context, uint8_t (&record)[kJournalRecordSize]);

// Appends the record of `context` and has it reach the disk. 0, or -1 when
// the file cannot be opened, written or flushed (logged; the transaction's
// result is not affected).
int WriteTradeLog(const TransContext& context);

// The journal's bytes, at most `max_records` records' worth; empty when it
// cannot be opened.
std::string ReadJournal(size_t max_records);

// The journal's last whole record into `record`; false when it holds none
// or cannot be read.
bool LastJournalRecord(uint8_t (&record)[kJournalRecordSize]);

// Renames the journal to tradelog.<YYYYMMDDhhmmss>, when there is one.
void ArchiveJournal();

}  // namespace carvex

#endif  // VEK_CARVEX_JOURNAL_H_
