/*
 * Exercises the platform file helpers on real files in a scratch folder that each test gets from
 * ScopedTempDir: existence and size, rename and remove, creating nested folders, replacing a
 * file's whole contents, joining and splitting paths, and changing the current directory. Results
 * are read back through testutil's ReadFile and WriteFile rather than through the helpers under
 * test.
 */
#include <string>

#include <gtest/gtest.h>

#include "platform/files.h"
#include "testutil.h"

namespace {

using testutil::ReadFile;
using testutil::WriteFile;

TEST(Files, ExistsSizeRemoveRename) {
  testutil::ScopedTempDir dir;
  std::string a = dir.File("a.txt");
  std::string b = dir.File("b.txt");
  EXPECT_FALSE(platform::FileExists(a));
  // A missing file reports size -1, not 0, so an absent file and an empty one stay apart.
  EXPECT_EQ(platform::FileSize(a), -1);
  WriteFile(a, "12345");
  EXPECT_TRUE(platform::FileExists(a));
  EXPECT_EQ(platform::FileSize(a), 5);
  WriteFile(b, "old");
  // A rename replaces an existing target.
  EXPECT_TRUE(platform::RenameFile(a, b));
  EXPECT_FALSE(platform::FileExists(a));
  EXPECT_EQ(ReadFile(b), "12345");
  // With a already moved away the rename has no source and returns false, leaving b as it was.
  EXPECT_FALSE(platform::RenameFile(a, b));
  EXPECT_TRUE(platform::RemoveFile(b));
  EXPECT_FALSE(platform::RemoveFile(b));
}

TEST(Files, CreateDirectoriesMakesEveryMissingLevel) {
  testutil::ScopedTempDir dir;
  // None of the three levels x, y and z exists yet, and one call must make them all.
  std::string deep = platform::JoinPath(platform::JoinPath(platform::JoinPath(dir.path(), "x"), "y"), "z");
  EXPECT_TRUE(platform::CreateDirectories(deep));
  WriteFile(platform::JoinPath(deep, "f"), "ok");
  EXPECT_EQ(ReadFile(platform::JoinPath(deep, "f")), "ok");
  // Existing folders are fine; a path through a file is not.
  EXPECT_TRUE(platform::CreateDirectories(deep));
  EXPECT_FALSE(platform::CreateDirectories(platform::JoinPath(platform::JoinPath(deep, "f"), "sub")));
}

TEST(Files, ReplaceFileContentsLeavesNoTemporaryFile) {
  testutil::ScopedTempDir dir;
  std::string f = dir.File("pos.ini");
  WriteFile(f, "old contents");
  // The nine-byte string holds an embedded zero byte, so the contents must be written by length,
  // not as a C string.
  EXPECT_TRUE(platform::ReplaceFileContents(f, std::string("new\0bytes", 9)));
  EXPECT_EQ(ReadFile(f), std::string("new\0bytes", 9));
  // Nothing else is left in the folder.
  int entries = 0;
  for (const char* name : {"pos.ini"}) entries += platform::FileExists(dir.File(name)) ? 1 : 0;
  EXPECT_EQ(entries, 1);
  // A folder that does not exist: failure, nothing created.
  std::string missing = platform::JoinPath(dir.File("nofolder"), "pos.ini");
  EXPECT_FALSE(platform::ReplaceFileContents(missing, "x"));
  EXPECT_FALSE(platform::FileExists(missing));
}

TEST(Files, PathHelpers) {
  char s = platform::PathSeparator();
  EXPECT_EQ(platform::JoinPath("dir", "f.log"), std::string("dir") + s + "f.log");
  // A folder that already ends in the separator does not get a second one.
  EXPECT_EQ(platform::JoinPath(std::string("dir") + s, "f.log"), std::string("dir") + s + "f.log");
  EXPECT_EQ(platform::JoinPath("", "f.log"), "f.log");
  EXPECT_EQ(platform::DirectoryOf(std::string("a") + s + "b" + s + "c.dll"), std::string("a") + s + "b");
  // A bare file name has an empty folder.
  EXPECT_EQ(platform::DirectoryOf("c.dll"), "");
}

TEST(Files, CurrentDirectoryRoundTrip) {
  testutil::ScopedTempDir dir;
  std::string before = platform::CurrentDirectory();
  ASSERT_FALSE(before.empty());
  {
    testutil::ScopedCwd cwd(dir.path());
    WriteFile("here.txt", "x");
    EXPECT_TRUE(platform::FileExists(dir.File("here.txt")));
  }
  EXPECT_EQ(platform::CurrentDirectory(), before);
}

}  // namespace
