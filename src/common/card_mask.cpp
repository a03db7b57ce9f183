#include "common/card_mask.h"

#include <cstring>

#include "common/instruction_list.h"
#include "common/instruction_table.h"
#include "common/text.h"

namespace common {

namespace {

// Digits of a card number that stay visible at each end.
constexpr size_t kKeepFirst = 6;
constexpr size_t kKeepLast = 4;

// The instruction count of a message, counted from its TPDU.
constexpr size_t kListCountAt = 57;
constexpr size_t kMaxDataArea = 4096;
// The body of a pad frame follows path, type and the six-byte identifier.
constexpr size_t kPadHeader = 8;
// The card number is field 9 of a result-data answer.
constexpr int kCardField = 9;

bool IsDigit(uint8_t b) { return b >= '0' && b <= '9'; }

uint8_t Nibble(const uint8_t* p, size_t i) { return i % 2 == 0 ? p[i / 2] >> 4 : p[i / 2] & 0x0F; }

void HideNibble(uint8_t* p, size_t i) { p[i / 2] |= i % 2 == 0 ? 0xF0 : 0x0F; }

// The value of a byte of two BCD digits, -1 when it is none.
int Bcd2(uint8_t b) { return (b >> 4) > 9 || (b & 0x0F) > 9 ? -1 : (b >> 4) * 10 + (b & 0x0F); }

// A card number of `digits` BCD digits at `p`, of which `avail` bytes are
// there.
void MaskBcdNumber(uint8_t* p, size_t avail, size_t digits) {
  if (digits <= kKeepFirst + kKeepLast) return;
  const size_t end = digits - kKeepLast < avail * 2 ? digits - kKeepLast : avail * 2;
  for (size_t i = kKeepFirst; i < end; ++i) HideNibble(p, i);
}

// Bytes [from, from + count) of a block of `len` bytes hidden whole.
void HideBytes(uint8_t* d, size_t len, size_t from, size_t count) {
  if (from >= len) return;
  if (count > len - from) count = len - from;
  std::memset(d + from, 0xFF, count);
}

// Chip card data: L (2), card kind, digit count n (BCD), the number (BCD),
// 9 bytes, sequence flag and number (3), identifier and label items, 2
// bytes, a skipped item, the track flag, track 2 (BCD count, BCD digits),
// track 3 (4-digit BCD count, BCD digits), then the data objects. Any
// count that cannot be read hides the rest of the block.
void MaskChipData(uint8_t* d, size_t len) {
  if (len < 4) return;
  const int n = Bcd2(d[3]);
  if (n < 0) {
    HideBytes(d, len, 4, len);
    return;
  }
  const size_t k = (static_cast<size_t>(n) + 1) / 2;
  MaskBcdNumber(d + 4, len - 4 < k ? len - 4 : k, static_cast<size_t>(n));
  size_t pos = 16 + k;
  // The identifier item, the label item and 2 bytes, the skipped item.
  for (size_t extra : {size_t{0}, size_t{2}, size_t{0}}) {
    if (pos >= len) return;
    pos += 1 + d[pos] + extra;
  }
  if (pos >= len || d[pos] == 0) return;
  ++pos;
  if (pos >= len) return;
  const int t2 = Bcd2(d[pos]);
  if (t2 < 0) {
    HideBytes(d, len, pos, len);
    return;
  }
  const size_t k2 = (static_cast<size_t>(t2) + 1) / 2;
  HideBytes(d, len, pos + 1, k2);
  pos += 1 + k2;
  if (pos + 1 >= len) return;
  const int hi = Bcd2(d[pos]), lo = Bcd2(d[pos + 1]);
  if (hi < 0 || lo < 0) {
    HideBytes(d, len, pos, len);
    return;
  }
  HideBytes(d, len, pos + 2, (static_cast<size_t>(hi * 100 + lo) + 1) / 2);
}

// Magnetic tracks: track 2's digit count and digits, track 3's likewise.
void MaskTracks(uint8_t* d, size_t len) {
  if (len < 1) return;
  const size_t k1 = (static_cast<size_t>(d[0]) + 1) / 2;
  HideBytes(d, len, 1, k1);
  if (k1 + 1 >= len) return;
  HideBytes(d, len, k1 + 2, (static_cast<size_t>(d[k1 + 1]) + 1) / 2);
}

// Walks the blocks of a message in one direction; in a request the card
// data blocks are masked on the way. *data_begin/*data_end: the data area;
// *card_blocks: the list names a block that carries card data.
bool WalkMessage(uint8_t* m, size_t n, Direction dir, size_t* data_begin, size_t* data_end, bool* card_blocks) {
  if (n <= kListCountAt + 1) return false;
  InstructionList list;
  const int used = ReadInstructionList(m + kListCountAt + 1, n - kListCountAt - 1, m[kListCountAt], &list);
  if (used < 0) return false;
  size_t pos = kListCountAt + 1 + static_cast<size_t>(used);
  if (n - pos < 2) return false;
  const size_t l = static_cast<size_t>(m[pos]) * 256 + m[pos + 1];
  pos += 2;
  if (l > kMaxDataArea || l > n - pos) return false;
  const size_t end = pos + l;
  *data_begin = pos;
  *data_end = end;
  for (int i = 0; i < list.count; ++i) {
    if (list.entries[i].row == 0x51 || list.entries[i].row == 0x3F) *card_blocks = true;
  }
  for (int i = 0; i < list.count; ++i) {
    const ListEntry& e = list.entries[i];
    if (IsSkippedEntry(e)) continue;
    size_t len = 0;
    if (InstructionBlockLength(e.row, dir, m + pos, end - pos, &len) != BlockLengthResult::kOk || len > end - pos) {
      return false;
    }
    if (dir == Direction::kRequest && e.row == 0x51) MaskChipData(m + pos, len);
    if (dir == Direction::kRequest && e.row == 0x3F) MaskTracks(m + pos, len);
    pos += len;
  }
  return true;
}

void MaskByRuns(uint8_t* bytes, size_t n) {
  MaskDigitRuns(bytes, n);
  MaskBcdRuns(bytes, n);
}

std::vector<uint8_t> Copy(const void* data, long long len) {
  if (data == nullptr || len <= 0) return {};
  const uint8_t* p = static_cast<const uint8_t*>(data);
  return std::vector<uint8_t>(p, p + len);
}

}  // namespace

void MaskCardText(char* text, size_t n) {
  if (text == nullptr || n <= kKeepFirst + kKeepLast) return;
  for (size_t i = kKeepFirst; i < n - kKeepLast; ++i) text[i] = '*';
}

void MaskDigitRuns(uint8_t* bytes, size_t n) {
  size_t i = 0;
  while (i < n) {
    if (!IsDigit(bytes[i])) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < n && IsDigit(bytes[end])) ++end;
    if (end - i >= kCardRunDigits) MaskCardText(reinterpret_cast<char*>(bytes + i), end - i);
    i = end;
  }
}

