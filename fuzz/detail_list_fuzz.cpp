// The journal is a file anyone can damage or replace: the detail list must
// take any bytes without reading past a record or overrunning a line, list
// every whole record up to the cap, and keep the list's fixed shape.
//
// Input: the journal's bytes. A first byte 0xFF makes the journal the rest
// of the input repeated to more than a cap of 1 to 8 records (by the
// input's length) that the list is then held to: a list of the real cap of
// 999 records would take a thousand times as long as a short one, and the
// cap works alike for any number.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "carvex/config.h"
#include "carvex/detail_list.h"
#include "carvex/engine.h"
#include "carvex/journal.h"

namespace {

// The call state the code under test reads and writes.
carvex::CallState call;

using carvex::kJournalRecordSize;

void Check(bool ok) {
  if (!ok) std::abort();
}

// The four lines of one record: 76 bytes of fixed width, then the amount.
void CheckRecordLines(const uint8_t* at) {
  uint8_t record[kJournalRecordSize];
  std::memcpy(record, at, sizeof record);
  std::string out;
  carvex::AppendDetailLines(record, &out);
  Check(out.size() >= 76 + 10 && out.size() <= 76 + 19);
  Check(out.compare(32, 2, "\r\n") == 0 && out.compare(53, 2, "\r\n") == 0 && out.compare(74, 2, "\r\n") == 0);
  Check(out.compare(76, 4, "RMB:") == 0 && out.compare(out.size() - 5, 1, ".") == 0);
  Check(out.compare(out.size() - 2, 2, "\r\n") == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string journal(reinterpret_cast<const char*>(data), size);
  int cap = carvex::kDetailListMaxRecords;
  if (size > 1 && data[0] == 0xFF) {
    cap = 1 + static_cast<int>(size % 8);
    const std::string piece = journal.substr(1);
    journal.clear();
    while (journal.size() <= static_cast<size_t>(cap) * kJournalRecordSize) journal += piece;
  }

  std::memset(&call.config, 0, sizeof call.config);
  std::strcpy(call.config.MCHT_NAME, "M");

  int count = -1;
  const std::string slip = carvex::DetailListText(call.config, journal, &count, cap);
  const size_t records = journal.size() / kJournalRecordSize;
  const std::string head = std::string("          交易流水表\r\n------------------------\r\n商户名称:M     \r\n");
  Check(slip.compare(0, head.size(), head) == 0);
  if (records == 0) {
    Check(count == 0 && slip == head);
  } else {
    const size_t listed = records < static_cast<size_t>(cap) ? records : static_cast<size_t>(cap);
    Check(count == static_cast<int>(listed));
    const std::string tail = "------------------------\r\n    ***打印完毕***\r\n\x12";
    // The date line and the column block (the literals' encoding is the
    // library's).
    const size_t columns = std::strlen("日期时间:") + 19 + 2 + std::strlen("终端号      交易类型        \r\n") +
                           std::strlen("卡号\r\n") + std::strlen("凭证号      操作员\r\n") + std::strlen("金额\r\n") +
                           2 * 26;
    Check(slip.size() >= head.size() + columns + listed * 86 + tail.size());
    Check(slip.size() <= head.size() + columns + listed * 95 + tail.size());
    Check(slip.compare(slip.size() - tail.size(), tail.size(), tail) == 0);
    for (size_t i = 0; i < records && i < 4; ++i)
      CheckRecordLines(reinterpret_cast<const uint8_t*>(journal.data()) + i * kJournalRecordSize);
  }
  return 0;
}
