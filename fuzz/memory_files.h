// Files that a reader opens by a fixed name in the current folder, kept in
// memory: the name becomes a symbolic link to a file in /dev/shm (one per
// process), so that writing the file at every run costs no disk work
// (rewriting a file on disk in place makes the file system write it out at
// every close). The /dev/shm files are removed when the process ends.
#ifndef VEK_FUZZ_MEMORY_FILES_H_
#define VEK_FUZZ_MEMORY_FILES_H_

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace fuzzfiles {

// The /dev/shm entries made, removed when the process ends.
inline std::vector<std::string>& Made() {
  static std::vector<std::string>* made = [] {
    std::atexit([] {
      // Latest first: a folder's files before the folder.
      for (auto it = Made().rbegin(); it != Made().rend(); ++it) std::remove(it->c_str());
    });
    return new std::vector<std::string>;
  }();
  return *made;
}

// A path in /dev/shm of this process for `name` (no '/' in it).
inline std::string Scratch(const std::string& name) {
  const std::string path = "/dev/shm/vek_fuzz_" + std::to_string(getpid()) + "_" + name;
  Made().push_back(path);
  return path;
}

// Makes `name` (relative to the current folder; a file or a folder) stand
// for a new entry in /dev/shm and returns that entry's path. A regular
// file of that name is replaced: run the targets in a scratch folder.
inline std::string InMemory(const std::string& name, bool folder = false) {
  std::string flat = name;
  for (char& c : flat) {
    if (c == '/') c = '_';
  }
  const std::string path = Scratch(flat);
  if (folder) {
    mkdir(path.c_str(), 0755);
  } else if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fclose(f);
  }
  std::remove(name.c_str());
  if (symlink(path.c_str(), name.c_str()) != 0) std::abort();
  return path;
}

// Replaces the file's bytes (with plain calls: a stdio stream would
// allocate and fill a buffer of its own at every run).
inline void Put(const std::string& path, const std::string& content) {
  const int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) std::abort();
  for (size_t done = 0; done < content.size();) {
    const ssize_t n = write(fd, content.data() + done, content.size() - done);
    if (n <= 0) std::abort();
    done += static_cast<size_t>(n);
  }
  close(fd);
}

// The file's bytes; empty when it cannot be read.
inline std::string Get(const std::string& path) {
  std::string out;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return out;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  close(fd);
  return out;
}

}  // namespace fuzzfiles

#endif  // VEK_FUZZ_MEMORY_FILES_H_
