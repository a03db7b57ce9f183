// The POSIX bench: each attached port is a pseudo-terminal whose slave the
// entry COMn of the scratch directory links to; the test holds the master.
#include <memory>
#include <string>
#include <vector>

#include <termios.h>
#include <unistd.h>

#include "pad_port_bench.h"
#include "pty_posix.h"
#include "testutil.h"

namespace padtest {

namespace {

// The pad's side of one attached port. Sending, reading and queue waits go straight to the owned
// testutil::Pty, which Init opens on the COMn entry; only LineSettings does work of its own.
class PtyFarEnd : public FarEnd {
 public:
  // The reason Open gives for a failure is dropped here, so Attach only sees false and hands back
  // nullptr.
  bool Init(const std::string& entry) {
    std::string why_not;
    return pty_.Open(entry, &why_not);
  }

  bool Send(std::string_view bytes) override { return pty_.Send(bytes); }
  std::string ReadSome(int timeout_ms) override { return pty_.ReadSome(timeout_ms); }
  bool WaitQueued(size_t n) override { return pty_.WaitQueued(n); }

  // Reads the attributes of the slave, which are what the code under test set on its side of the
  // line. A speed other than 9600 or 115200 reports baud 0 but still returns true; only a failing
  // tcgetattr gives false.
  bool LineSettings(int* baud, int* parity) override {
    struct termios t;
    if (tcgetattr(pty_.slave(), &t) != 0) return false;
    switch (cfgetospeed(&t)) {
      case B9600: *baud = 9600; break;
      case B115200: *baud = 115200; break;
      default: *baud = 0; break;
    }
    // A pty keeps parity checking and the kind of parity, not the enable
    // bit itself.
    if ((t.c_iflag & INPCK) == 0) {
      *parity = 0;
    } else if (t.c_cflag & CMSPAR) {
      *parity = (t.c_cflag & PARODD) ? 3 : 4;
    } else {
      *parity = (t.c_cflag & PARODD) ? 1 : 2;
    }
    return true;
  }

 private:
  testutil::Pty pty_;
};

class PtyBench : public PortBench {
 public:
  // Changes into the scratch folder first, because symlink makes COM1..COM10 relative to the
  // current directory. Each entry points at no-port-N inside the folder, which this code does not
  // create, so COMn stays dangling until it is attached.
  bool Init(std::string* why_not) {
    cwd_ = std::make_unique<testutil::ScopedCwd>(dir_.path());
    for (int i = 1; i <= 10; ++i) {
      std::string entry = "COM" + std::to_string(i);
      if (symlink(dir_.File("no-port-" + std::to_string(i)).c_str(), entry.c_str()) != 0) {
        *why_not = "cannot make " + entry;
        return false;
      }
    }
    return true;
  }

  const std::string& dir() const override { return dir_.path(); }

  // ends_ keeps ownership, so the pointer returned here stays valid while the bench lives; if Init
  // fails, nothing is kept and the result is nullptr.
  FarEnd* Attach(int number) override {
    auto end = std::make_unique<PtyFarEnd>();
    if (!end->Init("COM" + std::to_string(number))) return nullptr;
    ends_.push_back(std::move(end));
    return ends_.back().get();
  }

 private:
  // Members are destroyed in reverse order: the far ends close first, then cwd_ restores the old
  // directory, and only then is the folder removed.
  testutil::ScopedTempDir dir_;
  std::unique_ptr<testutil::ScopedCwd> cwd_;
  std::vector<std::unique_ptr<PtyFarEnd>> ends_;
};

}  // namespace

// When Init cannot make an entry, the bench is dropped and why_not already holds the name of the
// entry that failed.
std::unique_ptr<PortBench> MakePortBench(std::string* why_not) {
  auto bench = std::make_unique<PtyBench>();
  if (!bench->Init(why_not)) return nullptr;
  return bench;
}

}  // namespace padtest
