# Shared target helpers: warnings, the program folder, tests and fuzz targets.

# The tests' scratch folder. Some tests reach their fixtures as the ordinary user nobody (also
# when they run as root), so it lies where every user can reach it, whatever the modes of the
# folders above the build: one per build folder, under the system's temporary folder.
string(MD5 test_tmp_key "${CMAKE_BINARY_DIR}")
string(SUBSTRING "${test_tmp_key}" 0 12 test_tmp_key)
set(KESTRELON_TEST_TMP /tmp/kestrelon-tests-${test_tmp_key})
file(MAKE_DIRECTORY ${KESTRELON_TEST_TMP})
file(CHMOD ${KESTRELON_TEST_TMP} DIRECTORY_PERMISSIONS
     OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(KESTRELON_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion
    -Wnon-virtual-dtor -Wold-style-cast -Wnull-dereference -Wimplicit-fallthrough)

# kestrelon_warnings(target): the project's warning set on our own code.
function(kestrelon_warnings target)
  target_compile_options(${target} PRIVATE
    $<$<COMPILE_LANGUAGE:CXX>:${KESTRELON_WARNINGS}>
    $<$<COMPILE_LANGUAGE:C>:-Wall -Wextra>)
endfunction()

# kestrelon_deliverable(target): puts a program or library into the program folder (the target
# kestrelon_program_folder builds them all).
function(kestrelon_deliverable target)
  set_property(GLOBAL APPEND PROPERTY KESTRELON_DELIVERABLES ${target})
  set_target_properties(${target} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${KESTRELON_PROGRAM_FOLDER}
    LIBRARY_OUTPUT_DIRECTORY ${KESTRELON_PROGRAM_FOLDER}
    BUILD_RPATH "$ORIGIN"
    INSTALL_RPATH "$ORIGIN")
endfunction()

# kestrelon_test_program(target): a program some test runs. The target kestrelon_tests builds
# them all with what they depend on, and nothing else: the sanitizer build has no use for the
# deliverables, tools and benchmarks that no test runs.
function(kestrelon_test_program target)
  set_property(GLOBAL APPEND PROPERTY KESTRELON_TEST_PROGRAMS ${target})
endfunction()

# kestrelon_test(name SOURCES ... LIBS ... [LABELS ...] [GUI | XVFB]): a GoogleTest program run by
# ctest. GUI tests get the offscreen Qt platform; an XVFB test runs as one test on a display of
# its own (Xvfb, through xvfb-run) with Qt's X11 platform, for what only a real X server shows.
function(kestrelon_test name)
  cmake_parse_arguments(T "GUI;XVFB" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  # One compiler run per test program: its files share the weight of the GoogleTest and Qt
  # headers, which they would otherwise each parse again. The names of a program's files must
  # therefore not clash, not even in their anonymous namespaces.
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON)
  kestrelon_test_program(${name})
  kestrelon_warnings(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} kestrelon_fixture_bytes
    GTest::gtest GTest::gmock GTest::gtest_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    KESTRELON_PROGRAM_FOLDER="${KESTRELON_PROGRAM_FOLDER}"
    KESTRELON_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    KESTRELON_TEST_TMP="${KESTRELON_TEST_TMP}")
  if(T_XVFB)
    find_program(KESTRELON_XVFB_RUN xvfb-run REQUIRED)
    add_test(NAME ${name}
      COMMAND ${KESTRELON_XVFB_RUN} -a -s "-screen 0 1280x1024x24 -nolisten tcp"
              $<TARGET_FILE:${name}>
      WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=xcb" LABELS "${T_LABELS}")
    return()
  endif()
  set(env "QT_QPA_PLATFORM=offscreen")
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests
    PROPERTIES ENVIRONMENT "${env}" LABELS "${T_LABELS}"
    DISCOVERY_TIMEOUT 60)
endfunction()

# kestrelon_fuzz_target(name SOURCES ... LIBS ... CORPUS dir): a libFuzzer target. In an ordinary
# build it links a small driver instead and runs as a regression test over its seed corpus. In
# the fuzz build its test fuzzes for KESTRELON_FUZZ_SECONDS from the seed corpus (what it finds
# goes into a folder of the build, never into the sources).
set(KESTRELON_FUZZ_SECONDS 10 CACHE STRING "How long each fuzz target runs as a test of the fuzz build")
function(kestrelon_fuzz_target name)
  cmake_parse_arguments(F "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  kestrelon_test_program(${name})
  kestrelon_warnings(${name})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  set_property(GLOBAL APPEND PROPERTY KESTRELON_FUZZ_TARGETS ${name})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  if(KESTRELON_FUZZ)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set(found ${CMAKE_BINARY_DIR}/fuzz-corpus/${name})
    file(MAKE_DIRECTORY ${found})
    add_test(NAME fuzz.${name}
      COMMAND ${name} -max_total_time=${KESTRELON_FUZZ_SECONDS} -timeout=30 -rss_limit_mb=2048
              -print_final_stats=1 ${found} ${F_CORPUS})
    set_tests_properties(fuzz.${name} PROPERTIES LABELS "fuzz")
  else()
    target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/fuzz/corpus_driver.cpp)
    add_test(NAME fuzz.${name} COMMAND ${name} ${F_CORPUS})
    set_tests_properties(fuzz.${name} PROPERTIES LABELS "fuzz")
  endif()
endfunction()
