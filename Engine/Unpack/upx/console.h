// Everything the unpacker writes as text: a result line per unpacked file on the standard
// output, a failure report per failed file on the standard error, informational lines (shown
// only with infoMode above 0). Writes never block, never end the process (SIGPIPE is held off)
// and an over-long text is cut.
#ifndef KESTRELON_UNPACK_UPX_CONSOLE_H
#define KESTRELON_UNPACK_UPX_CONSOLE_H

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <exception>

namespace kestrelon::upx {

class Throwable;
class OutputFile;

enum ConsoleStream : int { Stdout = 1, Stderr = 2 };
enum ConsoleMode : int { CON_INIT = 0, CON_NONE = 1, CON_STREAM = 2, CON_TERMINAL = 5 };

// Formats into `size` bytes (cut to size - 1 characters and terminated) and returns the
// length of the whole formatted text.
int boundedFormat(char* buffer, size_t size, const char* format, va_list args)
    __attribute__((format(printf, 3, 0)));

void consolePrint(ConsoleStream stream, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
int consoleSetColor(ConsoleStream stream, int colour);

void printFailure(const char* inputName, const Throwable& failure);
void printFailureText(const char* inputName, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
void printUnhandled(const char* inputName, const std::exception* failure);

void printInfoHeader(const char* format, ...) __attribute__((format(printf, 1, 2)));
void printInfo(const char* format, ...) __attribute__((format(printf, 1, 2)));
void printInfoWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));
void printInfoWriting(const char* name, long size);

// A line straight to the standard error, for failures before any handler exists.
void writeStderrLine(const char* text);

// The per-handler progress object; on the unpack road it writes the result line.
class UiPacker {
 public:
  UiPacker();
  virtual ~UiPacker() = default;
  virtual void onUnpackStart(const OutputFile* output);
  virtual void onUnpackEnd(const OutputFile* output, int64_t inputFileSize, const char* handlerName,
                           const char* inputName);
  bool isQuiet() const { return quiet_; }

 private:
  bool quiet_;
};

}  // namespace kestrelon::upx

#endif
