// The transaction context: what the engine learns about the current
// transaction besides the caller's record. Conversation identifiers, the
// result data of the PIN pad's answer to instruction 998 (or of the host
// reply) and the data of the sign slip. Part of the call's state, cleared at
// the start of every call.
//
// Fields with "+ 1" end with a NUL byte; the others run straight into the
// next field and are always handled at their fixed width. The journal
// copies stretches of this layout, so it is fixed to the byte.
#ifndef VEK_CARVEX_CONTEXT_H_
#define VEK_CARVEX_CONTEXT_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "records/trans_record.h"

namespace carvex {

struct TerminalConfig;

struct TransContext {
  char PACK_ID[6 + 1];  // conversation identifier hhmmss
  char reserved1[1];
  char resF999[15 + 15];  // till number and operator number, two fixed halves
  char cashierSerial[20];
  char reserved2[6];
  int32_t lenF002;       // length of the card number, at most 19
  char resF002[19 + 1];  // card number, masked unless the card is foreign
  char resF004[12];      // amount in fen
  char resF011[6];       // trace number
  char resF012[6];       // time hhmmss
  char resF013[4];       // date MMDD
  char resF014[4];       // card expiry
  char resF015[4];       // settlement date
  char resF037[12];      // reference number
  char resF038[6];       // authorisation code
  char resF039[2];       // response code
  char resF041[8];       // terminal number
  char resF042[15];      // merchant number
  char reserved3[5];
  char issuerCode[8];
  char acquirerCode[8];
  char reserved4[9];
  char batchPrefix[2];  // two spaces once a batch number is set
  char batchNo[6];
  char reserved5[3];
  char slipExtra[32];  // first 6 bytes: the record's slip_extra
  int32_t remarkLen;   // length of cardOrg plus remarkText, at most 99
  char cardOrg[3];     // VIS, MCC, MAE, JCB, DCC and AEX mark foreign cards
  char remarkText[96];
  char transName[60 + 1];
  char reserved19[12 + 1];
  char reserved20[12 + 1];
  char reserved21[12 + 1];
  char tc[16 + 1];  // chip transaction certificate
  char tvr[10 + 1];
  char tsi[4 + 1];
  char aid[32 + 1];
  char atc[4 + 1];
  char appLabel[16 + 1];
  char applName[16 + 1];
  char item30[8 + 1];
  char item31Amount[12 + 1];
  char foreignFlag[1 + 1];  // "1": the card number is not masked
  char item33Flag[1 + 1];
  char oldReference[12 + 1];  // reference of the original transaction
  char industry1[128 + 1];    // industry data for the slip
  char industry2[119 + 1];
  char cardno[19 + 1];  // the card number as received
  char unprNum[8 + 1];
  char aip[4 + 1];
  char termCapa[6 + 1];
  char iad[64 + 1];
  char csn[3 + 1];
  char cvmr[6 + 1];
  char originalAmount[12];
  char bankDiscount[12];
  char merchantDiscount[12];
  char promoOperator[30];
  char promoService[30];
  char allianceTrace[30];
  char promoContent[60];
  char discountInfo[60];
  char pointAmount[12];
  char pointTrace[6];
  char pointRef[12];
  char schemeDiscount[63];
};

static_assert(offsetof(TransContext, resF999) == 8);
static_assert(offsetof(TransContext, lenF002) == 64);
static_assert(offsetof(TransContext, resF002) == 68);
static_assert(offsetof(TransContext, resF042) == 152);
static_assert(offsetof(TransContext, issuerCode) == 172);
static_assert(offsetof(TransContext, batchPrefix) == 197);
static_assert(offsetof(TransContext, slipExtra) == 208);
static_assert(offsetof(TransContext, remarkLen) == 240);
static_assert(offsetof(TransContext, transName) == 343);
static_assert(offsetof(TransContext, industry1) == 587);
static_assert(offsetof(TransContext, cardno) == 836);
static_assert(offsetof(TransContext, originalAmount) == 953);
static_assert(offsetof(TransContext, schemeDiscount) == 1229);
static_assert(sizeof(TransContext) == 1292);

// Card organisations whose card numbers are never masked.
bool IsForeignCardOrg(std::string_view org);

// Clears the whole context to zero bytes.
void ClearTransContext(TransContext& context);

// Masks a card number of n characters in place: for 10 < n < 20 every
// character but the first six and the last four becomes '*'; shorter and
// longer numbers stay as they are.
void MaskCardNo(char* cardno, int n);

// Number of fields of the pad's answer to instruction 998.
inline constexpr int k998Fields = 57;

// Stores field n (1..57) of the 998 answer into `context`. The field is
// text: it ends at its first NUL byte, and every piece of it is cut to its
// target at a GBK character boundary. Field 4 replaces MCHT_NAME of
// `config`; field 35 is stored by config.PACK_TYPE. Fields 1, 5, 8, 10 and
// numbers outside 1..57 are not stored.
void Store998Field(TransContext& context, TerminalConfig& config, int n, std::string_view field);

// Stores the FS-separated fields 1..57 of a 998 answer body, in order.
// Returns 0 when all were there, else the number of the first missing
// field (the fields before it are stored).
int Store998Answer(TransContext& context, TerminalConfig& config, const char* body, size_t len);

// Copies the record's posid and operid into the halves of resF999,
// slip_extra into the slip extra area and old_reference into oldReference
// (the start of a completion or recovery).
void CopyRecordToContext(const records::TransRecord& record, TransContext& context);

// Fills the result fields of a transaction that the pad confirmed after a
// lost answer: amount, bank and acquirer codes and names (cardbank.ini),
// merchant and terminal numbers, batch, trace, reference, date, time,
// settlement date, authorisation code, expiry, slip_extra and card_no.
void FillConfirmedResult(const TransContext& context, records::TransRecord* record);

// Fills the record of an approved transaction: the fields of
// FillConfirmedResult, and resp_code, Y_amount, YH_amount, done_flag "01"
// and mcht_name (of `config`). tratype and resp_chin are left as they are.
void FillApprovedResult(const TransContext& context, const TerminalConfig& config, records::TransRecord* record);

}  // namespace carvex

#endif  // VEK_CARVEX_CONTEXT_H_
