/*
 * kit_sale: a till in a few lines of C, built against include/allgate.h
 * and linked with allgate (allgate.dll / liballgate.so), as an integrator
 * builds one. It makes SALES sales of 123.45 yuan, each with its own lrc,
 * and checks every response: approved, the amount and the lrc as sent,
 * the card number masked, no NUL byte. With more than one sale it prints
 * the median time of a sale.
 *   kit_sale [SALES]          exit status 0 when every response was right
 * The PIN pad and the host are the kit's simulators (tests/package/
 * kit_sale_test.sh starts them); the kit's folder is the program's.
 */
#ifndef _WIN32
#define _POSIX_C_SOURCE 199309L /* clock_gettime under -std=c11 */
#endif
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "allgate.h"

#ifdef _WIN32
#include <windows.h>
static double NowMs(void) {
  LARGE_INTEGER f, c;
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&c);
  return (double)c.QuadPart * 1000.0 / (double)f.QuadPart;
}
#else
#include <time.h>
static double NowMs(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec * 1000.0 + (double)t.tv_nsec / 1e6;
}
#endif

/* Copies text into a blank-padded field of `width` bytes, no terminator. */
static void Put(char* field, size_t width, const char* text) {
  size_t n = strlen(text);
  memset(field, ' ', width);
  memcpy(field, text, n < width ? n : width);
}

static int CompareMs(const void* a, const void* b) {
  double x = *(const double*)a, y = *(const double*)b;
  return (x > y) - (x < y);
}

/* One sale; 0 when its response is right, else 1 with the reason. */
static int Sale(int n, double* ms) {
  BankRequest req;
  char raw[sizeof(BankResponse)];
  BankResponse rsp;
  char lrc[4];
  size_t i;
  int bad = 0;

  memset(&req, ' ', sizeof req);
  Put(req.posid, sizeof req.posid, "POS00001");
  Put(req.operid, sizeof req.operid, "OPER0001");
  Put(req.trans, sizeof req.trans, "000");
  Put(req.amount, sizeof req.amount, "000000012345");
  snprintf(lrc, sizeof lrc, "%03d", n % 1000);
  memcpy(req.lrc, lrc, 3);
  memset(raw, 0, sizeof raw);

  double start = NowMs();
  int r = AllinOne((const char*)&req, raw);
  *ms = NowMs() - start;
  memcpy(&rsp, raw, sizeof rsp);

  printf(
      "sale %d: AllinOne=%d resp_code=%.2s card_no=%.20s amount=%.12s trace_no=%.6s refdata=%.12s lrc=%.3s %.1f ms\n",
      n, r, rsp.resp_code, rsp.card_no, rsp.amount, rsp.trace_no, rsp.refdata, rsp.lrc, *ms);
  if (r != 0) {
    printf("  AllinOne returned %d\n", r);
    bad = 1;
  }
  if (memcmp(rsp.resp_code, "00", 2) != 0) {
    printf("  not approved\n");
    bad = 1;
  }
  if (memcmp(rsp.amount, "000000012345", 12) != 0) {
    printf("  amount differs\n");
    bad = 1;
  }
  if (memcmp(rsp.lrc, lrc, 3) != 0) {
    printf("  lrc not returned\n");
    bad = 1;
  }
  if (rsp.card_no[0] == ' ' || rsp.card_no[6] != '*') {
    printf("  card number not masked\n");
    bad = 1;
  }
  for (i = 0; i < sizeof raw; ++i) {
    if (raw[i] == '\0') {
      printf("  NUL at byte %u\n", (unsigned)i);
      bad = 1;
      break;
    }
  }
  return bad;
}

int main(int argc, char** argv) {
  int sales = argc > 1 ? atoi(argv[1]) : 1;
  int failed = 0, n;
  double* ms;
  if (sales < 1) {
    fprintf(stderr, "usage: kit_sale [SALES]\n");
    return 2;
  }
  ms = (double*)calloc((size_t)sales, sizeof *ms);
  if (ms == NULL) return 2;
  for (n = 1; n <= sales; ++n) failed += Sale(n, &ms[n - 1]);
  if (sales > 1) {
    qsort(ms, (size_t)sales, sizeof *ms, CompareMs);
    printf("median of %d sales: %.2f ms\n", sales, sales % 2 ? ms[sales / 2] : (ms[sales / 2 - 1] + ms[sales / 2]) / 2);
  }
  free(ms);
  printf("%d of %d sales wrong\n", failed, sales);
  return failed == 0 ? 0 : 1;
}
