# larkspan_assets: the built front end (apps/larkspan/dist) and the window icon, compressed
# into constant tables at build time by tools/embed_assets.cpp. Included by the app's cmake.

set(LARKSPAN_ASSETS_DIR ${CMAKE_CURRENT_LIST_DIR})
set(LARKSPAN_DIST_DIR ${LARKSPAN_ASSETS_DIR}/../dist)
cmake_path(NORMAL_PATH LARKSPAN_DIST_DIR)

if(NOT EXISTS ${LARKSPAN_DIST_DIR}/index.html)
  if(LARKSPAN_APP)
    message(FATAL_ERROR "front end not built: run make ui (${LARKSPAN_DIST_DIR}/index.html is missing)")
  endif()
  return()
endif()

pkg_check_modules(BROTLIENC REQUIRED IMPORTED_TARGET libbrotlienc)
pkg_check_modules(BROTLIDEC REQUIRED IMPORTED_TARGET libbrotlidec)

# A new front-end build changes the hashed file names; the glob re-runs configuration then.
file(GLOB_RECURSE larkspan_dist_files CONFIGURE_DEPENDS ${LARKSPAN_DIST_DIR}/*)
set(larkspan_window_icon ${LARKSPAN_ASSETS_DIR}/icons/icon-32.rgba)

# The generator runs on the build machine, so it never takes the sanitizer flags.
add_executable(larkspan_embed_assets ${LARKSPAN_ASSETS_DIR}/tools/embed_assets.cpp)
target_include_directories(larkspan_embed_assets PRIVATE ${LARKSPAN_ASSETS_DIR}/src)
target_link_libraries(larkspan_embed_assets PRIVATE PkgConfig::BROTLIENC larkspan_warnings)

set(larkspan_assets_table ${CMAKE_CURRENT_BINARY_DIR}/generated/embedded_table.cpp)
add_custom_command(
  OUTPUT ${larkspan_assets_table}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/generated
  COMMAND larkspan_embed_assets ${larkspan_assets_table} ${larkspan_window_icon}
          ${LARKSPAN_DIST_DIR} ${larkspan_dist_files}
  DEPENDS larkspan_embed_assets ${larkspan_dist_files} ${larkspan_window_icon}
  COMMENT "Embedding the front-end files"
  VERBATIM)

add_library(larkspan_assets STATIC ${LARKSPAN_ASSETS_DIR}/src/assets/embedded.cpp
                                   ${larkspan_assets_table})
target_include_directories(larkspan_assets PUBLIC ${LARKSPAN_ASSETS_DIR}/src)
target_link_libraries(larkspan_assets PUBLIC larkspan_sanitize PRIVATE PkgConfig::BROTLIDEC
                                                                       larkspan_warnings)

file(GLOB larkspan_assets_test_sources CONFIGURE_DEPENDS
     ${LARKSPAN_ASSETS_DIR}/tests_assets/*_test.cpp)
if(larkspan_assets_test_sources)
  larkspan_test(larkspan_assets_tests SOURCES ${larkspan_assets_test_sources}
                DEPS larkspan_assets PkgConfig::BROTLIDEC)
  target_include_directories(larkspan_assets_tests PRIVATE ${LARKSPAN_ASSETS_DIR}/src)
  target_compile_definitions(larkspan_assets_tests PRIVATE
    LARKSPAN_DIST_DIR="${LARKSPAN_DIST_DIR}"
    LARKSPAN_WINDOW_ICON="${larkspan_window_icon}")
endif()

# The front end's own unit tests (vitest), once `make ui` has installed its packages.
set(LARKSPAN_UI_DIR ${LARKSPAN_ASSETS_DIR}/../ui)
cmake_path(NORMAL_PATH LARKSPAN_UI_DIR)
find_program(LARKSPAN_NPM npm)
if(LARKSPAN_NPM AND EXISTS ${LARKSPAN_UI_DIR}/node_modules/.bin/vitest)
  add_test(NAME larkspan_ui_tests COMMAND ${LARKSPAN_NPM} test --silent
           WORKING_DIRECTORY ${LARKSPAN_UI_DIR})
  # The whole suite runs beside the other tests; on a loaded two-core machine it takes minutes.
  set_tests_properties(larkspan_ui_tests PROPERTIES LABELS ui TIMEOUT 900)
endif()
