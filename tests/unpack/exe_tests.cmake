# The DOS EXE, DJGPP COFF and TMT handlers' tests: round trips of generated originals through
# the forge, the handlers' parts on hand-made data, damaged files.
file(GLOB kestrelon_dos_family_tests CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/exe_*_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/djgpp_*_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tmt_*_test.cpp)
kestrelon_test(unpack_dos_family_tests
  SOURCES ${kestrelon_dos_family_tests}
  LIBS kestrelon_unpack_test_support kestrelon_forge
  LABELS hostile)
