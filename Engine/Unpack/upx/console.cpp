/*
 * Writes the unpacker's text to the standard output and error streams through one console driver
 * chosen at first use: none, a plain stream or a colour terminal. Every write ends in
 * writeNonBlocking, which polls before each chunk, drops what the stream cannot take at that
 * moment and holds SIGPIPE off for the calling thread. Failure reports are built from a Throwable
 * or from a format and shown in bright red on a terminal, and the colour is put back afterwards.
 * Informational lines appear only with infoMode above 0, and they are indented once a header has
 * been printed.
 */
#include "console.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "exceptions.h"
#include "file.h"
#include "options.h"
#include "platform/posix_file.h"
#include "text_util.h"

namespace kestrelon::upx {

namespace {

constexpr int ColourBrightRed = 12;
constexpr int ColourDefault = 7;

// Holds SIGPIPE off for the calling thread while we write to a stream that may be a closed
// pipe, and swallows the signal our write raised, so the host process lives on.
class SigpipeGuard {
 public:
  SigpipeGuard() {
    sigemptyset(&pipeSet_);
    sigaddset(&pipeSet_, SIGPIPE);
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    // A SIGPIPE that was already pending before the write was not raised by it, so the destructor
    // leaves that one alone.
    wasPending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipeSet_, &oldMask_);
  }
  ~SigpipeGuard() {
    if (!wasPending_) {
      const timespec zero{};
      // A zero timeout collects each SIGPIPE now pending without waiting, before the old mask
      // could let it be delivered.
      while (sigtimedwait(&pipeSet_, nullptr, &zero) > 0) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &oldMask_, nullptr);
  }
  SigpipeGuard(const SigpipeGuard&) = delete;
  SigpipeGuard& operator=(const SigpipeGuard&) = delete;

 private:
  sigset_t pipeSet_;
  sigset_t oldMask_;
  bool wasPending_ = false;
};

// Writes what the stream takes now; a full pipe or a stopped terminal drops the rest.
void writeNonBlocking(int fd, const char* text, size_t length) {
  SigpipeGuard guard;
  while (length > 0) {
    pollfd p{fd, POLLOUT, 0};
    // A zero poll timeout keeps the call from waiting, so a stream that is not writable right now
    // ends the write.
    if (poll(&p, 1, 0) != 1 || (p.revents & POLLOUT) == 0) return;
    // Writes at most 512 bytes per poll; after a short write it advances by what was taken and
    // polls again.
    const size_t chunk = length < 512 ? length : 512;
    const ssize_t n = posix::WriteOnce(fd, text, chunk);
    if (n <= 0) return;
    text += n;
    length -= static_cast<size_t>(n);
  }
}

struct ConsoleDriver {
  int (*init)(ConsoleStream stream, int setting, int currentMode);
  int (*setColor)(ConsoleStream stream, int colour);
  void (*write)(ConsoleStream stream, const char* text);
};

int noneInit(ConsoleStream, int, int) { return CON_NONE; }
int noneSetColor(ConsoleStream, int) { return -1; }
void noneWrite(ConsoleStream, const char*) {}

int streamInit(ConsoleStream, int, int) { return CON_STREAM; }
void streamWrite(ConsoleStream stream, const char* text) {
  writeNonBlocking(stream, text, std::strlen(text));
}

// A terminal gets its colours through ANSI codes in place of a console window.
int terminalColour = ColourDefault;
int terminalInit(ConsoleStream, int setting, int) {
  // Accepts setting 0 or 3 to 5. Any other setting returns 0, which never beats the mode already
  // held, so the terminal driver is not chosen.
  if (setting != 0 && (setting < 3 || setting > 5)) return 0;
  return CON_TERMINAL;
}
int terminalSetColor(ConsoleStream stream, int colour) {
  const int previous = terminalColour;
  terminalColour = colour;
  // Only bright red has its own code; every other colour resets the attributes, and a code is
  // written only when the colour changes.
  const char* code = colour == ColourBrightRed ? "\x1b[1;31m" : "\x1b[0m";
  if (colour != previous) writeNonBlocking(stream, code, std::strlen(code));
  return previous;
}

const ConsoleDriver console_none{noneInit, noneSetColor, noneWrite};
const ConsoleDriver console_stream{streamInit, noneSetColor, streamWrite};
const ConsoleDriver console_terminal{terminalInit, terminalSetColor, streamWrite};

const ConsoleDriver* con = nullptr;  // chosen at the first output of the process
int con_mode = CON_INIT;

void tryDriver(const ConsoleDriver& driver, ConsoleStream stream) {
  const int mode = driver.init(stream, opt->consoleMode, con_mode);
  // Modes rank NONE 1 < STREAM 2 < TERMINAL 5, so a driver replaces the current one only when its
  // mode is higher.
  if (mode > con_mode) {
    con = &driver;
    con_mode = mode;
  }
}

const ConsoleDriver& activeDriver(ConsoleStream stream) {
  // The choice is made once per process. console_none always wins the first try from CON_INIT, and
  // consoleMode 1 or toStdout keep it. The terminal driver is tried only when all three standard
  // streams are terminals.
  if (con == nullptr) {
    tryDriver(console_none, stream);
    if (opt->consoleMode != 1 && !opt->toStdout) {
      tryDriver(console_stream, stream);
      if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO) && isatty(STDERR_FILENO))
        tryDriver(console_terminal, stream);
    }
  }
  return *con;
}

int vformat(char* buffer, size_t size, const char* format, va_list args)
    __attribute__((format(printf, 3, 0)));
int vformat(char* buffer, size_t size, const char* format, va_list args) {
  return boundedFormat(buffer, size, format, args);
}

