# Build helpers shared by every folder: libraries, tests, fuzz targets, benchmarks, programs.
include_guard(GLOBAL)
include(GoogleTest)
find_package(Threads REQUIRED)

find_program(VELMORA_CCACHE ccache)
if(VELMORA_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER ${VELMORA_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${VELMORA_CCACHE})
endif()

find_program(VELMORA_MOLD mold)
if(VELMORA_MOLD)
  add_link_options(-fuse-ld=mold)
endif()

# No fast-math anywhere: results must not depend on the optimisation level.
add_compile_options(-Wall -Wextra -fno-fast-math -ffp-contract=off)
include_directories(${CMAKE_SOURCE_DIR})

# No debug info: the symbol table alone names every function of a sanitizer's report (add
# -gline-tables-only to CMAKE_CXX_FLAGS for file and line). -O1 is the sanitizers' usual level and
# compiles far faster than Release's -O3.
if(VELMORA_SANITIZE)
  string(REPLACE "-O3" "-O1" CMAKE_C_FLAGS_RELEASE "${CMAKE_C_FLAGS_RELEASE}")
  string(REPLACE "-O3" "-O1" CMAKE_CXX_FLAGS_RELEASE "${CMAKE_CXX_FLAGS_RELEASE}")
endif()
if(VELMORA_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
elseif(VELMORA_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# Unity batches: a file that cannot share a batch with its neighbours sets
# SKIP_UNITY_BUILD_INCLUSION in its folder's CMakeLists.txt, with the reason beside it.
if(VELMORA_UNITY)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE 8)
endif()

# Under libFuzzer every library is instrumented for coverage; only the fuzz programs link the driver.
if(VELMORA_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

set(VELMORA_TEST_ENV
  "SDL_VIDEODRIVER=offscreen"
  "SDL_AUDIODRIVER=dummy"
  # Relative: every test runs in a folder of its own, so none shares a settings file.
  "VELMORA_SETTINGS=test-settings.reg"
  "ASAN_OPTIONS=abort_on_error=0:detect_leaks=1"
  "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")

if(VELMORA_SANITIZER_SUBSET AND NOT TARGET sanitize_tests)
  add_custom_target(sanitize_tests)
endif()

# The replayer's main, compiled once for every fuzz target's replay program.
if(NOT VELMORA_FUZZ AND NOT TARGET velmora_fuzz_replay)
  add_library(velmora_fuzz_replay OBJECT ${CMAKE_CURRENT_LIST_DIR}/FuzzReplay.cpp)
endif()

# One precompiled test header serves every test program: when each built its own, each paid a
# full compile of the test framework's headers. Its flags must match the programs' (-O0 below under
# a sanitizer), or clang refuses the header.
function(velmora_test_pch_target)
  if(TARGET velmora_test_pch)
    return()
  endif()
  # A program, not an object library, so that it compiles position-independent as the test
  # programs do.
  add_executable(velmora_test_pch ${CMAKE_SOURCE_DIR}/cmake/TestPch.cpp)
  target_link_libraries(velmora_test_pch PRIVATE GTest::gtest GTest::gtest_main GTest::gmock)
  set_target_properties(velmora_test_pch PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/testtmp)
  target_precompile_headers(velmora_test_pch PRIVATE <gtest/gtest.h> <string> <vector>)
  if(VELMORA_SANITIZE)
    target_compile_options(velmora_test_pch PRIVATE -O0)
  endif()
endfunction()

# Sources of the current folder: every .cpp except tests, fuzz targets, benchmarks and mains.
function(velmora_glob_sources out)
  file(GLOB all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER all EXCLUDE REGEX "(_test|_fuzz|_bench|_main)\\.cpp$")
  set(${out} ${all} PARENT_SCOPE)
endfunction()

# velmora_library(name STATIC|SHARED [SOURCES ...] [LIBS ...])
# Without SOURCES the folder's sources are globbed. Shared libraries hide everything
# but their marked exports and bind their own symbols first.
function(velmora_library name kind)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT A_SOURCES)
    velmora_glob_sources(A_SOURCES)
  endif()
  if(NOT A_SOURCES)
    # A folder with no code yet still gives its name to link against.
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${A_LIBS})
    return()
  endif()
  add_library(${name} ${kind} ${A_SOURCES})
  target_link_libraries(${name} PUBLIC ${A_LIBS})
  if(kind STREQUAL "SHARED" OR kind STREQUAL "MODULE")
    set_target_properties(${name} PROPERTIES
      CXX_VISIBILITY_PRESET hidden C_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
      PREFIX "")
    # Static code linked in stays private to the library; under a sanitizer the runtime lives in
    # the program, so undefined references are allowed there.
    target_link_options(${name} PRIVATE -Wl,-Bsymbolic -Wl,--exclude-libs,ALL)
    if(VELMORA_SANITIZE)
      target_link_options(${name} PRIVATE -Wl,-z,undefs)
    else()
      target_link_options(${name} PRIVATE -Wl,--no-undefined)
    endif()
  endif()
endfunction()

# velmora_tests(name [SOURCES ...] [LIBS ...] [LABELS ...] [TSAN] [RELEASE])
# One test program per folder; without SOURCES the folder's *_test.cpp are globbed.
# CI runs every test program once, in the ASan + UBSan build, except those marked RELEASE (they
# drive the Release build's programs or need its speed), which run in the Release build.
# TSAN: the program also runs in the ThreadSanitizer build. SANITIZE is still accepted: it is the
# default now.
function(velmora_tests name)
  cmake_parse_arguments(A "SANITIZE;TSAN;RELEASE" "" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT A_SOURCES)
    file(GLOB A_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  endif()
  if(NOT A_SOURCES)
    return()
  endif()
  set(labels unit ${A_LABELS})
  if(A_RELEASE)
    list(APPEND labels release)
  else()
    list(APPEND labels sanitize)
  endif()
  if(A_TSAN)
    list(APPEND labels tsan)
  endif()
  if(VELMORA_SANITIZER_SUBSET)
    if(VELMORA_SANITIZE STREQUAL "thread" AND NOT A_TSAN)
      return()
    endif()
    if(NOT VELMORA_SANITIZE STREQUAL "thread" AND A_RELEASE)
      return()
    endif()
  elseif(VELMORA_END_TO_END AND NOT A_RELEASE)
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    VELMORA_SOURCE_DIR="${CMAKE_SOURCE_DIR}" VELMORA_BINARY_DIR="${CMAKE_BINARY_DIR}"
    VELMORA_TEST_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
  velmora_test_pch_target()
  target_precompile_headers(${name} REUSE_FROM velmora_test_pch)
  if(VELMORA_SANITIZE)
    # The test bodies themselves unoptimised: they compile in half the time, and the code under
    # test (the libraries) keeps -O1.
    target_compile_options(${name} PRIVATE -O0)
  endif()
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/testtmp)
  # One CTest per test suite: a process per case spent most of its time starting up (loading the
  # libraries, the sanitizer runtime, a GL context), and a suite's cases run in order anyway.
  # Suites are found by scanning the sources at configure time; the failing case's name is in the
  # output. A filter that runs nothing fails, so a suite the scan misnames cannot pass unseen.
  set(suites "")
  foreach(src ${A_SOURCES})
    file(READ ${src} text)
    string(REGEX MATCHALL "\n[ \t]*(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)\\([ \t\n]*[A-Za-z_0-9]+[ \t\n]*," hits "${text}")
    foreach(hit ${hits})
      string(REGEX REPLACE ".*\\([ \t\n]*([A-Za-z_0-9]+)[ \t\n]*,$" "\\1" suite "${hit}")
      list(APPEND suites ${suite})
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES suites)
  foreach(suite ${suites})
    set(test ${name}.${suite})
    # Each suite gets a working folder of its own, so suites that run in parallel never share files.
    set(folder ${CMAKE_BINARY_DIR}/testtmp/${name}/${suite})
    file(MAKE_DIRECTORY ${folder})
    add_test(NAME ${test} COMMAND ${name} "--gtest_filter=${suite}.*:${suite}/*:*/${suite}.*:*/${suite}/*"
      WORKING_DIRECTORY ${folder})
    set_tests_properties(${test} PROPERTIES LABELS "${labels}" ENVIRONMENT "${VELMORA_TEST_ENV}" TIMEOUT 1200
      FAIL_REGULAR_EXPRESSION "\\[  PASSED  \\] 0 tests")
  endforeach()
  if(VELMORA_SANITIZER_SUBSET)
    add_dependencies(sanitize_tests ${name})
  endif()
