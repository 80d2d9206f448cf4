# Warnings, sanitizers and build-cost settings for the project's own targets.
#
# The build budget (docs/BUILD.md) rests on the choices made here: unity batches (the JSON,
# logging and model templates are instantiated once a batch instead of once a source),
# precompiled outside headers, a sanitizer build at -Og with line tables only (-g1: enough
# for sanitizer stacks, half the object size), benchmarks built there without instrumentation,
# and programs linked by mold.

option(VESK_WERROR "Treat compiler warnings as errors (scripts/test and CI turn it on)" OFF)
option(VESK_UNITY "Compile each target's sources in unity batches" ON)
set(VESK_UNITY_BATCH 32 CACHE STRING "Sources per unity batch")
option(VESK_PCH "Precompile the heavy outside headers" ON)
option(VESK_FAST_LINKER "Link with mold (or lld) when one is installed" ON)
# The host layer and the plug-ins as shared libraries: every test program would otherwise
# hold its own sanitised copy of both (over 200 MB each, 9.7 GB for the test tree). The
# served `vesk` of a release build stays one static binary.
option(VESK_SHARED_LIBS "Build vesk_core and vesk_server_plugins as shared libraries" OFF)
if(VESK_SHARED_LIBS)
  set(VESK_LIBRARY_KIND SHARED)
else()
  set(VESK_LIBRARY_KIND STATIC)
endif()

if(VESK_FAST_LINKER)
  find_program(VESK_MOLD mold)
  find_program(VESK_LLD ld.lld)
  if(VESK_MOLD)
    add_link_options(-fuse-ld=mold)
  elseif(VESK_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

# Sanitizers must reach every object of a program, including the libraries' interfaces.
# UBSan's vptr check is left out: SOCI's shared libraries hide the type information of
# their internal classes, so every source that includes SOCI would fail to link with it.
# Code generation of the instrumented code is most of the build (over 85% of a unit's time in
# GCC's -ftime-report): -Og keeps the warnings that need data-flow analysis and the speed the
# tests need, for about 40% less than -O1; -g1 line tables are what sanitizer stacks read.
set(VESK_SANITIZE_COMPILE_OPTIONS -fsanitize=address,undefined -fno-sanitize=vptr
  -fno-omit-frame-pointer -fno-sanitize-recover=undefined -Og -g1)
# ASan's check of each memory access as a call into its runtime instead of inline code: the
# same checks, with 2-22% less compile time per unit (docs/BUILD.md).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND VESK_SANITIZE_COMPILE_OPTIONS --param=asan-instrumentation-with-call-threshold=0)
endif()
if(VESK_SANITIZE)
  add_link_options(-fsanitize=address,undefined)
endif()

# A fuzzing build instruments every object for libFuzzer's coverage; only the fuzz programs
# link its driver (tests/fuzz/CMakeLists.txt).
if(VESK_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "VESK_FUZZ needs clang (libFuzzer); scripts/fuzz configures a tree with it")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# The outside headers nearly every source reads. Targets whose compile options match share
# one precompiled copy (tests reuse vesk_test_support's).
set(VESK_PCH_HEADERS
  <algorithm> <chrono> <functional> <map> <memory> <optional> <string> <string_view>
  <unordered_map> <vector> <nlohmann/json.hpp> <spdlog/spdlog.h>)

# vesk_target_defaults(target [BUILD_ONLY]): warnings, unity batches and, in a sanitizer tree,
# the sanitizers. BUILD_ONLY marks a program that tree builds only to prove it compiles and
# links (the benchmarks: their figures come from a release tree): it compiles without
# instrumentation, at the same -Og and warnings, and links against the sanitised libraries.
function(vesk_target_defaults target)
  cmake_parse_arguments(DEFAULTS "BUILD_ONLY" "" "" ${ARGN})
  if(VESK_SANITIZE)
    if(DEFAULTS_BUILD_ONLY)
      target_compile_options(${target} PRIVATE -Og -g0)
    else()
      target_compile_options(${target} PRIVATE ${VESK_SANITIZE_COMPILE_OPTIONS})
    endif()
  endif()
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  # No export macros are used; CMake's per-library <target>_EXPORTS definition would only
  # keep the plug-ins from reusing the host layer's precompiled header.
  set_target_properties(${target} PROPERTIES DEFINE_SYMBOL "")
  if(VESK_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(VESK_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VESK_UNITY_BATCH})
  endif()
endfunction()

# vesk_target_pch(target [REUSE_FROM other]): precompiles VESK_PCH_HEADERS (plus extra
# headers given after HEADERS) for `target`, or reuses another target's copy.
function(vesk_target_pch target)
  if(NOT VESK_PCH)
    return()
  endif()
  cmake_parse_arguments(PCH "" "REUSE_FROM" "HEADERS" ${ARGN})
  if(PCH_REUSE_FROM)
    target_precompile_headers(${target} REUSE_FROM ${PCH_REUSE_FROM})
  else()
    target_precompile_headers(${target} PRIVATE ${VESK_PCH_HEADERS} ${PCH_HEADERS})
  endif()
endfunction()

# One test executable per folder of tests/ that holds test_*.cpp files.
function(vesk_add_test_folder folder)
  file(GLOB sources CONFIGURE_DEPENDS "${folder}/test_*.cpp")
  if(NOT sources)
    return()
  endif()
  file(RELATIVE_PATH rel "${CMAKE_SOURCE_DIR}/tests" "${folder}")
  string(REPLACE "/" "_" name "tests_${rel}")
  file(GLOB support CONFIGURE_DEPENDS "${folder}/support_*.cpp")
  add_executable(${name} ${sources} ${support})
  vesk_target_defaults(${name})
  vesk_target_pch(${name} REUSE_FROM vesk_test_support)
  target_include_directories(${name} PRIVATE "${CMAKE_SOURCE_DIR}" "${CMAKE_SOURCE_DIR}/tests")
  target_link_libraries(${name} PRIVATE vesk_test_support GTest::gtest GTest::gtest_main GTest::gmock)
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300
    WORKING_DIRECTORY "${CMAKE_BINARY_DIR}")
endfunction()
