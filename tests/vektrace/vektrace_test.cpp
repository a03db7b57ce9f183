// vektrace's reader and call grouping on hand-made log texts.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "calls.h"
#include "log_reader.h"
#include "platform/charset.h"
#include "report.h"

namespace vektrace {
namespace {

// A dump as the kit writes it: header line, ruler, rows of 16.
std::string Dump(const std::string& header, const std::vector<uint8_t>& b) {
  // The ruler is fixed text; each row holds up to 16 bytes as "%.2x " hex, padded with spaces to
  // 48 columns, then six spaces, then the ASCII column.
  std::string s = header + "\n-1--2--3--4--5--6--7--8-Hex-2--3--4--5--6--7--8  ---------ASCII CODE---------\n";
  for (size_t at = 0; at < b.size(); at += 16) {
    std::string hex, text;
    for (size_t i = at; i < b.size() && i < at + 16; ++i) {
      char h[4];
      std::snprintf(h, sizeof h, "%.2x ", b[i]);
      hex += h;
      // Bytes below 0x20 show as '.' and bytes from 0x7F up as '*', so only the hex column keeps
      // the exact bytes.
      text.push_back(b[i] < 0x20 ? '.' : b[i] >= 0x7F ? '*' : static_cast<char>(b[i]));
    }
    // A short last row, e.g. the single 17th byte as "f0 ", is padded to the full 48 so its text
    // column starts where it does in full rows.
    hex.resize(48, ' ');
    s += hex + "      " + text + "\n";
  }
  // Two blank lines close the dump.
  return s + "\n\n";
}

std::string Eng(const std::string& text, const std::string& level = "ALWAYS") {
  std::string lv = level;
  // Right-aligns the level in six columns, so "DEBUG" becomes " DEBUG"; callers pass at most six
  // characters, some already padded, such as " ERROR".
  lv.insert(0, 6 - lv.size(), ' ');
  // A 14-digit stamp, a location padded with underscores to a fixed width, and the engine tag
  // cvex.
  return lv + "|20261213101500|_______carvex.cpp:91|cvex|" + text + "\n";
}

// A dump's header line: an engine line without its line end.
std::string Hdr(const std::string& text) {
  std::string s = Eng(text, "DEBUG");
  // Dump puts its own '\n' after the header.
  s.pop_back();
  return s;
}

std::string Ag(const std::string& text) {
  // Lines from the till side carry a 10-digit stamp and a wider location padded with underscores.
  return "ALWAYS|2612131015|______________allinone.cpp:131|tillface|" + text + "\n";
}

std::vector<uint8_t> Payload(uint8_t path, const std::string& body) {
  // The literal is split after "\x04" because a hex escape takes every hex digit that follows it;
  // written as one string, "\x04101500" would not be byte 4 followed by six digits.
  const std::string p = std::string(1, static_cast<char>(path)) +
                        "\x04"
                        "101500" +
                        body;
  return std::vector<uint8_t>(p.begin(), p.end());
}

TEST(VektraceLine, SplitsTheKitsLinesAndRefusesOthers) {
  struct Case {
    std::string line;
    bool ok;
    int level;
    std::string stamp, where, tag, text;
  };
  // The level word maps to a number (ALWAYS 0, ERROR 2, HINT 4, DATA 6), underscores are stripped
  // from location and tag, and the text keeps any further '|' and may be empty.
  const Case cases[] = {
      {"ALWAYS|20261213101500|_______carvex.cpp:91|cvex|begin vek_bankpos", true, 0, "20261213101500", "carvex.cpp:91",
       "cvex", "begin vek_bankpos"},
      {" ERROR|2612131015|______________allinone.cpp:131|tillface|a|b", true, 2, "2612131015", "allinone.cpp:131",
       "tillface", "a|b"},
      {"  HINT|20261213101500|_____hostlink.cpp:86|__COMM-1.0|x=[1]", true, 4, "20261213101500", "hostlink.cpp:86",
       "COMM-1.0", "x=[1]"},
      {"  DATA|20261213101500|_______carvex.cpp:91|cvex|", true, 6, "20261213101500", "carvex.cpp:91", "cvex", ""},
      // Cut in the middle, another level word, a stamp with a letter, a
      // location of the wrong width, no tag.
      {"ALWAYS|2026121310", false, 0, "", "", "", ""},
      {" TRACE|20261213101500|_______carvex.cpp:91|cvex|x", false, 0, "", "", "", ""},
      {"ALWAYS|2026121310150x|_______carvex.cpp:91|cvex|x", false, 0, "", "", "", ""},
      {"ALWAYS|20261213101500|carvex.cpp:91|cvex|x", false, 0, "", "", "", ""},
      {"ALWAYS|20261213101500|_______carvex.cpp:91|cvex", false, 0, "", "", "", ""},
  };
  for (const Case& c : cases) {
    Entry e;
    ASSERT_EQ(ParseLine(c.line, &e), c.ok) << c.line;
    if (!c.ok) continue;
    EXPECT_EQ(e.level, c.level) << c.line;
    EXPECT_EQ(e.stamp, c.stamp) << c.line;
    EXPECT_EQ(e.where, c.where) << c.line;
    EXPECT_EQ(e.tag, c.tag) << c.line;
    EXPECT_EQ(e.text, c.text) << c.line;
  }
}

TEST(VektraceLine, JoinsDumpRowsAndSkipsJunk) {
  std::vector<uint8_t> bytes;
  // The 17 bytes 0, 15, ..., 240 make one full row and a row of one byte, and put both '.' and '*'
  // in the text column.
  for (int i = 0; i < 17; ++i) bytes.push_back(static_cast<uint8_t>(i * 15));
  // Between the engine lines sit two junk lines, one with a GBK pair and one starting with 0xff
  // 0xfe and holding a NUL; the 250-character cut falls inside the second dump's second row.
  std::string log = Eng("before") + "junk \xb0\xa1 line\n\xff\xfe" + std::string("a\0b\n", 4) +
                    Dump(Hdr("dump"), bytes) +
                    // A row cut short ends the dump; the line after is read.
                    Dump(Hdr("cut"), bytes).substr(0, 250) + "\n" + Eng("after");
  LogRead r;
  ReadLog(log, &r);
  // Four entries: before, both dumps, after; the cut dump keeps only its full first row of 16
  // bytes.
  ASSERT_EQ(r.entries.size(), 4u);
  EXPECT_EQ(r.entries[0].text, "before");
  EXPECT_TRUE(r.entries[1].dump);
  EXPECT_EQ(r.entries[1].bytes, bytes);
  EXPECT_TRUE(r.entries[2].dump);
  EXPECT_EQ(r.entries[2].bytes, std::vector<uint8_t>(bytes.begin(), bytes.begin() + 16));
  EXPECT_EQ(r.entries[3].text, "after");
  // junk counts the lines taken neither as entries nor as dump rows; three are expected here.
  EXPECT_EQ(r.junk, 3u);
}

TEST(VektraceMask, CardNumbersAndTracksNeverLeaveWhole) {
  const std::pair<std::string, std::string> cases[] = {
      {"card=[6222021234567890123]", "card=[622202*********0123]"},
      {"2=[6222021234567890123=25121010000012345]", "2=[622202*******************************]"},
      {"t=[6222021234567890123D2512101]", "t=[622202*********************]"},
      {"trace 000003, amount 000000012345", "trace 000003, amount 000000012345"},
      {"bell\x07", "bell."},
  };
  // A card number keeps its first six and last four digits; a track keeps only its first six and
  // masks the rest, separator included; short digit runs such as the 6-digit trace and 12-digit
  // amount stay whole, and a control byte becomes '.'.
  for (const auto& [in, want] : cases) EXPECT_EQ(Clean(in), want) << in;
}

// A call whose 998 answer carries a full card number split across two dump
// rows, and an error line with another and a track: the report shows them
// masked only.
TEST(VektraceMask, ReportOfALogWithFullCardNumbers) {
  // An acknowledge answer to request 998: merchant, terminal, name, empty fields, then the card.
  // In the payload the card runs from offset 44 to 62, across the row boundary at 48, so only the
  // joined rows hold the whole number.
  std::string answer =
      "\x06\x1c"
      "898000000000001\x1c"
      "12345678\x1cshop\x1c\x1c\x1c\x1c\x1c"
      "6222021234567890123\x1c";
  std::string log = Ag("begin AllinOne") + Ag("传入参数trans=[000]") + Eng("begin vek_bankpos");
  log += Dump(Hdr("向串口发送数据len[14]:"), Payload(0x03,
                                                     "998\x1c"
                                                     "1\x1c"));
  log += Dump(Hdr("成功接收串口数据len[63]:"), Payload(0x03, answer));
  // An ERROR engine line holding a card number and a track under their labels.
  log += Eng("卡号=[6222021234567890123] 二磁道=[6222021234567890123=2512101]", " ERROR");
  log += Eng("end vek_bankpos") + Ag("end AllinOne");
  LogRead r;
  ReadLog(log, &r);
  const std::vector<Call> calls = BuildCalls(r.entries);
  ASSERT_EQ(calls.size(), 1u);
  // The text report and the HTML report are searched together.
  const std::string out = TextReport(calls, Selection(), r.junk) + HtmlReport(calls, Selection());
  EXPECT_EQ(out.find("6222021234567890123"), std::string::npos) << out;
  // The card's middle digits must not appear either, so no unmasked stretch of it is left
  // anywhere.
  EXPECT_EQ(out.find("1234567890"), std::string::npos) << out;
  EXPECT_NE(out.find("622202*********0123"), std::string::npos) << out;
}

// The merchant number and the call's sequence number are support data:
// whole where a label or a decoded field names them and the digits have
// their shape; a card number stays masked whatever label it comes under.
TEST(VektraceMask, MerchantAndSequenceNumbersStayWhole) {
  const std::pair<std::string, std::string> cases[] = {
      {"商户号=[898000000000001]", "商户号=[898000000000001]"},
      {"| 商户编号: 898000000000001", "| 商户编号: 898000000000001"},
      {"交易类型tratype[000],交易流水号seq[20261213101500000001]",
       "交易类型tratype[000],交易流水号seq[20261213101500000001]"},
      // Unlabelled, or not the labelled number's shape: masked.
      {"x=[898000000000001]", "x=[898000*****0001]"},
      {"商户号=[6222021234567890123]", "商户号=[622202*********0123]"},
      {"seq[20261299101500000001]", "seq[202612**********0001]"},
      {"seq[20261213251500000001]", "seq[202612**********0001]"},
      {"seq[6222021234567890123]", "seq[622202*********0123]"},
  };
  // A seq stays whole only with a real date and time in front: day 99 and hour 25 get it masked
  // like any other long number.
  for (const auto& [in, want] : cases) EXPECT_EQ(Clean(in), want) << in;

  const std::string seq = "20261213101500000001";
  // A 998 request: merchant, terminal, name, an empty field, then seq; the answer below is decoded
  // with false and the request code "998".
  Event ask = DecodePadFrame(Payload(0x03,
                                     "998\x1c"
                                     "898000000000001\x1c"
                                     "12345678\x1cshop\x1c\x1c" +
                                         seq),
                             true);
  Event answer = DecodePadFrame(Payload(0x03,
                                        "\x06\x1c"
                                        "898000000000001\x1c"
                                        "12345678\x1cshop\x1c\x1c\x1c\x1c\x1c"
                                        "6222021234567890123\x1c"),
                                false, "998");
  std::string fields;
  for (const Event& e : {ask, answer}) {
    for (const std::string& d : e.details) fields += d + "\n";
  }
  // The details come one per line, from merchant to seq, in the frame's order, with both numbers
  // whole.
  EXPECT_NE(fields.find("merchant 898000000000001\nterminal 12345678\nmerchant name shop\nseq " + seq),
            std::string::npos)
      << fields;
  EXPECT_NE(fields.find("card 622202*********0123"), std::string::npos) << fields;
  // No detail of either frame holds the card unmasked.
  EXPECT_EQ(fields.find("6222021234567890123"), std::string::npos) << fields;
  // A card number sent where the merchant number belongs is still masked.
  Event odd = DecodePadFrame(Payload(0x03,
                                     "998\x1c"
                                     "6222021234567890123\x1c"),
                             true);
  ASSERT_EQ(odd.details.size(), 2u);
  // The 19-digit number in the merchant slot is masked even though it sits under the merchant
  // label.
  EXPECT_EQ(odd.details[1], "merchant 622202*********0123");
}

TEST(VektraceAmount, ShownWithItsYuan) {
  const std::pair<std::string, std::string> cases[] = {
      {"000000012345", "000000012345 (123.45)"},
      {"000000000005", "000000000005 (0.05)"},
      {"100000000000", "100000000000 (1000000000.00)"},
      {"12345", "12345"},
      {"00000001234x", "00000001234x"},
  };
  // A 12-digit amount in fen also shows its yuan: 12345 fen is 123.45 and 5 fen is 0.05; any other
  // length, or a non-digit, leaves the value bare.
  for (const auto& [in, want] : cases) EXPECT_EQ(WithYuan(in), want) << in;

  // The amount appears both as the till's input parameter and in the fifth field of the request
  // frame.
  std::string log =
      Ag("begin AllinOne") + Ag("传入参数trans=[000]") + Ag("传入参数amount=[000000012345]") + Eng("begin vek_bankpos");
  log += Dump(Hdr("向串口发送数据len[29]:"), Payload(0x03,
                                                     "000\x1c\x1c\x1c\x1c"
                                                     "000000012345\x1c"));
  log += Eng("end vek_bankpos") + Ag("end AllinOne");
  LogRead r;
  ReadLog(log, &r);
  const std::vector<Call> calls = BuildCalls(r.entries);
  const std::string text = TextReport(calls, Selection(), r.junk);
  // The request line and an indented amount line both carry the yuan form.
  EXPECT_NE(text.find("request: 000, amount 000000012345 (123.45)\n"), std::string::npos) << text;
  EXPECT_NE(text.find("                 amount 000000012345 (123.45)\n"), std::string::npos) << text;
  EXPECT_NE(HtmlReport(calls, Selection()).find("amount 000000012345 (123.45)"), std::string::npos);
}

TEST(VektraceText, GbkBecomesUtf8AndBadBytesAQuestionMark) {
  const std::pair<std::string, std::string> cases[] = {
      // "消费 ok" and "交易成功" as the kit writes them.
      {"\xcf\xfb\xb7\xd1 ok", "\xe6\xb6\x88\xe8\xb4\xb9 ok"},
      {"\xbd\xbb\xd2\xd7\xb3\xc9\xb9\xa6", "\xe4\xba\xa4\xe6\x98\x93\xe6\x88\x90\xe5\x8a\x9f"},
      // A stray byte, a lead byte before an ASCII byte, one cut off at the end.
      {"a\xff"
       "b",
       "a?b"},
      {"\xb0"
       "1",
       "?1"},
      {"x\xb0", "x?"},
      {std::string("\0\x7f", 2), std::string("\0\x7f", 2)},
  };
  // Invalid GBK becomes one '?' per bad byte: a lead byte before an ASCII byte loses only itself,
  // and the ASCII byte is kept; NUL and 0x7F pass through unchanged.
  for (const auto& [in, want] : cases) EXPECT_EQ(platform::GbkToUtf8(in), want) << in;
}

TEST(VektraceText, TerminalEncodingFromTheLocale) {
  struct Case {
    const char *all, *ctype, *lang;
    bool utf8;
  };
  // LC_ALL wins over LC_CTYPE, which wins over LANG, and an empty value counts as unset; "UTF-8",
  // "utf8" and "Utf-8" all count, "C" or "POSIX" higher up overrides a UTF-8 name below it, and
  // all three unset means no UTF-8.
  const Case cases[] = {
      {nullptr, nullptr, "zh_CN.UTF-8", true}, {"", "", "en_US.utf8", true},
      {nullptr, "C.Utf-8", nullptr, true},     {"C", nullptr, "zh_CN.UTF-8", false},
      {nullptr, nullptr, "zh_CN.GBK", false},  {nullptr, nullptr, nullptr, false},
      {"POSIX", "C.UTF-8", nullptr, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::LocaleNamesUtf8(c.all, c.ctype, c.lang), c.utf8)
        << (c.all ? c.all : "-") << " " << (c.ctype ? c.ctype : "-") << " " << (c.lang ? c.lang : "-");
  }
}

// The page declares UTF-8 and holds UTF-8: a browser shows its texts
// whatever the machine's code page.
TEST(VektraceText, PageIsUtf8AsDeclared) {
  const std::string log = Ag("begin AllinOne") + Ag("传入参数trans=[000]") + Ag("交易代码=[000],中文名=[消费]") +
                          Ag("传出参数resp_code=[00]") + Ag("end AllinOne");
  LogRead r;
  ReadLog(log, &r);
  const std::string page = HtmlReport(BuildCalls(r.entries), Selection());
  // The page must declare UTF-8, show the transaction name after its code as UTF-8 bytes, and
  // never carry the GBK bytes of that name.
  EXPECT_NE(page.find("<meta charset=\"UTF-8\">"), std::string::npos);
  EXPECT_NE(page.find("000 \xe6\xb6\x88\xe8\xb4\xb9"), std::string::npos) << page;
  EXPECT_EQ(page.find("\xcf\xfb\xb7\xd1"), std::string::npos);
}

TEST(VektraceCalls, EndsAndFlagsFromTheLines) {
  struct Case {
    const char* name;
    std::string log;
    bool ended;
    std::string flag;  // a flag that must be there, "" none at all
  };
  // Every case opens with these three till lines; most close with the end line.
  const std::string begin = Ag("begin AllinOne") + Ag("传入参数trans=[000]") + Ag("交易代码=[000],中文名=[x]");
  const std::string end = Ag("end AllinOne");
  // In "died after the host's reply", a second begin AllinOne before any end leaves the first call
  // unended; its flag names the last step seen, the engine's 11-byte host reply.
  const Case cases[] = {
      {"approved", begin + Ag("vek_bankpos iRet=[0]") + Ag("传出参数resp_code=[00]") + end, true, ""},
      {"died after the host's reply",
       begin + Eng("begin vek_bankpos") + Eng("VEK_CommToSrv,dataLen=[11]") + Ag("begin AllinOne"), false,
       "never ended (the till process died) after: host -> engine: 11 bytes; a host reply had reached the pad"},
      {"host silent", begin + Eng("VEK_CommToSrv,dataLen=[0]") + Ag("vek_bankpos iRet=[-13]") + end, true,
       "host did not answer"},
      {"redo", begin + Ag("vek_bankpos iRet=[-10]") + Ag("传出参数resp_code=[Y5]") + end, true,
       "redo answer: the recovery did not confirm the transaction"},
      {"sign-on", begin + Ag("vek_bankpos iRet=[-11]") + Ag("传出参数resp_code=[A0]") + end, true,
       "NAK asking for sign-on (A0)"},
      {"other id", begin + Eng("收到的数据ID不一致,PACK_ID=[101500],recv PACK_ID=[999999]", " ERROR") + end, true,
       "frame with another PACK_ID"},
      {"journal", begin + Eng("写流水文件tradelog失败", " ERROR") + end, true, "journal write failed"},
      {"slip", begin + Eng("后台取签购单失败", " ERROR") + end, true, "slip not obtained"},
      {"recovery line", begin + Eng("接收串口数据成功,pathflag=[55]", " DEBUG") + end, true,
       "recovery: the pad sent path 0x55"},
      {"spare",
       begin + "ALWAYS|20261213101500|____hostlink.cpp:141|__COMM-1.0|[HLP_CommToSrv]begin\n" +
           "  HINT|20261213101500|_______spares.cpp:82|__COMM-1.0|[CommConectServer]连接成功，备用地址[1]进行连接"
           "ip=[127.0.0.1] port=[9]\n" +
           end,
       true, "spare taken"},
  };
  for (const Case& c : cases) {
    LogRead r;
    ReadLog(c.log, &r);
    const std::vector<Call> calls = BuildCalls(r.entries);
    ASSERT_FALSE(calls.empty()) << c.name;
    EXPECT_EQ(calls[0].ended, c.ended) << c.name;
    if (c.flag.empty()) {
      EXPECT_TRUE(calls[0].flags.empty()) << c.name;
    } else {
      bool found = false;
      // A case passes when any flag equals the expected text exactly; on failure only the first
      // flag is printed.
      for (const std::string& f : calls[0].flags) found = found || f == c.flag;
      EXPECT_TRUE(found) << c.name << ": " << (calls[0].flags.empty() ? "no flags" : calls[0].flags[0]);
    }
  }
}

// A call the till's death cut short: "nothing was charged" only while no
// request can have reached the host, including after an earlier engine run
// of the same call (the automatic sign-on) did reach it.
TEST(VektraceCalls, WhatAnUnendedCallMeans) {
  const std::string begin = Ag("begin AllinOne") + Ag("传入参数trans=[000]") + Eng("begin vek_bankpos");
  // An engine send line: from here on the request can have reached the host.
  const std::string sent = Eng("send,gsTermgsFilein.PACK_TYPE=[04],len=[12]");
  // Only begin, or an engine run that ended before a new one began, means nothing was charged; a
  // send, the host link's begin or the engine's host call within the current run means the last
  // transaction must be checked.
  const std::pair<std::string, std::string> cases[] = {
      {begin, "nothing was charged"},
      {begin + sent, "check the last transaction"},
      {begin + "ALWAYS|20261213101500|____hostlink.cpp:141|__COMM-1.0|[HLP_CommToSrv]begin\n",
       "check the last transaction"},
      {begin + sent + Eng("VEK_CommToSrv,dataLen=[12]"), "check the last transaction"},
      {begin + sent + Eng("end vek_bankpos") + Eng("begin vek_bankpos"), "nothing was charged"},
  };
  for (const auto& [log, want] : cases) {
    LogRead r;
    ReadLog(log, &r);
    const std::vector<Call> calls = BuildCalls(r.entries);
    ASSERT_EQ(calls.size(), 1u) << log;
    EXPECT_FALSE(calls[0].ended) << log;
    EXPECT_NE(calls[0].meaning.find(want), std::string::npos) << log << "\n" << calls[0].meaning;
  }
}

TEST(VektraceSelect, CallFromToAndFlagged) {
  // a begins at 09:30:00 with a 14-digit stamp; b begins at 14:15 with a 12-digit stamp and
  // carries a flag.
  Call a, b;
  a.number = 1;
  a.begin = "20261213093000";
  b.number = 2;
  b.begin = "202612131415";
  b.flags.push_back("x");
  struct Case {
    Selection s;
    bool a, b;
  };
  auto sel = [](long long call, std::string from, std::string to, bool flagged) {
    Selection s;
    s.call = call;
    s.from = std::move(from);
    s.to = std::move(to);
    s.flagged = flagged;
    return s;
  };
  // call 0 takes any call, and from and to accept a clock time or a full stamp; to is inclusive,
  // since a, at exactly 09:30:00, is still taken.
  const Case cases[] = {
      {sel(0, "", "", false), true, true},
      {sel(2, "", "", false), false, true},
      {sel(0, "10:00", "", false), false, true},
      {sel(0, "", "09:30:00", false), true, false},
      {sel(0, "202612131400", "", false), false, true},
      {sel(0, "", "", true), false, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Selected(a, c.s), c.a) << c.s.call << " " << c.s.from << " " << c.s.to;
    EXPECT_EQ(Selected(b, c.s), c.b) << c.s.call << " " << c.s.from << " " << c.s.to;
  }
}

}  // namespace
}  // namespace vektrace
