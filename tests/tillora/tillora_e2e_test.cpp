// The headless tillora program end to end: a till's request file through
// tillora, tillface, allgate and the engine to the PIN pad and host
// simulators, and back as a response file and a printed slip. The kit
// lies in one folder as a till installs it.
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/files.h"
#include "ports.h"
#include "sim_process.h"
#include "testutil.h"

namespace {

using testkit::Today;
using testutil::ReadFile;
using testutil::WriteFile;

// Five menu entries. Only the first three carry a DialogType, and their TransType values show up
// in the pad log of the void and refund test.
const char kTransConfig[] =
    "[消费]\r\nTransType=000\r\nDialogType=1\r\n"
    "[消费撤销]\r\nTransType=001\r\nDialogType=2\r\n"
    "[退货]\r\nTransType=002\r\nDialogType=3\r\n"
    "[余额查询]\r\nTransType=003\r\n"
    "[终端签到]\r\nTransType=005\r\n";

// kit_ holds the installed files. Runs use out_ as their working folder, so the program must find
// its files in kit_ without relying on the current folder.
class TilloraEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    {
      // Ports are set up with kit_ as the current folder. If they cannot be set up the test is
      // skipped with the reason, not failed.
      testutil::ScopedCwd in_kit(kit_.path());
      std::string why_not;
      if (!testkit::PreparePorts(kit_.path(), &why_not)) GTEST_SKIP() << why_not;
    }
    for (const char* f : {"tillora", "libtillface.so", "liballgate.so", "libcarvex.so", "libhostlink.so"}) {
      std::string bytes = ReadFile(std::string(VEK_KIT) + "/" + f);
      // An empty or missing binary stops setup and names the file.
      ASSERT_FALSE(bytes.empty()) << f;
      WriteFile(kit_.File(f), bytes);
    }
    std::string exe = kit_.File("tillora");
    // std::system returns 0 only when chmod succeeds. Without the execute bit none of the runs
    // could start.
    ASSERT_EQ(std::system(("chmod +x " + exe).c_str()), 0);
    for (const char* f : {"transtype.ini", "rsp.ini", "cardbank.ini", "hubx.ini"}) {
      WriteFile(kit_.File(f), ReadFile(std::string(VEK_CONFIG_DIR) + "/" + f));
    }
    platform::CreateDirectories(kit_.File("receiptfmt"));
    WriteFile(kit_.File("receiptfmt/receipt_emv.fmt"),
              ReadFile(std::string(VEK_CONFIG_DIR) + "/receiptfmt/receipt_emv.fmt"));
    WriteFile(kit_.File("TransConfig.ini"), kTransConfig);
    WritePos({});
  }
  // Tests that restart a simulator stop it first themselves. This stops whatever is still running.
  void TearDown() override {
    pad_.Stop();
    host_.Stop();
  }

  // pos.ini of the engine and of tillora; `extra` lines replace keys.
  void WritePos(const std::vector<std::string>& extra) {
    // The usual keys get run mode 2, close mode 1, no pause and RefundMaxAmt 0. The change lines,
    // followed by `extra`, replace values, so a test can raise RefundMaxAmt or change the run
    // mode.
    testutil::IniKeys keys = testutil::UsualPosKeys();
    keys.insert(keys.end(), {{"giRunMode", "2"}, {"giCloseMode", "1"}, {"giPauseTime", "0"}, {"RefundMaxAmt", "0"}});
    // Where the program's pos.ini differs from the usual one.
    std::vector<std::string> changes = {"PrintReportType=1", "rdxPrintMode=1"};
    changes.insert(changes.end(), extra.begin(), extra.end());
    // gsaOper and an empty [TILL] section are added after the keys.
    WriteFile(kit_.File("pos.ini"), "[TERMINF]\r\n" + testutil::IniLines(keys, changes) + "gsaOper=001\r\n[TILL]\r\n");
  }

  void StartPad(const std::string& script) {
    ASSERT_TRUE(testutil::StartPinpadSim(pad_, VEK_PINPADSIM, kit_.path(), testkit::PadLink(1), {script}))
        << "PIN pad simulator did not start";
  }

  void StartHost() {
    // The host simulator runs in echo mode. A port of 0 or below means it did not start. comm.ini
    // then points the engine at that port.
    int port = testutil::StartHostSim(host_, VEK_HOSTSIM, kit_.File("host"), "echo");
    ASSERT_GT(port, 0);
    WriteFile(kit_.File("comm.ini"), testutil::CommIniFor(port));
  }

  // Runs the program from another folder; its output.
  std::string Run(const std::vector<std::string>& args) {
    // Each argument is single-quoted for the shell, and stdout and stderr both go to out.txt. A
    // nonzero exit is reported, but the output is still returned so the caller's checks can show
    // it.
    std::string cmd = "'" + kit_.File("tillora") + "'";
    for (const std::string& a : args) cmd += " '" + a + "'";
    cmd += " > '" + out_.File("out.txt") + "' 2>&1";
    testutil::ScopedCwd elsewhere(out_.path());
    EXPECT_EQ(std::system(cmd.c_str()), 0) << ReadFile(out_.File("out.txt"));
    return ReadFile(out_.File("out.txt"));
  }

  void Request(char type, const char* amount = "000000001234") {
    // The request is 52 bytes, laid out like kRequest: a 30-byte head, the type at offset 30, a
    // 12-digit amount, six blanks, and "777", which the response repeats at offset 64.
    WriteFile(kit_.File("request.txt"), std::string("TILL00000000001OPER00000000001") + type + amount + "      777");
  }
  std::string Response() { return ReadFile(kit_.File("response.txt")); }
  std::string PadLog() { return ReadFile(kit_.File("pad.log")); }
  // Joins the output, the pad log and vekrdx.log for failure messages.
  std::string Why(const std::string& out) {
    return out + "\n--- pad\n" + PadLog() + "\n--- log\n" + ReadFile(kit_.File("vekrdx.log"));
  }

  testutil::ScopedTempDir kit_;
  testutil::ScopedTempDir out_;
  testkit::Process pad_;
  testkit::Process host_;
};

