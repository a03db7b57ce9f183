/*
 * Walks the data area of a pad message by its instruction list. RunWalk reads the list, returns 0
 * at once when the list lacks what the direction needs (a print instruction for a reply, 0x51 for
 * a request), and then reads the two-byte length of the data area. Dispatch is then called for
 * each entry that is not skipped. Dispatch runs the handler of rows 0x21, 0x69 and 0x51 on the
 * block at the walk's position, which stores into the TransContext, and moves past the block by
 * the length the instruction table gives. The T_Unpack entries reload the print data tags before
 * walking; the Walk entries use the table they are given.
 */
#include "carvex/hubx_walk.h"

#include "carvex/carvex_log.h"
#include "carvex/chip_data.h"
#include "carvex/instruction_list.h"
#include "carvex/instruction_table.h"
#include "carvex/print_data.h"

namespace carvex {

namespace {

constexpr int kRowPrint21 = 0x21;
constexpr int kRowChip51 = 0x51;
constexpr int kRowPrint69 = 0x69;

// Handler failures beyond the handlers' own: a length the table leaves
// undefined for the walk's direction, a block past the remaining data.
constexpr int kNoLength = -2;
constexpr int kPastData = -3;

// Walk state that Dispatch carries from one entry to the next; pos + remaining stays equal to the
// data area's length.
struct Walk {
  Direction dir = Direction::kReply;
  TransContext* context = nullptr;  // where the handlers store
  TerminalConfig* config = nullptr;
  const ErpTagTable* tags = nullptr;
  InstructionList list;
  const uint8_t* area = nullptr;  // the message's data area, inside the message
  size_t pos = 0;
  size_t remaining = 0;
};

// Runs the handler of one entry and moves past its block. 0, or -1.
int Dispatch(Walk& w, const ListEntry& e) {
  CV_LOG(common::kDebug, "指令名称[%s]", e.code);
  const int row = e.row;
  const uint8_t* block = w.area + w.pos;
  // Rows other than the three have no handler, but their blocks are still stepped over by the
  // table's length.
  int status = 0;
  if (row == kRowPrint21) {
    status = PackCode021(*w.context, *w.config, *w.tags, block, w.remaining);
  } else if (row == kRowPrint69) {
    status = PackCode069(*w.context, *w.config, *w.tags, block, w.remaining);
  } else if (row == kRowChip51) {
    status = PackCode051(*w.context, block, w.remaining);
  }
  size_t len = 0;
  if (status >= 0) {
    // The length is taken from the block itself after the handler has run; the handlers do not
    // move the position.
    switch (InstructionBlockLength(row, w.dir, block, w.remaining, &len)) {
      case BlockLengthResult::kOk:
        // A block longer than the data left fails: with 10 bytes remaining and a table length of
        // 12, the result is kPastData.
        if (len > w.remaining) status = kPastData;
        break;
      case BlockLengthResult::kUndefined: status = kNoLength; break;
      case BlockLengthResult::kTruncated: status = kPastData; break;
    }
  }
  if (status < 0) {
    CV_LOG(common::kError, "指令[%x]解析失败[%d]", static_cast<unsigned>(row), status);
    return -1;
  }
  if (w.dir == Direction::kReply) {
    if (row == kRowPrint69) CV_LOG(common::kDebug, "69指令解析成功");
    if (row == kRowPrint21) CV_LOG(common::kDebug, "21指令解析成功");
  }
  w.pos += len;
  w.remaining -= len;
  return 0;
}

int DispatchLoop(Walk& w) {
  // Entries run in list order, and the first failure ends the walk; whatever earlier handlers
  // stored in the context stays there.
  for (int i = 0; i < w.list.count; ++i) {
    const ListEntry& e = w.list.entries[i];
    if (IsSkippedEntry(e)) continue;
    const int r = Dispatch(w, e);
    if (r != 0) {
      CV_LOG(common::kError, "操作码[%s]解析失败[%d]", e.code, r);
      return -1;
    }
  }
  return 0;
}

int RunWalk(Direction dir, TransContext& context, TerminalConfig& config, const ErpTagTable& tags,
            const uint8_t* message, size_t len) {
  const bool reply = dir == Direction::kReply;
  Walk w;
  w.dir = dir;
  w.context = &context;
  w.config = &config;
  w.tags = &tags;

  int list_bytes = -1;
  // A message too short to reach the list counts as an unreadable list (-1).
  if (message != nullptr && len >= kNacListOffset) {
    list_bytes =
        ReadInstructionList(message + kNacListOffset, len - kNacListOffset, message[kNacListCountOffset], &w.list);
  }
  if (list_bytes < 0) {
    if (reply) CV_LOG(common::kError, "解析指令集错误");
    return -1;
  }
  // These early returns report success with the context untouched.
  if (reply && !w.list.printPresent) {
    CV_LOG(common::kDebug, "无打印指令直接返回");
    return 0;
  }
  if (!reply && !w.list.chip51Present) {
    CV_LOG(common::kDebug, "无51指令直接返回");
    return 0;
  }

  int loop = -1;
  const size_t at = kNacListOffset + static_cast<size_t>(list_bytes);
  if (at + 2 <= len) {
    // Big-endian data length after the list: bytes 0x01 0x10 give 272.
    const size_t l = static_cast<size_t>(message[at]) * 256 + message[at + 1];
    if (l > kNacDataMax) return -2;
    // A data area longer than the rest of the message, or a message with no room for the length
    // bytes, leaves `loop` at -1 and gives -3. The test at 640 keeps len - at - 2 from wrapping
    // around.
    if (l <= len - at - 2) {
      // The handlers read the blocks where they stand: every read is
      // bounded by `remaining`, which ends inside the message.
      w.area = message + at + 2;
      w.remaining = l;
      loop = DispatchLoop(w);
    }
  }
  if (loop != 0) {
    if (reply) CV_LOG(common::kError, "[T_UnpackNacMessageREV]解包失败[%d]", loop);
    return -3;
  }
  return 0;
}

}  // namespace

int T_UnpackNacMessageREV(TransContext& context, TerminalConfig& config, ErpTagTable& tags, const uint8_t* message,
                          size_t len) {
  // The tags are read again for each walk, so edits to hubx.ini take effect on the next message.
  LoadErpTags(tags);
  return WalkNacReply(context, config, tags, message, len);
}

int T_UnpackNacMessageSEND(TransContext& context, TerminalConfig& config, ErpTagTable& tags, const uint8_t* message,
                           size_t len) {
  LoadErpTags(tags);
  return WalkNacRequest(context, config, tags, message, len);
}

int WalkNacReply(TransContext& context, TerminalConfig& config, const ErpTagTable& tags, const uint8_t* message,
                 size_t len) {
  return RunWalk(Direction::kReply, context, config, tags, message, len);
}

int WalkNacRequest(TransContext& context, TerminalConfig& config, const ErpTagTable& tags, const uint8_t* message,
                   size_t len) {
  return RunWalk(Direction::kRequest, context, config, tags, message, len);
}

}  // namespace carvex
