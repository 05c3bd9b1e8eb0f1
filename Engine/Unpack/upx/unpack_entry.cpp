// The unpack entry: first-call initialisation, the per-call settings, the per-file work, and
// the turning of every failure into the result 20 with the partial output removed (and, when
// only the output was at fault, its reason handed back).
#include "unpack_entry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "byte_order.h"
#include "console.h"
#include "decompress.h"
#include "exceptions.h"
#include "file.h"
#include "mem_buffer.h"
#include "options.h"
#include "packmaster.h"

namespace kestrelon::upx {

namespace {

constexpr size_t OutputNameSize = 513;
constexpr int64_t InputLimit = static_cast<int64_t>(MaxFileSize);

bool initialised = false;

bool initialiseOnce() {
  if (initialised) return true;
  if (!byteOrderSelfCheck()) return false;
  global_options.reset();
  if (!initUcl()) return false;
  initialised = true;
  return true;
}

// The output's permission bits: the input's, never set-id or sticky, always owner-readable.
mode_t outputMode(const struct stat& input) {
  return (input.st_mode & (S_IRWXU | S_IRWXG | S_IRWXO)) | S_IRUSR;
}

// The per-file work. Writes the output's path into `outputNameBuffer` once the output exists
// and empties it once the output is complete.
void UnpackOneFile(const char* input, char* outputNameBuffer) {
  InputFile fi;
  try {
    fi.sopen(input, O_RDONLY, -1);
  } catch (const FileNotFoundException&) {
    throw FileNotFoundException(input, 0);
  }
  if (!S_ISREG(fi.st.st_mode)) raiseIOException("not a regular file -- skipped");
  if (fi.st.st_size <= 0) raiseIOException("empty file -- skipped");
  if (fi.st.st_size >= InputLimit) raiseIOException("file is too large -- skipped");

  const char* outputName = opt->outputName;
  // A longer path would not fit the name buffer; it is refused, never cut.
  if (outputName == nullptr || std::strlen(outputName) >= OutputNameSize)
    raiseIOException("output name too long");
  OutputFile fo;
  fo.sopen(outputName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, -1, 0600);
  std::strcpy(outputNameBuffer, outputName);
  if (::fchmod(fo.getFd(), outputMode(fi.st)) != 0) throw OutputException(outputName, errno);

  PackMaster pm(&fi);
  pm.unpackTo(&fo);

  if (outputNameBuffer[0] != '\0' && fo.isOpen()) {
    const timespec times[2] = {fi.st.st_atim, fi.st.st_mtim};
    ::futimens(fo.getFd(), times);
  }
  fo.closex();
  fi.closex();
  outputNameBuffer[0] = '\0';
}

void reportException(const char* name, const Exception& e) {
  if (opt->verbose >= 2 || (opt->verbose == 1 && !e.isWarning())) printFailure(name, e);
}

// The errno of a failure to open or read the input; 0 for a failure of any other kind.
int inputFailure(const Exception& e) {
  if (dynamic_cast<const InputException*>(&e) != nullptr)
    return e.getErrno() != 0 ? e.getErrno() : EIO;
  if (dynamic_cast<const FileNotFoundException*>(&e) != nullptr) return ENOENT;
  return 0;
}

void deletePartialOutput(char* outputNameBuffer) {
  if (outputNameBuffer[0] == '\0') return;
  if (::unlink(outputNameBuffer) == 0) outputNameBuffer[0] = '\0';
}

}  // namespace

int UnpackFile(const char* input, const char* output, int* outputError, int* inputError) {
  if (outputError != nullptr) *outputError = 0;
  if (inputError != nullptr) *inputError = 0;
  if (!initialiseOnce()) return UnpackFailed;
  opt = &global_options;
  opt->outputName = output;
  opt->command = CommandDecompress;
  opt->overlay = OverlayCopy;
  opt->method = 0;
  opt->level = 0;
  for (int32_t& p : opt->compressionParameters) p = -1;

  char outputNameBuffer[OutputNameSize] = {};
  const char* name = input ? input : "";
  try {
    if (input == nullptr || output == nullptr) raiseInternalError("missing path");
    UnpackOneFile(input, outputNameBuffer);
    return UnpackOk;
  } catch (const OutputException& e) {
    deletePartialOutput(outputNameBuffer);
    reportException(name, e);
    if (outputError != nullptr) *outputError = e.getErrno() != 0 ? e.getErrno() : EIO;
  } catch (const Exception& e) {
    deletePartialOutput(outputNameBuffer);
    reportException(name, e);
    if (inputError != nullptr) *inputError = inputFailure(e);
  } catch (const Error& e) {
    deletePartialOutput(outputNameBuffer);
    printFailure(name, e);
  } catch (const std::bad_alloc&) {
    deletePartialOutput(outputNameBuffer);
    printFailureText(name, "out of memory");
  } catch (const std::exception& e) {
    deletePartialOutput(outputNameBuffer);
    printUnhandled(name, &e);
  } catch (...) {
    deletePartialOutput(outputNameBuffer);
    printUnhandled(name, nullptr);
  }
  return UnpackFailed;
}

}  // namespace kestrelon::upx
