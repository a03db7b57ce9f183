// The PIN pad's serial frame: STX, a two-byte length (high byte first), the
// payload, ETX and an LRC byte, the XOR of the length bytes, the payload and
// the ETX. Payloads start with an eight-byte header: path byte, type byte
// and a six-character conversation identifier.
#ifndef VEK_TOOLS_PINPADSIM_FRAME_H_
#define VEK_TOOLS_PINPADSIM_FRAME_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pinpadsim {

inline constexpr unsigned char kStx = 0x02;
inline constexpr unsigned char kEtx = 0x03;
inline constexpr unsigned char kAck = 0x06;
inline constexpr unsigned char kNak = 0x15;
inline constexpr char kFs = 0x1c;
inline constexpr size_t kHeaderSize = 8;
// Largest payload the engine reads; longer announcements are faults.
inline constexpr size_t kMaxPayload = 4096;
// Largest payload the pad can be told to send (two length bytes).
inline constexpr size_t kMaxSendPayload = 65535;

// Ways to spoil an outgoing frame; the defaults spoil nothing.
struct Faults {
  int etx = -1;          // byte in place of ETX
  int lrc = -1;          // LRC byte to send
  bool bad_lrc = false;  // the right LRC with every bit inverted
  long length = -1;      // value of the length field
};

// XOR of all bytes.
unsigned char Lrc(std::string_view bytes);

// The frame around `payload` (at most kMaxSendPayload bytes).
std::string BuildFrame(std::string_view payload, const Faults& faults = {});

// Body split on FS: field 1 is element 0. An empty body has one empty field.
std::vector<std::string> FsFields(std::string_view body);

// Reads frames out of a byte stream as the engine would: bytes before STX
// are noise, a length above kMaxPayload or a frame whose next byte takes
// longer than the byte time-out is dropped, ETX and LRC are checked.
// Memory is bounded by one frame of kMaxPayload bytes.
class FrameReader {
 public:
  enum class Kind { kFrame, kNoise, kBadLength, kNoEtx, kBadLrc, kCutShort };
  struct Item {
    Kind kind;
    std::string wire;     // the bytes as they came
    std::string payload;  // kFrame only
  };

  explicit FrameReader(int64_t byte_timeout_ms) : byte_timeout_ms_(byte_timeout_ms) {}

  // Call Expire(now) first so that a pause before these bytes is seen.
  void Feed(std::string_view bytes, int64_t now, std::vector<Item>* out);
  // Drops a frame whose next byte is overdue.
  void Expire(int64_t now, std::vector<Item>* out);
  // When Expire has work to do; -1 when no frame is open.
  int64_t Deadline() const { return state_ == State::kSeek ? -1 : last_byte_ms_ + byte_timeout_ms_; }
  void Reset();

 private:
  enum class State { kSeek, kLength, kRest };
  void FlushNoise(std::vector<Item>* out);

  int64_t byte_timeout_ms_;
  State state_ = State::kSeek;
  std::string wire_;  // the open frame, STX first
  size_t need_ = 0;   // size of the complete frame
  std::string noise_;
  int64_t last_byte_ms_ = 0;
};

}  // namespace pinpadsim

#endif  // VEK_TOOLS_PINPADSIM_FRAME_H_
