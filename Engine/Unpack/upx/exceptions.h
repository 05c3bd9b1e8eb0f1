// The unpacker's exception family. Every failure travels up to UnpackFile as one of these;
// nothing below the entry returns an error code for a data fault.
#ifndef KESTRELON_UNPACK_UPX_EXCEPTIONS_H
#define KESTRELON_UNPACK_UPX_EXCEPTIONS_H

#include <exception>
#include <string>

namespace kestrelon::upx {

class Throwable : public std::exception {
 public:
  Throwable(const char* message, int errorNumber, bool warning);
  const char* what() const noexcept override { return message_.c_str(); }
  const char* getMsg() const noexcept { return hasMessage_ ? message_.c_str() : nullptr; }
  int getErrno() const noexcept { return errorNumber_; }
  bool isWarning() const noexcept { return warning_; }
  // The printable class name that failure reports carry.
  virtual const char* typeName() const noexcept { return "Throwable"; }

 private:
  std::string message_;
  bool hasMessage_;
  int errorNumber_;
  bool warning_;
};

#define KESTRELON_UPX_EXCEPTION(Name, Base, defaultWarning)           \
  class Name : public Base {                                          \
   public:                                                            \
    explicit Name(const char* message = nullptr, int errorNumber = 0, \
                  bool warning = defaultWarning)                      \
        : Base(message, errorNumber, warning) {}                      \
    const char* typeName() const noexcept override { return #Name; }  \
  };

KESTRELON_UPX_EXCEPTION(Exception, Throwable, false)
KESTRELON_UPX_EXCEPTION(CantPackException, Exception, false)
KESTRELON_UPX_EXCEPTION(UnknownExecutableFormatException, CantPackException, false)
KESTRELON_UPX_EXCEPTION(NotCompressibleException, CantPackException, false)
KESTRELON_UPX_EXCEPTION(AlreadyPackedException, CantPackException, true)
KESTRELON_UPX_EXCEPTION(CantUnpackException, Exception, false)
KESTRELON_UPX_EXCEPTION(NotPackedException, CantUnpackException, true)
KESTRELON_UPX_EXCEPTION(IOException, Exception, false)
KESTRELON_UPX_EXCEPTION(EOFException, IOException, false)
KESTRELON_UPX_EXCEPTION(FileNotFoundException, IOException, false)
KESTRELON_UPX_EXCEPTION(FileAlreadyExistsException, IOException, false)
// The output could not be created or written (a full disk): the input is not at fault.
KESTRELON_UPX_EXCEPTION(OutputException, IOException, false)
// The input could not be opened or a read of it failed (EIO): its bytes are not at fault, they
// were never seen.
KESTRELON_UPX_EXCEPTION(InputException, IOException, false)
KESTRELON_UPX_EXCEPTION(OverlayException, Exception, false)
KESTRELON_UPX_EXCEPTION(Error, Throwable, false)
KESTRELON_UPX_EXCEPTION(InternalError, Error, false)

#undef KESTRELON_UPX_EXCEPTION

[[noreturn]] void raiseCantPack(const char* message);
[[noreturn]] void raiseCantUnpack(const char* message);
[[noreturn]] void raiseFilterProblem();
[[noreturn]] void raiseNotPacked(const char* message = nullptr);
[[noreturn]] void raiseChecksumError();
[[noreturn]] void raiseCompressedDataViolation();
[[noreturn]] void raiseInternalError(const char* message);
[[noreturn]] void raiseBadLoader();
[[noreturn]] void raiseIOException(const char* message, int errorNumber = 0);
[[noreturn]] void raiseEOFException(const char* message = nullptr, int errorNumber = 0);

// An internal consistency check: a broken invariant ends the running call with result 20,
// never the process.
inline void checkInternal(bool condition, const char* what) {
  if (!condition) raiseInternalError(what);
}

// Strips the decorations a runtime may put in front of a class name.
std::string prettyName(const char* typeName);

}  // namespace kestrelon::upx

#endif
