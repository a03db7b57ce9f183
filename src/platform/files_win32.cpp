/*
 * Implements the file helpers with Win32 ANSI calls. Writes go in chunks small enough for a DWORD
 * count, and renames use MoveFileEx with write-through so the move is on disk before the call
 * returns. The requested FileAccess is ignored, leaving files to the folder's access rules.
 */
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/files.h"

namespace platform {

char PathSeparator() { return '\\'; }

bool FileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

int64_t FileSize(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return -1;
  // Joins the two 32-bit halves into one 64-bit size.
  return (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

bool RemoveFile(const std::string& path) { return DeleteFileA(path.c_str()) != 0; }

bool TruncateFile(const std::string& path, int64_t size) {
  int64_t now = FileSize(path);
  // Same rule as on POSIX: a missing file (-1) or a shorter one fails, so the file is only ever
  // shortened.
  if (size < 0 || now < size) return false;
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER at;
  at.QuadPart = size;
  // SetEndOfFile cuts the file at the pointer just placed at `size`.
  bool ok = SetFilePointerEx(h, at, nullptr, FILE_BEGIN) && SetEndOfFile(h);
  CloseHandle(h);
  return ok;
}

bool RenameFile(const std::string& from, const std::string& to) {
  return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool CreateDirectories(const std::string& dir) {
  if (dir.empty()) return true;
  for (size_t i = 1; i <= dir.size(); ++i) {
    // Both '\\' and '/' end a prefix, so "C:\\a/b" creates "C:\\a" and then "C:\\a/b".
    if (i < dir.size() && dir[i] != '\\' && dir[i] != '/') continue;
    std::string prefix = dir.substr(0, i);
    // "C:" alone is a drive, not a folder to create.
    if (prefix.size() == 2 && prefix[1] == ':') continue;
    // Its result is ignored: existing folders fail here, and only the final attribute check
    // decides.
    CreateDirectoryA(prefix.c_str(), nullptr);
  }
  DWORD attrs = GetFileAttributesA(dir.c_str());
  return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool ReplaceFileContents(const std::string& path, std::string_view data) {
  // The process id in the name keeps two processes apart: "a.cfg" in process 1234 writes
  // "a.cfg.new1234".
  std::string tmp = path + ".new" + std::to_string(GetCurrentProcessId());
  // CREATE_ALWAYS overwrites a leftover from an earlier run, and share mode 0 keeps others out
  // while it is written.
  HANDLE h = CreateFileA(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  bool ok = true;
  size_t done = 0;
  while (ok && done < data.size()) {
    DWORD chunk = static_cast<DWORD>(data.size() - done > 0x10000000 ? 0x10000000 : data.size() - done);
    DWORD written = 0;
    // A call that writes nothing counts as failure, so the loop cannot spin forever.
    if (!WriteFile(h, data.data() + done, chunk, &written, nullptr) || written == 0) ok = false;
    done += written;
  }
  if (ok && !FlushFileBuffers(h)) ok = false;
  if (!CloseHandle(h)) ok = false;
  if (ok && !MoveFileExA(tmp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) ok = false;
  if (!ok) DeleteFileA(tmp.c_str());
  return ok;
}

std::FILE* CreateFileForWriting(const std::string& path, FileAccess) { return std::fopen(path.c_str(), "w+b"); }

bool AppendFile::Open(const std::string& path, FileAccess) {
  Close();
  // FILE_APPEND_DATA alone makes every write land at the end; OPEN_ALWAYS creates the file, and
  // the share flags let others read, write, rename or delete it meanwhile.
  HANDLE h = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  handle_ = reinterpret_cast<intptr_t>(h);
  return true;
}

int64_t AppendFile::Size() const {
  LARGE_INTEGER size;
  if (handle_ == -1 || !GetFileSizeEx(reinterpret_cast<HANDLE>(handle_), &size)) return -1;
  return size.QuadPart;
}

bool AppendFile::Write(std::string_view bytes) {
  if (handle_ == -1) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    DWORD chunk = static_cast<DWORD>(bytes.size() - done > 0x10000000 ? 0x10000000 : bytes.size() - done);
    DWORD written = 0;
    if (!WriteFile(reinterpret_cast<HANDLE>(handle_), bytes.data() + done, chunk, &written, nullptr) || written == 0) {
      return false;
    }
    done += written;
  }
  return true;
}

bool AppendFile::Sync() { return handle_ != -1 && FlushFileBuffers(reinterpret_cast<HANDLE>(handle_)) != 0; }

void AppendFile::Close() {
  if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
  handle_ = -1;
}

std::string CurrentDirectory() {
  char buf[MAX_PATH + 1];
  DWORD n = GetCurrentDirectoryA(sizeof buf, buf);
  // A result of the buffer's size or more is the length needed, meaning the path did not fit.
  if (n == 0 || n >= sizeof buf) return std::string();
  return std::string(buf, n);
}

bool ChangeDirectory(const std::string& dir) { return SetCurrentDirectoryA(dir.c_str()) != 0; }

}  // namespace platform
