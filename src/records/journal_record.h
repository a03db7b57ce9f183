// The journal tradelog: one 288-byte record per transaction that moved
// money, appended by the engine after the host's answer. The cashier
// program reads it back to answer a request whose call it did not see end.
#ifndef VEK_RECORDS_JOURNAL_RECORD_H_
#define VEK_RECORDS_JOURNAL_RECORD_H_

#include <cstddef>

namespace records {

inline constexpr const char* kJournalFile = "tradelog";
inline constexpr size_t kJournalRecordSize = 288;

// Fields of a record (offset, size): blank-padded texts.
struct JournalField {
  size_t offset;
  size_t size;
};
inline constexpr JournalField kJournalTillOper{0, 30};
inline constexpr JournalField kJournalCardNo{60, 19};
inline constexpr JournalField kJournalAmount{80, 12};
inline constexpr JournalField kJournalTrace{92, 6};
inline constexpr JournalField kJournalTime{98, 6};   // hhmmss
inline constexpr JournalField kJournalDate{104, 4};  // MMDD
inline constexpr JournalField kJournalSettleDate{112, 4};
inline constexpr JournalField kJournalReference{116, 12};
inline constexpr JournalField kJournalAuthCode{128, 6};
inline constexpr JournalField kJournalRespCode{134, 2};
inline constexpr JournalField kJournalTerminal{136, 8};
inline constexpr JournalField kJournalMerchant{144, 15};
inline constexpr JournalField kJournalIssuer{159, 8};
inline constexpr JournalField kJournalBatch{186, 6};

}  // namespace records

#endif  // VEK_RECORDS_JOURNAL_RECORD_H_
