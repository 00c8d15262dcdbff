# Shared compile settings and helpers for every target of the tree.

if(LARKSPAN_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  # Coverage and sanitizer instrumentation for every library the fuzzers link: without the
  # sanitizers here a bad read inside a library would go unnoticed, since only the fuzzer's own
  # file would be checked.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

add_library(larkspan_warnings INTERFACE)
target_compile_options(larkspan_warnings INTERFACE -Wall -Wextra -Wpedantic -Werror)

# larkspan_version.h: LARKSPAN_VERSION, the project version as a string literal.
configure_file(${CMAKE_CURRENT_LIST_DIR}/version.h.in ${CMAKE_BINARY_DIR}/generated/larkspan_version.h
               @ONLY)
add_library(larkspan_version INTERFACE)
target_include_directories(larkspan_version INTERFACE ${CMAKE_BINARY_DIR}/generated)

# larkspan_row_block.h (beside it): LARKSPAN_ROW_BLOCK, the rows the page's views ask for at a
# time, read from the page's file that defines it; CMake runs again when that file changes.
set(row_block_file ${CMAKE_SOURCE_DIR}/apps/larkspan/ui/src/views/common/rowBlock.json)
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${row_block_file})
file(READ ${row_block_file} row_block_json)
string(JSON LARKSPAN_ROW_BLOCK GET ${row_block_json} rows)
configure_file(${CMAKE_CURRENT_LIST_DIR}/row_block.h.in
               ${CMAKE_BINARY_DIR}/generated/larkspan_row_block.h @ONLY)

# larkspan_setting_rules.h (beside it): kSettingRulesJson, the text of the page's rules for its
# settings and the first view of a document, read by the start that prepares the first page.
set(setting_rules_file ${CMAKE_SOURCE_DIR}/apps/larkspan/ui/src/state/settingRules.json)
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${setting_rules_file})
file(READ ${setting_rules_file} LARKSPAN_SETTING_RULES)
configure_file(${CMAKE_CURRENT_LIST_DIR}/setting_rules.h.in
               ${CMAKE_BINARY_DIR}/generated/larkspan_setting_rules.h @ONLY)

add_library(larkspan_sanitize INTERFACE)
if(LARKSPAN_SANITIZE)
  target_compile_options(larkspan_sanitize INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(larkspan_sanitize INTERFACE -fsanitize=address,undefined)
elseif(LARKSPAN_SANITIZE_THREADS)
  target_compile_options(larkspan_sanitize INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(larkspan_sanitize INTERFACE -fsanitize=thread)
endif()

# larkspan_library(NAME [HEADER_ONLY] SOURCES ... DEPS ...)
function(larkspan_library name)
  cmake_parse_arguments(ARG "HEADER_ONLY" "" "SOURCES;DEPS" ${ARGN})
  if(ARG_HEADER_ONLY)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  else()
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
                                      PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} larkspan_sanitize PRIVATE larkspan_warnings)
  endif()
endfunction()

# larkspan_test(NAME SOURCES ... DEPS ... [LABELS ...])
# One GoogleTest executable; each test case becomes its own CTest test, so ctest -j spreads them.
function(larkspan_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main
                                        larkspan_warnings larkspan_sanitize)
  target_compile_definitions(${name} PRIVATE
    LARKSPAN_SHARED_DIR="${PROJECT_SOURCE_DIR}/../shared"
    LARKSPAN_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
                       PROPERTIES LABELS "${ARG_LABELS}")
endfunction()

# larkspan_bench(NAME SOURCES ... DEPS ...)
function(larkspan_bench name)
  if(NOT LARKSPAN_BENCH)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark larkspan_warnings
                                        larkspan_sanitize)
endfunction()

# larkspan_fuzzer(NAME SOURCES ... DEPS ...): libFuzzer targets, built only with clang.
function(larkspan_fuzzer name)
  if(NOT LARKSPAN_FUZZ OR NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
endfunction()

# larkspan_package(NAME DEPS ... [TEST_DEPS ...] [BENCH_DEPS ...])
# The standard package layout: src/*.cpp is the library, tests/*_test.cpp one test executable,
# bench/*.cpp one benchmark executable NAME_bench, fuzz/*_fuzzer.cpp one fuzzer each.
function(larkspan_package name)
  cmake_parse_arguments(ARG "" "" "DEPS;TEST_DEPS;BENCH_DEPS" ${ARGN})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/src/*.cpp)
  if(sources)
    larkspan_library(${name} SOURCES ${sources} DEPS ${ARG_DEPS})
  else()
    larkspan_library(${name} HEADER_ONLY DEPS ${ARG_DEPS})
  endif()
  file(GLOB tests CONFIGURE_DEPENDS ${dir}/tests/*_test.cpp ${dir}/tests/*_support.cpp)
  if(tests)
    larkspan_test(${name}_tests SOURCES ${tests} DEPS ${name} ${ARG_TEST_DEPS})
  endif()
  file(GLOB benches CONFIGURE_DEPENDS ${dir}/bench/*.cpp)
  if(benches)
    larkspan_bench(${name}_bench SOURCES ${benches} DEPS ${name} ${ARG_BENCH_DEPS})
  endif()
  file(GLOB fuzzers CONFIGURE_DEPENDS ${dir}/fuzz/*_fuzzer.cpp)
  foreach(f ${fuzzers})
    get_filename_component(fname ${f} NAME_WE)
    larkspan_fuzzer(${fname} SOURCES ${f} DEPS ${name} ${ARG_TEST_DEPS})
  endforeach()
endfunction()
