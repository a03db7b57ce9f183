/*
 * Replaces files and symbolic links by building a temporary beside the destination and renaming it
 * over the destination, so a failure leaves the destination as it was. The process id in the
 * temporary's name keeps concurrent processes apart.
 */
#include "files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace simcommon {

bool WriteAtomically(const std::string& path, const std::string& text) {
  std::string tmp = path + ".tmp" + std::to_string(getpid());
  FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // fclose is checked too, since buffered bytes can fail only when they are flushed.
  ok = (std::fclose(f) == 0) && ok;
  if (ok && std::rename(tmp.c_str(), path.c_str()) == 0) return true;
  std::remove(tmp.c_str());
  return false;
}

bool WriteLineFile(const std::string& file, const std::string& text, std::string* error) {
  // An empty file name means nothing was asked for, so it counts as success.
  if (file.empty() || WriteAtomically(file, text + "\n")) return true;
  *error = "cannot write " + file;
  return false;
}

bool LinkAtomically(const std::string& target, const std::string& link, std::string* error) {
  struct stat st;
  // lstat looks at the link itself rather than what it points at. A missing link passes and is
  // then created.
  if (lstat(link.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
    *error = link + " exists and is not a symbolic link";
    return false;
  }
  std::string tmp = link + ".tmp" + std::to_string(getpid());
  // Clears a leftover temporary, since symlink fails on a name that already exists.
  unlink(tmp.c_str());
  if (symlink(target.c_str(), tmp.c_str()) != 0 || rename(tmp.c_str(), link.c_str()) != 0) {
    *error = "cannot link " + link + " to " + target + ": " + std::strerror(errno);
    unlink(tmp.c_str());
    return false;
  }
  return true;
}

void RemoveLinkTo(const std::string& link, const std::string& target) {
  char buf[4096];
  ssize_t n = readlink(link.c_str(), buf, sizeof buf - 1);
  // readlink adds no terminator, so n bounds the comparison. A link that now points elsewhere is
  // left in place.
  if (n > 0 && std::string(buf, static_cast<size_t>(n)) == target) unlink(link.c_str());
}

}  // namespace simcommon
