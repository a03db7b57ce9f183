// Helpers shared by the tests: scratch folders and file contents.
#ifndef VEK_TESTS_TESTUTIL_H_
#define VEK_TESTS_TESTUTIL_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "testkit.h"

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

// testkit::ScopedCwd that fails the test when `dir` cannot be entered.
class ScopedCwd : public testkit::ScopedCwd {
 public:
  explicit ScopedCwd(const std::string& dir);
};

// Whole file as bytes; "" when it cannot be read.
using testkit::ReadFile;
// Writes the bytes exactly (binary); a failure fails the test.
void WriteFile(const std::string& path, std::string_view bytes);

using IniKeys = std::vector<std::pair<std::string, std::string>>;

// The TERMINF keys of pos.ini the end-to-end tests start from: the pad on
// COM1, terminal 12345678 of merchant 898000000000001, application type 4,
// nothing printed, the engine's usual time-outs, no hint box, a full log,
// signed on and settled today.
IniKeys UsualPosKeys();

// The lines "KEY=value\r\n" of an INI section, `keys` in their order: a
// line "KEY=value" of `extra` replaces that key's value, "-KEY" leaves the
// key out.
std::string IniLines(const IniKeys& keys, const std::vector<std::string>& extra);

// Hex text of bytes ("bd bb d2"), for readable failures.
std::string Hex(std::string_view bytes);
// The same without blanks ("bdbbd2"), as the simulators log and take it.
std::string HexOf(std::string_view bytes);
// Bytes from hex text ("0003 4142"); blanks are skipped.
std::string Unhex(std::string_view hex);

// A message as it travels to and from the host: two length bytes (high
// byte first), then the body.
std::string HostFrame(std::string_view body);

// A fixed-size field of a record as text: its bytes up to the first NUL,
// at most `n`.
std::string Field(const char* f, size_t n);

}  // namespace testutil

#endif  // VEK_TESTS_TESTUTIL_H_
