/*
 * Implements the shared POSIX file helpers on openat, read, write and rename. Failure shows as an
 * invalid UniqueFd, false or nullopt, with errno from the failing call. Reads go through
 * OpenForReadingAt and ReadLoop, and writes through WriteAll. Temporary names come from
 * MakeTemporaryName, which FileReplacement uses to write beside its target until a rename puts the
 * file in place.
 */
#include "posix_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <ctime>
#include <limits>
#include <utility>

#include "program_files.h"

namespace kestrelon::posix {
namespace {

// The folder part of a path ("." for a bare name) and the name in it.
std::pair<std::string, std::string> SplitPath(const std::string& path) {
  // For example, "a/b" gives {"a", "b"}, "/x" gives {"/", "x"}, and "dir/" gives {"dir", ""},
  // whose empty name IsBareName refuses.
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// Keeps errno as the failing call left it across the clean-up after it.
class KeepErrno {
 public:
  // Takes errno at construction and puts it back at the end of the scope, so a close or unlink in
  // between cannot overwrite it.
  KeepErrno() : error_(errno) {}
  ~KeepErrno() { errno = error_; }
  KeepErrno(const KeepErrno&) = delete;
  KeepErrno& operator=(const KeepErrno&) = delete;

 private:
  int error_;
};

bool IsBareName(std::string_view name) {
  // "." and ".." name the folder itself and its parent, not an entry that can be created or
  // renamed.
  return !name.empty() && name.find('/') == std::string_view::npos && name != "." && name != "..";
}

constexpr std::string_view TemporaryNameLetters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t TemporaryNameLength = 6;
constexpr int TemporaryNameAttempts = 100;

// Each byte picks one of the 62 letters by remainder: a byte of 200 gives 200 % 62 = 14, which is
// 'O'.
std::string TemporaryNameSuffix() {
  std::array<unsigned char, TemporaryNameLength> bytes{};
  // Should the kernel's randomness fail, the clock still varies the names: creation is
  // exclusive, so a clash costs only another attempt.
  if (::getrandom(bytes.data(), bytes.size(), GRND_NONBLOCK) !=
      static_cast<ssize_t>(bytes.size())) {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // Each position takes a different slice of the nanoseconds, shifted 5 bits further per letter
    // (0, 5, 10 and so on up to 25).
    for (std::size_t i = 0; i < bytes.size(); ++i)
      bytes[i] = static_cast<unsigned char>(now.tv_nsec >> (5 * i));
  }
  std::string suffix;
  for (const unsigned char byte : bytes)
    suffix += TemporaryNameLetters[byte % TemporaryNameLetters.size()];
  return suffix;
}

// Makes one of the temporary names with `make`, which answers false with errno EEXIST for a
// name already taken: then another is tried.
template <typename Make>
bool MakeTemporaryName(std::string_view prefix, std::string& name, Make make) {
  // A name already taken (EEXIST) leads to another try, and any other error ends the loop at once.
  // After 100 clashes the result is false, with errno still EEXIST.
  for (int attempt = 0; attempt < TemporaryNameAttempts; ++attempt) {
    name = std::string(prefix) + TemporaryNameSuffix();
    if (make(name)) return true;
    if (errno != EEXIST) return false;
  }
  return false;
}

}  // namespace

// Without this check, a move into itself would close the very descriptor it is meant to keep.
UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.Release();
  }
  return *this;
}

bool UniqueFd::Close() {
  if (fd_ < 0) return true;
  // Release runs before close, so fd_ is -1 even when close fails, and the destructor never closes
  // the descriptor a second time.
  return ::close(Release()) == 0;
}

UniqueFd OpenForReading(const char* path, Links links, struct stat* status, int extraFlags) {
  return OpenForReadingAt(AT_FDCWD, path, links, status, extraFlags);
}

