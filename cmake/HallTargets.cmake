# The standard library and glm headers that nearly every file parses, precompiled once for the
# libraries: they are most of each file's compile time. Our own headers and the JSON library stay out,
# so a missing include still shows. Test programs share one of their own (tests/CMakeLists.txt).
set(HALL_PRECOMPILED_HEADERS
    <algorithm> <array> <chrono> <cstdint> <cstring> <deque> <exception> <filesystem> <functional>
    <map> <memory> <mutex> <optional> <set> <sstream> <stdexcept> <string> <string_view> <thread>
    <tuple> <type_traits> <unordered_map> <utility> <variant> <vector> <glm/glm.hpp>)

# The engine library owns the header and the other libraries reuse it: they are compiled with the same
# options and linked to the engine, so one build of the header serves them all.
function(hall_precompile target)
  if(NOT HALL_PRECOMPILE_HEADERS)
    return()
  endif()
  if(target STREQUAL "hall_engine")
    target_precompile_headers(${target} PRIVATE ${HALL_PRECOMPILED_HEADERS})
  else()
    target_precompile_headers(${target} REUSE_FROM hall_engine)
  endif()
endfunction()

# hall_library(NAME [DEPS target...])
# One static library per folder of src/, named hall_NAME, built from every source file below
# src/NAME/. Sources are globbed so that adding a file needs no edit here.
function(hall_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       "${PROJECT_SOURCE_DIR}/src/${name}/*.cpp" "${PROJECT_SOURCE_DIR}/src/${name}/*.c")
  add_library(hall_${name} STATIC ${sources})
  # clang 14 cannot emit coverage tracing for some coroutines under UndefinedBehaviorSanitizer ("Cannot
  # represent a difference across sections"): in fuzz builds those files keep ASan and coverage only.
  if(HALL_BUILD_FUZZ AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 15)
    foreach(source ${sources})
      file(STRINGS "${source}" coroutine_lines REGEX "co_await|co_return|co_yield" LIMIT_COUNT 1)
      if(coroutine_lines)
        set_source_files_properties("${source}" PROPERTIES COMPILE_OPTIONS "-fno-sanitize=undefined")
      endif()
    endforeach()
  endif()
  add_library(hall::${name} ALIAS hall_${name})
  target_include_directories(hall_${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(hall_${name} PUBLIC ${ARG_DEPS})
  hall_precompile(hall_${name})
endfunction()

# hall_tests(NAME [DEPS target...] [LABELS label...])
# One GoogleTest executable per folder of tests/, registered with CTest test by test and labelled with
# the folder name plus LABELS ("threaded" marks the tests that ./dev.sh tsan runs).
function(hall_tests name)
  cmake_parse_arguments(ARG "" "" "DEPS;LABELS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  if(NOT sources)
    message(FATAL_ERROR "tests/${name}: a test folder without test sources (add tests or remove the folder)")
  endif()
  add_executable(tests_${name} ${sources})
  target_link_libraries(tests_${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(tests_${name} PRIVATE "${PROJECT_SOURCE_DIR}/tests")
  target_compile_definitions(tests_${name} PRIVATE
    HALL_SOURCE_DIR="${PROJECT_SOURCE_DIR}" HALL_TEST_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
    HALL_BINARY_DIR="${PROJECT_BINARY_DIR}")
  # -pthread on every test program (some get it from their libraries' flags, others not), so that the
  # macros it defines match the shared precompiled header's.
  target_compile_options(tests_${name} PRIVATE -pthread)
  if(TARGET hall_test_pch)
    target_precompile_headers(tests_${name} REUSE_FROM hall_test_pch)
  endif()
  if(HALL_UNITY_TESTS GREATER 0)
    set_target_properties(tests_${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${HALL_UNITY_TESTS})
  endif()
  include(GoogleTest)
  # One label per PROPERTIES pair: a list here would be flattened into further property names.
  gtest_discover_tests(tests_${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
                       PROPERTIES LABELS "${name}")
  # Further labels go on the folder, so that every test of it (and any added beside) carries them.
  if(ARG_LABELS)
    set_property(DIRECTORY APPEND PROPERTY LABELS ${ARG_LABELS})
  endif()
  if("threaded" IN_LIST ARG_LABELS)
    set_property(GLOBAL APPEND PROPERTY HALL_THREADED_TEST_FOLDERS ${name})
  endif()
endfunction()

# Warnings on every target of the tree (libraries, programs, tests, benchmarks, fuzz targets); headers
# of dependencies come in as system headers and stay quiet. HALL_WERROR (on in CI) makes them errors.
function(hall_apply_warnings)
  add_compile_options(-Wall -Wextra -Wpedantic)
  # GCC 12 when optimising reports overlapping, oversized, over-reading and out-of-bounds copies inside
  # std::string's operator+ and insert that cannot happen (its bugs 105651, 105329 and 107852), dozens
  # per build: those warnings say nothing true there, so they are off for that compiler. The
  # sanitizer builds check bounds at run time, and clang builds keep the bounds warnings.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
     AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    add_compile_options(-Wno-restrict -Wno-stringop-overflow -Wno-stringop-overread -Wno-array-bounds)
  endif()
  if(HALL_WERROR)
    add_compile_options(-Werror)
  endif()
endfunction()

function(hall_apply_sanitizers)
  if(HALL_SANITIZE STREQUAL "")
    return()
  endif()
  string(REPLACE ";" "," san "${HALL_SANITIZE}")
  add_compile_options(-fsanitize=${san} -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  # GCC warns that ThreadSanitizer does not model atomic_thread_fence, which asio's handler dispatch
  # uses inside its headers: a fact about the sanitizer, nothing to change here.
  if("thread" IN_LIST HALL_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-tsan)
  endif()
  add_link_options(-fsanitize=${san})
endfunction()

# Links with lld where it is installed: it links the test programs about three times as fast as the
# default linker, which is a quarter of a debug build's time on two cores. HALL_LINKER picks another.
function(hall_apply_linker)
  if(HALL_LINKER STREQUAL "")
    return()
  endif()
  include(CheckLinkerFlag)
  check_linker_flag(CXX "-fuse-ld=${HALL_LINKER}" hall_linker_works)
  if(hall_linker_works)
    add_link_options("-fuse-ld=${HALL_LINKER}")
  else()
    message(STATUS "hallhost: the ${HALL_LINKER} linker is not installed; linking with the default one")
  endif()
endfunction()

# hall_bench(NAME [DEPS target...]): bench/NAME/*.cpp become the Google Benchmark program bench_NAME.
function(hall_bench name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  add_executable(bench_${name} ${sources})
  target_link_libraries(bench_${name} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
endfunction()

# hall_fuzz(NAME [DEPS target...]): fuzz/NAME/*.cpp become the libFuzzer target fuzz_NAME.
# Its seed corpus lives in fuzz/corpus/NAME/.
function(hall_fuzz name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  add_executable(fuzz_${name} ${sources})
  target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(fuzz_${name} PRIVATE ${ARG_DEPS})
  set_target_properties(fuzz_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/fuzz")
  add_dependencies(hall_fuzz_targets fuzz_${name})
endfunction()
