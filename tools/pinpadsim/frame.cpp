/*
 * Builds outgoing pad frames, optionally spoiled by Faults, and splits bodies into FS-separated
 * fields. FrameReader turns the incoming byte stream into items: noise, good frames and each kind
 * of bad frame. It is a three-state machine, seeking STX, then reading the two length bytes, then
 * the rest. wire_ holds the open frame from its STX and need_ holds its full size. Expire closes
 * an open frame whose next byte is overdue, and must run before Feed so that a pause is judged
 * before new bytes arrive.
 */
#include "frame.h"

namespace pinpadsim {

namespace {
// Flushing noise in chunks of this size bounds noise_ no matter how long the garbage runs.
constexpr size_t kNoiseChunk = 64;  // noise bytes per log item
}  // namespace

unsigned char Lrc(std::string_view bytes) {
  unsigned char x = 0;
  for (char c : bytes) x ^= static_cast<unsigned char>(c);
  return x;
}

std::string BuildFrame(std::string_view payload, const Faults& faults) {
  // Payloads longer than the two length bytes can express are cut to kMaxSendPayload.
  size_t n = payload.size() > kMaxSendPayload ? kMaxSendPayload : payload.size();
  // len=N replaces only the length field. A 10-byte payload with len=300 announces 0x01 0x2c but
  // still sends 10 bytes.
  unsigned long length = faults.length >= 0 ? static_cast<unsigned long>(faults.length) : n;
  std::string frame;
  frame.reserve(n + 5);
  frame.push_back(static_cast<char>(kStx));
  frame.push_back(static_cast<char>((length >> 8) & 0xff));
  frame.push_back(static_cast<char>(length & 0xff));
  frame.append(payload.substr(0, n));
  frame.push_back(static_cast<char>(faults.etx >= 0 ? faults.etx : kEtx));
  // Skips the STX: the LRC covers the length bytes, payload and ETX (or its replacement).
  unsigned char lrc = Lrc(std::string_view(frame).substr(1));
  if (faults.bad_lrc) lrc = static_cast<unsigned char>(~lrc);
  // An explicit LRC byte is applied after the inversion, so it wins when both are given.
  if (faults.lrc >= 0) lrc = static_cast<unsigned char>(faults.lrc);
  frame.push_back(static_cast<char>(lrc));
  return frame;
}

// Adjacent or trailing FS give empty fields: "a", FS, FS yields "a", "" and "".
std::vector<std::string> FsFields(std::string_view body) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    size_t pos = body.find(kFs, start);
    if (pos == std::string_view::npos) {
      fields.emplace_back(body.substr(start));
      return fields;
    }
    fields.emplace_back(body.substr(start, pos - start));
    start = pos + 1;
  }
}

void FrameReader::FlushNoise(std::vector<Item>* out) {
  if (noise_.empty()) return;
  // The moved-from string is cleared because its content after a move is unspecified.
  out->push_back({Kind::kNoise, std::move(noise_), {}});
  noise_.clear();
}

void FrameReader::Reset() {
  state_ = State::kSeek;
  wire_.clear();
  noise_.clear();
  need_ = 0;
}

void FrameReader::Expire(int64_t now, std::vector<Item>* out) {
  // Only an open frame can expire, and only once a whole byte time-out has passed since its last
  // byte.
  if (state_ == State::kSeek || now - last_byte_ms_ < byte_timeout_ms_) return;
  // The partial frame is reported as it came, and seeking starts again.
  out->push_back({Kind::kCutShort, std::move(wire_), {}});
  wire_.clear();
  state_ = State::kSeek;
}

void FrameReader::Feed(std::string_view bytes, int64_t now, std::vector<Item>* out) {
  // The byte clock moves only when bytes arrive, so an empty call does not restart an open frame's
  // time-out.
  if (!bytes.empty()) last_byte_ms_ = now;
  for (char c : bytes) {
    switch (state_) {
      case State::kSeek:
        if (static_cast<unsigned char>(c) == kStx) {
          FlushNoise(out);
          // STX ends any noise before it and opens a new frame. In the later states an STX byte is
          // only data.
          wire_.assign(1, c);
          state_ = State::kLength;
        } else {
          noise_.push_back(c);
          if (noise_.size() >= kNoiseChunk) FlushNoise(out);
        }
        break;
      case State::kLength: {
        wire_.push_back(c);
        if (wire_.size() < 3) break;
        // High byte first: 0x01 0x00 means 256.
        size_t length =
            (static_cast<size_t>(static_cast<unsigned char>(wire_[1])) << 8) | static_cast<unsigned char>(wire_[2]);
        // The 3 bytes read so far are reported, and the bytes after them are then read as noise
        // until the next STX.
        if (length > kMaxPayload) {
          out->push_back({Kind::kBadLength, std::move(wire_), {}});
          wire_.clear();
          state_ = State::kSeek;
          break;
        }
        // STX, two length bytes, payload, ETX and LRC: a payload of 8 needs 13 bytes.
        need_ = 3 + length + 2;
        state_ = State::kRest;
        break;
      }
      case State::kRest: {
        wire_.push_back(c);
        if (wire_.size() < need_) break;
        size_t length = need_ - 5;
        std::string_view w(wire_);
        Kind kind = Kind::kFrame;
        if (static_cast<unsigned char>(w[3 + length]) != kEtx) {
          kind = Kind::kNoEtx;
        } else if (Lrc(w.substr(1, length + 3)) != static_cast<unsigned char>(w[4 + length])) {
          kind = Kind::kBadLrc;
        }
        std::string payload = kind == Kind::kFrame ? std::string(w.substr(3, length)) : std::string();
        out->push_back({kind, std::move(wire_), std::move(payload)});
        wire_.clear();
        state_ = State::kSeek;
        break;
      }
    }
  }
  // Leftover noise is flushed after each call, so a noise item never spans two calls.
  FlushNoise(out);
}

}  // namespace pinpadsim