std::string MaskDigitRuns(std::string_view text) {
  std::string out(text);
  MaskDigitRuns(reinterpret_cast<uint8_t*>(out.data()), out.size());
  return out;
}

void MaskBcdRuns(uint8_t* bytes, size_t n) {
  const size_t nibbles = n * 2;
  size_t i = 0;
  while (i < nibbles) {
    if (Nibble(bytes, i) > 9) {
      ++i;
      continue;
    }
    size_t end = i;
    bool zeros = true;
    while (end < nibbles && Nibble(bytes, end) <= 9) {
      if (Nibble(bytes, end) != 0) zeros = false;
      ++end;
    }
    // The bytes wholly inside the run: all ASCII digits is text.
    bool text = true;
    for (size_t b = (i + 1) / 2; b < end / 2; ++b) {
      if (!IsDigit(bytes[b])) text = false;
    }
    if (end - i >= kCardRunDigits && !zeros && !text) {
      for (size_t k = i + kKeepFirst; k < end - kKeepLast; ++k) HideNibble(bytes, k);
    }
    i = end;
  }
}

bool MaskInstructionMessage(uint8_t* message, size_t n) {
  size_t begin = 0, end = 0;
  bool card_blocks = false;
  bool read = WalkMessage(message, n, Direction::kRequest, &begin, &end, &card_blocks);
  // A list that names card data blocks is trusted only as a request.
  if (!read) read = WalkMessage(message, n, Direction::kReply, &begin, &end, &card_blocks) && !card_blocks;
  if (!read) return false;
  MaskDigitRuns(message + begin, end - begin);
  return true;
}

void MaskHostMessage(uint8_t* bytes, size_t n) {
  if (n > 2 && MaskInstructionMessage(bytes + 2, n - 2)) return;
  MaskByRuns(bytes, n);
}

void MaskPadPayload(uint8_t* bytes, size_t n) {
  if (n <= kPadHeader) {
    MaskByRuns(bytes, n);
    return;
  }
  uint8_t* body = bytes + kPadHeader;
  const size_t len = n - kPadHeader;
  const bool message = MaskInstructionMessage(body, len);
  // A result-data answer: FS-separated fields, the card number's digits in
  // field 9. Masked by that position alone, so the merchant number and the
  // chip data of the answer stay readable.
  size_t field = 0;
  int fields = 1;
  for (size_t i = 0; i < len && fields < kCardField; ++i) {
    if (body[i] == static_cast<uint8_t>(kFs)) {
      ++fields;
      field = i + 1;
    }
  }
  size_t end = field;
  while (fields == kCardField && end < len && IsDigit(body[end])) ++end;
  const bool answer = fields == kCardField && end > field && (end == len || body[end] == static_cast<uint8_t>(kFs));
  if (answer) {
    MaskCardText(reinterpret_cast<char*>(body + field), end - field);
  } else if (!message) {
    MaskByRuns(body, len);
  }
}

std::vector<uint8_t> MaskedHostMessage(const void* data, long long len) {
  std::vector<uint8_t> copy = Copy(data, len);
  MaskHostMessage(copy.data(), copy.size());
  return copy;
}

std::vector<uint8_t> MaskedPadPayload(const void* data, long long len) {
  std::vector<uint8_t> copy = Copy(data, len);
  MaskPadPayload(copy.data(), copy.size());
  return copy;
}

}  // namespace common
