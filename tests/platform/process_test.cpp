// Starting programs: real child programs built beside this test (see
// fixtures/child.cpp for what they report).
#include <climits>
#include <cstdio>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/process.h"
#include "testutil.h"

namespace fs = std::filesystem;

namespace {

const fs::path kExit0File = fs::absolute(VEKFIX_EXIT0_FILE);
const fs::path kExit7File = fs::absolute(VEKFIX_EXIT7_FILE);
const fs::path kAbortFile = fs::absolute(VEKFIX_ABORT_FILE);
const fs::path kTicksFile = fs::absolute(VEKFIX_TICKS_FILE);

// Copies a program into `dir` and gives its full path.
std::string Install(const fs::path& program, const std::string& dir) {
  fs::create_directories(dir);
  fs::path to = fs::path(dir) / program.filename();
  fs::copy_file(program, to);
  return to.string();
}

// The child runs in the caller's current directory, with no arguments
// even though its path has spaces, and without the caller's open files.
TEST(Process, RunsInTheCallersFolderWithNothingInherited) {
  testutil::ScopedTempDir root;
  std::string program = Install(kExit7File, root.File("kit dir"));
  std::string work = root.File("work dir");
  fs::create_directory(work);
  // A file the caller holds open, without close-on-exec.
  std::string held = root.File("held-by-parent.txt");
  std::FILE* held_file = std::fopen(held.c_str(), "w");
  ASSERT_NE(held_file, nullptr);

  int code = -1;
  {
    testutil::ScopedCwd cwd(work);
    ASSERT_TRUE(platform::RunAndWait(program, &code));
  }
  std::fclose(held_file);
  EXPECT_EQ(code, 7);

  std::error_code ec;
  std::string child_cwd = testutil::ReadFile(platform::JoinPath(work, "cwd.txt"));
  EXPECT_TRUE(fs::equivalent(child_cwd, work, ec)) << "child ran in \"" << child_cwd << "\"";
  EXPECT_EQ(testutil::ReadFile(platform::JoinPath(work, "args.txt")), "1");
  // Where the child can list its descriptors (Linux), the list holds at
  // least the standard ones, and not the caller's file.
  std::string fds = testutil::ReadFile(platform::JoinPath(work, "fds.txt"));
  if (VEKFIX_LISTS_FDS) {
    EXPECT_NE(fds, "") << "the child listed no descriptors";
  }
  EXPECT_EQ(fds.find("held-by-parent"), std::string::npos) << fds;
}

TEST(Process, GivesTheExitCode) {
  struct Case {
    const fs::path* program;
    int code;
  };
  const Case cases[] = {{&kExit0File, 0}, {&kExit7File, 7}, {&kAbortFile, VEKFIX_ABORT_CODE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program->filename().string());
    testutil::ScopedTempDir work;
    testutil::ScopedCwd cwd(work.path());
    int code = INT_MAX;
    EXPECT_TRUE(platform::RunAndWait(c.program->string(), &code));
    EXPECT_EQ(code, c.code);
    // The code may be ignored.
    EXPECT_TRUE(platform::RunAndWait(c.program->string(), nullptr));
  }
}

// A program that does not end within the bound is ended: the call returns
// soon after the bound, and the program does no more.
TEST(Process, ProgramStillRunningAtTheBoundIsEnded) {
  testutil::ScopedTempDir work;
  testutil::ScopedCwd cwd(work.path());
  platform::Clock* clock = platform::SystemClock();
  const int64_t start = clock->MonotonicMs();
  int code = 12345;
  EXPECT_EQ(platform::RunAndWait(kTicksFile.string(), 500, &code), platform::RunEnd::kTimedOut);
  const int64_t took = clock->MonotonicMs() - start;
  EXPECT_GE(took, 500);
  EXPECT_LT(took, 4000);
  EXPECT_EQ(code, 12345);  // no exit code for a program that was ended
  // It ran, then stopped for good.
  const std::string ticks = testutil::ReadFile("ticks.txt");
  EXPECT_FALSE(ticks.empty());
  clock->SleepMs(300);
  EXPECT_EQ(testutil::ReadFile("ticks.txt"), ticks);

  // A program that ends within the bound gives its code at once.
  const int64_t again = clock->MonotonicMs();
  EXPECT_EQ(platform::RunAndWait(kExit7File.string(), 60000, &code), platform::RunEnd::kExited);
  EXPECT_EQ(code, 7);
  EXPECT_LT(clock->MonotonicMs() - again, 4000);
}

TEST(Process, CannotStartGivesFalse) {
  testutil::ScopedTempDir root;
  std::string not_a_program = root.File("not a program.exe");
  testutil::WriteFile(not_a_program, "just text\n");
  fs::permissions(not_a_program, fs::perms::owner_exec, fs::perm_options::add);

  struct Case {
    const char* what;
    std::string path;
  };
  const Case cases[] = {
      {"missing file", root.File("missing.exe")},
      {"not a program", not_a_program},
      {"a folder", root.path()},
      {"empty path", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int code = 12345;
    EXPECT_FALSE(platform::RunAndWait(c.path, &code));
    EXPECT_EQ(platform::RunAndWait(c.path, 1000, &code), platform::RunEnd::kNotStarted);
  }
}

}  // namespace
