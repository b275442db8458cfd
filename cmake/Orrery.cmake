# Shared build settings and helpers for the project's targets.

find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(XXHASH REQUIRED IMPORTED_TARGET libxxhash)
pkg_check_modules(BDWGC REQUIRED IMPORTED_TARGET bdw-gc)
pkg_check_modules(LZ4 REQUIRED IMPORTED_TARGET liblz4)
pkg_check_modules(LZMA REQUIRED IMPORTED_TARGET liblzma)
# Unicode character classes and case mapping of the managed class library.
pkg_check_modules(ICU_UC REQUIRED IMPORTED_TARGET icu-uc)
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
  # Each instrumented global carries pointers that a position-independent
  # executable must relocate at load: a quarter of every test binary. The
  # sanitized build links about eighty of them, so they link at a fixed address
  # and keep their debug sections compressed.
  add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie> LINKER:--compress-debug-sections=zlib)
  add_compile_definitions(ORRERY_ASAN=1)
endif()

# Keep assertions on in every build the tests run.
string(REPLACE "-DNDEBUG" "" CMAKE_CXX_FLAGS_RELWITHDEBINFO "${CMAKE_CXX_FLAGS_RELWITHDEBINFO}")
string(REPLACE "-DNDEBUG" "" CMAKE_CXX_FLAGS_RELEASE "${CMAKE_CXX_FLAGS_RELEASE}")
string(REPLACE "-g" "-g1" CMAKE_CXX_FLAGS_RELWITHDEBINFO "${CMAKE_CXX_FLAGS_RELWITHDEBINFO}")
# The sanitized build that the tests run compiles the engine at -Og: about 40 %
# less compile time than -O1 (itself a third less than -O2) for the same checks,
# and the build, not the test run, is most of a clean run on few cores. The
# GL tests' time goes mostly to Mesa's rasterizer, which this does not touch.
if(ORRERY_SANITIZE)
  string(REPLACE "-O2" "-Og" CMAKE_CXX_FLAGS_RELWITHDEBINFO "${CMAKE_CXX_FLAGS_RELWITHDEBINFO}")
  string(REPLACE "-O2" "-Og" CMAKE_C_FLAGS_RELWITHDEBINFO "${CMAKE_C_FLAGS_RELWITHDEBINFO}")
endif()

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
    # One option per archive: CMake folds repeated identical options, which would
    # leave every archive after the first one taken only for what it resolves.
    target_link_options(${target} PRIVATE "LINKER:--whole-archive,$<TARGET_FILE:${lib}>,--no-whole-archive")
  endforeach()
endfunction()

# A big engine library: warnings, include root and jumbo compilation.
function(orrery_library_setup target)
  orrery_common_options(${target})
  orrery_jumbo(${target})
endfunction()

