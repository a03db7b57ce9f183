// Host replies and the PIN pad's requests reach the walks from outside and
// may hold anything: any instruction list, any data length, any print item
// or chip data. Whatever they hold, a walk ends with one of its four
// results, reads nothing outside the message, and writes only the context
// fields that print data and chip data fill, each inside its width.
//
// Input: one byte choosing the walk (even: reply, odd: request), then the
// message from its first length byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "carvex/carvex_log.h"
#include "carvex/config.h"
#include "carvex/context.h"
#include "carvex/engine.h"
#include "carvex/hubx_walk.h"
#include "carvex/print_data.h"
#include "common/log.h"

namespace {

// The call state the code under test reads and writes.
carvex::CallState call;

using carvex::TransContext;

void Check(bool ok) {
  if (!ok) std::abort();
}

struct Span {
  size_t offset;
  size_t size;
};
#define SPAN(m) \
  Span { offsetof(TransContext, m), sizeof(TransContext::m) }

// What print data and chip data may write.
const Span kWritable[] = {
    SPAN(resF042),
    SPAN(resF041),
    SPAN(issuerCode),
    SPAN(transName),
    SPAN(lenF002),
    SPAN(resF002),
    SPAN(batchPrefix),
    SPAN(batchNo),
    SPAN(resF011),
    SPAN(resF038),
    SPAN(resF037),
    SPAN(resF004),
    SPAN(resF013),
    SPAN(resF012),
    SPAN(acquirerCode),
    SPAN(resF015),
    SPAN(originalAmount),
    SPAN(bankDiscount),
    SPAN(merchantDiscount),
    SPAN(promoOperator),
    SPAN(promoService),
    SPAN(allianceTrace),
    SPAN(promoContent),
    SPAN(discountInfo),
    SPAN(pointAmount),
    SPAN(pointTrace),
    SPAN(pointRef),
    SPAN(schemeDiscount),
    SPAN(csn),
    SPAN(aid),
    SPAN(appLabel),
    SPAN(tc),
    SPAN(iad),
    SPAN(unprNum),
    SPAN(atc),
    SPAN(tvr),
    SPAN(aip),
    SPAN(termCapa),
    SPAN(cvmr),
    SPAN(applName),
};

template <size_t N>
bool Terminated(const char (&field)[N]) {
  return field[N - 1] == '\0';
}

const char kHubx[] =
    "[ERPDATA]\r\nMerNo=01\r\nTerNo=02\r\nTransCardNo=03\r\nTransAmount=04\r\nTraceNo=05\r\nBatchNo=06\r\n"
    "DateTime=07\r\nReferenceNo=08\r\nAuthCode=09\r\nTransType=10\r\nIssueBank=11\r\nAcqBank=12\r\n"
    "OldAmount=13\r\nBankDiscount=14\r\nMerDiscount=15\r\nActOper=16\r\nActOperCustom=17\r\nLMTrace=18\r\n"
    "ActContent=19\r\nDiscountInfo=20\r\nPointAmount=21\r\nPointTransTrace=22\r\nPointTransRef=23\r\n"
    "QarnetDiscountInfo=24\r\nSettleDate=25\r\nTC=26\r\nTVR=27\r\nCSN=28\r\nAPP LABEL=29\r\nAID=30\r\nTSI=31\r\n"
    "ATC=32\r\nUNPR NUM=33\r\nAIP=34\r\nTermCap=35\r\nIAD=36\r\nCVMR=37\r\nMerName=M1\r\nBranchName=39\r\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool init = [] {
    // The tag table from hubx.ini's bytes. No log lines: formatting the
    // lines of a long message's items would take two thirds of the time
    // (the walks' lines are checked by their tests).
    common::LibraryLog().set_config(carvex::kLogConfig);
    common::LibraryLog().set_levels(common::kAlways, -1);
    common::LibraryLog().set_sink([](const std::string&) {});
    Check(carvex::ParseErpTags(kHubx, call.erp_tags) == 0);
    return true;
  }();
  (void)init;
  if (size < 1) return 0;

  // The message in a buffer of its own size, so that any read past it is
  // caught.
  std::vector<uint8_t> message(data + 1, data + size);
  std::memset(&call.context, 0xA5, sizeof call.context);
  const TransContext before = call.context;
  std::memset(call.config.MCHT_NAME, 'N', sizeof call.config.MCHT_NAME - 1);
  call.config.MCHT_NAME[sizeof call.config.MCHT_NAME - 1] = '\0';

  const int r = (data[0] & 1)
                    ? carvex::WalkNacRequest(call.context, call.config, call.erp_tags, message.data(), message.size())
                    : carvex::WalkNacReply(call.context, call.config, call.erp_tags, message.data(), message.size());
  Check(r == 0 || r == -1 || r == -2 || r == -3);

  // Outside the writable fields the context is as it was: with them put
  // back, it compares equal (in one call: the comparisons are traced).
  TransContext rest = call.context;
  for (const Span& s : kWritable) {
    std::memcpy(reinterpret_cast<char*>(&rest) + s.offset, reinterpret_cast<const char*>(&before) + s.offset, s.size);
  }
  Check(std::memcmp(&rest, &before, sizeof rest) == 0);
  const TransContext& c = call.context;
  if (std::memcmp(&c.lenF002, &before.lenF002, sizeof c.lenF002) != 0) {
    Check(c.lenF002 >= 0 && c.lenF002 <= 19 && std::strlen(c.resF002) == static_cast<size_t>(c.lenF002));
  }
  Check(Terminated(c.transName) || std::memcmp(c.transName, before.transName, sizeof c.transName) == 0);
  Check(Terminated(c.tc) || std::memcmp(c.tc, before.tc, sizeof c.tc) == 0);
  Check(Terminated(c.iad) || std::memcmp(c.iad, before.iad, sizeof c.iad) == 0);
  Check(Terminated(c.aid) || std::memcmp(c.aid, before.aid, sizeof c.aid) == 0);
  Check(Terminated(call.config.MCHT_NAME));
  return 0;
}
