/*
 * Builds the exception objects, the raise helpers that choose which one to throw, and the cleanup
 * of runtime class names for failure reports.
 */
#include "exceptions.h"

#include <cctype>

#include "options.h"

namespace kestrelon::upx {

// A null message is stored as empty, and hasMessage_ lets getMsg tell a null message apart from an
// empty one.
Throwable::Throwable(const char* message, int errorNumber, bool warning)
    : message_(message ? message : ""),
      hasMessage_(message != nullptr),
      errorNumber_(errorNumber),
      warning_(warning) {}

void raiseCantPack(const char* message) {
  // While compressing or listing file info the failure is CantPackException, otherwise
  // CantUnpackException; raiseCantUnpack and raiseFilterProblem follow the same rule.
  if (opt->command == CommandCompress || opt->command == CommandFileInfo)
    throw CantPackException(message);
  throw CantUnpackException(message);
}

void raiseCantUnpack(const char* message) { raiseCantPack(message); }

void raiseFilterProblem() { raiseCantPack("filter problem"); }

void raiseNotPacked(const char* message) {
  throw NotPackedException(message ? message : "not packed by UPX");
}

void raiseChecksumError() { throw Exception("checksum error"); }

void raiseCompressedDataViolation() { throw Exception("compressed data violation"); }

void raiseInternalError(const char* message) { throw InternalError(message); }

void raiseBadLoader() { raiseInternalError("bad loader"); }

void raiseIOException(const char* message, int errorNumber) {
  throw IOException(message, errorNumber);
}

void raiseEOFException(const char* message, int errorNumber) {
  // The default text is used only when both the message and the error number are absent.
  if (message == nullptr && errorNumber == 0) message = "premature end of file";
  throw EOFException(message, errorNumber);
}

std::string prettyName(const char* typeName) {
  if (typeName == nullptr) return {};
  // Skips leading digits, then a "class " prefix, so "12Foo" gives "Foo" and "class Foo" gives
  // "Foo".
  const char* p = typeName;
  while (std::isdigit(static_cast<unsigned char>(*p))) ++p;
  const std::string_view rest(p);
  if (rest.starts_with("class ")) p += 6;
  return p;
}

}  // namespace kestrelon::upx
