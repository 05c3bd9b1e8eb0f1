// The POSIX file work that the engine, the unpacker and the programs share: an owning
// descriptor, opening a file to read without hanging on a FIFO, read and write loops that
// survive signals and short transfers, replacing a file in one step, and writing a file through
// no link.
//
// Every function keeps errno as the failing call left it, so callers can tell "missing" from
// "refused" without a second look at the path.
#ifndef KESTRELON_PLATFORM_POSIX_FILE_H
#define KESTRELON_PLATFORM_POSIX_FILE_H

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kestrelon::posix {

// Owns a file descriptor and closes it once.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { Close(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Returns false when the close reports an error (a write that did not reach the file).
  bool Close();

 private:
  int fd_ = -1;
};

enum class Links { Follow, NoFollow };

// Opens path read-only and close-on-exec, with `extraFlags` added. The open itself never waits
// for a FIFO's writer; afterwards the descriptor of anything but a regular file blocks again as
// an ordinary one does (a regular file reads the same either way, and a scan opens many, so it
// is spared the extra call). `status`, when given, receives the status of the opened file
// (never of what the path names a moment later). Any kind of file is accepted: callers that
// refuse non-regular files look at `status`.
UniqueFd OpenForReading(const char* path, Links links, struct stat* status = nullptr,
                        int extraFlags = 0);

// As OpenForReading, for `name` in the folder open as dirFd (AT_FDCWD: a path as above).
UniqueFd OpenForReadingAt(int dirFd, const char* name, Links links, struct stat* status = nullptr,
                          int extraFlags = 0);

// As OpenForReading, and anything that is not a regular file is refused (errno EINVAL).
UniqueFd OpenRegularFile(const char* path, Links links, struct stat* status = nullptr);
UniqueFd OpenRegularFileAt(int dirFd, const char* name, Links links, struct stat* status = nullptr);

// How far a read or write loop got: `count` bytes moved, and the error that stopped it early
// (0 when it moved everything asked for, or, reading, reached the end of the file).
struct [[nodiscard]] Transfer {
  std::size_t count = 0;
  int error = 0;
  bool ok() const { return error == 0; }
};

// Reads until `size` bytes are in or the file ends; a signal or a short read never cuts it.
Transfer ReadFull(int fd, void* buffer, std::size_t size);

// As ReadFull, from `offset` on and leaving the descriptor's own position as it is: for a file
// that another part of the process reads too.
Transfer ReadFullAt(int fd, void* buffer, std::size_t size, uint64_t offset);

// Writes all `size` bytes; a write that takes nothing counts as EIO.
Transfer WriteAll(int fd, const void* data, std::size_t size);

// One write(2) of at most `size` bytes, made again when a signal cuts it before anything moved:
// for a writer that takes what the file accepts now and must not wait for the rest.
ssize_t WriteOnce(int fd, const void* data, std::size_t size);

// The rest of the file from the current position, at most `limit` bytes (the bytes past it
// stay unread); nullopt when a read fails.
std::optional<std::string> ReadUpTo(int fd, std::size_t limit = static_cast<std::size_t>(-1));

// The first `limit` bytes of the regular file at path (OpenRegularFile, then ReadUpTo); nullopt
// when it cannot be opened, is no regular file, or a read fails.
std::optional<std::string> ReadRegularFile(const char* path, Links links,
                                           std::size_t limit = static_cast<std::size_t>(-1));

// The regular file `name` in the folder open as dirFd, never through a link, read up to the size
// it had when it was opened: a file that grows meanwhile gives no more, one whose reads never end
// stops there. nullopt when it cannot be opened (errno ELOOP for a link), is no regular file
// (EINVAL) or a read fails.
std::optional<std::string> ReadRegularFileAt(int dirFd, const char* name);

// ---- Replacing a file in one step, and writing a file through no link ----

// Puts a new file in the place of `path` in one step, from bytes that may arrive in pieces: they
// go into a temporary file in the same folder that only this process can read (mode 0600), and
// Commit gives it its mode, flushes it to the disk and renames it over path. Readers see the old
// content or the new, never a part; until then the old file stays as it was, and a replacement
// that is not committed removes its temporary file. The temporary file is named
// files::ReplacementPrefix followed by six letters or digits (IsTemporaryName): one that a
// process cut short left behind is recognised as such, and start-up removes it from the program
// folder.
class FileReplacement {
 public:
  // Nothing (errno says why) when the temporary file cannot be made.
  [[nodiscard]] static std::unique_ptr<FileReplacement> Begin(const std::string& path);
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;
  ~FileReplacement();

  // Appends all of `bytes`; false (errno says why) when any of it did not reach the file.
  [[nodiscard]] bool Write(std::string_view bytes);
  // Gives the file `mode`, flushes it and renames it over path; false (errno says why, and the
  // old file stays) when any step fails.
  [[nodiscard]] bool Commit(mode_t mode);

 private:
  FileReplacement(UniqueFd folder, std::string name, std::string temporary, UniqueFd fd);
  UniqueFd folder_;
  std::string name_;       // the file's name in its folder
  std::string temporary_;  // empty once renamed or removed
  UniqueFd fd_;
};

// The whole of `bytes` in place of the file at path, through a FileReplacement.
[[nodiscard]] bool ReplaceFileAtomically(const std::string& path, std::string_view bytes,
                                         mode_t mode = 0644);

// A log in a folder that someone may have replaced by a link must never be written through it:
// the write would land outside the program folder.

enum class WriteMode { Replace, Append };

// Opens the file `name` (a bare name, no "/") in the folder open as dirFd to be written, creating
// it with `mode` when it is missing: emptied (Replace) or at its end (Append). Only a regular file
// is written: a link in its place is refused with ELOOP, a file of another kind with EINVAL (a
// name that is not a bare one too); the open never waits for a FIFO's reader.
[[nodiscard]] UniqueFd OpenToWriteAt(int dirFd, std::string_view name, WriteMode how,
                                     mode_t mode = 0644);

// OpenToWriteAt to append, in the folder at folderPath, which must be a real folder: a link or a
// file in the folder's place is refused with ENOTDIR.
[[nodiscard]] UniqueFd OpenToAppendNoFollow(const std::string& folderPath, std::string_view name,
                                            mode_t mode = 0644);

// Appends all of `bytes` to that file; false, with errno saying why, when it cannot be opened
// as above or a write or the close fails.
[[nodiscard]] bool AppendNoFollow(const std::string& folderPath, std::string_view name,
                                  std::string_view bytes, mode_t mode = 0644);

// A new file in the folder open as dirFd, named `prefix` followed by six random letters and
// digits, created exclusively, without following a link, write-only and with `mode`; `name`
// receives its name. Invalid when none could be made (errno says why).
[[nodiscard]] UniqueFd CreateTemporaryFileAt(int dirFd, std::string_view prefix, mode_t mode,
                                             std::string& name);

// A new folder in the folder open as dirFd, named in the same way, with `mode`; its name, or
// nullopt when none could be made (errno says why).
[[nodiscard]] std::optional<std::string> MakeTemporaryFolderAt(int dirFd, std::string_view prefix,
                                                               mode_t mode);

// Whether `name` is one of the names these two make with `prefix`.
bool IsTemporaryName(std::string_view name, std::string_view prefix);

}  // namespace kestrelon::posix

#endif
