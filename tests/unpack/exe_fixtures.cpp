// Forged DOS EXE, DJGPP COFF and TMT files for the mutation run and the fuzz seeds.
#include "djgpp_forge.h"
#include "exe_forge.h"
#include "fixtures.h"

namespace kestrelon::upx::testing {

std::vector<Fixture> dosFamilyFixtures() {
  std::vector<Fixture> out;
  for (int method : {2, 3, 4, 5, 6, 7}) {
    const std::string m = std::to_string(method);
    forge::MzProgramSpec spec;
    spec.imageLength = 3000;
    spec.seed = static_cast<uint32_t>(method);
    spec.relocations = {{0x10, 0}, {0x30, 0}, {0x400, 0}, {0x08, 0x20}, {0x60, 0x21}};
    spec.overlay = forge::sampleBytes(static_cast<size_t>(method) * 20, 2);
    const forge::Bytes program = forge::makeMzProgram(spec);
    forge::ExeOptions exe;
    exe.method = method;
    exe.format = method % 2 == 0 ? 3 : 7;
    exe.trailer = method % 3 == 0 ? 0x00 : 0x3E;
    out.push_back({"exe-m" + m, forge::packExe(program, exe), program});

    forge::CoffSpec coff;
    coff.textLength = 2500;
    coff.dataLength = 300;
    coff.seed = static_cast<uint32_t>(method);
    const forge::Bytes image = forge::makeCoffImage(coff);
    forge::DjgppOptions djgpp;
    djgpp.method = method;
    djgpp.version = method == 4 ? 10 : 11;
    djgpp.filter = method % 3 == 0 ? 0 : 0x26;
    djgpp.cto = 0x40;
    djgpp.stub = forge::makeGo32Stub(2, 0);
    djgpp.allegro = forge::makeAllegroDataFile(64, 5);
    forge::Bytes restored = djgpp.stub;
    restored.insert(restored.end(), image.begin(), image.end());
    restored.insert(restored.end(), djgpp.allegro.begin(), djgpp.allegro.end());
    out.push_back({"djgpp-m" + m, forge::packDjgpp(image, djgpp), restored});
  }
  return out;
}

}  // namespace kestrelon::upx::testing
