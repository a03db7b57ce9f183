/*
 * Takes apart the chip card block of instruction 0x51 and copies its fields into a TransContext.
 * PackCode051 walks the block through a Reader bounded by the declared length. It reads BCD length
 * bytes through HexDigits and DecimalOf to step over variable-length fields. It then hands the
 * trailing data-object area to TakeObjects, which looks up each tag with FindTlv and stores its
 * value as hex or text. Each field is stored as soon as it is read, so a block cut short leaves
 * the earlier fields set and the later ones as they were.
 */
#include "carvex/chip_data.h"

#include <cstring>
#include <string_view>

#include "carvex/carvex_log.h"
#include "carvex/context.h"
#include "common/text.h"

namespace carvex {

namespace {

// Tag length by the tag rule: a first byte whose low four bits are all set takes a second byte, so
// 0x9F gives 2 and 0x95 gives 1.
size_t TagLength(uint8_t first) { return (first & 0x0F) == 0x0F ? 2 : 1; }

// Bytes holding x BCD digits, an odd count rounded up: 19 digits take 10 bytes.
size_t HalfUp(size_t x) { return (x + 1) / 2; }

// The decimal value of the leading digits of a BCD digit text.
size_t DecimalOf(const std::string& digits) {
  size_t v = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') break;
    v = v * 10 + static_cast<size_t>(c - '0');
  }
  return v;
}

using common::PutText;

// The block as far as it may be read, with a cursor that refuses to step
// past it.
class Reader {
 public:
  Reader(const uint8_t* d, size_t limit) : d_(d), limit_(limit) {}
  // Written as two comparisons so that pos + n cannot wrap: with limit 10, Has(8, 2) holds, while
  // Has(8, 3) and Has(11, 0) do not.
  bool Has(size_t pos, size_t n) const { return pos <= limit_ && n <= limit_ - pos; }
  const uint8_t* At(size_t pos) const { return d_ + pos; }

 private:
  const uint8_t* d_;
  size_t limit_;
};

// One data object to take: its tag, whose second byte is not compared for a one-byte tag, the
// context field with the characters it may hold, hex or text, and the log formats.
struct ObjectRule {
  uint8_t tag[2];
  char* field;
  size_t width;
  bool hex;
  const char* found;
  const char* missing;
};

void TakeObjects(TransContext& c, const uint8_t* area, size_t m) {
  const ObjectRule rules[] = {
      {{0x9F, 0x26}, c.tc, sizeof c.tc - 1, true, "[PackCode069]IC卡交易证书=[%s]", "[PackCode051]无IC卡交易证书TC"},
      {{0x9F, 0x10},
       c.iad,
       sizeof c.iad - 1,
       true,
       "[PackCode069]发卡行应用数据=[%s]",
       "[PackCode051]无发卡行应用数据IAD"},
      {{0x9F, 0x37},
       c.unprNum,
       sizeof c.unprNum - 1,
       true,
       "[PackCode069]不可预知数UNPR NUM=[%s]",
       "[PackCode051]无不可预知数UNPR NUM"},
      {{0x9F, 0x36},
       c.atc,
       sizeof c.atc - 1,
       true,
       "[PackCode069]应用交易计数器ATC=[%s]",
       "[PackCode051]无应用交易计数器ATC"},
      {{0x95, 0x00},
       c.tvr,
       sizeof c.tvr - 1,
       true,
       "[PackCode069]终端验证结果ATC=[%s]",
       "[PackCode051]无终端验证结果TVR"},
      {{0x82, 0x00},
       c.aip,
       sizeof c.aip - 1,
       true,
       "[PackCode069]应用交互特征AIP=[%s]",
       "[PackCode051]无应用交互特征TVR"},
      {{0x9F, 0x33},
       c.termCapa,
       sizeof c.termCapa - 1,
       true,
       "[PackCode069]终端性能Term_Capa=[%s]",
       "[PackCode051]无终端性能Term_Capa"},
      {{0x9F, 0x34},
       c.cvmr,
       sizeof c.cvmr - 1,
       true,
       "[PackCode069]持卡人验证结果CVMR=[%s]",
       "[PackCode051]无持卡人验证结果CVMR"},
      {{0x9F, 0x12},
       c.applName,
       sizeof c.applName - 1,
       false,
       "[PackCode069]应用首选名ApplName=[%s]",
       "[PackCode051]无应用首选名ApplName"},
  };
  for (const ObjectRule& r : rules) {
    TlvItem item;
    // Each tag is searched from the area's start, so the objects may come in any order; a missing
    // one is logged and its field left as it was.
    if (FindTlv(area, m, r.tag, &item) < 0) {
      CV_LOG(common::kError, "%s", r.missing);
      continue;
    }
    const uint8_t* value = area + item.value_offset;
    // Hex values take two characters per byte, so the eight bytes of 9F26 become sixteen
    // characters; text values are copied byte for byte.
    const std::string text = r.hex ? HexDigits(value, 2 * item.value_len)
                                   : std::string(reinterpret_cast<const char*>(value), item.value_len);
    common::SetTextField(r.field, r.width, text);
    CV_LOG(common::kDebug, r.found, r.field);
  }
}

}  // namespace

std::string HexDigits(const uint8_t* bytes, size_t n) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    // Nibble i lives in byte i / 2, the high nibble when i is even: bytes 12 3A with n = 3 give
    // "123".
    const uint8_t b = bytes[i / 2];
    out.push_back(kHex[i % 2 == 0 ? b >> 4 : b & 0x0F]);
  }
  return out;
}

