// The engine's sign slips end to end: the template slip filled from the
// pad's result data or from the host platform's print data and the chip
// card data of the pad's request, the slip fetched from the pad, and the
// ends of a call where the request never reaches the pad or the host is
// out of reach.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "carvex/nac_message.h"
#include "engine_fixture.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "testutil.h"

namespace {

using enginetest::EngineTest;
using nactest::Bytes;
using nactest::Cat;
using records::TransRecord;
using testutil::Field;
using testutil::ReadFile;
using testutil::WriteFile;

// A template using the plain fields, the chip data, a line left out when
// its value is empty, and "##" ending the template.
const char kTemplate[] =
    "%1\r\n"
    "商户编号:%2\r\n"
    "终端编号:%3\r\n"
    "卡号:%6\r\n"
    "交易类型:%8\r\n"
    "批次号:%9 凭证号:%10\r\n"
    "参考号:%11 授权码:%12\r\n"
    "日期时间:%4\r\n"
    "金额:RMB %14\r\n"
    "%50\r\n"
    "%53\r\n"
    "%55\r\n"
    "%104\r\n"
    "%102\r\n"
    "操作员:%13 备注:%18\r\n"
    "##\r\n"
    "not printed %2\r\n";

std::string Year() { return std::to_string(platform::SystemClock()->Now().year); }

// The body of a message as the pad sends it or the host answers (the host
// frame without its two length bytes).
std::string BodyHex(const Bytes& message) { return nactest::Hex(Bytes(message.begin() + 2, message.end())); }

void WriteTemplate() {
  platform::CreateDirectories("receiptfmt");
  WriteFile("receiptfmt/receipt_emv.fmt", kTemplate);
}

// PrintReportType 1: the template slip from the pad's 998 answer.
TEST_F(EngineTest, TemplateSlipFromThePadsResult) {
  WritePos({"PrintReportType=1"});
  WriteTemplate();
  StartHost("echo");
  StartPad(3, {"host 6000000000 0200 3020; ack 00; f998 14 000321; f998 15 0506123456; f998 17 123456000321; "
               "f998 37 OPER-9"});
  records::TransRecord r = Sale();
  ASSERT_EQ(Run(&r), 0) << Log();
  EXPECT_EQ(Field(r.resp_code, 2), "00");
  EXPECT_EQ(Field(r.resp_chin, 40), "");
  const std::string expected = std::string("测试商户\r\n") +
                               "商户编号:898000000000001\r\n"
                               "终端编号:12345678\r\n"
                               "卡号:123456******3456\r\n"
                               "交易类型:消费\r\n"
                               "批次号:000001 凭证号:000321\r\n"
                               "参考号:123456000321 授权码:123456\r\n"
                               "日期时间:" +
                               Year() +
                               "-05-06 12:34:56\r\n"
                               "金额:RMB 123.45\r\n"
                               "ARQC:1122334455667788\r\n"
                               "AID:A000000999010101\r\n"
                               "APPLAB:DEBIT\r\n"
                               "CSN:001\r\n"
                               "TERM_CAPA:E0E1C8\r\n"
                               "操作员:OPER-9 备注:EXTRA1\r\n";
  EXPECT_EQ(ReadFile("receipt.txt"), expected);
}

// PrintReportType 3: the host's reply carries the slip in print
// instructions 0x21 and 0x69, the pad's request the chip card data of
// instruction 0x51; the template slip is filled from them alone.
TEST_F(EngineTest, TemplateSlipFromTheHostsPrintData) {
  WritePos({"PrintReportType=3"});
  WriteTemplate();
  WriteFile("hubx.ini", nactest::HubxIni());  // tags "01".."39", MerName "M1"
  using nactest::Entry21;
  using nactest::Entry69;
  const Bytes request = nactest::Message(1, nactest::Long(0x051), nactest::Block51(16, nactest::ChipObjects()));
  const Bytes print21 =
      nactest::Block21(Cat({Entry21("01898000000000999"), Entry21("0287654321"), Entry21("03622588******1234/S"),
                            Entry21("04123.45"), Entry21("10消费"), Entry21("M1主机商户")}));
  const Bytes print69 =
      nactest::Sized(Cat({nactest::Text("签购单"), Entry69("05000777"), Entry69("06000009"),
                          Entry69("072026-05-06 12:34:56"), Entry69("08111222333444"), Entry69("09AB12CD")}));
  const Bytes reply = nactest::Message(3, Cat({nactest::Short(0x10), nactest::Short(0x21), nactest::Long(0x069)}),
                                       Cat({print21, print69}));
  StartHost("reply-body " + BodyHex(reply));
  StartPad(3, {"host " + BodyHex(request) + "; ack 00"});
  records::TransRecord r = Sale();
  ASSERT_EQ(Run(&r), 0) << Log();
  EXPECT_EQ(Field(r.resp_code, 2), "00");
  EXPECT_EQ(Field(r.resp_chin, 40), "交易成功");
  EXPECT_EQ(Field(r.amount, 12), "000000012345");
  EXPECT_EQ(Field(r.trace_no, 6), "000777");
  EXPECT_EQ(Field(r.mer_id, 15), "898000000000999");
  EXPECT_EQ(Field(r.card_no, 19), "622588******1234   ");
  const std::string expected = std::string("主机商户\r\n") +
                               "商户编号:898000000000999\r\n"
                               "终端编号:87654321\r\n"
                               "卡号:622588******1234\r\n"
                               "交易类型:消费\r\n"
                               "批次号:000009 凭证号:000777\r\n"
                               "参考号:111222333444 授权码:AB12CD\r\n"
                               "日期时间:" +
                               Year() +
                               "-05-06 12:34:56\r\n"
                               "金额:RMB 123.45\r\n"
                               "ARQC:1122334455667788\r\n"
                               "AID:A0000003330101\r\n"
                               "APPLAB:PBOC\r\n"
                               "CSN:001\r\n"
                               "操作员:001 备注:EXTRA1\r\n";
  EXPECT_EQ(ReadFile("receipt.txt"), expected);
  // A financial transaction: journalled, no 998 asked.
  EXPECT_EQ(ReadFile("tradelog").size(), 288u);
  EXPECT_EQ(ReadFile("pad.log").find(" 998 "), std::string::npos);
}

// Print data that cannot be taken apart, or chip data that cannot be
// placed, make the slip come from the pad instead.
TEST_F(EngineTest, BrokenPrintDataFallsBackToThePadsSlip) {
  WriteFile("hubx.ini", nactest::HubxIni());
  const Bytes good_request = nactest::Message(1, nactest::Long(0x051), nactest::Block51(16, nactest::ChipObjects()));
  const Bytes good_reply = nactest::Message(1, nactest::Short(0x21), nactest::Block21(nactest::Entry21("05000123")));
  struct {
    const char* name;
    Bytes request, reply;
    const char* log;
  } cases[] = {
      {"0x69 without data", good_request, nactest::Message(1, nactest::Long(0x069), Bytes{0, 0}),
       "解包获取流水错误[-3],采用HUBX平台返回签购单"},
      {"request instruction without a length",
       nactest::Message(2, Cat({nactest::Long(0x051), nactest::Short(0x00)}), nactest::Sized(Bytes{0x02})), good_reply,
       "解包获取51指令错误[-3],采用HUBX平台返回签购单"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WritePos({"PrintReportType=3"});
    platform::RemoveFile("receipt.txt");
    platform::RemoveFile("vekrdx.log");
    StartHost("reply-body " + BodyHex(c.reply));
    StartPad(3, {"host " + BodyHex(c.request) + "; ack 00; line 第一行; line 第二行"});
    records::TransRecord r = Sale();
    EXPECT_EQ(Run(&r), 0) << Log();
    EXPECT_EQ(Field(r.resp_code, 2), "00");
    EXPECT_NE(Log().find(c.log), std::string::npos);
    EXPECT_EQ(ReadFile("receipt.txt"), "第一行\r\n第二行\r\n");
    StopPad();
    host_.Stop();
  }
}

// PrintReportType 0: the slip is the pad's, line for line.
TEST_F(EngineTest, SlipFetchedFromThePad) {
  WritePos({"PrintReportType=0"});
  StartHost("echo");
  StartPad(3, {"host 6000000000 0200 3020; ack 00; line 银联商务签购单; line 卡号:123456******3456; line \"\""});
  records::TransRecord r = Sale();
  ASSERT_EQ(Run(&r), 0) << Log();
  EXPECT_EQ(Field(r.resp_code, 2), "00");
  EXPECT_EQ(Field(r.resp_chin, 40), "");  // the first fetch succeeded
  EXPECT_EQ(ReadFile("receipt.txt"), "银联商务签购单\r\n卡号:123456******3456\r\n\r\n");
}

// How often the pad was asked for its slip.
int SlipRequests(const std::string& pad_log) {
  int n = 0;
  for (size_t at = pad_log.find(" 994 fields="); at != std::string::npos; at = pad_log.find(" 994 fields=", at + 1))
    ++n;
  return n;
}

// The slip file holds this sale's slip or nothing: an answer without a
// line count is a failed fetch (asked again, then the template), and the
// slip an earlier customer's sale left is never handed to this one.
TEST_F(EngineTest, SlipIsThisSalesOrNone) {
  const std::string old_slip = "上一位顾客的签购单\r\n";
  const std::string sale = "host 6000000000 0200 3020; ack 00; f998 14 000321; ";
  struct {
    const char* name;
    std::string pad_script;
    bool enquiry;      // no amount: a management transaction
    const char* slip;  // the slip file afterwards; nullptr: none
    const char* resp_chin;
    int fetches;
  } cases[] = {
      {"answer without a count, then the lines", sale + "994 nocount,2; line 第一行; line 第二行", false,
       "第一行\r\n第二行\r\n", "交易成功", 2},
      {"count that is no number, twice", sale + "994 count:2x", false, "凭证号:000321\r\n", "交易成功", 2},
      {"enquiry whose answer has no count", sale + "994 nocount", true, nullptr, "交易成功,但取打印签购单失败,请重打",
       2},
      {"enquiry without a slip", sale + "994 0", true, nullptr, "", 1},
  };
  platform::CreateDirectories("receiptfmt");
  WriteFile("receiptfmt/receipt_emv.fmt", "凭证号:%10\r\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WritePos({"PrintReportType=0"});
    WriteFile("receipt.txt", old_slip);
    platform::RemoveFile("pad.log");
    StartHost("echo");
    StartPad(3, {c.pad_script});
    records::TransRecord r = Sale(c.enquiry ? "003" : "000");
    if (c.enquiry) std::strcpy(r.amount, "000000000000");
    EXPECT_EQ(Run(&r), 0) << Log();
    EXPECT_EQ(Field(r.resp_code, 2), "00");
    EXPECT_EQ(Field(r.resp_chin, 40), c.resp_chin);
    if (c.slip != nullptr) {
      EXPECT_EQ(ReadFile("receipt.txt"), c.slip);
    } else {
      EXPECT_FALSE(platform::FileExists("receipt.txt")) << ReadFile("receipt.txt");
    }
    StopPad();
    host_.Stop();
    EXPECT_EQ(SlipRequests(ReadFile("pad.log")), c.fetches);
  }
}

// A slip file that cannot be removed is an earlier sale's: this sale has
// no slip, and the pad is not asked for lines that could not be written.
TEST_F(EngineTest, OldSlipThatCannotBeRemoved) {
  WritePos({"PrintReportType=0"});
  platform::CreateDirectories("receipt.txt/kept");
  StartHost("echo");
  StartPad(3, {"host 6000000000 0200 3020; ack 00"});
  records::TransRecord r = Sale();
  EXPECT_EQ(Run(&r), 0) << Log();
  EXPECT_EQ(Field(r.resp_code, 2), "00");
  EXPECT_EQ(Field(r.resp_chin, 40), "交易成功,但取打印签购单失败,请重打");
  EXPECT_EQ(Field(r.amount, 12), "000000012345");
  EXPECT_EQ(ReadFile("tradelog").size(), 288u);
  EXPECT_NE(Log().find("删除上笔签购单文件[./receipt.txt]失败"), std::string::npos) << Log();
  StopPad();
  EXPECT_EQ(SlipRequests(ReadFile("pad.log")), 0);
}

// The pad answers the link test and is gone before the request.
TEST_F(EngineTest, RequestCannotBeWritten) {
  StartHost("echo");
  StartPad(3, {"ack 00"}, "ack+hangup:3000");
  records::TransRecord r = Sale();
  EXPECT_EQ(Run(&r), -8) << Log();
  EXPECT_EQ(Field(r.resp_code, 2), "Y5");
  EXPECT_EQ(Field(r.resp_chin, 40), "与密码键盘通讯失败");
  EXPECT_EQ(Field(r.amount, 12), "");  // the record was cleared
  EXPECT_EQ(HostRequests(), 0);
}

// The host's address does not answer and there is no spare address.
TEST_F(EngineTest, HostOutOfReach) {
  WriteFile("comm.ini",
            "[CONF4]\r\nCOMM_MODE=0\r\nSERVER_IP=127.0.0.1\r\nSERVER_PORT=1\r\nSPARE_IPPORT=\r\nTIMEOUT=5\r\n");
  StartPad(3, {"host 6000000000 0200 3020; ack 00"});
  records::TransRecord r = Sale();
  EXPECT_EQ(Run(&r), -12) << Log();
  EXPECT_EQ(Field(r.resp_code, 2), "Y8");
  EXPECT_EQ(Field(r.resp_chin, 40), "通讯链路异常,请检查连接");
  EXPECT_EQ(Field(r.amount, 12), "");
  EXPECT_FALSE(platform::FileExists("tradelog"));
}

}  // namespace
