// Hand-built instruction-set messages for tests: the 59 bytes before the
// instruction list (two length bytes, TPDU, platform header), the list,
// the data length and the data blocks.
#ifndef VEK_TESTS_CARVEX_NAC_MESSAGE_H_
#define VEK_TESTS_CARVEX_NAC_MESSAGE_H_

#include <cstdint>
#include <string>
#include <vector>

namespace nactest {

using Bytes = std::vector<uint8_t>;

inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

inline Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

inline Bytes Word(size_t v) { return Bytes{static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)}; }

// A block that starts with its own length W(0) = data size.
inline Bytes Sized(const Bytes& data) { return Cat({Word(data.size()), data}); }

// A message: `entries` list entries (already encoded), their byte string,
// then L and the data (L = data size unless `l` is given).
inline Bytes Message(int entries, const Bytes& list, const Bytes& data, long l = -1) {
  Bytes m(59, 0);
  m[2] = 0x60;  // TPDU start
  m.push_back(static_cast<uint8_t>(entries));
  m.insert(m.end(), list.begin(), list.end());
  const Bytes len = Word(l < 0 ? data.size() : static_cast<size_t>(l));
  m.insert(m.end(), len.begin(), len.end());
  m.insert(m.end(), data.begin(), data.end());
  const size_t body = m.size() - 2;
  m[0] = static_cast<uint8_t>(body >> 8);
  m[1] = static_cast<uint8_t>(body);
  return m;
}

// Long-form entries of two bytes (b = 0x48 | high bits of the code).
inline Bytes Long(int code) { return Bytes{static_cast<uint8_t>(0x48 | (code >> 8)), static_cast<uint8_t>(code)}; }
// Short-form entries of one byte.
inline Bytes Short(int code) { return Bytes{static_cast<uint8_t>(0x80 | code)}; }

// A print entry of instruction 0x21 ("%FF", one byte, the item, NUL) and
// of instruction 0x69 ("%FF", three bytes, the item).
inline Bytes Entry21(const std::string& item) { return Cat({Text("%FF"), Bytes{'x'}, Text(item), Bytes{0}}); }
inline Bytes Entry69(const std::string& item) { return Cat({Text("%FF"), Text("xyz"), Text(item), Bytes{0}}); }

// A 0x21 block: L, one byte, the entries.
inline Bytes Block21(const Bytes& entries) { return Sized(Cat({Bytes{0}, entries})); }

// A 0x51 request block of a chip card: card number of `digits` digits,
// sequence number 0001, AID A0000003330101, label "PBOC", no tracks, then
// the data objects.
inline Bytes Block51(int digits, const Bytes& objects) {
  const size_t k = static_cast<size_t>(digits + 1) / 2;
  const uint8_t n_bcd = static_cast<uint8_t>((digits / 10) << 4 | (digits % 10));
  Bytes b = {0x05, n_bcd};
  b.insert(b.end(), k, 0x62);                                                    // card number
  b.insert(b.end(), 9, 0x00);                                                    // not interpreted
  b.insert(b.end(), {0x01, 0x00, 0x01});                                         // sequence number flag and 0001
  b.insert(b.end(), {9, 0x4F, 0x07, 0xA0, 0x00, 0x00, 0x03, 0x33, 0x01, 0x01});  // AID item
  b.insert(b.end(), {6, 0x50, 0x04, 'P', 'B', 'O', 'C'});                        // label item
  b.insert(b.end(), {0x00, 0x00});                                               // not interpreted
  b.insert(b.end(), {0x02, 0xEE, 0xEE});                                         // skipped item
  b.push_back(0x00);                                                             // no tracks
  const Bytes m = Word(objects.size());
  b.insert(b.end(), m.begin(), m.end());
  b.insert(b.end(), objects.begin(), objects.end());
  return Sized(b);
}

// EMV data objects of a chip card: 5F34, 9F26, 95, 82, 9F12.
inline Bytes ChipObjects() {
  return Bytes{0x5F, 0x34, 0x01, 0x01,                                            // sequence number
               0x9F, 0x26, 0x08, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88,  // cryptogram
               0x95, 0x05, 0x00, 0x80, 0x00, 0x80, 0x00,                          // TVR
               0x82, 0x02, 0x7C, 0x00,                                            // AIP
               0x9F, 0x12, 0x04, 'P',  'B',  'O',  'C'};                          // preferred name
}

// hubx.ini giving key k (1..39) the tag of its two-digit number, MerName
// (38) the tag "M1"; `missing` (a key name) is left out.
inline std::string HubxIni(const std::string& missing = "") {
  static const char* const kKeys[] = {"MerNo",         "TerNo",
                                      "TransCardNo",   "TransAmount",
                                      "TraceNo",       "BatchNo",
                                      "DateTime",      "ReferenceNo",
                                      "AuthCode",      "TransType",
                                      "IssueBank",     "AcqBank",
                                      "OldAmount",     "BankDiscount",
                                      "MerDiscount",   "ActOper",
                                      "ActOperCustom", "LMTrace",
                                      "ActContent",    "DiscountInfo",
                                      "PointAmount",   "PointTransTrace",
                                      "PointTransRef", "QarnetDiscountInfo",
                                      "SettleDate",    "TC",
                                      "TVR",           "CSN",
                                      "APP LABEL",     "AID",
                                      "TSI",           "ATC",
                                      "UNPR NUM",      "AIP",
                                      "TermCap",       "IAD",
                                      "CVMR",          "MerName",
                                      "BranchName"};
  std::string out = "[ERPDATA]\r\n";
  for (int k = 1; k <= 39; ++k) {
    const std::string key = kKeys[k - 1];
    if (key == missing) continue;
    const std::string tag =
        k == 38 ? "M1" : std::string(1, static_cast<char>('0' + k / 10)) + static_cast<char>('0' + k % 10);
    out += key + "=" + tag + "\r\n";
  }
  return out;
}

inline std::string Hex(const Bytes& b) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (uint8_t c : b) {
    out.push_back(kHex[c >> 4]);
    out.push_back(kHex[c & 15]);
  }
  return out;
}

}  // namespace nactest

#endif  // VEK_TESTS_CARVEX_NAC_MESSAGE_H_