UniqueFd OpenForReadingAt(int dirFd, const char* name, Links links, struct stat* status,
                          int extraFlags) {
  if (name == nullptr) {
    errno = EFAULT;
    return UniqueFd();
  }
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer. O_NOCTTY keeps a terminal from
  // becoming the controlling one.
  const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | extraFlags |
                    (links == Links::NoFollow ? O_NOFOLLOW : 0);
  UniqueFd fd(::openat(dirFd, name, flags));
  if (!fd.valid()) return fd;
  struct stat ignored {};
  // When the caller wants no status, fstat writes into a local instead, because the file kind is
  // still needed below.
  struct stat& info = status != nullptr ? *status : ignored;
  if (::fstat(fd.get(), &info) != 0) {
    // The returned descriptor is invalid after Close, and errno stays as fstat left it.
    const KeepErrno kept;
    fd.Close();
    return fd;
  }
  // A regular file reads the same either way, so only the other kinds pay for the change.
  if (!S_ISREG(info.st_mode) && (extraFlags & O_NONBLOCK) == 0)
    ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

UniqueFd OpenRegularFile(const char* path, Links links, struct stat* status) {
  return OpenRegularFileAt(AT_FDCWD, path, links, status);
}

UniqueFd OpenRegularFileAt(int dirFd, const char* name, Links links, struct stat* status) {
  struct stat info {};
  UniqueFd fd = OpenForReadingAt(dirFd, name, links, &info);
  if (fd.valid() && !S_ISREG(info.st_mode)) {
    fd.Close();
    errno = EINVAL;
  }
  // The status is copied out only for a regular file that stayed open.
  if (fd.valid() && status != nullptr) *status = info;
  return fd;
}

namespace {

// Reads with `readOnce(out, want, done)` (read(2)'s answers, `done` bytes being in already) until
// `size` bytes are in, the file ends or a read fails; a signal never cuts it.
template <typename ReadOnce>
Transfer ReadLoop(void* buffer, std::size_t size, ReadOnce readOnce) {
  auto* out = static_cast<unsigned char*>(buffer);
  Transfer done;
  while (done.count < size) {
    // The loop passes the bytes already read, so a positional reader can compute where to read
    // next.
    const ssize_t got = readOnce(out + done.count, size - done.count, done.count);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      done.error = errno;
      break;
    }
    // A read of 0 is the end of the file: count falls short of size while error stays 0.
    if (got == 0) break;
    done.count += static_cast<std::size_t>(got);
  }
  return done;
}

}  // namespace

Transfer ReadFull(int fd, void* buffer, std::size_t size) {
  return ReadLoop(buffer, size, [fd](unsigned char* out, std::size_t want, std::size_t) {
    return ::read(fd, out, want);
  });
}

Transfer ReadFullAt(int fd, void* buffer, std::size_t size, uint64_t offset) {
  return ReadLoop(buffer, size,
                  [fd, offset](unsigned char* out, std::size_t want, std::size_t done) -> ssize_t {
                    const uint64_t at = offset + done;
                    // An offset past off_t is answered as the end of the file, so it is never cast
                    // to a negative position.
                    if (at > static_cast<uint64_t>(std::numeric_limits<off_t>::max()))
                      return 0;  // past any end
                    return ::pread(fd, out, want, static_cast<off_t>(at));
                  });
}

Transfer WriteAll(int fd, const void* data, std::size_t size) {
  const auto* in = static_cast<const unsigned char*>(data);
  Transfer done;
  while (done.count < size) {
    const ssize_t put = ::write(fd, in + done.count, size - done.count);
    if (put < 0 && errno == EINTR) continue;
    // A write that takes 0 bytes of a non-empty request would loop forever, so it stops the loop
    // and is reported as EIO.
    if (put <= 0) {
      done.error = put < 0 ? errno : EIO;
      break;
    }
    done.count += static_cast<std::size_t>(put);
  }
  return done;
}

ssize_t WriteOnce(int fd, const void* data, std::size_t size) {
  for (;;) {
    const ssize_t put = ::write(fd, data, size);
    // A partial count comes back as it is. Any error other than EINTR is returned with its errno,
    // including EAGAIN on a descriptor that does not block.
    if (put >= 0 || errno != EINTR) return put;
  }
}

