// Chooses the format handler for a file by trying every handler in a fixed order, then lets
// the chosen one unpack.
#ifndef KESTRELON_UNPACK_UPX_PACKMASTER_H
#define KESTRELON_UNPACK_UPX_PACKMASTER_H

#include <memory>
#include <span>

#include "packer.h"

namespace kestrelon::upx {

using HandlerFactory = std::unique_ptr<Packer> (*)(InputFile*);

template <class Handler>
std::unique_ptr<Packer> makeHandler(InputFile* f) {
  return std::make_unique<Handler>(f);
}

class PackMaster {
 public:
  explicit PackMaster(InputFile* f);
  PackMaster(const PackMaster&) = delete;
  PackMaster& operator=(const PackMaster&) = delete;
  ~PackMaster();

  void unpackTo(OutputFile* fo);
  const Packer* handler() const { return packer_.get(); }

  // The probe order: handlers that may sit behind a DOS stub first (skipped with forceStub),
  // then the others.
  static std::span<const HandlerFactory> stubHandlers();
  static std::span<const HandlerFactory> otherHandlers();

 private:
  std::unique_ptr<Packer> findUnpacker();

  InputFile* fi_;
  std::unique_ptr<Packer> packer_;
};

}  // namespace kestrelon::upx

#endif
