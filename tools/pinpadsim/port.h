// The pad's port: a pseudo-terminal behind symbolic links (the engine opens
// the slave, through a link such as ./COM1), or a serial device. The pad
// also keeps a descriptor of the slave itself, so that the master never
// sees a hang-up while the engine closes and reopens its port between
// calls.
#ifndef VEK_TOOLS_PINPADSIM_PORT_H_
#define VEK_TOOLS_PINPADSIM_PORT_H_

#include <string>
#include <string_view>

#include "log.h"
#include "options.h"

namespace pinpadsim {

class Port {
 public:
  Port(const Options& opt, PadLog& log) : opt_(opt), log_(log) {}
  ~Port() { Close(); }
  Port(const Port&) = delete;
  Port& operator=(const Port&) = delete;

  // Opens the pseudo-terminal (and links it) or the device; writes the port
  // file. On failure returns false with a reason.
  bool Open(std::string* error);

  // Opens the port again after a hang-up. Its links were removed when it
  // hung up; a link that exists now belongs to another program (a later
  // pad on the same COM name) and is left to it. False with a reason when
  // the port cannot be opened; *taken is set when every link was taken.
  bool Reopen(std::string* error, bool* taken);

  // Closes the port and removes the links to it, so that no link is left
  // pointing at a device number that the system may hand to someone else.
  void CloseAndUnlink();
  void Close();
  // Removes the links that still point at the pad's current device.
  void RemoveLinks();

  bool IsOpen() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  const std::string& path() const { return path_; }

  // Stops what the engine writes from getting through (its writes wait),
  // while the pad's bytes still reach it. Pseudo-terminal only.
  void StopEngineOutput();
  // Bytes the pad sent that the engine has not read yet (pseudo-terminal),
  // or that the device has not put on the wire; 0 when unknown.
  int Unread() const;
  // Writes all bytes within a few seconds.
  bool Write(std::string_view bytes);

 private:
  bool OpenPty(std::string* error);
  bool OpenDevice(std::string* error);
  bool WritePortFile(std::string* error);

  const Options& opt_;
  PadLog& log_;
  int fd_ = -1;
  int keep_ = -1;
  std::string path_;
};

}  // namespace pinpadsim

#endif  // VEK_TOOLS_PINPADSIM_PORT_H_
