/*
 * Builds the list of forged fixtures that the mutation run and the fuzz seeds use. For each method
 * from 2 to 7, it packs one code sample as COM and SYS, one TOS program with an overlay, and one
 * Linux ELF sample. It then appends the DOS-family and WCLE fixtures. Each fixture pairs the
 * packed bytes with the exact bytes that unpacking must give. resealHeader recomputes the header
 * checksum so that an edited header still passes its check.
 */
#include "fixtures.h"

#include <algorithm>

#include "wcle_fixtures.h"

namespace kestrelon::upx::testing {

using forge::Bytes;

std::vector<Fixture> forgeFixtures() {
  std::vector<Fixture> out;
  const Bytes code = forge::sampleBytes(3000, 17, true);
  for (int method : {2, 3, 4, 5, 6, 7}) {
    const std::string m = std::to_string(method);
    forge::DosOptions dos;
    dos.method = method;
    // Methods 3 and 6 get no filter; the others get 1 + method, so 2→3, 4→5, 5→6 and 7→8.
    dos.filter = method % 3 == 0 ? 0 : 1 + method;
    out.push_back({"com-m" + m, forge::packCom(code, dos), code});
    out.push_back({"sys-m" + m, forge::packSys(code, dos), code});

    const Bytes program =
        forge::makeTosProgram(2000, 400, static_cast<uint32_t>(method), method % 2 == 0);
    const Bytes overlay = forge::sampleBytes(method * 10, 3);
    forge::TosOptions tos;
    tos.method = method;
    tos.absolute = method % 2 == 0;
    // The expected restoration of a TOS file is the program followed by its overlay.
    Bytes restored = program;
    restored.insert(restored.end(), overlay.begin(), overlay.end());
    out.push_back({"tos-m" + m, forge::packTos(program, overlay, tos), restored});

    forge::LinuxOptions linux;
    linux.method = method;
    // Method 2 is forged as header version 8, every other method as version 11.
    linux.version = method == 2 ? 8 : 11;
    linux.blockSize = 1024;
    linux.loaderLength = 64;
    const Bytes elf = forge::sampleBytes(4000, 23);
    out.push_back({"linux-m" + m, forge::packLinux(elf, linux), elf});
  }
  for (Fixture& f : dosFamilyFixtures()) out.push_back(std::move(f));
  appendWcleFixtures(out);
  return out;
}

void resealHeader(Bytes& packed, size_t offset) {
  // Headers that run past the buffer, or whose version is below 10 and so has no checksum, are
  // left as they are.
  if (offset + 8 > packed.size()) return;
  const int version = packed[offset + 4];
  if (version < 10) return;
  const size_t size = static_cast<size_t>(forge::headerSize(version, packed[offset + 5]));
  if (offset + size > packed.size()) return;
  unsigned sum = 0;
  // The checksum is the sum of the header bytes from the version byte up to, but not including,
  // the last byte, taken mod 251 and stored in that last byte.
  for (size_t i = offset + 4; i + 1 < offset + size; ++i) sum += packed[i];
  packed[offset + size - 1] = static_cast<uint8_t>(sum % 251);
}

}  // namespace kestrelon::upx::testing
