// The soak under its bounds: one process makes a thousand sales in mode 0
// and five hundred in mode 3 through AllinOne, and more through tillora's
// core and tillface, on the simulators; one sale in a hundred fails on
// purpose. Every sale planned to be approved must be, every planned failure
// must end with a failure response, memory may grow by less than 1 KB a
// sale after the first fifty, and on Windows the free TLS indexes at the
// end must be as many as after the first sale; handles and threads must be
// as many at the end as after the fiftieth sale. The figures are printed as
// they come (time per sale too, which is never checked).
//
// The memory is the private memory; under AddressSanitizer it is the heap
// in use by the sanitizer's count instead, since there the process grows
// by some 190 KB with every load of the instrumented libraries, the
// sanitizer's own records of their globals, never given back. That heap
// figure still carries one cost of the sanitizer: its __cxa_atexit
// interceptor adds an exit handler of its own, never removed, for every
// destructor a library registers at load, some 200 to 330 bytes a sale
// here (more once other soaks ran in the process: hence a process per
// soak). The bound holds with that included; the leak check at exit adds
// what is lost outright.
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "soak.h"
#include "testutil.h"

namespace {

constexpr double kMaxGrowthPerSale = 1024;

class SoakTest : public ::testing::Test {
 protected:
  soak::Result Run(soak::Route route, int mode, int sales) {
    soak::Options o;
    o.route = route;
    o.mode = mode;
    o.sales = sales;
    o.every = 100;
    o.fault_every = 100;
    o.warmup = 50;
    o.kit = VEK_SOAK_KIT;
    o.config = VEK_SOAK_CONFIG;
    o.tls = VEK_SOAK_TLS;
    o.pinpadsim = VEK_SOAK_PINPADSIM;
    o.hostsim = VEK_SOAK_HOSTSIM;
    o.work = work_.path();
    return soak::Run(o, [](const soak::Sample& s) {
      std::printf("%s\n", soak::FormatSample(s).c_str());
      std::fflush(stdout);
    });
  }

  // What must hold after any soak of `sales` sales.
  static void Check(const soak::Result& r, int sales) {
    ASSERT_EQ(r.error, "");
    std::string wrong;
    for (const std::string& w : r.wrong) wrong += "\n  " + w;
    EXPECT_EQ(r.sales, sales);
    EXPECT_EQ(r.good_approved, r.good_planned) << wrong;
    EXPECT_EQ(r.faults_failed, r.faults_planned) << wrong;
    EXPECT_EQ(r.faults_planned, sales / 100);
    std::printf("%s\n", soak::FormatGrowth(r).c_str());
    EXPECT_LT(r.MemoryGrowthPerSale(), kMaxGrowthPerSale) << r.MemoryGrowthName();
    // Nothing a sale opens or starts may stay behind.
    EXPECT_EQ(r.last.process.open_handles, r.baseline.process.open_handles) << "handles (descriptors) left open";
    EXPECT_EQ(r.last.process.threads, r.baseline.process.threads) << "threads left running";
    if (r.first.process.free_tls_indexes >= 0) {
      EXPECT_EQ(r.last.process.free_tls_indexes, r.first.process.free_tls_indexes) << "TLS indexes lost";
    }
  }

  testutil::ScopedTempDir work_;
};

// A suite per soak, so that each runs in a process of its own (see
// tests/soak/CMakeLists.txt).
using SoakPlainTcp = SoakTest;
using SoakTls = SoakTest;
using SoakTillora = SoakTest;

TEST_F(SoakPlainTcp, ThousandSalesThroughAllinOne) {
  soak::Result r = Run(soak::Route::kAllinOne, 0, 1000);
  if (r.skipped) GTEST_SKIP() << r.error;
  Check(r, 1000);
}

TEST_F(SoakTls, FiveHundredSalesThroughAllinOne) {
  soak::Result r = Run(soak::Route::kAllinOne, 3, 500);
  if (r.skipped) GTEST_SKIP() << r.error;
  Check(r, 500);
}

TEST_F(SoakTillora, ThreeHundredSalesThroughTheFileInterface) {
  soak::Result r = Run(soak::Route::kTillora, 0, 300);
  if (r.skipped) GTEST_SKIP() << r.error;
  Check(r, 300);
}

}  // namespace
