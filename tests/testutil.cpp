/*
 * Provides scratch folders, INI text, hex conversion, host framing and simulator start-up for the
 * tests. Each simulator runs in its own folder and gets file names relative to that folder. The
 * start helpers then poll for a file the simulator writes once it is ready. Helpers that write
 * files report failure through gtest assertions instead of return values.
 */
#include "testutil.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/files.h"

namespace fs = std::filesystem;

namespace testutil {

ScopedTempDir::ScopedTempDir() {
  // The shared counter keeps names distinct within the process even if random_device repeats a
  // value. After 100 failed names the test is failed and path_ stays empty.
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
  // An empty path_ means creation failed, so there is nothing to remove; the error_code overload
  // keeps a failed removal from throwing.
  if (path_.empty()) return;
  std::error_code ec;
  fs::remove_all(fs::path(path_), ec);
}

std::string ScopedTempDir::File(std::string_view name) const { return platform::JoinPath(path_, name); }

ScopedCwd::ScopedCwd(const std::string& dir) : testkit::ScopedCwd(dir) { EXPECT_TRUE(ok()) << dir; }

void WriteFile(const std::string& path, std::string_view bytes) {
  ASSERT_TRUE(testkit::WriteFile(path, bytes)) << "cannot write " << path;
}

IniKeys UsualPosKeys() {
  return {
      {"PrintReportType", "2"},
      {"PIN_COM", "1"},
      {"PIN_BAND", "0"},
      {"PIN_XOR", "0"},
      {"TERM_ID", "12345678"},
      {"MCHT_ID", "898000000000001"},
      {"PACK_TYPE", "4"},
      {"MCHT_NAME", "测试商户"},
      {"TPDU", "6000030000"},
      {"printMode", "0"},
      {"rdxPrintMode", "0"},
      {"COMM_TIMEOUT_FIRST", "60"},
      {"COMM_TIMEOUT_OTHER", "15"},
      {"HintBox", "0"},
      {"LOG_LEVEL", "5"},
      {"autologin", "0"},
      {"LoginDate", testkit::Today()},
      {"gbIssignon", "1"},
      {"SettleDate", testkit::Today()},
  };
}

std::string IniLines(const IniKeys& keys, const std::vector<std::string>& extra) {
  std::string text;
  for (const auto& [k, v] : keys) {
    std::string value = v;
    bool skip = false;
    for (const std::string& e : extra) {
      // Every extra line is checked, so the last override of a key wins. For example, PIN_COM=1
      // with extra {"PIN_COM=3", "-HintBox"} gives "PIN_COM=3\r\n" and drops a HintBox line.
      if (e.rfind(k + "=", 0) == 0) value = e.substr(k.size() + 1);
      if (e == "-" + k) skip = true;
    }
    if (!skip) text += k + "=" + value + "\r\n";
  }
  return text;
}

std::string Hex(std::string_view bytes) {
  std::string out;
  char buf[4];
  for (unsigned char c : bytes) {
    // Taking each byte as unsigned char keeps 0xbd from printing sign-extended as ffffffbd; buf
    // holds two digits and the NUL.
    std::snprintf(buf, sizeof buf, "%02x", c);
    if (!out.empty()) out.push_back(' ');
    out += buf;
  }
  return out;
}

std::string HexOf(std::string_view bytes) {
  std::string h = Hex(bytes);
  std::erase(h, ' ');
  return h;
}

std::string Unhex(std::string_view hex) {
  std::string digits, out;
  for (char ch : hex)
    if (ch != ' ') digits.push_back(ch);
  // Digits are paired after blanks are removed, so "0003 4142" gives bytes 00 03 41 42. An odd
  // last digit is dropped, and a pair that does not start with a hex digit makes std::stoi throw.
  for (size_t i = 0; i + 1 < digits.size(); i += 2)
    out.push_back(static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  return out;
}

std::string HostFrame(std::string_view body) {
  std::string f;
  // For example, a 300-byte body is prefixed 0x01 0x2c; a body over 65535 bytes keeps only the low
  // 16 bits of its length.
  f.push_back(static_cast<char>((body.size() >> 8) & 0xff));
  f.push_back(static_cast<char>(body.size() & 0xff));
  return f.append(body);
}

// strnlen stops at n, so a field filled to its size without a NUL still yields only n bytes.
std::string Field(const char* f, size_t n) { return std::string(f, strnlen(f, n)); }

}  // namespace testutil

#include "sim_process.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace testutil {

int WaitForNumberFile(const std::string& path, int ms) {
  // Polls every 20 ms and accepts the file only once it ends in a newline, so a number still being
  // written is never read half-done. atoi gives 0 for text that is not a number.
  for (int waited = 0; waited <= ms; waited += 20) {
    std::string text = ReadFile(path);
    if (!text.empty() && text.back() == '\n') return std::atoi(text.c_str());
    platform::SystemClock()->SleepMs(20);
  }
  return -1;
}

bool StartPinpadSim(testkit::Process& sim, const std::string& program, const std::string& dir, const std::string& link,
                    const std::vector<std::string>& script, const std::vector<std::string>& extra) {
  std::string text;
  for (const std::string& line : script) text += line + "\n";
  WriteFile(dir + "/pad-script.txt", text);
  // The ready file from an earlier run goes first, so the wait below can only see the new
  // simulator's file.
  platform::RemoveFile(dir + "/pad-ready");
  std::vector<std::string> args = {"--link",         link,    "--port-file", "pad-ready", "--script",
                                   "pad-script.txt", "--log", "pad.log"};
  args.insert(args.end(), extra.begin(), extra.end());
  args.insert(args.end(), {"--idle-exit", "200", "--quiet"});
  if (!sim.Start(program, args, dir)) return false;
  // Any non-empty pad-ready counts as ready. If it never appears within 10 s the process is left
  // running, and the caller gets false.
  for (int waited = 0; waited < 10000; waited += 20) {
    if (!ReadFile(dir + "/pad-ready").empty()) return true;
    platform::SystemClock()->SleepMs(20);
  }
  return false;
}

int StartHostSim(testkit::Process& sim, const std::string& program, const std::string& dir, const std::string& script) {
  platform::CreateDirectories(dir);
  WriteFile(dir + "/host-script.txt", script + "\n");
  // Earlier output is removed so the port read here, and later checks of requests.log, see only
  // this run.
  platform::RemoveFile(dir + "/port.txt");
  platform::RemoveFile(dir + "/requests.log");
  if (!sim.Start(program,
                 {"--port-file", "port.txt", "--script", "host-script.txt", "--log", "requests.log", "--idle-exit",
                  "200", "--quiet"},
                 dir)) {
    return -1;
  }
  return WaitForNumberFile(dir + "/port.txt", 10000);
}

void ExpectRefused(const std::string& program, const std::string& name, const std::string& dir,
                   const std::vector<std::vector<std::string>>& cases) {
  const std::string err = platform::JoinPath(dir, "stderr");
  for (const auto& args : cases) {
    std::string text;
    for (const auto& a : args) text += "[" + a + "] ";
    // Each argument is shown in brackets, so an empty argument still shows as [] in a failure.
    SCOPED_TRACE(text);
    testkit::Process sim;
    ASSERT_TRUE(sim.Start(program, args, dir, err));
    EXPECT_EQ(sim.Wait(10000), 2);
    EXPECT_NE(ReadFile(err).find(name + ": "), std::string::npos);
  }
}

std::string CommIniFor(int port) {
  return "[CONF4]\r\nCOMM_MODE=0\r\nSERVER_IP=127.0.0.1\r\nSERVER_PORT=" + std::to_string(port) +
         "\r\nSPARE_IPPORT=\r\nTIMEOUT=5\r\n";
}

}  // namespace testutil
