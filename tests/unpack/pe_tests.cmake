# The Win32 PE handler's tests: parts on hand-made data, and round trips of real MinGW-built
# programs through the PE forge, judged by an outside PE parser.
add_subdirectory(${CMAKE_CURRENT_SOURCE_DIR}/originals ${CMAKE_CURRENT_BINARY_DIR}/pe-originals)

# The originals and the outside parser, for both PE test programs.
add_library(kestrelon_pe_test_support STATIC pe_test_support.cpp)
target_link_libraries(kestrelon_pe_test_support PUBLIC kestrelon_unpack_test_support kestrelon_forge)
target_compile_definitions(kestrelon_pe_test_support PRIVATE
  PE_ORIGINALS_DIR="${PE_ORIGINALS_DIR}"
  PE_COMPARE_SCRIPT="${CMAKE_CURRENT_SOURCE_DIR}/pe_compare.py")
kestrelon_warnings(kestrelon_pe_test_support)

kestrelon_test(unpack_pe_tests
  SOURCES pe_parts_test.cpp pe_unpack_test.cpp pe_hostile_test.cpp
  LIBS kestrelon_pe_test_support
  LABELS hostile)
add_dependencies(unpack_pe_tests pe_originals)

# The scan road through the library's exports, with a pattern file made by kestrelon-mkdat.
kestrelon_test(unpack_pe_road_tests
  SOURCES pe_scan_road_test.cpp
  LIBS kestrelon_pe_test_support kestrelon_api ${CMAKE_DL_LIBS}
  LABELS hostile)
add_dependencies(unpack_pe_road_tests pe_originals kestrelon_library kestrelon_mkdat)
