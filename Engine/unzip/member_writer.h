// Writes one member's bytes into a new file, never past a size cap.
#ifndef KESTRELON_UNZIP_MEMBER_WRITER_H
#define KESTRELON_UNZIP_MEMBER_WRITER_H

#include <zip.h>

#include <cstdint>
#include <string>

namespace kestrelon::unzip {

enum class WriteOutcome {
  Written,           // the whole member, exactly its listed size, checksum good
  NotCreated,        // the name exists already or cannot be created: nothing was written
  ReadFailed,        // the member's data ended early or was damaged; what was read is kept
  LongerThanListed,  // the data went on past the listed size; the file holds the listed size
  WriteFailed        // the disk refused a write; what was written is kept
};

struct WriteResult {
  WriteOutcome outcome = WriteOutcome::NotCreated;
  int error = 0;  // the errno of a failed create or write
};

// Creates fileName inside the folder open as folderFd, exclusively and without following a
// link, with mode 0600, and copies at most listedSize bytes of the open member into it.
WriteResult WriteMemberFile(zip_file_t* member, uint64_t listedSize, int folderFd,
                            const std::string& fileName);

}  // namespace kestrelon::unzip

#endif