// A pad script for an approved sale. The tests find its values 000321 at response offset 96 and
// 123456000321 at offset 102.
const char kApproved[] =
    "host 6000000000 0200 3020; ack 00; f998 14 000321; f998 15 1212103000; f998 17 123456000321; "
    "f998 46 000000001234";

TEST_F(TilloraEndToEnd, SaleFromRequestToResponseAndSlip) {
  StartHost();
  StartPad(kApproved);
  Request('C');
  std::string out = Run({});
  std::string r = Response();
  // The response offsets follow the 124-byte layout: code 0, amount 2, request tail 64, merchant
  // 67, terminal 82, trace 96, reference 102. It must contain no NUL.
  ASSERT_EQ(r.size(), 124u) << Why(out);
  EXPECT_EQ(r.substr(0, 2), "00") << Why(out);
  EXPECT_EQ(r.substr(2, 12), "000000001234");
  EXPECT_EQ(r.substr(64, 3), "777");
  EXPECT_EQ(r.substr(67, 15), "898000000000001");
  EXPECT_EQ(r.substr(82, 8), "12345678");
  EXPECT_EQ(r.substr(96, 6), "000321");
  EXPECT_EQ(r.substr(102, 12), "123456000321");
  EXPECT_EQ(r.find('\0'), std::string::npos);
  EXPECT_NE(out.find("status: 消费:交易成功"), std::string::npos) << out;
  EXPECT_NE(out.find("slip part 1:"), std::string::npos) << out;
  EXPECT_NE(out.find("商户编号:898000000000001"), std::string::npos) << out;
  // The request file is consumed, and termflag records the end of the run.
  EXPECT_FALSE(platform::FileExists(kit_.File("request.txt")));
  EXPECT_EQ(ReadFile(kit_.File("termflag")), "Terminated\r\n");
}

TEST_F(TilloraEndToEnd, VoidAndRefundWithTheirDialogAnswers) {
  StartHost();
  // Two approvals in one script, one for each of the two runs against the same pad.
  StartPad(std::string(kApproved) + "\n" + kApproved);
  Request('D');
  // The dialog answers are comma separated. For the void the first is empty and the pad sees
  // TransType 001 followed by 000123.
  std::string out = Run({"--answer", ",000123"});
  EXPECT_EQ(Response().substr(0, 2), "00") << Why(out);
  EXPECT_NE(out.find("dialog: 撤销交易 completed"), std::string::npos) << out;
  EXPECT_NE(PadLog().find("001|000123|"), std::string::npos) << PadLog();

  // RefundMaxAmt is raised above 1234 so the refund is allowed.
  WritePos({"RefundMaxAmt=100000"});
  Request('R');
  out = Run({"--answer", "123456789012,1130"});
  EXPECT_EQ(Response().substr(0, 2), "00") << Why(out);
  EXPECT_EQ(Response().substr(64, 3), "777");
  EXPECT_NE(PadLog().find("002||123456789012|1130|000000001234"), std::string::npos) << PadLog();
}

