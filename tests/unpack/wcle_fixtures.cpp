/*
 * Builds the Watcom LE mutation fixtures. Each row of kinds gives the header version, method,
 * filter and call-trick byte for one packed program. expectedWcleRestore gives the bytes that its
 * unpacking must produce.
 */
#include "wcle_fixtures.h"

#include <string>

namespace kestrelon::upx::testing {

forge::Bytes expectedWcleRestore(forge::LeProgram program, int version) {
  // The trailer below version 12 cannot carry the number, so the expected file has 0 there.
  if (version < 12) program.autoDataObject = 0;
  return forge::buildLe(program);
}

void appendWcleFixtures(std::vector<Fixture>& out) {
  const struct {
    int version;
    int method;
    int filter;
    uint8_t cto;
  } kinds[] = {
      {12, 2, 0x26, 0x7E}, {11, 5, 0x11, 0}, {10, 6, 0x24, 0x3A}, {9, 7, 0x26, 0x55}, {8, 3, 0, 0}};
  for (const auto& k : kinds) {
    forge::LeProgram program =
        forge::sampleLeProgram(static_cast<uint32_t>(k.version), k.filter != 0);
    // Each program sets object 2, so versions that keep it and versions that drop it give
    // different expectations.
    program.autoDataObject = 2;
    forge::WcleOptions options;
    options.version = k.version;
    options.method = k.method;
    options.filter = k.filter;
    options.cto = k.cto;
    out.push_back({"wcle-v" + std::to_string(k.version) + "-m" + std::to_string(k.method),
                   forge::packWcle(program, options), expectedWcleRestore(program, k.version)});
  }
}

}  // namespace kestrelon::upx::testing
