#include "testutil.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/files.h"

namespace fs = std::filesystem;

namespace testutil {

ScopedTempDir::ScopedTempDir() {
  static std::atomic<int> counter{0};
  std::random_device rd;
  fs::path base = fs::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path p = base / ("vektest-" + std::to_string(rd()) + "-" + std::to_string(counter++));
    std::error_code ec;
    if (fs::create_directory(p, ec)) {
      path_ = p.string();
      return;
    }
  }
  ADD_FAILURE() << "cannot create a temporary folder under " << base.string();
}

ScopedTempDir::~ScopedTempDir() {
  if (path_.empty()) return;
  std::error_code ec;
  fs::remove_all(fs::path(path_), ec);
}

std::string ScopedTempDir::File(std::string_view name) const { return platform::JoinPath(path_, name); }

ScopedCwd::ScopedCwd(const std::string& dir) : previous_(platform::CurrentDirectory()) {
  EXPECT_TRUE(platform::ChangeDirectory(dir)) << dir;
}

ScopedCwd::~ScopedCwd() { platform::ChangeDirectory(previous_); }

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << "cannot write " << path;
}

std::string Hex(std::string_view bytes) {
  std::string out;
  char buf[4];
  for (unsigned char c : bytes) {
    std::snprintf(buf, sizeof buf, "%02x", c);
    if (!out.empty()) out.push_back(' ');
    out += buf;
  }
  return out;
}

}  // namespace testutil

#include "sim_process.h"
#include "platform/clock.h"

namespace testutil {

int WaitForNumberFile(const std::string& path, int ms) {
  for (int waited = 0; waited <= ms; waited += 20) {
    std::string text = ReadFile(path);
    if (!text.empty() && text.back() == '\n') return std::atoi(text.c_str());
    platform::SystemClock()->SleepMs(20);
  }
  return -1;
}

}  // namespace testutil
