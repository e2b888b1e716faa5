# Shared build helpers of the ZVK suite.

# Warnings for our own targets.
function(zvk_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wno-unused-parameter)
  if(ZVK_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# zvk_library(name [SHARED|STATIC] SOURCES ... [LIBS ...] [INCLUDE dir])
function(zvk_library name)
  cmake_parse_arguments(A "SHARED;STATIC" "INCLUDE" "SOURCES;LIBS" ${ARGN})
  set(kind STATIC)
  if(A_SHARED)
    set(kind SHARED)
  endif()
  add_library(${name} ${kind} ${A_SOURCES})
  zvk_warnings(${name})
  if(A_INCLUDE)
    target_include_directories(${name} PUBLIC ${A_INCLUDE})
  endif()
  if(A_LIBS)
    target_link_libraries(${name} PUBLIC ${A_LIBS})
  endif()
endfunction()

# The main of every test program (see the file).
if(ZVK_BUILD_TESTS AND NOT TARGET zvk_test_main)
  add_library(zvk_test_main STATIC ${CMAKE_CURRENT_LIST_DIR}/testmain/test_main.cpp)
  target_link_libraries(zvk_test_main PUBLIC GTest::gtest)
  zvk_warnings(zvk_test_main)
endif()

# zvk_test(name LABEL label SOURCES ... [LIBS ...] [ENV k=v ...] [TIMEOUT s] [SERIAL])
# One GoogleTest executable; every test in it carries the label of its top folder.
function(zvk_test name)
  if(NOT ZVK_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "SERIAL" "LABEL;TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 120)
  endif()
  add_executable(${name} ${A_SOURCES})
  set_property(GLOBAL APPEND PROPERTY ZVK_NOT_PROGRAMS ${name})
  zvk_warnings(${name})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gmock zvk_test_main Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    ZVK_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
    ZVK_PROGRAM_DIR="${ZVK_PROGRAM_DIR}")
  set(env QT_QPA_PLATFORM=offscreen ${A_ENV})
  if(ZVK_SANITIZE)
    # Leaks are looked for only where a test asks; Qt's and the loader's own would drown the rest.
    list(APPEND env "ASAN_OPTIONS=detect_leaks=0:abort_on_error=0:halt_on_error=1"
      "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
  endif()
  set(props LABELS ${A_LABEL} TIMEOUT ${A_TIMEOUT})
  if(A_SERIAL)
    list(APPEND props RUN_SERIAL TRUE)
  endif()
  # The environment goes through the launcher: a test property given to the discovery keeps only
  # the first entry of a list.
  if(ZVK_TEST_NAMESPACE)
    # Each test in a namespace of its own (see the script): no root needed for the controller's ports.
    # The checkout and the build folder stay reachable where they lie under /tmp.
    set(launcher ${PROJECT_SOURCE_DIR}/cmake/test-namespace.sh --keep=${PROJECT_SOURCE_DIR}
      --keep=${CMAKE_BINARY_DIR} ${env})
  else()
    set(launcher env ${env})
  endif()
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${launcher}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
endfunction()

# zvk_bench(name SOURCES ... [LIBS ...])
function(zvk_bench name)
  if(NOT ZVK_BUILD_BENCH)
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  set_property(GLOBAL APPEND PROPERTY ZVK_NOT_PROGRAMS ${name})
  zvk_warnings(${name})
  target_link_libraries(${name} PRIVATE ${A_LIBS} zvk_bench_main benchmark::benchmark Threads::Threads)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench
    BUILD_RPATH "\$ORIGIN/../bin")
endfunction()

# zvk_fuzz(name SOURCES ... [LIBS ...])
# A libFuzzer target with its seed corpus in corpus/<name>/ beside it. Each runs as a CTest test
# of the fuzz preset for ZVK_FUZZ_SECONDS on a scratch copy of the corpus.
set(ZVK_FUZZ_SECONDS 20 CACHE STRING "How long each fuzz target runs as a test")

# The test's time limit: the fuzzing time plus room for the start-up on the corpus, the final pass
# and a machine loaded with every target at once; never below the suite's usual 300 seconds.
function(zvk_fuzz_timeout out seconds)
  if(NOT seconds MATCHES "^[0-9]+$" OR seconds EQUAL 0)
    message(FATAL_ERROR "ZVK_FUZZ_SECONDS must be a whole number of seconds above 0, not '${seconds}'")
  endif()
  math(EXPR limit "${seconds} + ${seconds} / 4 + 180")
  if(limit LESS 300)
    set(limit 300)
  endif()
  set(${out} ${limit} PARENT_SCOPE)
endfunction()

function(zvk_fuzz name)
  if(NOT ZVK_FUZZ)
    return()
  endif()
  zvk_fuzz_timeout(limit "${ZVK_FUZZ_SECONDS}")
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  set_property(GLOBAL APPEND PROPERTY ZVK_NOT_PROGRAMS ${name})
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz
    BUILD_RPATH "\$ORIGIN/../bin")
  add_dependencies(fuzzers ${name})
  # What every target's scratch files go through (fuzz_scratch.h).
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/cmake/fuzz)
  set(seeds ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name})
  set(work ${CMAKE_BINARY_DIR}/fuzz/work/${name})
  # The target's temporary folder is its own, made afresh before it runs and removed after it,
  # also after a crash or a time-out: the machine's temporary folder keeps nothing of it.
  add_test(NAME fuzz.${name}
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen TMPDIR=${work}/tmp
      ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
      $<TARGET_FILE:${name}> -max_total_time=${ZVK_FUZZ_SECONDS} -rss_limit_mb=2048 -timeout=10
      -print_final_stats=1 -artifact_prefix=${work}/ ${work}/corpus ${seeds})
  set_tests_properties(fuzz.${name} PROPERTIES LABELS fuzz TIMEOUT ${limit}
    FIXTURES_REQUIRED fuzzwork.${name})
  add_test(NAME fuzz.${name}.setup
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${work}/tmp)
  set_tests_properties(fuzz.${name}.setup PROPERTIES FIXTURES_SETUP fuzzwork.${name} LABELS fuzz)
  add_test(NAME fuzz.${name}.folders
    COMMAND ${CMAKE_COMMAND} -E make_directory ${work}/corpus ${work}/tmp)
  set_tests_properties(fuzz.${name}.folders PROPERTIES FIXTURES_SETUP fuzzwork.${name} LABELS fuzz
    DEPENDS fuzz.${name}.setup)
  add_test(NAME fuzz.${name}.cleanup
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${work}/tmp)
  set_tests_properties(fuzz.${name}.cleanup PROPERTIES FIXTURES_CLEANUP fuzzwork.${name} LABELS fuzz)
endfunction()
