/*
 * allgate.h - the one call a till links against: AllinOne.
 *
 * The till hands AllinOne a 110-byte BankRequest and a 172-byte buffer for
 * the BankResponse. Both are fixed-width character fields without
 * terminators, in the GBK code page; amounts are 12 digits in fen
 * (hundredths of a yuan) with leading zeros; unused fields are spaces.
 * AllinOne always returns 0: the outcome is in the response (resp_code
 * "00" approved). The response never holds a NUL byte.
 *
 * Calling convention: __stdcall on 32-bit x86 (Windows, and the kit's
 * 32-bit Linux test build), the platform's default elsewhere. Usable from
 * C and C++. One transaction at a time per process: a call made while
 * another one runs (from another thread, or from a window procedure, since
 * the kit dispatches the calling thread's window messages during a sale)
 * is answered at once with "ER" and does nothing else.
 */
#ifndef ALLGATE_H_
#define ALLGATE_H_

#if defined(_M_IX86) || defined(__i386__)
#if defined(_WIN32)
#define ALLGATE_CALL __stdcall
#else
#define ALLGATE_CALL __attribute__((stdcall))
#endif
#else
#define ALLGATE_CALL
#endif

/* allgate itself defines ALLGATE_IMPORT as its export mark. */
#ifndef ALLGATE_IMPORT
#if defined(_WIN32)
#define ALLGATE_IMPORT __declspec(dllimport)
#else
#define ALLGATE_IMPORT
#endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The request, 110 bytes. Offset and width of each field in brackets. */
typedef struct BankRequest {
  char posid[8];          /* [0, 8]    till number */
  char operid[8];         /* [8, 8]    operator number */
  char trans[3];          /* [16, 3]   transaction code of transtype.ini ("000" sale); "xxx": cancelled */
  char amount[12];        /* [19, 12]  amount in fen */
  char old_date[8];       /* [31, 8]   YYYYMMDD of the transaction a void or refund refers to */
  char old_reference[12]; /* [39, 12]  its reference number */
  char old_trace[6];      /* [51, 6]   its trace number */
  char lrc[3];            /* [57, 3]   the caller's check value, returned unchanged */
  char lumoCode[50];      /* [60, 50]  bill-payment code, spaces otherwise */
} BankRequest;

/* The response, 172 bytes. */
typedef struct BankResponse {
  char resp_code[2];   /* [0, 2]     "00" approved; "ER" stopped by allgate; else the kit's or host's code */
  char bank_code[4];   /* [2, 4]     issuing bank code */
  char card_no[20];    /* [6, 20]    card number, masked (19 characters used) */
  char trace_no[6];    /* [26, 6]    trace number */
  char amount[12];     /* [32, 12]   amount charged, fen */
  char resp_chin[40];  /* [44, 40]   response text (GBK) */
  char mer_id[15];     /* [84, 15]   merchant number */
  char ter_id[8];      /* [99, 8]    terminal number */
  char batch_no[6];    /* [107, 6]   batch number */
  char txndate[4];     /* [113, 4]   MMDD */
  char txntime[6];     /* [117, 6]   hhmmss */
  char refdata[12];    /* [123, 12]  reference number */
  char authcode[6];    /* [135, 6]   authorisation code */
  char settle_date[4]; /* [141, 4]   settlement date MMDD */
  char lrc[3];         /* [145, 3]   copy of the request's lrc */
  char Y_amount[12];   /* [148, 12]  amount before discount, fen */
  char YH_amount[12];  /* [160, 12]  discount, fen */
} BankResponse;

/* The call. `request`: 110 bytes (read only); `response`: 172 bytes. */
ALLGATE_IMPORT int ALLGATE_CALL AllinOne(const char* request, char* response);

/* Its type, for a till that loads allgate at run time. */
typedef int(ALLGATE_CALL* AllinOneFn)(const char* request, char* response);

#ifdef __cplusplus
}
#endif

/* The records' layout is part of the contract. */
#if defined(__cplusplus)
#define ALLGATE_ASSERT(e, m) static_assert(e, m)
#else
#define ALLGATE_ASSERT(e, m) _Static_assert(e, m)
#endif
#include <stddef.h>
ALLGATE_ASSERT(sizeof(BankRequest) == 110, "BankRequest is 110 bytes");
ALLGATE_ASSERT(offsetof(BankRequest, amount) == 19, "BankRequest.amount at 19");
ALLGATE_ASSERT(offsetof(BankRequest, lrc) == 57, "BankRequest.lrc at 57");
ALLGATE_ASSERT(offsetof(BankRequest, lumoCode) == 60, "BankRequest.lumoCode at 60");
ALLGATE_ASSERT(sizeof(BankResponse) == 172, "BankResponse is 172 bytes");
ALLGATE_ASSERT(offsetof(BankResponse, amount) == 32, "BankResponse.amount at 32");
ALLGATE_ASSERT(offsetof(BankResponse, resp_chin) == 44, "BankResponse.resp_chin at 44");
ALLGATE_ASSERT(offsetof(BankResponse, lrc) == 145, "BankResponse.lrc at 145");
ALLGATE_ASSERT(offsetof(BankResponse, YH_amount) == 160, "BankResponse.YH_amount at 160");
#undef ALLGATE_ASSERT

#endif /* ALLGATE_H_ */
