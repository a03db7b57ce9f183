// The records that till software exchanges with AllinOne (and a bank
// library's bankall): fixed-width GBK character fields without
// terminators; amounts are 12 digits in fen with leading zeros.
#ifndef VEK_RECORDS_BANK_RECORDS_H_
#define VEK_RECORDS_BANK_RECORDS_H_

#include <cstddef>

namespace records {

struct BankRequest {
  char posid[8];           // till number
  char operid[8];          // operator number
  char trans[3];           // transaction code (transtype.ini); "xxx": the till cancelled
  char amount[12];         // amount in fen
  char old_date[8];        // YYYYMMDD of the transaction a void or refund refers to
  char old_reference[12];  // its reference number
  char old_trace[6];       // its trace number
  char lrc[3];             // caller's check value, returned unchanged
  char lumoCode[50];       // bill-payment code (spaces otherwise)
};

struct BankResponse {
  char resp_code[2];    // "00" approved, "ER" stopped by allgate, else the engine's or host's code
  char bank_code[4];    // issuing bank code
  char card_no[20];     // masked card number (19 characters used)
  char trace_no[6];     // trace number
  char amount[12];      // amount charged, fen
  char resp_chin[40];   // response text
  char mer_id[15];      // merchant number
  char ter_id[8];       // terminal number
  char batch_no[6];     // batch number
  char txndate[4];      // MMDD
  char txntime[6];      // hhmmss
  char refdata[12];     // reference number
  char authcode[6];     // authorisation code
  char settle_date[4];  // MMDD
  char lrc[3];          // copy of the request's lrc
  char Y_amount[12];    // amount before discount, fen
  char YH_amount[12];   // discount amount, fen
};

static_assert(sizeof(BankRequest) == 110);
static_assert(offsetof(BankRequest, posid) == 0);
static_assert(offsetof(BankRequest, operid) == 8);
static_assert(offsetof(BankRequest, trans) == 16);
static_assert(offsetof(BankRequest, amount) == 19);
static_assert(offsetof(BankRequest, old_date) == 31);
static_assert(offsetof(BankRequest, old_reference) == 39);
static_assert(offsetof(BankRequest, old_trace) == 51);
static_assert(offsetof(BankRequest, lrc) == 57);
static_assert(offsetof(BankRequest, lumoCode) == 60);

static_assert(sizeof(BankResponse) == 172);
static_assert(offsetof(BankResponse, resp_code) == 0);
static_assert(offsetof(BankResponse, bank_code) == 2);
static_assert(offsetof(BankResponse, card_no) == 6);
static_assert(offsetof(BankResponse, trace_no) == 26);
static_assert(offsetof(BankResponse, amount) == 32);
static_assert(offsetof(BankResponse, resp_chin) == 44);
static_assert(offsetof(BankResponse, mer_id) == 84);
static_assert(offsetof(BankResponse, ter_id) == 99);
static_assert(offsetof(BankResponse, batch_no) == 107);
static_assert(offsetof(BankResponse, txndate) == 113);
static_assert(offsetof(BankResponse, txntime) == 117);
static_assert(offsetof(BankResponse, refdata) == 123);
static_assert(offsetof(BankResponse, authcode) == 135);
static_assert(offsetof(BankResponse, settle_date) == 141);
static_assert(offsetof(BankResponse, lrc) == 145);
static_assert(offsetof(BankResponse, Y_amount) == 148);
static_assert(offsetof(BankResponse, YH_amount) == 160);

}  // namespace records

#endif  // VEK_RECORDS_BANK_RECORDS_H_
