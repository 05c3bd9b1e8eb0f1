# The Watcom LE handler's tests: the LE file reader and writer, the handler's parts, round
# trips through the LE forge and damaged packed files.
kestrelon_test(unpack_wcle_tests
  SOURCES wcle_le_file_test.cpp wcle_unpack_test.cpp
  LIBS kestrelon_unpack_test_support kestrelon_forge
  LABELS hostile)
