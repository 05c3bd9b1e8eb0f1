# The PE handler's structured fuzz target: forged packed PE files, damaged inside and out.
kestrelon_fuzz_target(pe_unpack_fuzzer
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/pe_unpack_fuzzer.cpp
  LIBS kestrelon_upx kestrelon_forge
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/pe_corpus)