# A subsystem's library in a folder of its own: every .cpp of the folder (and
# of the sub-folders FOLDERS names; Tests/ folders join the test executable
# instead), linked to the layer libraries its modules may include (LINKS;
# BuildScripts/check-layers.py holds these links to Layers.txt).
#
#   orrery_module_library(OrreryPhysics LINKS OrreryObjects OrreryCoreServices
#                         [FOLDERS Shapes Joints] [SOURCES Extra/One.cpp] [PACKAGES PkgConfig::BULLET])
function(orrery_module_library name)
  cmake_parse_arguments(ARG "" "" "LINKS;FOLDERS;SOURCES;PACKAGES" ${ARGN})
  add_library(${name} STATIC)
  orrery_library_setup(${name})
  set(patterns ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(folder ${ARG_FOLDERS})
    list(APPEND patterns ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${patterns})
  target_sources(${name} PRIVATE ${sources} ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC ${ARG_LINKS} ${ARG_PACKAGES})
endfunction()

# Jumbo compilation. CMake's own unity sources include their members by
# absolute path, which CCACHE_BASEDIR cannot rewrite, so a clone in another
# folder would miss the cache. These batches include their members relative
# to the source root (an include directory of every target) instead; they are
# written by orrery_write_jumbo_sources() once every source has been added.
set(ORRERY_JUMBO_BATCH_SIZE 12 CACHE STRING "Sources per jumbo translation unit")
function(orrery_jumbo target)
  if(ORRERY_JUMBO)
    set_property(GLOBAL APPEND PROPERTY ORRERY_JUMBO_TARGETS ${target})
  endif()
endfunction()

function(orrery_write_jumbo_sources)
  get_property(targets GLOBAL PROPERTY ORRERY_JUMBO_TARGETS)
  # Sources that compile on their own (absolute paths), for headers that cannot
  # share a unit with their neighbours.
  get_property(excluded GLOBAL PROPERTY ORRERY_JUMBO_EXCLUDED)
  foreach(target ${targets})
    get_target_property(sources ${target} SOURCES)
    set(members "")
    foreach(src ${sources})
      if(src MATCHES "\\.cpp$" AND NOT src MATCHES "^\\$<")
        cmake_path(ABSOLUTE_PATH src BASE_DIRECTORY ${CMAKE_SOURCE_DIR} NORMALIZE OUTPUT_VARIABLE abs)
        cmake_path(IS_PREFIX CMAKE_SOURCE_DIR "${abs}" NORMALIZE inside)
        cmake_path(IS_PREFIX CMAKE_BINARY_DIR "${abs}" NORMALIZE generated)
        if(inside AND NOT generated AND NOT abs IN_LIST excluded)
          list(APPEND members "${abs}")
        endif()
      endif()
    endforeach()
    list(REMOVE_DUPLICATES members)
    list(LENGTH members count)
    if(count LESS 2)
      continue()
    endif()
    set(batch 0)
    set(index 0)
    set(content "")
    set(jumbo_files "")
    foreach(abs ${members})
      cmake_path(RELATIVE_PATH abs BASE_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE rel)
      string(APPEND content "#include \"${rel}\"\n")
      math(EXPR index "${index} + 1")
      if(index EQUAL ORRERY_JUMBO_BATCH_SIZE)
        set(out ${CMAKE_BINARY_DIR}/Jumbo/${target}/jumbo_${batch}.cpp)
        file(GENERATE OUTPUT ${out} CONTENT "// Generated jumbo batch.\n${content}")
        list(APPEND jumbo_files ${out})
        math(EXPR batch "${batch} + 1")
        set(index 0)
        set(content "")
      endif()
    endforeach()
    if(NOT content STREQUAL "")
      set(out ${CMAKE_BINARY_DIR}/Jumbo/${target}/jumbo_${batch}.cpp)
      file(GENERATE OUTPUT ${out} CONTENT "// Generated jumbo batch.\n${content}")
      list(APPEND jumbo_files ${out})
    endif()
    set_source_files_properties(${members} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
    target_sources(${target} PRIVATE ${jumbo_files})
  endforeach()
endfunction()

# A path of this checkout or build that a target's code reads at run time
# (Runtime/Utilities/BuildPath.h). Given as a definition, the path would be part
# of the compiler cache's key for every unit of the target, and a clone in
# another folder would compile them all again; here it lies in one small
# generated source and NAME calls its function. The value may hold generator
# expressions ($<TARGET_FILE:...>).
function(orrery_build_path target name value)
  set(out ${CMAKE_BINARY_DIR}/BuildPaths/${target}/${name}.cpp)
  file(GENERATE OUTPUT ${out}
       CONTENT "// Generated.\nextern \"C\" const char* OrreryBuildPath_${name}();\nextern \"C\" const char* OrreryBuildPath_${name}()\n{\n    return \"${value}\";\n}\n")
  target_sources(${target} PRIVATE ${out})
  orrery_use_build_path(${target} ${name})
endfunction()

# NAME for a target that links the library whose orrery_build_path() defines it.
function(orrery_use_build_path target name)
  target_compile_definitions(${target} PRIVATE "${name}=OrreryBuildPath_${name}()")
endfunction()

# Mesa compiles every shader of a GL test through LLVM again in each process
# unless it may keep a shader cache; the tests keep theirs in the build folder
# (never under the home folder). A fresh build starts it empty, and the
# processes of one run share it: the same built-in shaders are compiled by
# dozens of player runs.
set(ORRERY_TEST_MESA_ENV "MESA_SHADER_CACHE_DIR=${CMAKE_BINARY_DIR}/MesaShaderCache")

# One GoogleTest executable per subsystem; module Tests/ folders add their
# sources to it with orrery_add_tests().
function(orrery_test_executable name)
  add_executable(${name})
  orrery_common_options(${name})
  # Test code is compiled without optimisation: the sanitizers check it just
  # the same, and optimising the expanded assertion macros is most of the
  # cost of the test build. The engine code under test keeps its flags.
  target_compile_options(${name} PRIVATE -O0)
  orrery_jumbo(${name})
  orrery_link_engine(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE OrreryTestMain GTest::gtest GTest::gmock)
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  set_tests_properties(${name} PROPERTIES ENVIRONMENT
    "${ORRERY_TEST_MESA_ENV};ASAN_OPTIONS=detect_leaks=1:abort_on_error=0;UBSAN_OPTIONS=print_stacktrace=1")
endfunction()

# Runs a test executable as COUNT processes, each on its own share of the tests
# (GoogleTest's sharding), so that CTest spreads a slow executable over the
# cores instead of finishing on it alone. The first shard keeps the
# executable's name, the others are NAME/2 ... NAME/COUNT. Call it in the
# folder that made the executable, after its ENVIRONMENT is set. COST (about a
# shard's seconds) is what CTest orders a run by when it has no timings of an
# earlier run, as in a fresh build: the slow shards start first and the short
# executables fill the cores around them.
#
#   orrery_test_shards(ShellTests 4 [COST 60])
function(orrery_test_shards name count)
  if(NOT ORRERY_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "COST" "" ${ARGN})
  get_test_property(${name} ENVIRONMENT environment)
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${environment};GTEST_TOTAL_SHARDS=${count};GTEST_SHARD_INDEX=0")
  set(shards ${name})
  math(EXPR last "${count} - 1")
  foreach(index RANGE 1 ${last})
    math(EXPR number "${index} + 1")
    add_test(NAME ${name}/${number} COMMAND ${name} --gtest_brief=1)
    set_tests_properties(${name}/${number} PROPERTIES ENVIRONMENT
      "${environment};GTEST_TOTAL_SHARDS=${count};GTEST_SHARD_INDEX=${index}")
    list(APPEND shards ${name}/${number})
  endforeach()
  if(DEFINED ARG_COST)
    set_tests_properties(${shards} PROPERTIES COST ${ARG_COST})
  endif()
endfunction()

function(orrery_add_tests name)
  if(ORRERY_BUILD_TESTS)
    target_sources(${name} PRIVATE ${ARGN})
  endif()
endfunction()
