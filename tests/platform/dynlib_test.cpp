// Dynamic libraries: real test libraries A (vekfix_lib) and B (vekfix_dep,
// a dependency of A) built beside this test, copied into scratch folders.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/dynlib.h"
#include "platform/files.h"
#include "testutil.h"

namespace fs = std::filesystem;

namespace {

using PathFn = int (*)(char*, int);

// The build's files, made absolute before any test changes the current
// directory.
const fs::path kLibFile = fs::absolute(VEKFIX_LIB_FILE);
const fs::path kDepFile = fs::absolute(VEKFIX_DEP_FILE);
const fs::path kProgramFile = fs::absolute(VEK_TEST_PROGRAM_FILE);

std::string LibName() { return kLibFile.filename().string(); }

// A kit folder (with a space in its name) holding copies of A and B.
std::string MakeKit(const testutil::ScopedTempDir& root, bool with_dep = true) {
  std::string kit = root.File("kit dir");
  fs::create_directory(kit);
  fs::copy_file(kLibFile, fs::path(kit) / kLibFile.filename());
  if (with_dep) fs::copy_file(kDepFile, fs::path(kit) / kDepFile.filename());
  return kit;
}

std::string CallPathFn(void* library, const char* name) {
  auto fn = reinterpret_cast<PathFn>(platform::FindSymbol(library, name));
  if (fn == nullptr) return "<" + std::string(name) + " not found>";
  char buf[4096];
  if (fn(buf, sizeof buf) < 0) return "<" + std::string(name) + " failed>";
  return buf;
}

// Same file (folders may be reached through links or short names).
::testing::AssertionResult SameFile(const std::string& actual, const std::string& expected) {
  std::error_code ec;
  if (!actual.empty() && fs::path(actual).is_absolute() && fs::equivalent(actual, expected, ec)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "\"" << actual << "\" is not the file \"" << expected << "\"";
}

int SomeFunctionOfTheProgram() { return 1; }

// A is loaded from its folder by a full path, a relative path or a bare
// file name, and then the current folder changes: A must still name its
// own file, and B must have been taken from A's folder (the build folder's
// B is on no search path).
TEST(DynLib, LoadsBesideItsDependencyAndNamesItsOwnFile) {
  enum Cwd { kElsewhere, kRoot, kKit };
  struct Case {
    const char* what;
    Cwd cwd;
    std::string path;  // "" for the full path
  };
  const Case cases[] = {
      {"full path", kElsewhere, ""},
      {"relative path", kRoot, platform::JoinPath("kit dir", LibName())},
      {"bare file name", kKit, LibName()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testutil::ScopedTempDir root, elsewhere;
    std::string kit = MakeKit(root);
    std::string lib_file = platform::JoinPath(kit, LibName());

    void* lib;
    {
      testutil::ScopedCwd cwd(c.cwd == kElsewhere ? elsewhere.path() : c.cwd == kRoot ? root.path() : kit);
      lib = platform::OpenLibrary(c.path.empty() ? lib_file : c.path);
    }
    ASSERT_NE(lib, nullptr) << lib_file;
    testutil::ScopedCwd cwd(elsewhere.path());

    EXPECT_TRUE(SameFile(CallPathFn(lib, "vekfix_lib_path"), lib_file));
    EXPECT_TRUE(
        SameFile(CallPathFn(lib, "vekfix_lib_dep_path"), platform::JoinPath(kit, kDepFile.filename().string())));
    auto* answer = static_cast<int*>(platform::FindSymbol(lib, "vekfix_lib_answer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(*answer, 42);
    EXPECT_EQ(platform::FindSymbol(lib, "vekfix_no_such_symbol"), nullptr);
    platform::CloseLibrary(lib);
  }
}

TEST(DynLib, ModulePathOfTheProgramAndOfNoModule) {
  testutil::ScopedTempDir elsewhere;
  testutil::ScopedCwd cwd(elsewhere.path());
  EXPECT_TRUE(SameFile(platform::ModulePathOf(reinterpret_cast<const void*>(&SomeFunctionOfTheProgram)),
                       kProgramFile.string()));
  int on_the_stack = 0;
  EXPECT_EQ(platform::ModulePathOf(&on_the_stack), "");
  EXPECT_EQ(platform::ModulePathOf(nullptr), "");
}

TEST(DynLib, FailuresGiveNull) {
  testutil::ScopedTempDir root;
  std::string kit = MakeKit(root, /*with_dep=*/false);
  std::string not_a_library = platform::JoinPath(kit, "not a library.dll");
  testutil::WriteFile(not_a_library, "just text\n");

  struct Case {
    const char* what;
    std::string path;
  };
  const Case cases[] = {
      {"missing file", platform::JoinPath(kit, "missing.dll")},
      {"dependency missing beside it", platform::JoinPath(kit, LibName())},
      {"not a library", not_a_library},
      {"a folder", kit},
      {"empty path", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    void* lib = platform::OpenLibrary(c.path);
    EXPECT_EQ(lib, nullptr);
    platform::CloseLibrary(lib);
  }
  // No library: no symbol, even one the program or the C library has.
  EXPECT_EQ(platform::FindSymbol(nullptr, "malloc"), nullptr);
}

}  // namespace
