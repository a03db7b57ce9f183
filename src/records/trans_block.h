// The 1025-byte record of the bank library's banktrans: text fields end
// with a NUL within their slot; TransType is a 32-bit little-endian
// integer.
#ifndef VEK_RECORDS_TRANS_BLOCK_H_
#define VEK_RECORDS_TRANS_BLOCK_H_

#include <cstddef>
#include <cstdint>

namespace records {

struct TransBlock {
  unsigned char trans_type[4];  // in: transaction code as an integer
  char amount[13];              // in, read back: fen, 12 digits
  char oper[16];                // in: operator number, at most 15
  char till[16];                // in: "00000"
  char old_voucher[7];          // in: voucher of the earlier transaction
  char old_date[5];             // in: MMDD of the earlier transaction
  char old_reference[13];       // in: reference of the earlier transaction
  char resp_code[3];            // in/out: "ZB" before the call, "00" approved
  char card_no[20];             // out
  char bank_code[5];            // out
  char mer_id[16];              // out
  char ter_id[9];               // out
  char batch_no[7];             // out
  char trace_no[7];             // out
  char reference[13];           // out
  char date[5];                 // out: MMDD
  char time[7];                 // out: hhmmss
  char settle_date[5];          // out
  char auth_code[7];            // out
  char resp_text[41];           // out
  char lumo_code[101];          // in: service code, at most 50
  char y_amount[13];            // out: undiscounted amount
  char reserved1[38];
  char yh_amount[13];  // out: discount amount
  char reserved2[641];
};

static_assert(sizeof(TransBlock) == 1025);
static_assert(offsetof(TransBlock, trans_type) == 0);
static_assert(offsetof(TransBlock, amount) == 4);
static_assert(offsetof(TransBlock, oper) == 17);
static_assert(offsetof(TransBlock, till) == 33);
static_assert(offsetof(TransBlock, old_voucher) == 49);
static_assert(offsetof(TransBlock, old_date) == 56);
static_assert(offsetof(TransBlock, old_reference) == 61);
static_assert(offsetof(TransBlock, resp_code) == 74);
static_assert(offsetof(TransBlock, card_no) == 77);
static_assert(offsetof(TransBlock, bank_code) == 97);
static_assert(offsetof(TransBlock, mer_id) == 102);
static_assert(offsetof(TransBlock, ter_id) == 118);
static_assert(offsetof(TransBlock, batch_no) == 127);
static_assert(offsetof(TransBlock, trace_no) == 134);
static_assert(offsetof(TransBlock, reference) == 141);
static_assert(offsetof(TransBlock, date) == 154);
static_assert(offsetof(TransBlock, time) == 159);
static_assert(offsetof(TransBlock, settle_date) == 166);
static_assert(offsetof(TransBlock, auth_code) == 171);
static_assert(offsetof(TransBlock, resp_text) == 178);
static_assert(offsetof(TransBlock, lumo_code) == 219);
static_assert(offsetof(TransBlock, y_amount) == 320);
static_assert(offsetof(TransBlock, yh_amount) == 371);
static_assert(offsetof(TransBlock, reserved2) == 384);

inline void SetTransType(TransBlock* b, int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) b->trans_type[i] = static_cast<unsigned char>(u >> (8 * i));
}

inline int32_t GetTransType(const TransBlock& b) {
  uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(b.trans_type[i]) << (8 * i);
  return static_cast<int32_t>(u);
}

}  // namespace records

#endif  // VEK_RECORDS_TRANS_BLOCK_H_
