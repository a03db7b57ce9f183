// Files and folders.
#ifndef VEK_PLATFORM_FILES_H_
#define VEK_PLATFORM_FILES_H_

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace platform {

// The separator the platform puts between folder and name ('\\' or '/').
char PathSeparator();

// `dir` + separator + `name` (no separator added when dir is empty or
// already ends with one).
std::string JoinPath(std::string_view dir, std::string_view name);

// Everything before the last separator ('/' or '\\' on Windows, '/' on
// POSIX); "" when there is none.
std::string DirectoryOf(std::string_view path);

bool FileExists(const std::string& path);

// Size in bytes, or -1 when the file does not exist or cannot be examined.
int64_t FileSize(const std::string& path);

bool RemoveFile(const std::string& path);

// Cuts `path` down to its first `size` bytes. False when the file is
// missing, cannot be written or is shorter.
bool TruncateFile(const std::string& path, int64_t size);

// Moves `from` to `to`, replacing `to` when it exists, in one step.
bool RenameFile(const std::string& from, const std::string& to);

// Creates every missing folder of `dir` from the root down. True when the
// folder exists afterwards.
bool CreateDirectories(const std::string& dir);

// Replaces the contents of `path` by `data` in one step: the bytes go to a
// new file beside it, are flushed to the disk, and the new file is renamed
// over the old one. On any failure the old file stays as it was and the
// temporary file is removed.
bool ReplaceFileContents(const std::string& path, std::string_view data);

// Who may read a file the kit creates. kOwnerOnly is for files that hold
// transaction data (the journal, slips): on POSIX they are made, or turned,
// readable and writable by the owning account alone (0600); on Windows the
// folder's access rules apply.
enum class FileAccess { kShared, kOwnerOnly };

// Creates `path`, or empties it, for reading and writing as fopen's "w+b"
// does, with the given access. Null when it cannot be opened.
std::FILE* CreateFileForWriting(const std::string& path, FileAccess access);

// A file opened for appending (created when absent); every write goes to
// its end in one call. Closed by the destructor.
class AppendFile {
 public:
  AppendFile() = default;
  ~AppendFile() { Close(); }
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;

  bool Open(const std::string& path, FileAccess access = FileAccess::kShared);
  // Size of the open file, -1 when it cannot be told.
  int64_t Size() const;
  bool Write(std::string_view bytes);
  // Waits until what was written is on the disk (fsync, FlushFileBuffers).
  bool Sync();
  void Close();

 private:
  intptr_t handle_ = -1;  // fd on POSIX, HANDLE on Windows
};

// The process's current directory ("" when it cannot be read).
std::string CurrentDirectory();
bool ChangeDirectory(const std::string& dir);

}  // namespace platform

#endif  // VEK_PLATFORM_FILES_H_