TEST_F(TilloraEndToEnd, RefusedRefundGetsTheCancelResponseAtTheEnd) {
  // The limit of 1000 is below the 1234 amount. The refund is refused before any host or pad is
  // needed (neither is started), and the end still writes a cancel that carries 777.
  WritePos({"RefundMaxAmt=1000"});
  Request('R');
  std::string out = Run({"--answer", "123456789012,1130"});
  EXPECT_NE(out.find("status: 超过最大退货金额"), std::string::npos) << out;
  EXPECT_EQ(Response(), "ER000000000000" + std::string(50, ' ') + "777" + std::string(57, ' '));
}

TEST_F(TilloraEndToEnd, EscWithoutRequest) {
  // With no request file the cancel carries "000" at offset 64, as with kNoRequestPattern.
  std::string out = Run({"--do", "esc"});
  EXPECT_EQ(Response(), "ER000000000000" + std::string(50, ' ') + "000" + std::string(57, ' ')) << out;
  EXPECT_NE(out.find("closed"), std::string::npos);
}

TEST_F(TilloraEndToEnd, SignOnChangesTheSignOnState) {
  // Run mode 1 with gbIssignon 2. After signing on, pos.ini holds gbIssignon=1, and no response
  // file is written.
  WritePos({"giRunMode=1", "gbIssignon=2"});
  StartHost();
  StartPad("ack 00");
  std::string out = Run({"--do", "signon"});
  EXPECT_NE(out.find("status: 终端签到:交易成功"), std::string::npos) << Why(out);
  EXPECT_NE(out.find("signed on: 1"), std::string::npos);
  EXPECT_NE(ReadFile(kit_.File("pos.ini")).find("gbIssignon=1"), std::string::npos);
  EXPECT_FALSE(platform::FileExists(kit_.File("response.txt")));
}

// A decline, and a host that does not answer followed by a decline: the
// till reads the code that matters, not a bare cancel.
TEST_F(TilloraEndToEnd, GiveUpAfterFailedSaleTellsTheCode) {
  StartHost();
  StartPad("host 6000000000 0200 3020; nak 51 余额不足");
  Request('C');
  std::string out = Run({});
  // A decline puts its own code, 51, in place of ER in the cancel layout.
  EXPECT_EQ(Response(), "51000000000000" + std::string(50, ' ') + "777" + std::string(57, ' ')) << Why(out);
  host_.Stop();
  pad_.Stop();

  // This host closes after reading, so the sale gets no host answer. The pad is then scripted to
  // decline twice.
  int port = testutil::StartHostSim(host_, VEK_HOSTSIM, kit_.File("host2"), "close-after-read");
  ASSERT_GT(port, 0);
  WriteFile(kit_.File("comm.ini"), testutil::CommIniFor(port));
  StartPad("host 6000000000 0200 3020; nak 51\nnak 51");
  Request('C');
  // Answers the dialog, presses key 1, then Esc. The output must show both Z0 and 51, and the
  // response carries Z0 with 777.
  out = Run({"--answer", "1234", "--do", "key:1", "--do", "esc"});
  EXPECT_NE(out.find("返回:Z0"), std::string::npos) << Why(out);
  EXPECT_NE(out.find("返回:51"), std::string::npos) << Why(out);
  EXPECT_EQ(Response().substr(0, 14), "Z0000000000000") << Why(out);
  EXPECT_EQ(Response().substr(64, 3), "777");
}

