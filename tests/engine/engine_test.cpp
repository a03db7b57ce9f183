// vek_bankpos of the real engine library, loaded from a till folder with
// its configuration and the host link beside it, against the PIN pad
// simulator on a pseudo-terminal and the host simulator on loopback. The
// ports come from ports_posix.cpp or ports_win32.cpp; the fixture from
// engine_fixture.h.
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "platform/files.h"
#include "testutil.h"

namespace {

using enginetest::EngineTest;
using records::TransRecord;
using testutil::Field;
using testutil::ReadFile;
using testutil::WriteFile;

TEST_F(EngineTest, ApprovedPurchaseOnAnotherPort) {
  StartHost("echo");
  StartPad(4, {"host 6000000000 0200 3020; ack 00; f998 36 TILL-7"});
  records::TransRecord r = Sale();
  ASSERT_EQ(Run(&r), 0) << Log();
  EXPECT_EQ(Field(r.resp_code, 2), "00");
  EXPECT_EQ(Field(r.done_flag, 2), "01");
  EXPECT_EQ(Field(r.tratype, 3), "000");
  EXPECT_EQ(Field(r.amount, 12), "000000012345");
  EXPECT_EQ(Field(r.mer_id, 15), "898000000000001");
  EXPECT_EQ(Field(r.ter_id, 8), "12345678");
  EXPECT_EQ(Field(r.slip_extra, 6), "EXTRA1");
  std::string card = Field(r.card_no, 19);
  EXPECT_EQ(card.substr(0, 6), "123456");
  EXPECT_NE(card.find('*'), std::string::npos) << card;
  // The host saw the pad's message once, with the configured TPDU.
  EXPECT_EQ(HostRequests(), 1);
  EXPECT_NE(ReadFile(dir_.File("host/requests.log")).find("6000030000"), std::string::npos);
  // The journal holds one record with the amount at offset 80.
  std::string journal = ReadFile("tradelog");
  ASSERT_EQ(journal.size(), 288u);
  EXPECT_EQ(journal.substr(80, 12), "000000012345");
  // The till number the pad's 998 answer gives (field 36).
  EXPECT_EQ(journal.substr(0, 6), "TILL-7");
  // The pad was found on COM4 and that is remembered.
  EXPECT_NE(ReadFile("pos.ini").find("PIN_COM=4"), std::string::npos);
  // No full card number in the text log.
  EXPECT_EQ(Log().find("1234567890123456"), std::string::npos);
}

struct EndCase {
  const char* name;
  std::vector<std::string> pos;  // pos.ini changes
  const char* tratype;
  bool pad;
  std::string pad_script;
  std::string host_script;
  int ret;
  const char* resp_code;
  const char* resp_chin;  // nullptr: not checked
};

TEST_F(EngineTest, EndsOfACall) {
  const EndCase cases[] = {
      {"missing TERM_ID", {"-TERM_ID"}, "000", false, "", "", -1, "Y3", "读取配置文件pos.ini失败"},
      {"unknown transaction code", {}, "777", false, "", "", -2, "Y3", "读取配置文件transtype.ini失败"},
      {"no pad on any port", {}, "000", false, "", "", -3, "Y5", "与密码键盘通讯失败"},
      {"pad refuses with a sign-on code", {}, "000", true, "nak A0", "", -11, "A0", "请重新签到"},
      {"pad refuses", {}, "000", true, "nak 51 卡余额不足", "", -11, "51", "卡余额不足"},
      {"host link fails", {}, "000", true, "host 6000000000 0200 3020; ack 00", "close", -13, "Z0", "主机无应答"},
      {"declined", {}, "000", true, "host 6000000000 0200 3020; ack 51", "echo", -17, "51", "余额不足"},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    WritePos(c.pos);
    if (!c.host_script.empty()) StartHost(c.host_script);
    if (c.pad) StartPad(3, {c.pad_script});
    records::TransRecord r = Sale(c.tratype);
    EXPECT_EQ(Run(&r), c.ret);
    EXPECT_EQ(Field(r.resp_code, 2), c.resp_code);
    if (c.resp_chin != nullptr) {
      EXPECT_EQ(Field(r.resp_chin, 40), c.resp_chin);
    }
    StopPad();
    host_.Stop();
    // Only the sign-on codes mark pos.ini.
    EXPECT_EQ(ReadFile("pos.ini").find("A0A0A0A0") != std::string::npos, std::string(c.resp_code) == "A0");
  }
}

TEST_F(EngineTest, SignOnCodeMarksPosIni) {
  StartPad(3, {"nak A0"});
  records::TransRecord r = Sale();
  EXPECT_EQ(Run(&r), -11);
  std::string pos = ReadFile("pos.ini");
  EXPECT_NE(pos.find("LoginDate=A0A0A0A0"), std::string::npos) << pos;
  EXPECT_NE(pos.find("gbIssignon=2"), std::string::npos);
}

TEST_F(EngineTest, NoHostLibraryGivesMinus4) {
  platform::RemoveFile(dir_.File(VEK_HOSTLINK_NAME));
  StartPad(3, {"ack 00"});
  records::TransRecord r = Sale();
  EXPECT_EQ(Run(&r), -4);
  EXPECT_EQ(Field(r.resp_code, 2), "W8");
  EXPECT_EQ(Field(r.resp_chin, 40), "动态库加载失败");
}

TEST_F(EngineTest, DetailListWithoutJournal) {
  records::TransRecord r = Sale("992");
  EXPECT_EQ(Run(&r), 0);
  EXPECT_EQ(Field(r.resp_code, 2), "00");
  EXPECT_EQ(Field(r.resp_chin, 40), "交易成功");
  EXPECT_EQ(Field(r.amount, 12), "");  // the record was cleared
}

// A caller may fill every field to its width and put no NUL after it: the
// engine reads each field within its width, so nothing of the next field
// reaches the pad, the log or the choice of what to do.
TEST_F(EngineTest, RecordWhoseFieldsHaveNoNul) {
  auto full = [](const char* tratype) {
    records::TransRecord r;
    std::memset(&r, '7', sizeof r);
    auto put = [](char* field, std::string_view text) { std::memcpy(field, text.data(), text.size()); };
    put(r.tratype, std::string(tratype) + "x");
    put(r.amount, "000000012345x");
    put(r.operid, "OPER00000000001x");
    put(r.posid, "POS000000000001x");
    put(r.slip_extra, "EXTRA1x");
    put(r.old_reference, "123456789012x");
    put(r.old_date, "1231x");
    put(r.old_trace, "654321x");
    put(r.lumoCode, std::string(50, 'L') + "x");
    return r;
  };

  // The detail list is chosen by the three characters of tratype.
  records::TransRecord list = full("992");
  EXPECT_EQ(Run(&list), 0) << Log();
  EXPECT_EQ(Field(list.resp_code, 2), "00");
  EXPECT_EQ(Field(list.resp_chin, 40), "交易成功");

  StartHost("echo");
  StartPad(3, {"host 6000000000 0200 3020; ack 00; f998 36 TILL-7"});
  records::TransRecord sale = full("000");
  ASSERT_EQ(Run(&sale), 0) << Log();
  EXPECT_EQ(Field(sale.resp_code, 2), "00");
  // The pad got each field as the caller wrote it, and no more.
  const std::string pad = ReadFile("pad.log");
  EXPECT_NE(pad.find("request fields=000|654321|123456789012|1231|000000012345|"), std::string::npos) << pad;
  EXPECT_NE(pad.find(std::string(50, 'L')), std::string::npos) << pad;
  EXPECT_EQ(pad.find(std::string(50, 'L') + "x"), std::string::npos) << pad;
  // Every log line of the till and operator numbers shows just them.
  const std::string log = Log();
  size_t lines = 0;
  for (size_t at = log.find("resF999["); at != std::string::npos; at = log.find("resF999[", at + 1)) {
    EXPECT_EQ(log.substr(at, 42), "resF999[POS000000000001][OPER00000000001]\n") << log;
    ++lines;
  }
  EXPECT_GT(lines, 0u) << log;
  EXPECT_NE(log.find("tratype[000],"), std::string::npos) << log;
  EXPECT_NE(log.find("tratype=[000],"), std::string::npos) << log;
}

// The journal files that a settlement put aside (tradelog.<time stamp>).
std::vector<std::string> ArchivedJournals(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    std::string name = e.path().filename().string();
    if (name.rfind("tradelog.", 0) == 0) names.push_back(e.path().string());
  }
  return names;
}

