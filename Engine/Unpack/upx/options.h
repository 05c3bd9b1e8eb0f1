// The process-wide options record. While a format handler exists, `opt` points at the
// handler's private copy; otherwise it points at `global_options`.
#ifndef KESTRELON_UNPACK_UPX_OPTIONS_H
#define KESTRELON_UNPACK_UPX_OPTIONS_H

#include <cstdint>

namespace kestrelon::upx {

enum Command : int32_t {
  CommandNone = 0,
  CommandCompress = 1,
  CommandDecompress = 2,
  CommandTest = 3,
  CommandList = 4,
  CommandFileInfo = 5,
};

enum OverlayMode : int32_t { OverlaySkip = 0, OverlayCopy = 1, OverlayStrip = 2 };

struct Options {
  int32_t command;
  int32_t method;
  int32_t level;
  int32_t filter;
  bool allFilters;
  int32_t backup;
  int32_t consoleMode;
  int32_t reserved;
  int32_t force;
  int32_t infoMode;
  bool switchA;
  bool switchB;
  bool noProgress;
  const char* outputName;
  int32_t smallLoader;
  int32_t verbose;
  bool toStdout;
  int32_t overlay;
  int32_t compressionParameters[7];
  struct {
    int32_t value;
    bool forceStub;
    bool flagB;
    bool noStub;
    bool flagD;
    int32_t value2;
    bool flagE;
  } format;
  int32_t w32peSettings[3];
  uint8_t compressResourceTypes[25];
  int32_t w32peStripRelocs;

  void reset();
};

extern Options global_options;
extern Options* opt;

}  // namespace kestrelon::upx

#endif