// An approved sale whose response cannot be written (its folder is
// missing): the cashier is warned, the program ends without a cancel, and
// the next start, once the folder is there, answers the sale as approved
// from the journal.
TEST_F(TilloraEndToEnd, ApprovalThatCannotBeWrittenIsAnsweredLater) {
  // The response folder "later" does not exist yet, so writing the response fails.
  WriteFile(kit_.File("vekconfig.ini"), "[FILEPATH]\r\nRESPONSE=later\\response.txt\r\n");
  StartHost();
  // The pad's time stamp is the till's (a host's clock far off would leave
  // the record unmatched: Y5).
  StartPad("host 6000000000 0200 3020; ack 00; f998 14 000321; f998 17 123456000321; f998 46 000000001234");
  Request('C');
  std::string out = Run({"--do", "esc"});
  EXPECT_NE(out.find("交易已成功,但应答文件写入失败"), std::string::npos) << Why(out);
  EXPECT_TRUE(platform::FileExists(kit_.File("request.txt.pending"))) << Why(out);
  // The sale is in the 288-byte tradelog, and the request is kept as request.txt.pending.
  EXPECT_EQ(platform::FileSize(kit_.File("tradelog")), 288) << Why(out);

  pad_.Stop();
  // The pad is stopped and the folder now exists. The second run answers from tradelog: 00 with
  // amount 1234, and the trace and reference at offset 96.
  platform::CreateDirectories(kit_.File("later"));
  out = Run({"--do", "esc"});
  std::string r = ReadFile(kit_.File("later/response.txt"));
  ASSERT_EQ(r.size(), 124u) << Why(out);
  EXPECT_EQ(r.substr(0, 14), "00000000001234") << r << Why(out);
  EXPECT_EQ(r.substr(64, 3), "777");
  EXPECT_EQ(r.substr(96, 18), "000321123456000321") << r;
  EXPECT_FALSE(platform::FileExists(kit_.File("request.txt.pending")));
}

// Starts the program on its own; killed mid-sale once `ready` holds.
class KilledMidSale : public TilloraEndToEnd {
 protected:
  // Polls up to 600 times, 50 apart. If the process ends before `ready` holds, the test fails.
  // After the kill the request must still be pending and no response written.
  void RunAndKill(const std::function<bool()>& ready) {
    testkit::Process p;
    ASSERT_TRUE(p.Start(kit_.File("tillora"), {"--quiet"}, out_.path()));
    for (int i = 0; i < 600 && !ready(); ++i) {
      ASSERT_FALSE(p.Wait(50).has_value()) << "ended before it could be killed\n" << Why("");
    }
    ASSERT_TRUE(ready()) << Why("");
    p.Kill();
    EXPECT_TRUE(platform::FileExists(kit_.File("request.txt.pending")));
    EXPECT_FALSE(platform::FileExists(kit_.File("response.txt")));
  }
};

TEST_F(KilledMidSale, ApprovedSaleIsAnsweredFromTheJournal) {
  // The pad's slip never comes: the program waits after the journal has
  // the sale, before its response.
  WritePos({"PrintReportType=0"});
  StartHost();
  StartPad("host 6000000000 0200 3020; ack 00; f998 14 000321; f998 17 123456000321; 994 silent");
  Request('C');
  // Ready once the tradelog has reached 288 bytes.
  RunAndKill([&] { return platform::FileSize(kit_.File("tradelog")) >= 288; });
  pad_.Stop();
  std::string out = Run({"--do", "esc"});
  std::string r = Response();
  ASSERT_EQ(r.size(), 124u) << Why(out);
  EXPECT_EQ(r.substr(0, 14), "00000000001234") << Why(out);
  EXPECT_EQ(r.substr(64, 3), "777");
  EXPECT_EQ(r.substr(67, 15), "898000000000001");
  EXPECT_EQ(r.substr(82, 8), "12345678");
  EXPECT_EQ(r.substr(96, 18), "000321123456000321");
  EXPECT_FALSE(platform::FileExists(kit_.File("request.txt.pending")));
}

TEST_F(KilledMidSale, SaleWithoutJournalRecordIsAnsweredY5) {
  StartHost();
  // The pad holds its answer, so the kill comes after the host reply shows in the pad log but
  // before any tradelog record exists.
  StartPad("host 6000000000 0200 3020; wait 30000; ack 00");
  Request('C');
  RunAndKill([&] { return PadLog().find("host-reply") != std::string::npos; });
  pad_.Stop();
  std::string out = Run({});
  // With the pad stopped and nothing in the journal, the next run answers Y5 with 777 and clears
  // the pending request.
  EXPECT_EQ(Response(), "Y5000000000000" + std::string(50, ' ') + "777" + std::string(57, ' ')) << Why(out);
  EXPECT_NE(out.find("上笔交易结果未知"), std::string::npos) << out;
  EXPECT_FALSE(platform::FileExists(kit_.File("request.txt.pending")));
}

}  // namespace
