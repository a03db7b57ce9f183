// The journal and slip files on POSIX: owner-only rights, the journal
// record on the disk before the call returns, and a slip that could not be
// written whole. fsync is taken over for this program to see (and fail) the
// engine's flushes; every other caller gets the real one.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "carvex/carvex_log.h"
#include "carvex/context.h"
#include "carvex/engine.h"
#include "carvex/journal.h"
#include "carvex/template_slip.h"
#include "common/log.h"
#include "engine_log.h"
#include "testutil.h"

namespace {

// (inode, size) of every file fsync was asked to flush, and the inode whose
// flush fails.
std::vector<std::pair<ino_t, off_t>> g_synced;
ino_t g_failing_inode = 0;

}  // namespace

extern "C" int fsync(int fd) {
  using Fsync = int (*)(int);
  static const Fsync real = reinterpret_cast<Fsync>(dlsym(RTLD_NEXT, "fsync"));
  struct stat st;
  if (fstat(fd, &st) == 0) {
    g_synced.emplace_back(st.st_ino, st.st_size);
    if (g_failing_inode != 0 && st.st_ino == g_failing_inode) {
      errno = EIO;
      return -1;
    }
  }
  return real(fd);
}

namespace {

carvex::CallState call;

ino_t InodeOf(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 ? st.st_ino : 0;
}

mode_t ModeOf(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 ? (st.st_mode & 07777) : 0;
}

bool Logged(const std::string& entry) {
  for (const std::string& line : carvextest::LogTexts()) {
    if (line == entry) return true;
  }
  return false;
}

class JournalFilesTest : public ::testing::Test {
 protected:
  JournalFilesTest() : cwd_(dir_.path()) {}
  void SetUp() override {
    common::LibraryLog().set_config(carvex::kLogConfig);
    common::LibraryLog().set_levels(6, 6);
    carvex::ClearTransContext(call.context);
    std::memcpy(call.context.resF004, "000000012345", 12);
    g_synced.clear();
    g_failing_inode = 0;
  }
  void TearDown() override { g_failing_inode = 0; }

  testutil::ScopedTempDir dir_;
  testutil::ScopedCwd cwd_;
};

TEST_F(JournalFilesTest, EachRecordIsOnTheDiskBeforeTheAppendReturns) {
  for (off_t records = 1; records <= 2; ++records) {
    g_synced.clear();
    ASSERT_EQ(carvex::WriteTradeLog(call.context), 0);
    const std::pair<ino_t, off_t> flushed(InodeOf("tradelog"), records * 288);
    EXPECT_NE(std::find(g_synced.begin(), g_synced.end(), flushed), g_synced.end()) << "record " << records;
  }
}

TEST_F(JournalFilesTest, AFailedFlushIsReportedAndLogged) {
  ASSERT_EQ(carvex::WriteTradeLog(call.context), 0);
  g_failing_inode = InodeOf("tradelog");
  EXPECT_EQ(carvex::WriteTradeLog(call.context), -1);
  EXPECT_TRUE(Logged("ERROR|[tradelog]写入磁盘失败")) << testutil::ReadFile("vekrdx.log");
  // The record was written; only its flush is in doubt, so it stays.
  EXPECT_EQ(testutil::ReadFile("tradelog").size(), 576u);
}

TEST_F(JournalFilesTest, JournalAndSlipsAreTheOwnersAlone) {
  const mode_t old_mask = umask(022);
  // A journal that an older kit left readable by all is narrowed too.
  std::filesystem::create_directory("old");
  testutil::WriteFile("old/tradelog", std::string());
  ASSERT_EQ(chmod("old/tradelog", 0644), 0);
  std::filesystem::create_directory("receiptfmt");
  testutil::WriteFile("receiptfmt/receipt_emv.fmt", "amount %14\n");
  std::snprintf(call.slip_path, sizeof call.slip_path, "%s", "receipt.txt");

  EXPECT_EQ(carvex::WriteTradeLog(call.context), 0);
  EXPECT_EQ(ModeOf("tradelog"), 0600u);
  {
    testutil::ScopedCwd old("old");
    EXPECT_EQ(carvex::WriteTradeLog(call.context), 0);
    EXPECT_EQ(ModeOf("tradelog"), 0600u);
  }
  testutil::WriteFile("receipt.txt", "an older slip");
  ASSERT_EQ(chmod("receipt.txt", 0644), 0);
  EXPECT_EQ(carvex::BuildTemplateSlip(call.context, call.config, call.slip_path), 0);
  EXPECT_EQ(ModeOf("receipt.txt"), 0600u);
  EXPECT_EQ(testutil::ReadFile("receipt.txt"), "amount 123.45\r\n");
  umask(old_mask);
}

TEST_F(JournalFilesTest, ASlipThatCannotBeWrittenWholeIsNotMade) {
  std::filesystem::create_directory("receiptfmt");
  testutil::WriteFile("receiptfmt/receipt_emv.fmt", "amount %14\n");
  // A full disk: every write fails, at the latest when the file is closed.
  ASSERT_EQ(symlink("/dev/full", "receipt.txt"), 0);
  std::snprintf(call.slip_path, sizeof call.slip_path, "%s", "receipt.txt");
  EXPECT_EQ(carvex::BuildTemplateSlip(call.context, call.config, call.slip_path), -3);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status("receipt.txt")));
  EXPECT_TRUE(Logged("ERROR|写签购单[receipt.txt]文件失败")) << testutil::ReadFile("vekrdx.log");
}

}  // namespace