endfunction()

# velmora_fuzz_targets([LIBS ...])
# Each *_fuzz.cpp of the folder defines LLVMFuzzerTestOneInput; its seed corpus is the folder
# <stem>_corpus beside it. With VELMORA_FUZZ it links libFuzzer; otherwise it links a replayer
# that feeds every corpus file once, and CTest runs that replay.
function(velmora_fuzz_targets)
  cmake_parse_arguments(A "" "" "LIBS" ${ARGN})
  file(GLOB fuzzers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_fuzz.cpp)
  foreach(src ${fuzzers})
    get_filename_component(base ${src} NAME_WE)
    string(REGEX REPLACE "_fuzz$" "" stem ${base})
    set(target fuzz_${stem})
    set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/${stem}_corpus)
    if(VELMORA_SANITIZER_SUBSET AND VELMORA_SANITIZE STREQUAL "thread")
      continue()
    endif()
    # CI's Release build leaves the replayers to the ASan + UBSan build, which compiles and runs
    # them: built here too they cost minutes of a 2-core run and were never run.
    if(VELMORA_END_TO_END AND NOT VELMORA_FUZZ)
      continue()
    endif()
    add_executable(${target} ${src})
    target_link_libraries(${target} PRIVATE ${A_LIBS})
    if(VELMORA_FUZZ)
      target_compile_options(${target} PRIVATE -fsanitize=fuzzer)
      target_link_options(${target} PRIVATE -fsanitize=fuzzer)
    else()
      target_link_libraries(${target} PRIVATE velmora_fuzz_replay)
      add_test(NAME ${target} COMMAND ${target} ${corpus})
      set_tests_properties(${target} PROPERTIES LABELS "fuzz;sanitize" ENVIRONMENT "${VELMORA_TEST_ENV}" TIMEOUT 300)
    endif()
    if(VELMORA_SANITIZER_SUBSET)
      add_dependencies(sanitize_tests ${target})
    endif()
  endforeach()
