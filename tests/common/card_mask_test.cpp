#include "common/card_mask.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "carvex/carvex_log.h"
#include "dump_columns.h"
#include "common/log.h"
#include "common/text.h"
#include "hostlink/hostlink_log.h"

namespace {

using dumptest::Hex;
using dumptest::WhereCardShows;

const std::string kPan = "6222021234567890123";
// The BCD digits of track 3 after its card number: no other data has them.
const std::string kTrack3Tail = "31415926535897932384";

std::string Word(size_t n) { return std::string{static_cast<char>(n >> 8), static_cast<char>(n & 0xFF)}; }

// Hex digits packed two to a byte, an odd count padded with F.
std::string Packed(std::string digits) {
  if (digits.size() % 2 != 0) digits += 'F';
  std::string out;
  for (size_t i = 0; i < digits.size(); i += 2)
    out.push_back(static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  return out;
}

// The chip card data block of a request: a chip card, its number, the
// sequence number 0001, empty identifier, label and skipped items, tracks
// 2 and 3, no data objects.
std::string ChipBlock() {
  const std::string track2 = kPan + "D2512101";
  const std::string track3 = "99" + kPan + "D" + kTrack3Tail;
  std::string b;
  b += '\x01';
  b += Packed(std::to_string(kPan.size()));
  b += Packed(kPan);
  b += std::string(9, '\x00');
  b += std::string("\x01\x00\x01", 3);
  b += std::string("\x00\x00\x00\x00\x00", 5);  // identifier, label, 2 bytes, skipped item
  b += '\x01';                                  // track data follows
  b += Packed(std::to_string(track2.size())) + Packed(track2);
  char count[5];
  std::snprintf(count, sizeof count, "%04zu", track3.size());
  b += Packed(count) + Packed(track3);
  b += Word(0);
  return Word(b.size()) + b;
}

// An instruction-set message from its TPDU: header, list, data area.
std::string Message(int count, const std::string& list, const std::string& data) {
  std::string header = std::string("\x60\x00\x03\x00\x00", 5) + std::string(52, 'H');
  return header + static_cast<char>(count) + list + Word(data.size()) + data;
}

// A request: instruction 02 (16 bytes), then the chip card data (long 051).
std::string ChipRequest() { return Message(2, std::string("\x82\x48\x51", 3), "ABCDEFGHIJKLMNOP" + ChipBlock()); }

// A reply: print data of instruction 069, its items in one text.
std::string PrintReply() {
  const std::string text =
      "%FF\x01\x02\x03"
      "CN" +
      kPan +
      "/S%FF\x01\x02\x03"
      "A1100.00";
  return Message(1, std::string("\x48\x69", 2), Word(text.size()) + text);
}

std::string HostBuffer(const std::string& message) { return Word(message.size()) + message; }

std::string PadPayload(const std::string& body) { return std::string("\x00\x04", 2) + "101010" + body; }

// A result-data answer: the card number is field 9.
std::string ResultAnswer(const std::string& card, int fields = 57) {
  std::vector<std::string> f = {"\x06", "898000000000001", "12345678", "SHOP", "", "08880000", "08890000", "", card};
  f.resize(static_cast<size_t>(fields));
  std::string body;
  for (size_t i = 0; i < f.size(); ++i) body += (i > 0 ? std::string(1, common::kFs) : "") + f[i];
  return body;
}

std::string taken;

void Take(const std::string& bytes) { taken += bytes; }

enum class Kind { kPad, kHost };

struct DumpCase {
  const char* name;
  Kind kind;
  std::string bytes;
  std::vector<std::string> hidden;   // digits that must not show whole
  std::vector<std::string> visible;  // texts (or hex, as "hex:...") that must still show
};

// What a dump of `bytes` writes through the library's macro.
std::string Dumped(Kind kind, const std::string& bytes) {
  taken.clear();
  if (kind == Kind::kPad) {
    common::Logger& log = carvex::EngineLog();
    log.set_levels(6, 6);
    log.set_sink(Take);
    CV_DUMP(common::kDebug, bytes.data(), static_cast<int>(bytes.size()),
            "pad len[%d]:", static_cast<int>(bytes.size()));
    log.set_sink(nullptr);
  } else {
    common::Logger& log = common::LibraryLog();
    log.set_config(hostlink::kLogConfig);
    log.set_levels(6, 6);
    log.set_sink(Take);
    HL_DUMP(common::kData, bytes.data(), bytes.size(), "host");
    log.set_sink(nullptr);
  }
  return taken;
}

// Card numbers and tracks never show whole in a dump, in either column and
// whichever rows they fall on; what the layout says is no card data stays.
TEST(CardMaskTest, DumpsHideCardsAndTracks) {
  const std::string request = ChipRequest();
  const std::string masked_pan = "hex:622202fffffffff0123f";
  const DumpCase cases[] = {
      {"chip card data in a host request",
       Kind::kHost,
       HostBuffer(request),
       {kPan, kTrack3Tail},
       {masked_pan, "ABCDEFGHIJKLMNOP"}},
      {"the same request relayed by the pad",
       Kind::kPad,
       PadPayload(request),
       {kPan, kTrack3Tail},
       {masked_pan, "ABCDEFGHIJKLMNOP"}},
      // The number starts at byte 68: it is split over two rows.
      {"result-data answer, 19 digits",
       Kind::kPad,
       PadPayload(ResultAnswer(kPan)),
       {kPan},
       {"898000000000001", "622202*********0123"}},
      {"result-data answer, 18 digits",
       Kind::kPad,
       PadPayload(ResultAnswer("622202123456789012")),
       {"622202123456789012"},
       {"622202********9012"}},
      {"result-data answer cut inside the number",
       Kind::kPad,
       PadPayload(ResultAnswer("6222021234567890", 9)),
       {"6222021234567890"},
       {"622202******7890"}},
      {"print item in a host reply", Kind::kHost, HostBuffer(PrintReply()), {kPan}, {"622202*********0123/S"}},
      {"print item relayed to the pad", Kind::kPad, PadPayload(PrintReply()), {kPan}, {"622202*********0123/S"}},
      // A reply read in pieces: the second piece cannot be read by layout.
      {"tail of a request", Kind::kHost, HostBuffer(request).substr(84), {kPan, kTrack3Tail}, {}},
      {"a frame of no known layout",
       Kind::kPad,
       PadPayload("??" + kPan + "=2512?000000012345"),
       {kPan},
       {"622202*********0123", "000000012345"}},
  };
  for (const DumpCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string log = Dumped(c.kind, c.bytes);
    const std::vector<dumptest::Dump> dumps = dumptest::ReadDumps(log);
    ASSERT_EQ(dumps.size(), 1u) << log;
    EXPECT_EQ(dumps[0].bytes.size(), c.bytes.size());
    for (const std::string& digits : c.hidden) EXPECT_EQ(WhereCardShows(log, digits), "") << digits << "\n" << log;
    for (const std::string& v : c.visible) {
      if (v.rfind("hex:", 0) == 0) {
        EXPECT_NE(Hex(dumps[0].bytes).find(v.substr(4)), std::string::npos) << v << "\n" << log;
      } else {
        EXPECT_NE(dumps[0].bytes.find(v), std::string::npos) << v << "\n" << log;
      }
    }
  }
}

// The caller's bytes are dumped from a copy: they stay as they were.
TEST(CardMaskTest, DumpLeavesTheCallersBytes) {
  const std::string payload = PadPayload(ResultAnswer(kPan));
  const std::string host = HostBuffer(ChipRequest());
  Dumped(Kind::kPad, payload);
  Dumped(Kind::kHost, host);
  EXPECT_NE(payload.find(kPan), std::string::npos);
  EXPECT_EQ(host, HostBuffer(ChipRequest()));
}

TEST(CardMaskTest, DigitRunsInText) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"amount 000000012345 stays", "amount 000000012345 stays"},
      {"1234567890123", "123456***0123"},
      {"[6222021234567890123]", "[622202*********0123]"},
      {"card 62220212345678901234567 and 6222021234567890", "card 622202*************4567 and 622202******7890"},
      {"622202******7890 is masked already", "622202******7890 is masked already"},
  };
  for (const auto& c : cases) EXPECT_EQ(common::MaskDigitRuns(c.in), c.out) << c.in;
}

}  // namespace
