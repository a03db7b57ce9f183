// A parallel printer port ("LPTn") written as a stream. It is opened only
// when it exists (a device, or on Linux a file or FIFO put there as the
// port); every write is bounded in time and its failure reported.
#ifndef VEK_PLATFORM_PRINTER_STREAM_H_
#define VEK_PLATFORM_PRINTER_STREAM_H_

#include <cstdint>
#include <string_view>

namespace platform {

class PrinterStream {
 public:
  PrinterStream() = default;
  ~PrinterStream() { Close(); }
  PrinterStream(const PrinterStream&) = delete;
  PrinterStream& operator=(const PrinterStream&) = delete;

  // Opens LPT<port> for writing (closing an open stream first).
  bool Open(int port);
  bool IsOpen() const { return handle_ != -1; }
  // Writes the bytes as text (a platform that marks line ends in text
  // streams does so here). False when not all of them were taken (an error,
  // or the port still busy at the end of the write budget) or the stream is
  // not open.
  bool Write(std::string_view bytes);
  // Hands buffered bytes to the port; false when they could not be.
  bool Flush();
  // Closes the stream; false when bytes still buffered could not be
  // handed on. Closing a closed stream gives true.
  bool Close();

 private:
  intptr_t handle_ = -1;  // fd on POSIX, FILE* on Windows
};

}  // namespace platform

#endif  // VEK_PLATFORM_PRINTER_STREAM_H_