void writeReportPiece(const char* text) {
  // When stderr is a terminal and output does not go to stdout, the pieces pass through the chosen
  // driver; in every other case they go straight to the error descriptor.
  if (isatty(STDERR_FILENO) && !opt->toStdout)
    activeDriver(Stderr).write(Stderr, text);
  else
    writeNonBlocking(STDERR_FILENO, text, std::strlen(text));
}

void printFailureReport(const char* inputName, const char* text) {
  const int previous = consoleSetColor(Stderr, ColourBrightRed);
  writeReportPiece(": ");
  writeReportPiece(inputName ? inputName : "");
  writeReportPiece(": ");
  writeReportPiece(text);
  writeReportPiece("\n");
  // Puts back the colour returned by the first call; with a driver that has no colours, that value
  // is -1 and noneSetColor ignores it.
  consoleSetColor(Stderr, previous);
}

bool infoIndent = false;

void infoLine(bool indent, const char* format, va_list args) __attribute__((format(printf, 2, 0)));
void infoLine(bool indent, const char* format, va_list args) {
  char text[1024];
  // An indented line starts with 4 spaces, and the format fills the rest of the 1024 bytes.
  const size_t skip = indent ? 4 : 0;
  std::memset(text, ' ', skip);
  vformat(text + skip, sizeof text - skip, format, args);
  // With toStdout the info line goes to the error stream instead of the standard output.
  consolePrint(opt->toStdout ? Stderr : Stdout, "%s\n", text);
}

}  // namespace

int boundedFormat(char* buffer, size_t size, const char* format, va_list args) {
  // A zero size leaves the buffer untouched, since there is no room even for the terminator.
  if (size == 0) return 0;
  const int length = std::vsnprintf(buffer, size, format, args);
  // A format error yields an empty text and length 0 rather than an unterminated buffer.
  if (length < 0) {
    buffer[0] = '\0';
    return 0;
  }
  return length;
}

void consolePrint(ConsoleStream stream, const char* format, ...) {
  char text[2000];
  va_list args;
  va_start(args, format);
  vformat(text, sizeof text, format, args);
  va_end(args);
  activeDriver(stream).write(stream, text);
}

int consoleSetColor(ConsoleStream stream, int colour) {
  return activeDriver(stream).setColor(stream, colour);
}

void writeStderrLine(const char* text) {
  writeNonBlocking(STDERR_FILENO, text, std::strlen(text));
  writeNonBlocking(STDERR_FILENO, "\n", 1);
}

void printFailure(const char* inputName, const Throwable& failure) {
  std::string text = prettyName(failure.typeName());
  if (failure.getMsg() != nullptr) text.append(": ").append(failure.getMsg());
  if (failure.getErrno() != 0) text.append(": ").append(std::strerror(failure.getErrno()));
  // The type name, message and strerror text together are cut to 1023 characters.
  if (text.size() > 1023) text.resize(1023);
  printFailureReport(inputName, text.c_str());
}

void printFailureText(const char* inputName, const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  vformat(text, sizeof text, format, args);
  va_end(args);
  printFailureReport(inputName, text);
}

void printUnhandled(const char* inputName, const std::exception* failure) {
  if (failure != nullptr)
    printFailureText(inputName, "unhandled exception: %s\n", prettyName(failure->what()).c_str());
  else
    printFailureText(inputName, "internal error: unhandled exception!\n");
  printFailureText(inputName, "  this file has possibly been modified/hacked; take care!\n");
}

void printInfoHeader(const char* format, ...) {
  if (opt->infoMode <= 0) return;
  va_list args;
  va_start(args, format);
  infoLine(false, format, args);
  va_end(args);
  // From here on, printInfo indents its lines by 4 spaces.
  infoIndent = true;
}

void printInfo(const char* format, ...) {
  if (opt->infoMode <= 0) return;
  va_list args;
  va_start(args, format);
  infoLine(infoIndent, format, args);
  va_end(args);
}

void printInfoWarning(const char* format, ...) {
  if (opt->infoMode <= 0) return;
  char text[1024];
  va_list args;
  va_start(args, format);
  vformat(text, sizeof text, format, args);
  va_end(args);
  printInfo("[WARNING] %s\n", text);
}

void printInfoWriting(const char* name, long size) {
  printInfo("Writing %s: %ld bytes", name, size);
}

UiPacker::UiPacker() : quiet_(opt->verbose < 0) {}

void UiPacker::onUnpackStart(const OutputFile*) {}

void UiPacker::onUnpackEnd(const OutputFile* output, int64_t inputFileSize, const char* handlerName,
                           const char* inputName) {
  if (quiet_) return;
  const char* name = opt->outputName;
  // The name falls back from outputName to "<stdout>" when writing to stdout, and otherwise to the
  // input's name.
  if (name == nullptr) name = opt->toStdout ? "<stdout>" : inputName;
  const int64_t written = output ? output->getBytesWritten() : 0;
  const uint32_t ratio =
      getRatio(static_cast<uint64_t>(written), static_cast<uint64_t>(inputFileSize));
  char ratioText[32];
  // The ratio counts 10000 per percent, so 456789 prints " 45.67%"; a value of 1000000 or more
  // prints "overlay".
  if (ratio >= 1000000)
    std::snprintf(ratioText, sizeof ratioText, "overlay");
  else
    std::snprintf(ratioText, sizeof ratioText, "%3u.%02u%%", ratio / 10000, (ratio % 10000) / 100);
  char formatName[14];
  centerText(formatName, sizeof formatName, handlerName);
  consolePrint(Stdout, "%10ld <-%10ld  %7s  %13s  %s\n", static_cast<long>(written),
               static_cast<long>(inputFileSize), ratioText, formatName, fileBaseName(name));
}

}  // namespace kestrelon::upx
