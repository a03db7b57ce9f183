// Helpers shared by the tests: scratch folders and file contents.
#ifndef VEK_TESTS_TESTUTIL_H_
#define VEK_TESTS_TESTUTIL_H_

#include <string>
#include <string_view>

namespace testutil {

// A time-out for waits that must end at an event (a byte, a hang-up, a
// refusal), beyond every test's own limit: a wait that wrongly runs on to
// it fails the test by that limit, never by the machine being slow.
inline constexpr int kBeyondTestLimitMs = 900000;

// A fresh, empty folder removed with everything in it at the end.
class ScopedTempDir {
 public:
  ScopedTempDir();
  ~ScopedTempDir();
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;
  const std::string& path() const { return path_; }
  // path() joined with `name`.
  std::string File(std::string_view name) const;

 private:
  std::string path_;
};

// Makes `dir` the current directory for the scope and restores the
// previous one afterwards.
class ScopedCwd {
 public:
  explicit ScopedCwd(const std::string& dir);
  ~ScopedCwd();
  ScopedCwd(const ScopedCwd&) = delete;
  ScopedCwd& operator=(const ScopedCwd&) = delete;

 private:
  std::string previous_;
};

// Whole file as bytes; "" when it cannot be read (see FileExists).
std::string ReadFile(const std::string& path);
// Writes the bytes exactly (binary).
void WriteFile(const std::string& path, std::string_view bytes);

// Hex text of bytes ("bd bb d2"), for readable failures.
std::string Hex(std::string_view bytes);

}  // namespace testutil

#endif  // VEK_TESTS_TESTUTIL_H_
