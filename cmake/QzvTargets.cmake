# Shared settings for every project target.

# Exact arithmetic everywhere: no contraction of a*b+c into an FMA unless a kernel asks for it
# with intrinsics, and no fast-math.
set(QZV_COMMON_OPTIONS -ffp-contract=off)
set(QZV_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align
                 -Woverloaded-virtual -Wnull-dereference -Wdouble-promotion -Wformat=2)
if(QZV_WERROR)
  list(APPEND QZV_WARNINGS -Werror)
endif()

set(QZV_SANITIZER_FLAGS -fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=undefined,float-cast-overflow
                        -fno-omit-frame-pointer)

# ThreadSanitizer: a build of its own (it cannot be combined with AddressSanitizer).
option(QZV_TSAN "Build with ThreadSanitizer" OFF)
if(QZV_TSAN AND QZV_SANITIZE)
  message(FATAL_ERROR "QZV_TSAN and QZV_SANITIZE cannot be combined")
endif()
set(QZV_TSAN_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
# GCC 12 stops with an internal error in its scalar replacement of aggregates on the vector
# kernels' guarded biquad pairs (arrays of register pairs) when they are instrumented for threads;
# that pass only moves values into registers, so the build checked for races leaves it out.
set(QZV_TSAN_COMPILE_ONLY -fno-tree-sra)

# The optimised build keeps "may be used uninitialized" (an error there): with the sanitizers'
# instrumentation GCC 12 also reports it for std::function inside std::regex, where nothing is.
set(QZV_SANITIZER_WARNINGS -Wno-maybe-uninitialized)

# Compiles and links a whole target with the sanitizers this build asks for.
function(qzv_apply_sanitizers target)
  if(QZV_SANITIZE OR QZV_TSAN)
    target_compile_options(${target} PRIVATE ${QZV_SANITIZER_WARNINGS})
  endif()
  if(QZV_SANITIZE)
    target_compile_options(${target} PRIVATE ${QZV_SANITIZER_FLAGS})
    target_link_options(${target} PRIVATE ${QZV_SANITIZER_FLAGS})
  endif()
  if(QZV_TSAN)
    target_compile_options(${target} PRIVATE ${QZV_TSAN_FLAGS} ${QZV_TSAN_COMPILE_ONLY})
    target_link_options(${target} PRIVATE ${QZV_TSAN_FLAGS})
  endif()
endfunction()

# A sanitized program linked position-dependent: the undefined-behaviour checks keep a source
# location (pointers) for every check, millions of them, which a position-independent program
# relocates at each start, touching a hundred megabytes. Each test runs in a process of its own,
# so that start-up cost (half a second) was paid two thousand times per run.
function(qzv_sanitized_executable target)
  if(QZV_SANITIZE OR QZV_TSAN)
    target_link_options(${target} PRIVATE -no-pie)
  endif()
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/QzvPch.cmake)

# Applies warnings, exactness and sanitizer flags to one project target.
function(qzv_configure_target target)
  target_compile_options(${target} PRIVATE ${QZV_COMMON_OPTIONS} ${QZV_WARNINGS})
  qzv_apply_sanitizers(${target})
endfunction()

# qzv_add_library(name SOURCES ...): one library per subsystem folder.
function(qzv_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  qzv_configure_target(${name})
  qzv_pch_candidate(${name})
  set_property(GLOBAL APPEND PROPERTY QZV_LIBRARIES ${name})
endfunction()

# Test programs and libraries compile their files in batches: much of a file's compile is parsing
# headers (ours, the standard library's) and emitting the inline code they share, which a batch
# does once. Files whose helpers share a name with another file's compile on their own
# (cmake/TestsCompiledAlone.cmake, cmake/LibrariesCompiledAlone.cmake).
option(QZV_UNITY_TESTS "Compile each test program's files in batches" ON)
option(QZV_UNITY_LIBRARIES "Compile each library's files in batches" ON)
include(${CMAKE_CURRENT_LIST_DIR}/TestsCompiledAlone.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/LibrariesCompiledAlone.cmake)
function(qzv_unity_build target alone)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 6)
  get_target_property(sources ${target} SOURCES)
  get_target_property(directory ${target} SOURCE_DIR)
  foreach(source IN LISTS sources)
    if(source MATCHES "^\\$<")
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${directory} NORMALIZE OUTPUT_VARIABLE path)
    cmake_path(RELATIVE_PATH path BASE_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE relative)
    if(relative IN_LIST ${alone})
      set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

