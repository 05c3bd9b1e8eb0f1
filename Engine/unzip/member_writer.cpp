#include "member_writer.h"

#include <fcntl.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "platform/posix_file.h"

namespace kestrelon::unzip {
namespace {

constexpr size_t ChunkSize = 64 * 1024;

}  // namespace

WriteResult WriteMemberFile(zip_file_t* member, uint64_t listedSize, int folderFd,
                            const std::string& fileName) {
  posix::UniqueFd out(::openat(folderFd, fileName.c_str(),
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (out.get() < 0) return {WriteOutcome::NotCreated, errno};

  std::array<char, ChunkSize> buffer;
  uint64_t written = 0;
  for (;;) {
    // Past the listed size one byte more is asked for: it tells a member that lies about its
    // size from one that ends where it should (and lets the library check the checksum).
    const uint64_t remaining = listedSize - written;
    const auto want = static_cast<zip_uint64_t>(std::min<uint64_t>(remaining + 1, ChunkSize));
    const zip_int64_t got = zip_fread(member, buffer.data(), want);
    if (got < 0) return {WriteOutcome::ReadFailed};
    if (got == 0) {
      if (written != listedSize) return {WriteOutcome::ReadFailed};
      // A full disk may only show when the file is closed (delayed allocation, quotas).
      if (!out.Close()) return {WriteOutcome::WriteFailed, errno};
      return {WriteOutcome::Written};
    }
    const auto keep =
        static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(got), remaining));
    const posix::Transfer put = posix::WriteAll(out.get(), buffer.data(), keep);
    if (!put.ok()) return {WriteOutcome::WriteFailed, put.error};
    written += keep;
    if (keep < static_cast<uint64_t>(got)) return {WriteOutcome::LongerThanListed};
  }
}

}  // namespace kestrelon::unzip