// A settlement that fails leaves the period's journal where the detail
// list reads it; a settlement the pad approved puts it aside under a dated
// name, and its own record, if any, starts the next period.
TEST_F(EngineTest, SettlementMovesTheJournalOnlyOnceDone) {
  const std::string period(3 * 288, 'J');
  struct {
    const char* name;
    std::string pad_script;  // empty: no pad
    int ret;
    const char* resp_code;
  } cases[] = {
      {"no pad", "", -3, "Y5"},
      {"pad refuses", "nak 51 卡余额不足", -11, "51"},
      {"host declines", "host 6000000000 0200 3020; ack 51", -17, "51"},
      {"no frame after the host's reply", "host 6000000000 0200 3020; wait 0", -10, "Y5"},
      {"approved", "host 6000000000 0200 3020; ack 00", 0, "00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string& old : ArchivedJournals(dir_.path())) platform::RemoveFile(old);
    WritePos({});
    WriteFile("tradelog", period);
    StartHost("echo");
    if (!c.pad_script.empty()) StartPad(3, {c.pad_script});
    records::TransRecord r = Sale("006");
    EXPECT_EQ(Run(&r), c.ret) << Log();
    EXPECT_EQ(Field(r.resp_code, 2), c.resp_code);
    const std::vector<std::string> archived = ArchivedJournals(dir_.path());
    if (c.ret != 0) {
      EXPECT_EQ(ReadFile("tradelog"), period);
      EXPECT_TRUE(archived.empty());
    } else {
      ASSERT_EQ(archived.size(), 1u);
      EXPECT_EQ(archived[0].size(), dir_.File("tradelog.").size() + 14);
      EXPECT_EQ(ReadFile(archived[0]), period);
      // The settlement's own record (the pad gave it an amount) is the
      // first of the new period, and only there.
      const std::string next = ReadFile("tradelog");
      ASSERT_EQ(next.size(), 288u);
      EXPECT_EQ(next.substr(80, 12), "000000012345");
    }
    StopPad();
    host_.Stop();
  }
}

// The pad marked the transaction as possibly approved (path 55) and then
// fell silent: its 998 answer confirms it.
TEST_F(EngineTest, RecoveryConfirmsTheSale) {
  StartHost("echo");
  StartPad(3, {"host 6000000000 0200 3020; send 0200 path=55"});
  records::TransRecord r = Sale();
  EXPECT_EQ(Run(&r), 0) << Log();
  EXPECT_EQ(Field(r.resp_code, 2), "00");
  EXPECT_EQ(Field(r.resp_chin, 40), "");
  EXPECT_EQ(Field(r.amount, 12), "000000012345");
  EXPECT_EQ(ReadFile("tradelog").size(), 288u);
}

// A journal record with the trace number and date MMDD given.
std::string JournalRecord(const std::string& trace, const std::string& mmdd) {
  std::string record(288, ' ');
  record.replace(80, 12, "000000012345");
  record.replace(92, 6, trace);
  record.replace(104, 4, mmdd);
  return record;
}

// After a silence the pad's 998 answer confirms a sale only when it is this
// call's: the amount asked for, and not the journal's last record again (a
// pad may answer with the transaction it completed before).
TEST_F(EngineTest, RecoveryConfirmsOnlyThisCallsSale) {
  const std::string fields = "f998 14 000321; f998 15 0506123456";
  struct {
    const char* name;
    std::string journal;  // before the sale
    std::string pad_fields;
    bool approved;
    const char* log;  // an ERROR line that shows, or nullptr
  } cases[] = {
      {"amount differs", "", fields + "; f998 18 000000099999", false,
       "键盘确认的交易金额[000000099999]与交易请求金额[000000012345]不符,不认定成功"},
      {"trace and date of the last record", JournalRecord("000320", "0506") + JournalRecord("000321", "0506"), fields,
       false, "键盘确认的交易凭证号[000321]日期[0506]与上笔流水相同,不认定成功"},
      {"a new trace", JournalRecord("000321", "0506") + JournalRecord("000320", "0506"), fields, true, nullptr},
      {"the same trace on another day", JournalRecord("000321", "0505"), fields, true, nullptr},
      {"empty journal", "", fields, true, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::RemoveFile("tradelog");
    platform::RemoveFile("vekrdx.log");
    if (!c.journal.empty()) WriteFile("tradelog", c.journal);
    WritePos({});
    StartHost("echo");
    StartPad(3, {"host 6000000000 0200 3020; send 0200 path=55; " + c.pad_fields});
    records::TransRecord r = Sale();
    if (c.approved) {
      EXPECT_EQ(Run(&r), 0) << Log();
      EXPECT_EQ(Field(r.resp_code, 2), "00");
      EXPECT_EQ(Field(r.trace_no, 6), "000321");
      const std::string after = ReadFile("tradelog");
      ASSERT_EQ(after.size(), c.journal.size() + 288);
      EXPECT_EQ(after.substr(0, c.journal.size()), c.journal);
      EXPECT_EQ(after.substr(c.journal.size() + 92, 6), "000321");
    } else {
      EXPECT_EQ(Run(&r), -10) << Log();
      EXPECT_EQ(Field(r.resp_code, 2), "Y5");
      EXPECT_EQ(Field(r.resp_chin, 40), "请重打上笔交易结果,确定交易是否成功!");
      EXPECT_EQ(ReadFile("tradelog"), c.journal);
      EXPECT_NE(Log().find(c.log), std::string::npos) << Log();
    }
    StopPad();
    host_.Stop();
  }
}

// The final ACK approved the sale; what the 998 then does cannot turn it
// into a failure or a sale of nothing: a refused 998 keeps "00", and a pad
// that was away is asked a second time. Without result data the requested
// amount stands, and the sale is journalled.
TEST_F(EngineTest, ApprovedSaleSurvivesThe998) {
  struct {
    const char* name;
    std::string pad_script;
  } cases[] = {
      {"998 refused", "host 6000000000 0200 3020; ack 00; 998 nak"},
      {"998 unanswered twice", "host 6000000000 0200 3020; ack 00; 998 silent"},
      {"pad away during the first 998", "host 6000000000 0200 3020; ack 00; hangup 300"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::RemoveFile("tradelog");
    StartHost("echo");
    StartPad(3, {c.pad_script});
    records::TransRecord r = Sale();
    EXPECT_EQ(Run(&r), 0) << Log();
    EXPECT_EQ(Field(r.resp_code, 2), "00");
    EXPECT_EQ(Field(r.amount, 12), "000000012345");
    std::string journal = ReadFile("tradelog");
    ASSERT_EQ(journal.size(), 288u);
    EXPECT_EQ(journal.substr(80, 12), "000000012345");
    StopPad();
    host_.Stop();
  }
}

// A pad that may have approved and then refuses the 998 has not said
// whether it did: the cashier is told to check, not that the sale failed.
TEST_F(EngineTest, RecoveryRefusedBy998) {
  StartHost("echo");
  StartPad(3, {"host 6000000000 0200 3020; send 0200 path=55; 998 nak"});
  records::TransRecord r = Sale();
  EXPECT_EQ(Run(&r), -10);
  EXPECT_EQ(Field(r.resp_code, 2), "Y5");
  EXPECT_EQ(Field(r.resp_chin, 40), "请重打上笔交易结果,确定交易是否成功!");
  EXPECT_FALSE(platform::FileExists("tradelog"));
}

// Ends that take the pad's time limits (60 s for the first frame, 15 s for
// the others).
TEST_F(EngineTest, SilentPadEnds) {
  struct {
    const char* name;
    std::string pad_script;
    int ret;
    const char* resp_code;
    const char* resp_chin;
  } cases[] = {
      {"no frame after the request", "wait 0", -9, "Y5", "与密码键盘通讯失败"},
      {"recovery without a 998 answer", "host 6000000000 0200 3020; send 0200 path=55; 998 silent", -10, "Y5",
       "请重打上笔交易结果,确定交易是否成功!"},
      {"host reply cannot reach the pad", "send 6000000000 0200 3020; hangup 5000", -14, "ZX", "发送串口数据失败"},
      // The host may have approved: a lost final ACK is no plain failure.
      {"final ACK with a bad LRC", "host 6000000000 0200 3020; ack 00 lrc=bad", -10, "Y5",
       "请重打上笔交易结果,确定交易是否成功!"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartHost("echo");
    StartPad(3, {c.pad_script});
    records::TransRecord r = Sale();
    EXPECT_EQ(Run(&r), c.ret);
    EXPECT_EQ(Field(r.resp_code, 2), c.resp_code);
    EXPECT_EQ(Field(r.resp_chin, 40), c.resp_chin);
    StopPad();
    host_.Stop();
  }
}

}  // namespace
