#include "packmaster.h"

#include <unistd.h>

#include <cstring>

#include "exceptions.h"
#include "p_com.h"
#include "p_djgpp2.h"
#include "p_exe.h"
#include "p_tmt.h"
#include "p_tos.h"
#include "p_unix.h"
#include "p_w32pe.h"
#include "p_wcle.h"

namespace kestrelon::upx {

namespace {

// Order matters: a handler earlier in the list sees the file first. Handlers of the other
// executable formats slot in at their places (djgpp2/coff, tmt/adam, watcom/le and win32/pe
// in the first list; dos/exe at the head of the second).
const HandlerFactory StubHandlers[] = {
    &makeHandler<PackDjgpp2>,
    &makeHandler<PackTmt>,
    &makeHandler<PackWcle>,
    &makeHandler<PackW32Pe>,
};

const HandlerFactory OtherHandlers[] = {
    &makeHandler<PackExe>, &makeHandler<PackTos>, &makeHandler<PackLinuxI386>,
    &makeHandler<PackSys>, &makeHandler<PackCom>,
};

// Creates the handler and asks it; an IOException (the file is too short for its reads and
// the like) is a refusal, every other failure ends the search.
std::unique_ptr<Packer> tryHandler(HandlerFactory factory, InputFile* f) {
  std::unique_ptr<Packer> handler = factory(f);
  try {
    handler->resetPackHeader();
    f->seek(0, SEEK_SET);
    if (handler->probeUnpack()) {
      f->seek(0, SEEK_SET);
      return handler;
    }
  } catch (const IOException&) {
  }
  return nullptr;
}

}  // namespace

std::span<const HandlerFactory> PackMaster::stubHandlers() { return StubHandlers; }
std::span<const HandlerFactory> PackMaster::otherHandlers() { return OtherHandlers; }

PackMaster::PackMaster(InputFile* f) : fi_(f) {
  checkInternal(opt == &global_options, "PackMaster without global options");
}

PackMaster::~PackMaster() { packer_.reset(); }

std::unique_ptr<Packer> PackMaster::findUnpacker() {
  if (!opt->format.forceStub) {
    for (HandlerFactory factory : stubHandlers())
      if (auto handler = tryHandler(factory, fi_)) return handler;
  }
  for (HandlerFactory factory : otherHandlers())
    if (auto handler = tryHandler(factory, fi_)) return handler;
  raiseNotPacked("not packed by UPX");
}

void PackMaster::unpackTo(OutputFile* fo) {
  packer_ = findUnpacker();
  checkInternal(std::strlen(packer_->getName()) <= 11, "handler name too long");
  fi_ = nullptr;
  packer_->runUnpack(fo);
}

}  // namespace kestrelon::upx