# Called once every library has all its sources (end of the top-level CMakeLists). The vector
# kernels compile per instruction set, each file with flags of its own: never batched.
function(qzv_batch_library_sources)
  if(NOT QZV_UNITY_LIBRARIES)
    return()
  endif()
  get_property(libraries GLOBAL PROPERTY QZV_LIBRARIES)
  foreach(library IN LISTS libraries)
    if(NOT library MATCHES "^qzv_vector")
      qzv_unity_build(${library} QZV_LIBRARIES_COMPILED_ALONE)
    endif()
  endforeach()
endfunction()
function(qzv_unity_tests target)
  if(QZV_UNITY_TESTS)
    qzv_unity_build(${target} QZV_TESTS_COMPILED_ALONE)
  endif()
endfunction()

# What every test program links and how long its tests may take. The guard
# (cmake/testing/TestProcessGuard.cpp) keeps the program off X servers it did not start and, past
# the program's time, prints every thread's stack and ends it; CTest's own timeout comes a little
# later, for a program the guard could not end. seconds: the longest a test of the program may take
# in the optimised build, with room for a loaded machine; sanitizer_seconds: under the sanitizers
# (default four times seconds).
function(qzv_guard_test_program name seconds sanitizer_seconds)
  if(NOT TARGET qzv_test_process_guard)
    add_library(qzv_test_process_guard OBJECT ${PROJECT_SOURCE_DIR}/cmake/testing/TestProcessGuard.cpp)
    qzv_configure_target(qzv_test_process_guard)
  endif()
  target_link_libraries(${name} PRIVATE qzv_test_process_guard)
  if(NOT seconds)
    set(seconds 30)
  endif()
  if(QZV_SANITIZE OR QZV_TSAN)
    if(sanitizer_seconds)
      set(seconds ${sanitizer_seconds})
    else()
      math(EXPR seconds "${seconds} * 4")
    endif()
  endif()
  math(EXPR ctest_seconds "${seconds} + 90")
  set(QZV_TEST_PROPERTIES TIMEOUT ${ctest_seconds} ENVIRONMENT QZV_TEST_WATCHDOG_SECONDS=${seconds} PARENT_SCOPE)
endfunction()

# qzv_add_test(name SOURCES ... DEPS ... [TEST_PREFIX p] [TIMEOUT s] [SANITIZER_TIMEOUT s]): one
# GoogleTest program, registered with CTest (each test's name prefixed with p, if given); each
# test may take TIMEOUT seconds (30 if not given), SANITIZER_TIMEOUT under the sanitizers.
function(qzv_add_test name)
  if(NOT QZV_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "TEST_PREFIX;TIMEOUT;SANITIZER_TIMEOUT" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main)
  qzv_configure_target(${name})
  qzv_unity_tests(${name})
  qzv_sanitized_executable(${name})
  qzv_pch_candidate(${name})
  qzv_guard_test_program(${name} "${ARG_TIMEOUT}" "${ARG_SANITIZER_TIMEOUT}")
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_PREFIX "${ARG_TEST_PREFIX}"
                       PROPERTIES ${QZV_TEST_PROPERTIES})
endfunction()

# qzv_add_bench(name SOURCES ... DEPS ...): a Google Benchmark program; built, never run as a test.
function(qzv_add_bench name)
  if(NOT QZV_BUILD_BENCH)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
  qzv_configure_target(${name})
endfunction()

# qzv_add_rt_test(name SOURCES ... DEPS ... [TEST_PREFIX p] [TIMEOUT s]): a GoogleTest program linked with the realtime
# sanitizer runtime. Code inside qzv::rt::RealtimeScope that allocates, frees, locks or sleeps makes
# it fail. Never combined with the address or thread sanitizers (they intercept the same calls).
set(QZV_RTSAN_RUNTIME /usr/lib/llvm-19/lib/clang/19/lib/linux/libclang_rt.rtsan-x86_64.a)
function(qzv_add_rt_test name)
  if(NOT QZV_BUILD_TESTS OR QZV_SANITIZE OR QZV_TSAN OR NOT EXISTS ${QZV_RTSAN_RUNTIME})
    return()
  endif()
  cmake_parse_arguments(ARG "" "TEST_PREFIX;TIMEOUT" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main
                        -Wl,--whole-archive ${QZV_RTSAN_RUNTIME} -Wl,--no-whole-archive dl pthread)
  qzv_configure_target(${name})
  qzv_unity_tests(${name})
  qzv_pch_candidate(${name})
  qzv_guard_test_program(${name} "${ARG_TIMEOUT}" "")
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_PREFIX "${ARG_TEST_PREFIX}"
                       PROPERTIES ${QZV_TEST_PROPERTIES})
endfunction()
