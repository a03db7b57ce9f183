// The detail list: the journal's transactions of the current settlement
// period written into the slip file and printed like a slip (code "992").
#ifndef VEK_CARVEX_DETAIL_LIST_H_
#define VEK_CARVEX_DETAIL_LIST_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "carvex/journal.h"

namespace carvex {

struct TerminalConfig;

// At most this many journal records are listed; later ones are left out.
inline constexpr int kDetailListMaxRecords = 999;

// Writes the list of the journal (tradelog in the current directory) into
// the slip file `slip_path` and prints it with the print modes of `config`,
// which also gives the merchant names of the header.
// The journal is read once, front to back; an incomplete last record ends
// the list. 0 when the list was written (whatever the printing gave); -1
// the slip file cannot be created or written; -2 the journal has no first
// whole record (the slip file then holds the header lines, nothing is
// printed).
int PrintWater(const TerminalConfig& config, const char* slip_path);

// The list text of a journal's bytes: the header lines (with the merchant
// names of `config`) and, when the journal holds a whole first record, the
// date and column lines, the lines of its whole records up to `max_records`
// and the footer; an incomplete last record ends the list. `listed` receives the number of records
// listed (0: the text is the header lines alone).
std::string DetailListText(const TerminalConfig& config, std::string_view journal, int* listed,
                           int max_records = kDetailListMaxRecords);

// Appends the four list lines of one journal record to `out`: terminal
// number and transaction name, card number, trace and operator number, the
// amount in yuan. Lines end with CR LF.
void AppendDetailLines(const uint8_t (&record)[kJournalRecordSize], std::string* out);

}  // namespace carvex

#endif  // VEK_CARVEX_DETAIL_LIST_H_
