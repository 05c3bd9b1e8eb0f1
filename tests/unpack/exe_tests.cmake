# The DOS EXE, DJGPP COFF and TMT handlers' tests: round trips of generated originals through
# the forge, the handlers' parts on hand-made data, damaged files.
kestrelon_test(unpack_dos_family_tests
  SOURCES djgpp_unpack_test.cpp exe_unpack_test.cpp tmt_unpack_test.cpp
  LIBS kestrelon_unpack_test_support kestrelon_forge
  LABELS hostile)
