# Shared build settings and helpers for the project's targets.

find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(XXHASH REQUIRED IMPORTED_TARGET libxxhash)
pkg_check_modules(BDWGC REQUIRED IMPORTED_TARGET bdw-gc)
pkg_check_modules(LZ4 REQUIRED IMPORTED_TARGET liblz4)
pkg_check_modules(LZMA REQUIRED IMPORTED_TARGET liblzma)
if(ORRERY_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()

# ccache, with the checkout as base directory so that a fresh clone in
# another folder hits the same cache entries.
find_program(ORRERY_CCACHE ccache)
if(ORRERY_CCACHE)
  set(ORRERY_LAUNCHER ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=1 ${ORRERY_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${ORRERY_LAUNCHER})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${ORRERY_LAUNCHER})
endif()

# lld links much faster than bfd.
find_program(ORRERY_LLD ld.lld)
if(ORRERY_LLD)
  add_link_options(-fuse-ld=lld)
endif()

set(ORRERY_SANITIZER_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
if(ORRERY_SANITIZE)
  add_compile_options(${ORRERY_SANITIZER_FLAGS})
  add_link_options(-fsanitize=address,undefined)
  add_compile_definitions(ORRERY_ASAN=1)
endif()

# Keep assertions on in every build the tests run.
string(REPLACE "-DNDEBUG" "" CMAKE_CXX_FLAGS_RELWITHDEBINFO "${CMAKE_CXX_FLAGS_RELWITHDEBINFO}")
string(REPLACE "-DNDEBUG" "" CMAKE_CXX_FLAGS_RELEASE "${CMAKE_CXX_FLAGS_RELEASE}")
string(REPLACE "-g" "-g1" CMAKE_CXX_FLAGS_RELWITHDEBINFO "${CMAKE_CXX_FLAGS_RELWITHDEBINFO}")

function(orrery_common_options target)
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
  target_compile_options(${target} PRIVATE -Wall -Wextra -mcx16)
  if(ORRERY_SYSTEM_ALLOCATOR)
    target_compile_definitions(${target} PUBLIC ORRERY_SYSTEM_ALLOCATOR=1)
  endif()
endfunction()

# Engine libraries register types, start-up entries and modules from static
# registrars that nothing else refers to, so executables take them whole.
function(orrery_link_engine target)
  foreach(lib ${ARGN})
    target_link_libraries(${target} PRIVATE ${lib})
    target_link_options(${target} PRIVATE "LINKER:--whole-archive" "$<TARGET_FILE:${lib}>" "LINKER:--no-whole-archive")
  endforeach()
endfunction()

# A big engine library: warnings, include root and jumbo compilation.
function(orrery_library_setup target)
  orrery_common_options(${target})
  set_target_properties(${target} PROPERTIES UNITY_BUILD ${ORRERY_JUMBO} UNITY_BUILD_BATCH_SIZE 12)
endfunction()

# One GoogleTest executable per subsystem; module Tests/ folders add their
# sources to it with orrery_add_tests().
function(orrery_test_executable name)
  add_executable(${name})
  orrery_common_options(${name})
  set_target_properties(${name} PROPERTIES UNITY_BUILD ${ORRERY_JUMBO} UNITY_BUILD_BATCH_SIZE 12)
  orrery_link_engine(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE OrreryTestMain GTest::gtest GTest::gmock)
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0;UBSAN_OPTIONS=print_stacktrace=1")
endfunction()

function(orrery_add_tests name)
  if(ORRERY_BUILD_TESTS)
    target_sources(${name} PRIVATE ${ARGN})
  endif()
endfunction()
