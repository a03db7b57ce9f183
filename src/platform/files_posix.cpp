/*
 * Implements the file helpers with POSIX calls, retrying writes, opens and fsync interrupted by
 * signals. Replacement writes a temporary file beside the target, syncs it, renames it over the
 * target and syncs the folder. Owner-only files are created or narrowed to 0600 by one opener
 * shared by CreateFileForWriting and AppendFile.
 */
#include <cerrno>
#include <climits>
#include <cstdio>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files.h"

namespace platform {

char PathSeparator() { return '/'; }

bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

int64_t FileSize(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

bool RemoveFile(const std::string& path) { return unlink(path.c_str()) == 0; }

bool TruncateFile(const std::string& path, int64_t size) {
  int64_t now = FileSize(path);
  // A missing file has size -1, so it fails for any size from 0 up; the file is only ever
  // shortened or left at its length.
  if (size < 0 || now < size) return false;
  return truncate(path.c_str(), static_cast<off_t>(size)) == 0;
}

bool RenameFile(const std::string& from, const std::string& to) { return rename(from.c_str(), to.c_str()) == 0; }

bool CreateDirectories(const std::string& dir) {
  if (dir.empty()) return true;
  // Each prefix that ends before a separator, then the whole path.
  for (size_t i = 1; i <= dir.size(); ++i) {
    // For "/var/vek" the prefixes are "/var" and "/var/vek"; starting at 1 skips the empty prefix
    // before a leading slash.
    if (i < dir.size() && dir[i] != '/') continue;
    std::string prefix = dir.substr(0, i);
    // A mkdir error other than EEXIST is tolerated as long as the prefix exists anyway.
    if (mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) {
      struct stat st;
      if (stat(prefix.c_str(), &st) != 0) return false;
    }
  }
  struct stat st;
  // The final check also fails when the path exists as a file rather than a folder.
  return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ReplaceFileContents(const std::string& path, std::string_view data) {
  std::string tmp = path + ".XXXXXX";
  // mkstemp replaces the Xs in place and creates the file 0600; lying beside the target keeps the
  // rename on one file system.
  int fd = mkstemp(tmp.data());
  if (fd < 0) return false;
  // Keep the permissions of the file being replaced.
  struct stat st;
  if (stat(path.c_str(), &st) == 0) fchmod(fd, st.st_mode & 07777);
  bool ok = true;
  size_t done = 0;
  while (ok && done < data.size()) {
    ssize_t w = write(fd, data.data() + done, data.size() - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      ok = false;
    } else {
      done += static_cast<size_t>(w);
    }
  }
  if (ok && fsync(fd) != 0) ok = false;
  // Closed on every path, also after a failed write, so the descriptor is never left open.
  if (close(fd) != 0) ok = false;
  if (ok && rename(tmp.c_str(), path.c_str()) != 0) ok = false;
  if (!ok) {
    unlink(tmp.c_str());
    return false;
  }
  // Make the rename itself durable.
  std::string dir = DirectoryOf(path);
  int dfd = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
  return true;
}

namespace {

// open() with O_CREAT, retried on EINTR. An owner-only file that already
// existed with wider rights (made by an older kit) is narrowed too.
int OpenCreating(const std::string& path, int flags, FileAccess access) {
  const mode_t mode = access == FileAccess::kOwnerOnly ? 0600 : 0666;
  int fd;
  do {
    fd = open(path.c_str(), flags | O_CREAT | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  struct stat st;
  // fchmod is not masked by umask, unlike the mode given to open, and is applied only to regular
  // files.
  if (fd >= 0 && access == FileAccess::kOwnerOnly && fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) fchmod(fd, 0600);
  return fd;
}

}  // namespace

std::FILE* CreateFileForWriting(const std::string& path, FileAccess access) {
  int fd = OpenCreating(path, O_RDWR | O_TRUNC, access);
  if (fd < 0) return nullptr;
  std::FILE* f = fdopen(fd, "w+b");
  // On success the FILE owns the descriptor; on failure it is closed here so it does not leak.
  if (f == nullptr) close(fd);
  return f;
}

bool AppendFile::Open(const std::string& path, FileAccess access) {
  Close();
  // O_APPEND moves to the end before each write, so writes from other openers are never
  // overwritten.
  int fd = OpenCreating(path, O_WRONLY | O_APPEND, access);
  handle_ = fd;
  return fd >= 0;
}

int64_t AppendFile::Size() const {
  struct stat st;
  if (handle_ < 0 || fstat(static_cast<int>(handle_), &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

bool AppendFile::Write(std::string_view bytes) {
  if (handle_ < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t w = write(static_cast<int>(handle_), bytes.data() + done, bytes.size() - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(w);
  }
  return true;
}

bool AppendFile::Sync() {
  if (handle_ < 0) return false;
  int r;
  do {
    r = fsync(static_cast<int>(handle_));
  } while (r != 0 && errno == EINTR);
  return r == 0;
}

void AppendFile::Close() {
  if (handle_ >= 0) close(static_cast<int>(handle_));
  handle_ = -1;
}

std::string CurrentDirectory() {
  char buf[PATH_MAX];
  // getcwd fails when the path does not fit in PATH_MAX bytes.
  if (getcwd(buf, sizeof buf) == nullptr) return std::string();
  return std::string(buf);
}

bool ChangeDirectory(const std::string& dir) { return chdir(dir.c_str()) == 0; }

}  // namespace platform
