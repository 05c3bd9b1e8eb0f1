# The Win32 PE handler's tests: parts on hand-made data, and round trips of real MinGW-built
# programs through the PE forge, judged by an outside PE parser.
add_subdirectory(${CMAKE_CURRENT_SOURCE_DIR}/originals ${CMAKE_CURRENT_BINARY_DIR}/pe-originals)

kestrelon_test(unpack_pe_tests
  SOURCES pe_parts_test.cpp pe_unpack_test.cpp pe_hostile_test.cpp pe_test_support.cpp
  LIBS kestrelon_unpack_test_support kestrelon_forge
  LABELS hostile)
add_dependencies(unpack_pe_tests pe_originals)
target_compile_definitions(unpack_pe_tests PRIVATE
  PE_ORIGINALS_DIR="${PE_ORIGINALS_DIR}"
  PE_COMPARE_SCRIPT="${CMAKE_CURRENT_SOURCE_DIR}/pe_compare.py")

# The scan road through the library's exports, with a pattern file made by kestrelon-mkdat.
kestrelon_test(unpack_pe_road_tests
  SOURCES pe_scan_road_test.cpp pe_test_support.cpp
  LIBS kestrelon_unpack_test_support kestrelon_forge kestrelon_api ${CMAKE_DL_LIBS}
  LABELS hostile)
add_dependencies(unpack_pe_road_tests pe_originals kestrelon_library kestrelon_mkdat)
target_compile_definitions(unpack_pe_road_tests PRIVATE
  PE_ORIGINALS_DIR="${PE_ORIGINALS_DIR}"
  PE_COMPARE_SCRIPT="${CMAKE_CURRENT_SOURCE_DIR}/pe_compare.py")
