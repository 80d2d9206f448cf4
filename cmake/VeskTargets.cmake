# Warnings and sanitizers for the project's own targets.
function(vesk_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
  if(VESK_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-sanitize=vptr -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()

# Sanitizers must reach every object of a program, including the libraries' interfaces.
# UBSan's vptr check is left out: SOCI's shared libraries hide the type information of
# their internal classes, so every source that includes SOCI would fail to link with it.
if(VESK_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize=vptr -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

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
  target_include_directories(${name} PRIVATE "${CMAKE_SOURCE_DIR}" "${CMAKE_SOURCE_DIR}/tests")
  target_link_libraries(${name} PRIVATE vesk_test_support GTest::gtest GTest::gtest_main GTest::gmock)
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300
    WORKING_DIRECTORY "${CMAKE_BINARY_DIR}")
endfunction()
