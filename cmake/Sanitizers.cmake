# Instrumented builds, each in a build folder of its own (scripts/sanitize.sh, scripts/tsan.sh,
# scripts/fuzz.sh).
#
# QUEDRA_SANITIZE: AddressSanitizer and UndefinedBehaviorSanitizer on every target; any
# report aborts the process, so a test that trips one fails.
# QUEDRA_FUZZ: the same sanitizers plus libFuzzer's coverage (clang only); builds the fuzz/
# targets and leaves the application, its tests and the benchmarks out.
option(QUEDRA_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(QUEDRA_FUZZ "Build the libFuzzer targets in fuzz/ (clang)" OFF)
# QUEDRA_TSAN: ThreadSanitizer on every target (scripts/tsan.sh); it cannot be combined with
# AddressSanitizer.
option(QUEDRA_TSAN "Build with ThreadSanitizer" OFF)

set(quedra_sanitizer_flags -fsanitize=address,undefined -fno-sanitize-recover=undefined
                           -fno-omit-frame-pointer)

if(QUEDRA_SANITIZE)
  add_compile_options(${quedra_sanitizer_flags})
  add_link_options(-fsanitize=address,undefined)
  # Every test of this build runs with the leak suppressions for system libraries that keep
  # allocations for the life of the process (tests/sanitize/lsan.supp).
  set(QUEDRA_SANITIZER_TEST_ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/sanitize/lsan.supp")
endif()

if(QUEDRA_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "QUEDRA_FUZZ needs clang (CXX=clang++)")
  endif()
  add_compile_options(${quedra_sanitizer_flags} -fsanitize=fuzzer-no-link -Wno-unknown-warning-option)
  add_link_options(-fsanitize=address,undefined)
  set(QUEDRA_BUILD_TESTS OFF CACHE BOOL "" FORCE)
  set(QUEDRA_BUILD_BENCH OFF CACHE BOOL "" FORCE)
endif()

if(QUEDRA_TSAN)
  if(QUEDRA_SANITIZE OR QUEDRA_FUZZ)
    message(FATAL_ERROR "QUEDRA_TSAN needs a build folder of its own")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