long FindTlv(const uint8_t* area, size_t area_len, const uint8_t* tag, TlvItem* item) {
  // The sought tag's length comes from its own first byte, and only that many bytes are compared.
  const size_t t = TagLength(tag[0]);
  size_t off = 0;
  while (off < area_len) {
    const size_t rest = area_len - off;
    const uint8_t* p = area + off;
    const size_t own_tag = TagLength(p[0]);
    if (own_tag + 1 > rest) return -1;
    const uint8_t form = p[own_tag];
    size_t len_field = 1, v = 0;
    if (form < 0x80) {
      v = form;
    } else if (form == 0x81) {
      len_field = 2;
      if (own_tag + len_field > rest) return -1;
      v = p[own_tag + 1];
    } else if (form == 0x82) {
      len_field = 3;
      if (own_tag + len_field > rest) return -1;
      v = static_cast<size_t>(p[own_tag + 1]) * 256 + p[own_tag + 2];
    } else {
      return -1;  // a length form that is not accepted
    }
    // For 9F 26 08 and eight value bytes, own_tag 2, len_field 1 and v 8 give whole 11, so the
    // next item starts eleven bytes on.
    const size_t whole = own_tag + len_field + v;
    if (whole > rest) return -1;
    if (std::memcmp(p, tag, t) == 0) {
      item->offset = off;
      item->whole = whole;
      item->value_offset = off + own_tag + len_field;
      item->value_len = v;
      return static_cast<long>(off);
    }
    off += whole;
  }
  return -1;
}

int PackCode051(TransContext& context, const uint8_t* block, size_t avail) {
  TransContext& c = context;
  CV_LOG(common::kDebug, "[PackCode051]BeginPBOC标准处理流程指令");
  if (avail < 2) return 0;
  // L counts the bytes after the two length bytes; the limit is the smaller of L + 2 and avail, so
  // neither a short buffer nor a large L lets reads go further.
  const size_t l = static_cast<size_t>(block[0]) * 256 + block[1];
  const Reader in(block, l + 2 < avail ? l + 2 : avail);
  if (!in.Has(2, 1)) return 0;
  if (*in.At(2) == 2) {
    CV_LOG(common::kDebug, "[PackCode051]磁条卡End");
    return 0;
  }
  if (!in.Has(3, 1)) return 0;
  // The byte holds the card number's digit count in BCD: 0x19 reads as 19, so k is 10, the flag
  // sits at 23, the sequence number at 24 and 25, and the AID length at 26.
  const std::string n_digits = HexDigits(in.At(3), 2);
  CV_LOG(common::kDebug, "[PackCode051]卡号[%s]", n_digits.c_str());
  const size_t k = HalfUp(DecimalOf(n_digits));

  if (!in.Has(13 + k, 3)) return 0;
  if (*in.At(13 + k) == 1) {
    // Four nibbles are read and the first is dropped, so bytes 00 01 store "001".
    const std::string seq = HexDigits(in.At(14 + k), 4);
    CV_LOG(common::kDebug, "[PackCode051]卡序列号[%s]", seq.c_str());
    PutText(c.csn, std::string_view(seq).substr(1));
    CV_LOG(common::kDebug, "[PackCode069]卡片序列号=[%s]", c.csn);
  }

  size_t pos = 16 + k;
  if (!in.Has(pos, 1)) return 0;
  const size_t a = *in.At(pos);
  if (a != 0) {
    // The AID value starts two bytes past its length byte, so a = 9 gives seven bytes or fourteen
    // hex characters, and an a of 1 or 2 stores nothing.
    if (!in.Has(pos + 1, a)) return 0;
    if (a > 2) {
      PutText(c.aid, HexDigits(in.At(pos + 3), 2 * (a - 2)));
      CV_LOG(common::kDebug, "[PackCode069]AID=[%s]", c.aid);
    }
  }
  pos += 1 + a;

  if (!in.Has(pos, 1)) return 0;
  const size_t b = *in.At(pos);
  if (b != 0) {
    if (!in.Has(pos + 1, b)) return 0;
    if (b > 2) {
      PutText(c.appLabel, std::string_view(reinterpret_cast<const char*>(in.At(pos + 3)), b - 2));
      CV_LOG(common::kDebug, "[PackCode069]应用标签=[%s]", c.appLabel);
    }
  }
  // After the label come two bytes and a field with its own one-byte length, both stepped over.
  pos += 1 + b + 2;
  if (!in.Has(pos, 1)) return 0;
  pos += 1 + static_cast<size_t>(*in.At(pos));

  if (!in.Has(pos, 1)) return 0;
  const uint8_t tracks = *in.At(pos);
  pos += 1;
  if (tracks != 0) {
    if (!in.Has(pos, 1)) return 0;
    const std::string t2 = HexDigits(in.At(pos), 2);
    CV_LOG(common::kDebug, "[PackCode051]二磁道[%s]", t2.c_str());
    // Track lengths are BCD digit counts, one byte for track 2 and two for track 3: a track 2
    // length of 0x37 steps over 19 bytes.
    pos += 1 + HalfUp(DecimalOf(t2));
    if (!in.Has(pos, 2)) return 0;
    const std::string t3 = HexDigits(in.At(pos), 4);
    CV_LOG(common::kDebug, "[PackCode051]三磁道[%s]", t3.c_str());
    pos += 2 + HalfUp(DecimalOf(t3));
  }

  if (!in.Has(pos, 2)) return 0;
  // The area length m is big-endian, and the whole area must fit within the limit or no object is
  // taken.
  const size_t m = static_cast<size_t>(*in.At(pos)) * 256 + *in.At(pos + 1);
  pos += 2;
  if (!in.Has(pos, m)) return 0;
  TakeObjects(c, in.At(pos), m);
  CV_LOG(common::kDebug, "[PackCode051]End");
  return 0;
}

}  // namespace carvex
