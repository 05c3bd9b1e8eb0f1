// Forged packed files of every format the unpacker restores, for the mutation run and the
// fuzz target's seeds.
#ifndef KESTRELON_TESTS_UNPACK_FIXTURES_H
#define KESTRELON_TESTS_UNPACK_FIXTURES_H

#include <string>
#include <vector>

#include "tests/forge/forge.h"

namespace kestrelon::upx::testing {

struct Fixture {
  std::string name;
  forge::Bytes packed;
  forge::Bytes original;  // what the packed file restores to
};

std::vector<Fixture> forgeFixtures();
std::vector<Fixture> dosFamilyFixtures();  // DOS EXE, DJGPP COFF and TMT (exe_fixtures.cpp)

// Sets the header checksum of the "UPX!" header at `offset` again after a change to it.
void resealHeader(forge::Bytes& packed, size_t offset);

}  // namespace kestrelon::upx::testing

#endif
