/*
 * Builds, at compile time, one row per instruction code, each row holding a request rule and a
 * reply rule. Lookups then apply the rule for one direction to a block's bytes. Set and BuildTable
 * throw during constant evaluation on a duplicate, an out-of-range code or a gap, so a bad table
 * stops the build. Apply reads block bytes only through Byte and Word, which refuse any index at
 * or past `avail`; that refusal becomes kTruncated.
 */
#include "common/instruction_table.h"

#include <array>
#include <initializer_list>

namespace common {

namespace {

// How one direction's length is computed.
enum class Kind : uint8_t {
  // Set uses this to tell whether a row is already filled, and BuildTable refuses any row left
  // with it.
  kUnset,  // not yet filled in while the table is built
  kUndefined,
  kFixed,     // a
  kByte,      // d[a] + b
  kWord,      // W(a) + b, W(i) = d[i] * 256 + d[i + 1]
  kTwoBcd,    // 0x3F: k1 + k2 + 2, k1 = ceil(d[0] / 2), k2 = ceil(d[k1 + 1] / 2)
  kItems,     // 0x67: 1 + the sum over d[0] items of (2 + the item's length byte)
  kIndustry,  // 0x6D: d[73 + k] + k + 79, k = ceil(d[39] / 2)
};

struct Rule {
  Kind kind = Kind::kUnset;
  uint16_t a = 0;
  uint16_t b = 0;
};

struct Row {
  Rule request;
  Rule reply;
};

// Shorthands for rules: F(n) is a fixed length of n. D(i, add) is the byte at i plus add. W(i,
// add) is the big-endian word at i plus add. Example: D(0, 1) with d[0] = 5 gives 6, which covers
// the count byte and its 5 bytes.
constexpr Rule U{Kind::kUndefined, 0, 0};
constexpr Rule F(int n) { return Rule{Kind::kFixed, static_cast<uint16_t>(n), 0}; }
constexpr Rule D(int i, int add) { return Rule{Kind::kByte, static_cast<uint16_t>(i), static_cast<uint16_t>(add)}; }
constexpr Rule W(int i, int add) { return Rule{Kind::kWord, static_cast<uint16_t>(i), static_cast<uint16_t>(add)}; }
constexpr Rule k3F{Kind::kTwoBcd, 0, 0};
constexpr Rule k67{Kind::kItems, 0, 0};
constexpr Rule k6D{Kind::kIndustry, 0, 0};

using Table = std::array<Row, kInstructionRows>;

// Sets the rows of `codes`; a row set twice or a code out of range makes
// the table (and so the build) fail.
constexpr void Set(Table& t, std::initializer_list<int> codes, Rule request, Rule reply) {
  for (int c : codes) {
    // Because kTable is constexpr, this throw is evaluated during compilation, so it makes the
    // build fail rather than throwing at run time.
    if (c < 0 || c > kLastInstruction || t[c].request.kind != Kind::kUnset) throw "bad instruction table";
    t[c] = Row{request, reply};
  }
}

constexpr Table BuildTable() {
  // Value-initialized, so every rule starts as kUnset until Set fills it.
  Table t{};
  Set(t, {0x00, 0x01, 0x0E, 0x15, 0x1E, 0x20, 0x29, 0x2B, 0x2C, 0x2D, 0x2E, 0x31, 0x32, 0x34, 0x35,
          0x3B, 0x3E, 0x44, 0x47, 0x48, 0x56, 0x5A, 0x5B, 0x5C, 0x5D, 0x5E, 0x5F, 0x6F, 0x78},
      U, F(0));
  Set(t, {0x02}, F(16), F(0));
  Set(t, {0x03}, F(10), F(0));
  Set(t, {0x04, 0x08, 0x09, 0x0C}, D(0, 1), F(0));
  Set(t, {0x05}, F(8), F(0));
  Set(t, {0x06, 0x0B}, F(3), F(0));
  Set(t, {0x07}, F(6), F(0));
  Set(t, {0x0A, 0x11}, F(4), F(0));
  Set(t, {0x0D, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x2A, 0x3C, 0x45, 0x68, 0x6A, 0x6E}, F(0), F(0));
  Set(t, {0x0F, 0x12}, F(11), F(0));
  Set(t, {0x10}, F(2), F(0));
  Set(t, {0x13, 0x14}, U, D(0, 1));
  Set(t, {0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1F, 0x39}, F(2), D(0, 1));
  Set(t, {0x1D}, F(2), F(16));
  Set(t, {0x21}, F(0), W(0, 2));
  Set(t, {0x22, 0x4F, 0x52, 0x61, 0x72, 0x73, 0x76}, F(0), W(0, 2));
  Set(t, {0x2F, 0x59, 0x60}, F(0), D(0, 1));
  Set(t, {0x30, 0x43}, F(1), F(0));
  Set(t, {0x33}, F(1), D(0, 1));
  Set(t, {0x36}, F(1), W(0, 2));
  Set(t, {0x37, 0x38, 0x4E, 0x55}, W(0, 2), F(0));
  Set(t, {0x3A, 0x41, 0x46}, D(0, 1), D(0, 1));
  Set(t, {0x3D}, F(0), F(10));
  Set(t, {0x3F}, k3F, F(0));
  Set(t, {0x40}, D(0, 1), F(4));
  Set(t, {0x42, 0x4B}, F(2), W(0, 2));
  Set(t, {0x49}, F(6), F(4));
  Set(t, {0x4A}, D(0, 1), F(3));
  Set(t, {0x4C}, D(0, 1), F(2));
  Set(t, {0x4D}, F(6), F(2));
  Set(t, {0x50}, W(0, 2), F(4));
  Set(t, {0x51}, W(0, 2), D(0, 1));
  Set(t, {0x53}, D(10, 11), F(0));
  Set(t, {0x54}, D(8, 9), F(0));
  Set(t, {0x57}, F(0), F(11));
  Set(t, {0x58}, F(0), F(1));
  Set(t, {0x62}, W(2, 4), F(3));
  Set(t, {0x63}, F(1), F(1));
  Set(t, {0x64, 0x70, 0x74, 0x77}, W(0, 2), W(0, 2));
  Set(t, {0x65}, F(6), F(8));
  Set(t, {0x66}, F(2), F(1));
  Set(t, {0x67}, k67, F(2));
  Set(t, {0x69}, F(0), W(0, 2));
  Set(t, {0x6B}, W(0, 13), F(9));
  Set(t, {0x6C}, D(0, 1), F(1));
  Set(t, {0x6D}, k6D, D(1, 2));
  Set(t, {0x71}, W(129, 131), F(0));
  Set(t, {0x75}, W(1, 3), F(1));
  // Every code up to kLastInstruction must have been given a row.
  for (const Row& r : t) {
    if (r.request.kind == Kind::kUnset) throw "instruction table has a gap";
  }
  return t;
}

// The constexpr forces BuildTable, and all of its checks, to run during compilation.
constexpr Table kTable = BuildTable();

// Rounds half upward: 5 gives 3 and 4 gives 2.
size_t HalfUp(size_t x) { return (x + 1) / 2; }

// Byte i of the block, when it may be read.
bool Byte(const uint8_t* d, size_t avail, size_t i, size_t* v) {
  if (i >= avail) return false;
  *v = d[i];
  return true;
}

bool Word(const uint8_t* d, size_t avail, size_t i, size_t* v) {
  // Both bytes of the word must lie below `avail`.
  if (i + 1 >= avail) return false;
  *v = static_cast<size_t>(d[i]) * 256 + d[i + 1];
  return true;
}

BlockLengthResult Apply(const Rule& rule, const uint8_t* d, size_t avail, size_t* len) {
  constexpr BlockLengthResult kShort = BlockLengthResult::kTruncated;
  size_t v = 0;
  switch (rule.kind) {
    case Kind::kUnset:
    case Kind::kUndefined: return BlockLengthResult::kUndefined;
    // A fixed length reads no block bytes, so it is found even when `avail` is 0.
    case Kind::kFixed: *len = rule.a; return BlockLengthResult::kOk;
    case Kind::kByte:
      if (!Byte(d, avail, rule.a, &v)) return kShort;
      *len = v + rule.b;
      return BlockLengthResult::kOk;
    case Kind::kWord:
      if (!Word(d, avail, rule.a, &v)) return kShort;
      *len = v + rule.b;
      return BlockLengthResult::kOk;
    // Example: d[0] = 5 gives k1 = 3, so the second count is d[4]. With d[4] = 4 the length is 3 +
    // 2 + 2 = 7.
    case Kind::kTwoBcd: {
      size_t first = 0, second = 0;
      if (!Byte(d, avail, 0, &first)) return kShort;
      const size_t k1 = HalfUp(first);
      if (!Byte(d, avail, k1 + 1, &second)) return kShort;
      *len = k1 + HalfUp(second) + 2;
      return BlockLengthResult::kOk;
    }
    // Each item's second byte is its length. Example: d[0] = 2 and d[2] = 3 take pos to 6, then
    // d[7] = 1 takes it to 9, so the length is 9. A count running past the data stops at the first
    // length byte beyond `avail`.
    case Kind::kItems: {
      size_t count = 0;
      if (!Byte(d, avail, 0, &count)) return kShort;
      size_t pos = 1;
      for (size_t i = 0; i < count; ++i) {
        size_t item_len = 0;
        if (!Byte(d, avail, pos + 1, &item_len)) return kShort;
        pos += 2 + item_len;
      }
      *len = pos;
      return BlockLengthResult::kOk;
    }
    // Example: d[39] = 7 gives k = 4, so the tail byte is d[77]. With d[77] = 10 the length is 10
    // + 4 + 79 = 93.
    case Kind::kIndustry: {
      size_t digits = 0, tail = 0;
      if (!Byte(d, avail, 39, &digits)) return kShort;
      const size_t k = HalfUp(digits);
      if (!Byte(d, avail, 73 + k, &tail)) return kShort;
      *len = tail + k + 79;
      return BlockLengthResult::kOk;
    }
  }
  // Reached only for a kind value outside the enumerators.
  return BlockLengthResult::kUndefined;
}

}  // namespace

BlockLengthResult InstructionBlockLength(int row, Direction dir, const uint8_t* d, size_t avail, size_t* len) {
  // Rows outside the table are answered before kTable is indexed.
  if (row < 0 || row > kLastInstruction) return BlockLengthResult::kUndefined;
  const Row& r = kTable[static_cast<size_t>(row)];
  // *len is written only when the result is kOk.
  return Apply(dir == Direction::kRequest ? r.request : r.reply, d, avail, len);
}

}  // namespace common
