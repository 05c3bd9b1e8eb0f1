// Forged DOS EXE, DJGPP COFF and TMT files for the mutation run and the fuzz seeds.
#include "fixtures.h"
#include "tests/forge/djgpp_forge.h"
#include "tests/forge/exe_forge.h"
#include "tests/forge/tmt_forge.h"

namespace kestrelon::upx::testing {

// For each method from 2 to 7 this pushes three fixtures, an EXE, a DJGPP and a TMT one, which
// makes 18 in all. Each fixture pairs the packed bytes with the bytes the unpack must give back.
std::vector<Fixture> dosFamilyFixtures() {
  std::vector<Fixture> out;
  for (int method : {2, 3, 4, 5, 6, 7}) {
    const std::string m = std::to_string(method);
    forge::MzProgramSpec spec;
    spec.imageLength = 3000;
    // Seeding with the method gives each method different image bytes.
    spec.seed = static_cast<uint32_t>(method);
    spec.relocations = {{0x10, 0}, {0x30, 0}, {0x400, 0}, {0x08, 0x20}, {0x60, 0x21}};
    spec.overlay = forge::sampleBytes(static_cast<size_t>(method) * 20, 2);
    const forge::Bytes mz = forge::makeMzProgram(spec);
    forge::ExeOptions exe;
    exe.method = method;
    // Even methods use format 3 and odd ones format 7. The trailer is 0x00 for methods 3 and 6 and
    // 0x3E for the others, so every pairing of format and trailer appears.
    exe.format = method % 2 == 0 ? 3 : 7;
    exe.trailer = method % 3 == 0 ? 0x00 : 0x3E;
    out.push_back({"exe-m" + m, forge::packExe(mz, exe), mz});

    forge::CoffSpec coff;
    coff.textLength = 2500;
    coff.dataLength = 300;
    coff.seed = static_cast<uint32_t>(method);
    const forge::Bytes image = forge::makeCoffImage(coff);
    forge::DjgppOptions djgpp;
    djgpp.method = method;
    // Only method 4 uses header version 10. Methods 3 and 6 are packed without a filter, and the
    // others use 0x26.
    djgpp.version = method == 4 ? 10 : 11;
    djgpp.filter = method % 3 == 0 ? 0 : 0x26;
    djgpp.cto = 0x40;
    djgpp.stub = forge::makeGo32Stub(2, 0);
    djgpp.allegro = forge::makeAllegroDataFile(64, 5);
    // The expected bytes are the stub, then the COFF image, then the Allegro data file, in that
    // order.
    forge::Bytes restored = djgpp.stub;
    restored.insert(restored.end(), image.begin(), image.end());
    restored.insert(restored.end(), djgpp.allegro.begin(), djgpp.allegro.end());
    out.push_back({"djgpp-m" + m, forge::packDjgpp(image, djgpp), restored});

    forge::AdamSpec adam;
    adam.imageLength = 2500;
    adam.relocations = {4, 40, 41, 600, 2400};
    adam.seed = static_cast<uint32_t>(method);
    adam.overlay = forge::sampleBytes(static_cast<size_t>(method) * 10, 7);
    const forge::Bytes stub = forge::makeMzStub(600, method % 2 == 0 ? 0x300 : 0);
    forge::Bytes tmt = stub;
    // For even methods the stub is padded with 0xF4 up to 0x300 bytes before the program; odd
    // methods use the stub as it is.
    tmt.resize(method % 2 == 0 ? 0x300 : stub.size(), 0xF4);
    const forge::Bytes program = forge::makeAdamProgram(adam);
    tmt.insert(tmt.end(), program.begin(), program.end());
    forge::TmtOptions tmtOptions;
    tmtOptions.method = method;
    tmtOptions.version = method == 4 ? 10 : 11;
    tmtOptions.filter = method % 3 == 0 ? 0 : 0x26;
    tmtOptions.cto = 0x33;
    // packTmt is given the offset of the program inside tmt, which is the stub plus its padding.
    out.push_back({"tmt-m" + m, forge::packTmt(tmt, tmt.size() - program.size(), tmtOptions), tmt});
  }
  return out;
}

}  // namespace kestrelon::upx::testing