std::optional<std::string> ReadUpTo(int fd, std::size_t limit) {
  std::string content;
  char buffer[8192];
  while (content.size() < limit) {
    // With a limit of 10000, the first pass asks for 8192 and the second for 1808. A limit of 0
    // returns an empty string without any read.
    const std::size_t want = std::min(sizeof buffer, limit - content.size());
    const Transfer got = ReadFull(fd, buffer, want);
    if (!got.ok()) return std::nullopt;
    content.append(buffer, got.count);
    if (got.count < want) break;  // the end of the file
  }
  return content;
}

std::optional<std::string> ReadRegularFile(const char* path, Links links, std::size_t limit) {
  const UniqueFd fd = OpenRegularFile(path, links);
  if (!fd.valid()) return std::nullopt;
  return ReadUpTo(fd.get(), limit);
}

std::optional<std::string> ReadRegularFileAt(int dirFd, const char* name) {
  struct stat status {};
  const UniqueFd fd = OpenRegularFileAt(dirFd, name, Links::NoFollow, &status);
  if (!fd.valid()) return std::nullopt;
  // The size at open bounds the read, so a regular file that reports size 0 gives an empty string
  // without a read.
  return ReadUpTo(fd.get(), static_cast<std::size_t>(status.st_size));
}

// ---- Replacing a file in one step, and writing a file through no link ----

FileReplacement::FileReplacement(UniqueFd folder, std::string name, std::string temporary,
                                 UniqueFd fd)
    : folder_(std::move(folder)),
      name_(std::move(name)),
      temporary_(std::move(temporary)),
      fd_(std::move(fd)) {}

std::unique_ptr<FileReplacement> FileReplacement::Begin(const std::string& path) {
  auto [folderPath, name] = SplitPath(path);
  if (!IsBareName(name)) {
    errno = EINVAL;
    return nullptr;
  }
  // The folder is held open, so creation, rename and removal of the temporary all act on that one
  // folder.
  UniqueFd folder(::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.valid()) return nullptr;
  std::string temporary;
  UniqueFd fd = CreateTemporaryFileAt(folder.get(), files::ReplacementPrefix, 0600, temporary);
  if (!fd.valid()) return nullptr;
  return std::unique_ptr<FileReplacement>(
      new FileReplacement(std::move(folder), std::move(name), std::move(temporary), std::move(fd)));
}

FileReplacement::~FileReplacement() {
  // Only a temporary that was never renamed is removed. errno is kept, so the cause of a failed
  // Write or Commit survives this clean-up.
  const KeepErrno kept;
  fd_.Close();
  if (!temporary_.empty()) ::unlinkat(folder_.get(), temporary_.c_str(), 0);
}

bool FileReplacement::Write(std::string_view bytes) {
  if (!fd_.valid()) {
    errno = EBADF;
    return false;
  }
  const Transfer written = WriteAll(fd_.get(), bytes.data(), bytes.size());
  // On success this sets errno to 0.
  errno = written.error;
  return written.ok();
}

bool FileReplacement::Commit(mode_t mode) {
  if (!fd_.valid()) {
    errno = EBADF;
    return false;
  }
  // The mode is set and the data flushed before the rename, so the name never points to a partly
  // written file or one with the 0600 mode. errno is saved at once because Close may change it.
  const bool flushed = ::fchmod(fd_.get(), mode) == 0 && ::fsync(fd_.get()) == 0;
  const int error = errno;
  // fd_ is closed from here on, so a later Write or Commit fails with EBADF. A failed close also
  // fails the commit, with close's errno.
  if (!fd_.Close() || !flushed) {
    if (!flushed) errno = error;
    return false;
  }
  // On failure temporary_ stays set, so the destructor removes the temporary file and the old file
  // stays.
  if (::renameat(folder_.get(), temporary_.c_str(), folder_.get(), name_.c_str()) != 0)
    return false;
  temporary_.clear();
  // A rename is on the disk only once its folder is; a folder that cannot be synced loses
  // nothing but that promise.
  ::fsync(folder_.get());
  return true;
}

