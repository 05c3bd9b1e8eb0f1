# The archive scan: the fake engine with the real unzip interface inside, fed hostile archives.
add_library(kestrelon_fake_unzip_engine MODULE fake_engine.cpp $<TARGET_OBJECTS:kestrelon_unzip>)
target_link_libraries(kestrelon_fake_unzip_engine PRIVATE kestrelon_api kestrelon_posix_file PkgConfig::LIBZIP)
set_target_properties(kestrelon_fake_unzip_engine PROPERTIES
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
kestrelon_test(app_archive_tests
  SOURCES archive_scan_test.cpp
  LIBS kestrelon_scan_test_support kestrelon_zip_fixture
  LABELS hostile)
target_compile_definitions(app_archive_tests PRIVATE
  FAKE_UNZIP_ENGINE_LIBRARY="$<TARGET_FILE:kestrelon_fake_unzip_engine>")
add_dependencies(app_archive_tests kestrelon_fake_unzip_engine)
# The engine is bound once per process, so the real one gets a test program of its own.
kestrelon_test(app_archive_real_engine_tests
  SOURCES archive_real_engine_test.cpp
  LIBS kestrelon_scan_test_support kestrelon_zip_fixture
  LABELS hostile)
add_dependencies(app_archive_real_engine_tests kestrelon_library kestrelon_default_patterns)
