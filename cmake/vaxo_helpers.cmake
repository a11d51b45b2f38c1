# Build options every target of the project shares: warnings, sanitizers.
add_library(vaxo_build_options INTERFACE)
target_compile_options(vaxo_build_options INTERFACE
  -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion
  $<$<COMPILE_LANGUAGE:CXX>:-Wold-style-cast -Wnon-virtual-dtor>
  $<$<BOOL:${VAXO_WERROR}>:-Werror>)
# The numbers the tool prints and stores are pinned bit for bit on every
# target (the power function, shortest floats, CSV and JSON number text,
# positions, the progress bar's frames): every multiply and add rounds on its
# own. GCC fuses them on 64-bit Arm unless told not to; no fast-math anywhere.
# tests/build checks both.
target_compile_options(vaxo_build_options INTERFACE -ffp-contract=off)
# libstdc++ 12 inlined at -O3 makes g++ 12 report overlapping copies inside
# std::string concatenation that cannot happen (GCC bug 105651).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(vaxo_build_options INTERFACE $<$<COMPILE_LANGUAGE:CXX>:-Wno-restrict>)
endif()
if(VAXO_SANITIZE)
  target_compile_options(vaxo_build_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(vaxo_build_options INTERFACE -fsanitize=address,undefined)
endif()
if(VAXO_TSAN)
  target_compile_options(vaxo_build_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(vaxo_build_options INTERFACE -fsanitize=thread)
endif()

set(VAXO_SOURCE_ROOT ${PROJECT_SOURCE_DIR}/src)
set(VAXO_TEST_DATA ${PROJECT_SOURCE_DIR}/tests/data)

# vaxo_add_library(<name> SOURCES ... | HEADERS ... [DEPS ...] [PRIVATE_DEPS ...])
# The one static library of a component folder, named after the folder's
# path (cmake/vaxo_layout.cmake), linked into lumetra.so. A component of
# headers only (HEADERS) is an interface library.
function(vaxo_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;HEADERS;DEPS;PRIVATE_DEPS" ${ARGN})
  vaxo_check_component_name(${name})
  if(ARG_SOURCES)
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${VAXO_SOURCE_ROOT} ${PROJECT_BINARY_DIR}/generated)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE vaxo_build_options ${ARG_PRIVATE_DEPS})
  else()
    add_library(${name} INTERFACE ${ARG_HEADERS})
    target_include_directories(${name} INTERFACE ${VAXO_SOURCE_ROOT} ${PROJECT_BINARY_DIR}/generated)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# vaxo_add_test(<name> [PREFIX <text>] SOURCES ... DEPS ...)
# One GoogleTest binary; its cases are registered with ctest, their names
# preceded by PREFIX (for a second binary built from the same tests).
function(vaxo_add_test name)
  cmake_parse_arguments(ARG "" "PREFIX" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} vaxo_build_options GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE VAXO_TEST_DATA="${VAXO_TEST_DATA}")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 TEST_PREFIX "${ARG_PREFIX}"
    PROPERTIES ENVIRONMENT "VAXO_TEST_DATA=${VAXO_TEST_DATA}")
endfunction()

# vaxo_add_bench(<name> SOURCES ... DEPS ...)
function(vaxo_add_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} vaxo_build_options benchmark::benchmark)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
endfunction()

# vaxo_add_fuzz(<name> SOURCES ... DEPS ...)
# One libFuzzer binary, in <build>/fuzz. Its seeds are fuzz/corpus/<name
# without _fuzz>; ctest runs each of them through it once (label "fuzz":
# `ctest -L fuzz` runs them all), so a target that no longer builds or a seed
# that now fails breaks the test run, in seconds and without fuzzing; what
# a failing seed leaves goes to <build>/fuzz/artifacts, never into the
# sources. A campaign is run by hand (README).
function(vaxo_add_fuzz name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} vaxo_build_options)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz)
  string(REGEX REPLACE "_fuzz$" "" corpus ${name})
  # Files given as arguments are run once each; a folder would be fuzzed.
  file(GLOB seeds CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/fuzz/corpus/${corpus}/*)
  if(NOT seeds)
    message(FATAL_ERROR "${name} has no seeds in fuzz/corpus/${corpus}")
  endif()
  set(artifacts ${PROJECT_BINARY_DIR}/fuzz/artifacts)
  file(MAKE_DIRECTORY ${artifacts})
  add_test(NAME fuzz.${name}
    COMMAND ${name} -timeout=25 -rss_limit_mb=4096 -artifact_prefix=${artifacts}/${name}- ${seeds})
  set_tests_properties(fuzz.${name} PROPERTIES LABELS fuzz TIMEOUT 300)
endfunction()
