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

# Compiles and links a whole target with the sanitizers this build asks for.
function(qzv_apply_sanitizers target)
  if(QZV_SANITIZE)
    target_compile_options(${target} PRIVATE ${QZV_SANITIZER_FLAGS})
    target_link_options(${target} PRIVATE ${QZV_SANITIZER_FLAGS})
  endif()
  if(QZV_TSAN)
    target_compile_options(${target} PRIVATE ${QZV_TSAN_FLAGS})
    target_link_options(${target} PRIVATE ${QZV_TSAN_FLAGS})
  endif()
endfunction()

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
endfunction()

# qzv_add_test(name SOURCES ... DEPS ... [TEST_PREFIX p]): one GoogleTest program, registered with
# CTest (each test's name prefixed with p, if given).
function(qzv_add_test name)
  if(NOT QZV_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "TEST_PREFIX" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main)
  qzv_configure_target(${name})
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_PREFIX "${ARG_TEST_PREFIX}")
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

# qzv_add_rt_test(name SOURCES ... DEPS ...): a GoogleTest program linked with the realtime
# sanitizer runtime. Code inside qzv::rt::RealtimeScope that allocates, frees, locks or sleeps makes
# it fail. Never combined with the address or thread sanitizers (they intercept the same calls).
set(QZV_RTSAN_RUNTIME /usr/lib/llvm-19/lib/clang/19/lib/linux/libclang_rt.rtsan-x86_64.a)
function(qzv_add_rt_test name)
  if(NOT QZV_BUILD_TESTS OR QZV_SANITIZE OR QZV_TSAN OR NOT EXISTS ${QZV_RTSAN_RUNTIME})
    return()
  endif()
  cmake_parse_arguments(ARG "" "TEST_PREFIX" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main
                        -Wl,--whole-archive ${QZV_RTSAN_RUNTIME} -Wl,--no-whole-archive dl pthread)
  qzv_configure_target(${name})
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_PREFIX "${ARG_TEST_PREFIX}")
endfunction()
