#include "carvex/detail_list.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "carvex/carvex_log.h"
#include "carvex/config.h"
#include "carvex/printcom_port.h"
#include "common/text.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace carvex {

namespace {

// Where the list takes its fields from in a journal record, and how much of
// each it shows.
constexpr size_t kOperatorAt = 15, kOperatorWidth = 8;  // of the 15 of resF999's second half
constexpr size_t kCardAt = 60, kCardField = 20, kCardWidth = 19;
constexpr size_t kAmountAt = 80, kAmountWidth = 12;
constexpr size_t kTraceAt = 92, kTraceWidth = 6;
constexpr size_t kTermAt = 136, kTermWidth = 8;
constexpr size_t kNameAt = 228, kNameField = 60, kNameWidth = 20;

// Every line of the slip file ends as the till's printers expect it.
constexpr std::string_view kEol = "\r\n";
constexpr std::string_view kRule = "------------------------";
// Ends the list on the printer.
constexpr char kListEnd = 0x12;

// The text of a record field: up to its first NUL, never past `field` bytes.
std::string_view FieldOf(const uint8_t* record, size_t at, size_t field) {
  return common::FieldText(reinterpret_cast<const char*>(record + at), field);
}

// `text` cut to `width` bytes at a GBK character boundary and padded with
// spaces to `width`, on the right (left-aligned) or on the left.
void AppendPadded(std::string* out, std::string_view text, size_t width, bool left_aligned) {
  const size_t take = common::GbkPrefixLength(text, width);
  if (!left_aligned) out->append(width - take, ' ');
  out->append(text.substr(0, take));
  if (left_aligned) out->append(width - take, ' ');
}

// The amount field as a whole number of fen: leading spaces skipped, then
// its digits up to the first other byte; none give 0.
uint64_t AmountFen(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  uint64_t v = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) v = v * 10 + static_cast<uint64_t>(text[i] - '0');
  return v;
}

void AppendLine(std::string* out, std::string_view text) {
  out->append(text);
  out->append(kEol);
}

void AppendHeader(const TerminalConfig& config, std::string* out) {
  AppendLine(out, "          交易流水表");
  AppendLine(out, kRule);
  out->append("商户名称:");
  out->append(common::FieldText(config.MCHT_NAME, sizeof config.MCHT_NAME - 1));
  AppendLine(out, "     ");
  std::string_view english = common::FieldText(config.MCHT_E_NAME, sizeof config.MCHT_E_NAME - 1);
  if (!english.empty()) {
    out->append("         ");
    out->append(english);
    AppendLine(out, "        ");
  }
}

void AppendDateAndColumns(std::string* out) {
  const platform::LocalTime t = platform::CurrentClock()->Now();
  // Each part as the clock's digits, cut to its column like the rest of
  // the line.
  char part[6][16];
  const int values[6] = {t.year, t.month, t.day, t.hour, t.minute, t.second};
  for (int i = 0; i < 6; ++i) std::snprintf(part[i], sizeof part[i], i == 0 ? "%04d" : "%02d", values[i]);
  char line[64];
  std::snprintf(line, sizeof line, "日期时间:%4.4s-%2.2s-%2.2s %2.2s:%2.2s:%2.2s", part[0], part[1], part[2], part[3],
                part[4], part[5]);
  AppendLine(out, line);
  AppendLine(out, kRule);
  AppendLine(out, "终端号      交易类型        ");
  AppendLine(out, "卡号");
  AppendLine(out, "凭证号      操作员");
  AppendLine(out, "金额");
  AppendLine(out, kRule);
}

void AppendFooter(std::string* out) {
  AppendLine(out, kRule);
  AppendLine(out, "    ***打印完毕***");
  out->push_back(kListEnd);
}

// Writes `text` to the slip file and closes it; false when either fails.
bool WriteAndClose(std::FILE* f, const std::string& text) {
  const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  return std::fclose(f) == 0 && written;
}

}  // namespace

void AppendDetailLines(const uint8_t (&record)[kJournalRecordSize], std::string* out) {
  AppendPadded(out, FieldOf(record, kTermAt, kTermWidth), kTermWidth, true);
  out->append("   ");
  AppendPadded(out, FieldOf(record, kNameAt, kNameField), kNameWidth, true);
  AppendLine(out, " ");

  AppendPadded(out, FieldOf(record, kCardAt, kCardField), kCardWidth, true);
  out->append(kEol);

  AppendPadded(out, FieldOf(record, kTraceAt, kTraceWidth), kTraceWidth, false);
  out->append("     ");
  AppendPadded(out, FieldOf(record, kOperatorAt, kOperatorWidth), kOperatorWidth, true);
  out->append(kEol);

  const uint64_t fen = AmountFen(FieldOf(record, kAmountAt, kAmountWidth));
  char amount[48];
  std::snprintf(amount, sizeof amount, "RMB:%llu.%02llu", static_cast<unsigned long long>(fen / 100),
                static_cast<unsigned long long>(fen % 100));
  AppendLine(out, amount);
}

std::string DetailListText(const TerminalConfig& config, std::string_view journal, int* listed, int max_records) {
  std::string text;
  AppendHeader(config, &text);
  *listed = 0;
  const size_t whole = journal.size() / kJournalRecordSize;
  if (whole == 0) return text;
  AppendDateAndColumns(&text);
  const auto* bytes = reinterpret_cast<const uint8_t*>(journal.data());
  uint8_t record[kJournalRecordSize];
  for (size_t i = 0; i < whole && *listed < max_records; ++i) {
    std::memcpy(record, bytes + i * kJournalRecordSize, sizeof record);
    AppendDetailLines(record, &text);
    ++*listed;
  }
  AppendFooter(&text);
  return text;
}

int PrintWater(const TerminalConfig& config, const char* slip_path) {
  CV_LOG(common::kDebug, "begin PrintWater");
  std::FILE* slip = platform::CreateFileForWriting(slip_path, platform::FileAccess::kOwnerOnly);
  if (slip == nullptr) {
    CV_LOG(common::kError, "流水文件%s不存在", slip_path);
    return -1;
  }
  int listed = 0;
  const std::string text = DetailListText(config, ReadJournal(kDetailListMaxRecords), &listed);
  if (listed == 0) {
    CV_LOG(common::kError, "流水文件%s数据错误", kJournalFile);
    WriteAndClose(slip, text);
    return -2;
  }
  if (!WriteAndClose(slip, text)) {
    CV_LOG(common::kError, "写流水文件%s失败", slip_path);
    return -1;
  }
  CV_LOG(common::kDebug, "交易流水表共[%d]笔", listed);

  const int printed = Vek_PrintReceipt(slip_path, config.printMode, config.rdxPrintMode);
  CV_LOG(common::kDebug, "end PrintWater,iRet=[%d]", printed);
  return 0;
}

}  // namespace carvex
