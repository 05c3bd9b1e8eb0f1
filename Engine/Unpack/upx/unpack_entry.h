// Entries of the executable unpacker, called by the library's two unpacking exports.
#ifndef KESTRELON_UNPACK_UPX_UNPACK_ENTRY_H
#define KESTRELON_UNPACK_UPX_UNPACK_ENTRY_H

namespace kestrelon::upx {

inline constexpr int UnpackOk = 0;
inline constexpr int UnpackFailed = 20;

// Restores a packed executable. 0 when the output was written completely, 20 for any failure
// (then no output file is left unless one existed before the call, which is never touched).
// When the failure was the output's and not the input's (it could not be created or written: a
// full disk, a folder that refuses it), `outputError`, if given, receives the errno that says
// why; it is left 0 otherwise. When the input could not be opened or a read of it failed,
// `inputError`, if given, receives the errno in the same way.
int UnpackFile(const char* input, const char* output, int* outputError = nullptr,
               int* inputError = nullptr);

// Runs the program under the debug interface and writes its memory image; see the DumpResult
// codes in kestrelon.h.
int DumpUnpackedImage(const char* input, const char* output);

}  // namespace kestrelon::upx

#endif
