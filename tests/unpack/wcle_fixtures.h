// Forged Watcom LE programs for the mutation run, one per header version and method.
#ifndef KESTRELON_TESTS_UNPACK_WCLE_FIXTURES_H
#define KESTRELON_TESTS_UNPACK_WCLE_FIXTURES_H

#include <vector>

#include "fixtures.h"
#include "tests/forge/wcle_forge.h"

namespace kestrelon::upx::testing {

void appendWcleFixtures(std::vector<Fixture>& out);

// What a restored file holds for `program` packed with header `version`: the original, with
// the automatic data object number only where the trailer carries it (version 12).
forge::Bytes expectedWcleRestore(forge::LeProgram program, int version);

}  // namespace kestrelon::upx::testing

#endif
