// The engine's record: 476 bytes of consecutive text fields, each N
// characters and a NUL. Request fields in, response fields out.
#ifndef VEK_RECORDS_TRANS_RECORD_H_
#define VEK_RECORDS_TRANS_RECORD_H_

#include <cstddef>

namespace records {

// Every member is a char array, so alignment is 1 and the members follow each other with no
// padding; each slot holds N characters plus one byte for the ending NUL, which is why every size
// is written as N + 1.
struct TransRecord {
  char tratype[3 + 1];
  char resp_code[2 + 1];
  char amount[12 + 1];
  char operid[15 + 1];
  char posid[15 + 1];
  char slip_extra[6 + 1];
  char reserved1[12 + 1];
  char card_no[19 + 1];
  char old_reference[12 + 1];
  char old_date[4 + 1];
  char reserved2[6 + 1];
  char old_trace[6 + 1];
  char lumoCode[50 + 1];
  char bank_code[4 + 1];
  char bank_name[8 + 1];
  char resp_chin[40 + 1];
  char mer_id[15 + 1];
  char ter_id[8 + 1];
  char batch_no[6 + 1];
  char trace_no[6 + 1];
  char refdata[12 + 1];
  char txndate[4 + 1];
  char txntime[6 + 1];
  char settle_date[4 + 1];
  char authcode[6 + 1];
  char acq_code[4 + 1];
  char acq_name[8 + 1];
  char expiry[4 + 1];
  char done_flag[2 + 1];
  char mcht_name[60 + 1];
  char trans_name[60 + 1];
  char Y_amount[12 + 1];
  char YH_amount[12 + 1];
};

// The total is the sum of all the N + 1 widths, so a change to any width must be matched here and
// in every later offset.
static_assert(sizeof(TransRecord) == 476);
static_assert(offsetof(TransRecord, tratype) == 0);
// Each offset is the previous offset plus the previous slot's width: resp_code at 4 follows the 4
// bytes of tratype, and amount at 7 follows resp_code's 3.
static_assert(offsetof(TransRecord, resp_code) == 4);
static_assert(offsetof(TransRecord, amount) == 7);
static_assert(offsetof(TransRecord, operid) == 20);
static_assert(offsetof(TransRecord, posid) == 36);
static_assert(offsetof(TransRecord, slip_extra) == 52);
// This offset also pins reserved1, which has no assert of its own: 52 + 7 for slip_extra + 13 for
// reserved1 gives 72.
static_assert(offsetof(TransRecord, card_no) == 72);
static_assert(offsetof(TransRecord, old_reference) == 92);
static_assert(offsetof(TransRecord, old_date) == 105);
// Likewise pins reserved2: old_date at 105 + 5 + 7 for reserved2 gives 117.
static_assert(offsetof(TransRecord, old_trace) == 117);
static_assert(offsetof(TransRecord, lumoCode) == 124);
static_assert(offsetof(TransRecord, bank_code) == 175);
static_assert(offsetof(TransRecord, bank_name) == 180);
static_assert(offsetof(TransRecord, resp_chin) == 189);
static_assert(offsetof(TransRecord, mer_id) == 230);
static_assert(offsetof(TransRecord, ter_id) == 246);
static_assert(offsetof(TransRecord, batch_no) == 255);
static_assert(offsetof(TransRecord, trace_no) == 262);
static_assert(offsetof(TransRecord, refdata) == 269);
static_assert(offsetof(TransRecord, txndate) == 282);
static_assert(offsetof(TransRecord, txntime) == 287);
static_assert(offsetof(TransRecord, settle_date) == 294);
static_assert(offsetof(TransRecord, authcode) == 299);
static_assert(offsetof(TransRecord, acq_code) == 306);
static_assert(offsetof(TransRecord, acq_name) == 311);
static_assert(offsetof(TransRecord, expiry) == 320);
static_assert(offsetof(TransRecord, done_flag) == 325);
static_assert(offsetof(TransRecord, mcht_name) == 328);
static_assert(offsetof(TransRecord, trans_name) == 389);
static_assert(offsetof(TransRecord, Y_amount) == 450);
// YH_amount's 13 bytes from 463 end exactly at 476, the size asserted above.
static_assert(offsetof(TransRecord, YH_amount) == 463);

}  // namespace records

#endif  // VEK_RECORDS_TRANS_RECORD_H_
