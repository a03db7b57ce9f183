#include <cerrno>
#include <csignal>
#include <string>

#include <iconv.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include "child.h"

namespace faultmatrix {

std::string GbkToUtf8(const std::string& gbk) {
  iconv_t cd = iconv_open("UTF-8", "GBK");
  if (cd == reinterpret_cast<iconv_t>(-1)) return gbk;
  std::string out;
  char* in = const_cast<char*>(gbk.data());
  size_t in_left = gbk.size();
  while (in_left > 0) {
    char buf[256];
    char* o = buf;
    size_t o_left = sizeof buf;
    size_t r = iconv(cd, &in, &in_left, &o, &o_left);
    out.append(buf, static_cast<size_t>(o - buf));
    if (r == static_cast<size_t>(-1) && errno != E2BIG) {
      out += '?';
      ++in;
      --in_left;
    }
  }
  iconv_close(cd);
  return out;
}

bool ApplySaleEnv(const std::string& env, const std::string& kit) {
  if (env.empty()) return true;
  if (env == "full") {
    // A write past the limit then fails with EFBIG, as on a full disk,
    // instead of ending the process.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {static_cast<rlim_t>(kFullBytes), static_cast<rlim_t>(kFullBytes)};
    return setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  if (env.rfind("ro:", 0) == 0) {
    // The file bound read-only over itself in a mount namespace of this
    // process alone: writes fail, and so does a rename over it.
    std::string path = kit + "/" + env.substr(3);
    return unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           mount(path.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
           mount(nullptr, path.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
  }
  return false;
}

}  // namespace faultmatrix
