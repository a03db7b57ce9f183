/*
 * Small file and folder chores for the tests and the soak: a scope that switches the current
 * directory and puts the previous one back, whole-file reads and writes in binary, a copy built on
 * those two, a poll for a file to fill, today's date and a trim at the end of a string. Failures
 * are reported on standard error and returned as an empty string or false rather than thrown, so
 * CopyFile and WaitForFile treat a missing file and an empty one alike.
 */
#include <cstdio>
#include <fstream>
#include <ios>
#include <iterator>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/files.h"
#include "testkit.h"

namespace testkit {

// The previous folder is read before the change, so the destructor can go back to it even when the
// change failed.
ScopedCwd::ScopedCwd(const std::string& dir) : previous_(platform::CurrentDirectory()) {
  ok_ = platform::ChangeDirectory(dir);
}

ScopedCwd::~ScopedCwd() { platform::ChangeDirectory(previous_); }

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes;
  // The stream buffer throws on a failed read whatever the stream's
  // exception mask; a test reports that instead of ending.
  try {
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } catch (const std::ios_base::failure& e) {
    std::fprintf(stderr, "testkit: reading %s failed: %s\n", path.c_str(), e.what());
  }
  return bytes;
}

bool WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // The bytes may reach the file only when the buffer is flushed at close.
  out.close();
  if (out.fail()) std::fprintf(stderr, "testkit: writing %s failed\n", path.c_str());
  return !out.fail();
}

bool CopyFile(const std::string& from, const std::string& to) {
  std::string bytes = ReadFile(from);
  // An empty source counts as a failure and WriteFile is not called, so an empty file can never be
  // copied.
  return !bytes.empty() && WriteFile(to, bytes);
}

bool WaitForFile(const std::string& path, int ms) {
  // Polls every 20 ms: with ms = 100 it reads at 0, 20, 40, 60, 80 and 100, six tries, and it also
  // sleeps after the last failed try.
  for (int waited = 0; waited <= ms; waited += 20) {
    if (!ReadFile(path).empty()) return true;
    platform::SystemClock()->SleepMs(20);
  }
  return false;
}

std::string Today() {
  platform::LocalTime t = platform::SystemClock()->Now();
  char s[16];
  // Each field is cut to its width so the eight digits always fit in s; year 7, month 3, day 5
  // gives "00070305".
  std::snprintf(s, sizeof s, "%04d%02d%02d", t.year % 10000, t.month % 100, t.day % 100);
  return s;
}

std::string Trimmed(std::string s, std::string_view pad) {
  while (!s.empty() && pad.find(s.back()) != std::string_view::npos) s.pop_back();
  return s;
}

}  // namespace testkit