bool ReplaceFileAtomically(const std::string& path, std::string_view bytes, mode_t mode) {
  const auto replacement = FileReplacement::Begin(path);
  // Commit runs only after a full Write. The replacement is destroyed on return, which removes its
  // temporary after any failure.
  return replacement && replacement->Write(bytes) && replacement->Commit(mode);
}

UniqueFd OpenToWriteAt(int dirFd, std::string_view name, WriteMode how, mode_t mode) {
  if (!IsBareName(name)) {
    errno = EINVAL;
    return UniqueFd();
  }
  // O_NOFOLLOW makes a link fail with ELOOP. O_NONBLOCK makes a FIFO without a reader fail with
  // ENXIO instead of waiting.
  UniqueFd fd(::openat(dirFd, std::string(name).c_str(),
                       O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC |
                           (how == WriteMode::Replace ? O_TRUNC : O_APPEND),
                       mode));
  if (!fd.valid()) {
    if (errno == ENXIO) errno = EINVAL;  // a FIFO without a reader, or a device without one
    return fd;
  }
  struct stat info {};
  const bool known = ::fstat(fd.get(), &info) == 0;
  if (!known || !S_ISREG(info.st_mode)) {
    // A failed fstat keeps its own errno, while a file that is not regular gets EINVAL. Either way
    // the caller receives an invalid descriptor.
    const int error = known ? EINVAL : errno;
    fd.Close();
    errno = error;
  }
  return fd;
}

UniqueFd OpenToAppendNoFollow(const std::string& folderPath, std::string_view name, mode_t mode) {
  // A trailing "/" would make the open follow a link in the folder's place.
  std::string folder = folderPath;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  // "logs//" becomes "logs", and "/" stays as it is. O_NOFOLLOW then refuses a link in the
  // folder's place with ELOOP.
  const UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dir.valid()) {
    if (errno == ELOOP) errno = ENOTDIR;  // the folder's fault, told apart from the file's
    return UniqueFd();
  }
  return OpenToWriteAt(dir.get(), name, WriteMode::Append, mode);
}

bool AppendNoFollow(const std::string& folderPath, std::string_view name, std::string_view bytes,
                    mode_t mode) {
  UniqueFd fd = OpenToAppendNoFollow(folderPath, name, mode);
  if (!fd.valid()) return false;
  const Transfer written = WriteAll(fd.get(), bytes.data(), bytes.size());
  if (!written.ok()) {
    fd.Close();
    errno = written.error;
    return false;
  }
  // The result of the close is returned, because an error on a write can first show at the close.
  return fd.Close();
}

bool IsTemporaryName(std::string_view name, std::string_view prefix) {
  // With a prefix of 4 characters, a match is exactly 10 long, and its last six characters are all
  // from TemporaryNameLetters.
  if (name.size() != prefix.size() + TemporaryNameLength || !name.starts_with(prefix)) return false;
  return name.substr(prefix.size()).find_first_not_of(TemporaryNameLetters) == std::string::npos;
}

UniqueFd CreateTemporaryFileAt(int dirFd, std::string_view prefix, mode_t mode, std::string& name) {
  UniqueFd fd;
  MakeTemporaryName(prefix, name, [&](const std::string& candidate) {
    // O_EXCL makes a taken name fail with EEXIST, which MakeTemporaryName retries. Each attempt
    // overwrites fd, so only the last open is returned.
    fd = UniqueFd(::openat(dirFd, candidate.c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode));
    return fd.valid();
  });
  return fd;
}

std::optional<std::string> MakeTemporaryFolderAt(int dirFd, std::string_view prefix, mode_t mode) {
  std::string name;
  if (!MakeTemporaryName(prefix, name, [&](const std::string& candidate) {
        // mkdirat fails with EEXIST on a taken name, which leads to the same retry as for files.
        return ::mkdirat(dirFd, candidate.c_str(), mode) == 0;
      }))
    return std::nullopt;
  return name;
}

}  // namespace kestrelon::posix