endfunction()

# velmora_bench(name [SOURCES ...] [LIBS ...]): a Google Benchmark program, never a test.
function(velmora_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT VELMORA_BENCH OR VELMORA_SANITIZER_SUBSET)
    return()
  endif()
  if(NOT A_SOURCES)
    file(GLOB A_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_bench.cpp)
  endif()
  if(NOT A_SOURCES)
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} benchmark::benchmark benchmark::benchmark_main)
  if(NOT TARGET benchmarks)
    add_custom_target(benchmarks)
  endif()
  add_dependencies(benchmarks ${name})
endfunction()

# velmora_program(name SOURCES ... [LIBS ...]): a program in build/bin.
function(velmora_program name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  if(VELMORA_SANITIZER_SUBSET)
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS})
endfunction()

# Adds every subfolder that has a CMakeLists.txt, so new folders need no edit here.
function(velmora_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# velmora_station(name SOURCES ... [LIBS ...] [DEFINES ...] [WITHOUT export...])
# A crew-station plug-in "name.so": the station's sources with its own copy of the station frame,
# linked against libWexbase.so. A version script keeps exactly the frame's eight exports (hidden
# visibility alone still exports standard-library template instances); WITHOUT leaves some out
# (test variants). It finds libWexbase.so beside itself or two folders up (the install root).
function(velmora_station name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS;DEFINES;WITHOUT" ${ARGN})
  set(exports DLLGetUserInterfaceElements DLLGetIDDefinitions DLLSetWidgetDefinitionOverRide DLLGetUniqueDLLID
    DLLGetGraphicsGroup DLLGetScreenGraphic DLLHandleCommand DLLFinishedCommand)
  if(A_WITHOUT)
    list(REMOVE_ITEM exports ${A_WITHOUT})
  endif()
  list(JOIN exports "; " globals)
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${name}.map)
  file(CONFIGURE OUTPUT ${script} CONTENT "{\n  global: ${globals};\n  local: *;\n};\n")
  add_library(${name} MODULE ${A_SOURCES})
  target_link_libraries(${name} PRIVATE stationframe Wexbase ${A_LIBS})
  target_compile_definitions(${name} PRIVATE ${A_DEFINES})
  set_target_properties(${name} PROPERTIES PREFIX "" LINK_DEPENDS ${script}
    BUILD_WITH_INSTALL_RPATH ON INSTALL_RPATH "$ORIGIN;$ORIGIN/../.."
    CXX_VISIBILITY_PRESET hidden C_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_link_options(${name} PRIVATE -Wl,-Bsymbolic -Wl,--exclude-libs,ALL "LINKER:--version-script=${script}"
    "LINKER:--enable-new-dtags")
  if(VELMORA_SANITIZE)
    target_link_options(${name} PRIVATE -Wl,-z,undefs)
  else()
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()
endfunction()
