// The base of every format handler: the input, the pack header and the common unpack steps
// (header reading, decompression with checksums, overlay and stub copying, relocations).
#ifndef KESTRELON_UNPACK_UPX_PACKER_H
#define KESTRELON_UNPACK_UPX_PACKER_H

#include <cstdint>
#include <memory>
#include <vector>

#include "console.h"
#include "file.h"
#include "mem_buffer.h"
#include "options.h"
#include "pack_header.h"

namespace kestrelon::upx {

class Packer {
 public:
  explicit Packer(InputFile* f);
  Packer(const Packer&) = delete;
  Packer& operator=(const Packer&) = delete;
  virtual ~Packer();

  // The highest header version this handler reads.
  virtual int getHandlerVersion() const { return 11; }
  virtual int getFormatId() const = 0;
  // At most 11 characters.
  virtual const char* getName() const = 0;
  // The filter ids the handler uses, ended by a negative value, or nullptr.
  virtual const int* getFilterList() const { return nullptr; }
  virtual bool acceptsHeaderVersion(int version) const { return version >= 8; }
  virtual bool acceptsFormatId(int format) const { return format == getFormatId(); }
  virtual void unpackInto(OutputFile* fo) = 0;
  // True when the input is packed in this handler's format. Raises on a damaged header of
  // the right shape; an IOException counts as a refusal.
  virtual bool probeUnpack() = 0;

  // Checks `c_len` input bytes against `c_adler` (when verifying), decompresses them into
  // exactly `u_len` bytes and checks those against `u_adler`. Both spans are checked against
  // the header's lengths first.
  virtual void decompressBlock(const uint8_t* in, uint64_t inAvailable, uint8_t* out,
                               uint64_t outRoom, bool verify = true);
  // Reads up to `length` bytes (from `seekOffset` when it is 0 or more) and finds, fills and
  // checks the pack header in them. False when there is no "UPX!" or the format is not ours.
  // `buffer` may be nullptr (then length is at most 1024).
  virtual bool readPackedHeader(int length, int64_t seekOffset, uint8_t* buffer = nullptr);
  virtual bool isValidFilter(int filterId) const;
  virtual void noteOverlay(int64_t size);
  // Copies the last `overlaySize` bytes of the input through `buffer` (at most `bufferSize`
  // bytes at a time); `seekFirst` seeks to them first.
  virtual void copyOverlayTo(OutputFile* fo, int64_t overlaySize, MemBuffer& buffer,
                             uint64_t bufferSize, bool seekFirst = true);
  // Decodes a relocation stream that starts at `*position` and must end before `streamEnd`.
  // Every position must leave 4 bytes inside an image of `imageSize` bytes; with `swap` the
  // 32-bit value there is byte-reversed in `image`. The table is kept in `relocs`; returns its
  // number of entries and advances `*position` past the end mark.
  virtual uint32_t decodeRelocations(const uint8_t** position, const uint8_t* streamEnd,
                                     uint8_t* image, uint64_t imageSize, bool swap);

  void runUnpack(OutputFile* fo);
  void resetPackHeader();
  void copyStubTo(InputFile* fi, OutputFile* fo, int64_t size);

  const PackHeader& packHeader() const { return ph; }
  const std::vector<uint32_t>& relocationTable() const { return relocs; }

 protected:
  InputFile* fi;
  int64_t file_size;
  PackHeader ph{};
  // Work buffers released with the handler.
  MemBuffer ibuf;
  MemBuffer obuf;
  MemBuffer wbuf;
  std::vector<uint32_t> relocs;
  std::unique_ptr<UiPacker> uip;
  Options local_options{};
  Options* saved_opt;
};

}  // namespace kestrelon::upx

#endif
