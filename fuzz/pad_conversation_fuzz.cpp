// Whatever the PIN pad sends, whenever it sends it, and whatever the host
// answers: the conversation, the link test, the 994 slip lines and the 998
// answer stay inside their buffers and end with one of their results; every
// frame the engine sends is whole and carries the call's header; a host
// reply reaches the pad unchanged; an approval has response code "00"; the
// link test passes only on an ACK with the call's PACK_ID; the slip file
// holds text lines only.
//
// Input: a selector byte (bits 0-1: conversation, link test, 994, 998; bit
// 2: slips from the host's print data), a byte of seconds for the pad's
// time limits, then the far end's arrivals (fuzz_line.h). The host's
// replies are arrivals too: the next one when the engine calls the host
// (kind 3: the link fails; no bytes: no answer; else the bytes as reply).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "carvex/carvex_log.h"
#include "carvex/config.h"
#include "carvex/context.h"
#include "carvex/engine.h"
#include "carvex/pad_frame.h"
#include "carvex/wpinpad.h"
#include "common/log.h"
#include "fuzz_line.h"
#include "memory_files.h"
#include "platform/export.h"

namespace {

using fuzzline::TheLine;

constexpr uint8_t kPackType = 0x21;
constexpr char kPackId[] = "102030";

carvex::CallState* TheCall() {
  static carvex::CallState* call = new carvex::CallState;
  return call;
}

void Check(bool ok) {
  if (!ok) std::abort();
}

template <size_t N>
bool Terminated(const char (&field)[N]) {
  return std::memchr(field, '\0', N) != nullptr;
}

// What the host was asked and what it answered, in order.
std::vector<std::vector<uint8_t>> g_replies;
int g_host_calls = 0;

int VEK_CALL FakeHost(int, const char*, const char*, unsigned char* buf, int len) {
  ++g_host_calls;
  Check(len >= 2 && len <= carvex::kHostBufferSize && ((buf[0] << 8) | buf[1]) == len - 2);
  fuzzline::Arrival a;
  if (!fuzzline::NextArrival(&a) || a.kind == fuzzline::kFails) return -1;
  if (a.bytes.empty()) return 0;
  const size_t n =
      a.bytes.size() < static_cast<size_t>(carvex::kHostBufferSize) ? a.bytes.size() : carvex::kHostBufferSize;
  std::memcpy(buf, a.bytes.data(), n);
  if (a.bytes.size() <= static_cast<size_t>(carvex::kHostBufferSize)) g_replies.push_back(a.bytes);
  return static_cast<int>(a.bytes.size());
}

const std::string& SlipPath() {
  static const std::string path = fuzzfiles::Scratch("slip.txt");
  return path;
}

// The payloads the engine sent, each with the call's header.
std::vector<std::vector<uint8_t>> SentPayloads() {
  std::vector<std::vector<uint8_t>> payloads;
  Check(fuzzline::SplitFrames(TheLine().written, &payloads));
  for (const auto& p : payloads) {
    Check(p.size() >= carvex::kPadHeaderSize && p[1] == kPackType && std::memcmp(p.data() + 2, kPackId, 6) == 0);
  }
  return payloads;
}

void Conversation(carvex::CallState& call) {
  const int r = carvex::RunConversation(call);
  Check(r == carvex::kEndApproved || r == carvex::kEndRecover || r == carvex::kEndUnconfirmed ||
        r == carvex::kEndNoFrame || r == carvex::kEndNak || r == carvex::kEndLinkFailed || r == carvex::kEndNoAnswer ||
        r == carvex::kEndRelayFailed || r == carvex::kEndDeclined);
  Check(Terminated(call.record.resp_code) && Terminated(call.record.resp_chin));
  if (r == carvex::kEndApproved) Check(std::strcmp(call.record.resp_code, "00") == 0);
  if (r == carvex::kEndDeclined) Check(std::strcmp(call.record.resp_code, "00") != 0);
  // Every reply the engine took reached the pad as the body of a path 06
  // frame, in order; one too long for a frame ends the call.
  const auto sent = SentPayloads();
  size_t k = 0;
  for (const auto& p : sent) {
    if (p[0] != carvex::kPathHostReply) continue;
    Check(k < g_replies.size());
    const auto& reply = g_replies[k++];
    Check(reply.size() >= 2 && p.size() - carvex::kPadHeaderSize == reply.size() - 2 &&
          std::memcmp(p.data() + carvex::kPadHeaderSize, reply.data() + 2, reply.size() - 2) == 0);
  }
  if (k < g_replies.size()) {
    Check(k + 1 == g_replies.size() && r == carvex::kEndRelayFailed);
  }
}

void LinkTest(carvex::CallState& call) {
  const int64_t start = fuzzline::Clock().ms;
  const int r = carvex::PinpadLinkTest(call.pad.port, call.pad.settings);
  Check(r == 0 || r == -1 || r == -2);
  const auto sent = SentPayloads();
  Check(sent.size() == 1 && sent[0][0] == carvex::kPadPathLinkTest);
  // A pass needs the call's PACK_ID followed by ACK among the bytes read.
  if (r == 0) {
    const std::string taken(TheLine().taken.begin(), TheLine().taken.end());
    Check(taken.find(std::string(kPackId) + "\x06") != std::string::npos);
  }
  // The wait for frames is bounded, and so is reading the last one.
  const int64_t seconds = call.pad.settings.timeout_other;
  const int64_t wait = 2000 * seconds > (2 * seconds + 1) * 500 ? 2000 * seconds : (2 * seconds + 1) * 500;
  Check(fuzzline::Clock().ms - start <= wait + 500 * (carvex::kPadMaxPayload + 5) + 2 * wait + 200);
}

void FetchSlip(carvex::CallState& call) {
  std::remove(call.slip_path);
  const int r = carvex::FetchPinpadSlip(call.pad, call.config, call.context, call.slip_path);
  Check(r >= -6 && r <= 0);
  SentPayloads();
  if (r != 0) return;
  // Text lines, each ended by CR LF, no longer in all than the reply.
  const std::string slip = fuzzfiles::Get(call.slip_path);
  Check(slip.find('\0') == std::string::npos);
  Check(slip.empty() || slip.compare(slip.size() - 2, 2, "\r\n") == 0);
  size_t lines = 0;
  for (size_t at = slip.find("\r\n"); at != std::string::npos; at = slip.find("\r\n", at + 2)) ++lines;
  Check(slip.size() <= carvex::kPadMaxPayload + 2 * lines);
}

void Answer998(carvex::CallState& call) {
  const int r = carvex::getInformation_998(call.pad, call.config, call.context, call.record, "20260304102030123456");
  Check(r == 0 || r == 1 || r == -1);
  SentPayloads();
  Check(Terminated(call.config.MCHT_NAME) && Terminated(call.record.resp_code) && Terminated(call.record.resp_chin));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool init = [] {
    common::LibraryLog().set_config(carvex::kLogConfig);
    common::LibraryLog().set_sink([](const std::string&) {});
    fuzzline::Clock();
    Check(TheCall()->pad.port.Open("COM1"));
    return true;
  }();
  (void)init;
  if (size < 2) return 0;

  // Lines of every level and dumps (card numbers masked) are formatted, to
  // exercise them on what the input holds, and dropped, in one run of
  // eight; the others format only the lines that are always written.
  // Formatting them all at every run took most of the time. The first run
  // always formats them all, so that running a saved input alone does.
  static unsigned runs = 0;
  const int level = runs++ % 8 == 0 ? 6 : -1;
  common::LibraryLog().set_levels(level, level);

  carvex::CallState& call = *TheCall();
  call.record = {};
  carvex::ClearTransContext(call.context);
  std::memset(&call.config, 0, sizeof call.config);
  call.config.PACK_TYPE = kPackType;
  call.config.COMM_TIMEOUT_FIRST = data[1];
  call.config.COMM_TIMEOUT_OTHER = data[1];
  call.config.PrintReportType = (data[0] & 4) ? 3 : 0;
  std::strcpy(call.config.TPDU, "6000030000");
  std::strcpy(call.config.MCHT_NAME, "M");
  std::strcpy(call.slip_path, SlipPath().c_str());
  std::strcpy(call.pack_id, kPackId);
  std::memcpy(call.pad.settings.pack_id, kPackId, 6);
  call.pad.settings.pack_type = kPackType;
  call.pad.settings.timeout_other = data[1];
  std::memcpy(call.context.resF011, "000123", 6);
  call.host.comm_to_srv = &FakeHost;
  g_replies.clear();
  g_host_calls = 0;

  uint8_t header[7] = {kPackType};
  std::memcpy(header + 1, kPackId, 6);
  fuzzline::Script(data + 2, size - 2, header);

  switch (data[0] & 3) {
    case 0: Conversation(call); break;
    case 1: LinkTest(call); break;
    case 2: FetchSlip(call); break;
    default: Answer998(call); break;
  }
  fuzzline::Release();
  std::vector<std::vector<uint8_t>>().swap(g_replies);
  return 0;
}
