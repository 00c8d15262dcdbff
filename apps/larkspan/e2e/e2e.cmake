# The end-to-end suite: the real window, each test file on an Xvfb server of its own, driven through WebKitWebDriver by
# selenium-webdriver (Node). Included by app.cmake when LARKSPAN_E2E is ON.
set(LARKSPAN_E2E_DIR ${CMAKE_CURRENT_LIST_DIR})
find_program(LARKSPAN_E2E_NODE node)
find_program(LARKSPAN_E2E_NPM npm)
find_program(LARKSPAN_E2E_XVFB Xvfb)
find_program(LARKSPAN_E2E_DRIVER WebKitWebDriver)

if(NOT LARKSPAN_E2E_NODE OR NOT LARKSPAN_E2E_NPM OR NOT LARKSPAN_E2E_XVFB OR NOT LARKSPAN_E2E_DRIVER)
  message(WARNING "end-to-end tests skipped: node, npm, Xvfb and WebKitWebDriver are needed")
  return()
endif()

# A drag source window for the file-drop test.
pkg_check_modules(LARKSPAN_E2E_GTK REQUIRED IMPORTED_TARGET gtk+-3.0)
add_executable(larkspan_e2e_drag_source ${LARKSPAN_E2E_DIR}/tools/drag_source.cpp)
target_link_libraries(larkspan_e2e_drag_source PRIVATE PkgConfig::LARKSPAN_E2E_GTK)
# The whole X screen as a picture, for the shell's own windows.
add_executable(larkspan_e2e_screen_shot ${LARKSPAN_E2E_DIR}/tools/screen_shot.cpp)
target_link_libraries(larkspan_e2e_screen_shot PRIVATE PkgConfig::LARKSPAN_E2E_GTK)

add_test(NAME larkspan_e2e_deps COMMAND bash ${LARKSPAN_E2E_DIR}/install-deps.sh)
set_tests_properties(larkspan_e2e_deps PROPERTIES FIXTURES_SETUP larkspan_e2e_deps LABELS e2e
                                                  TIMEOUT 300)

# One test per file, so that ctest -j spreads them and each has a timeout of its own. Files run
# on X servers, ports and HOME folders of their own, so any number of them can run at once; a new
# file is picked up at the next configure.
file(GLOB LARKSPAN_E2E_TESTS CONFIGURE_DEPENDS ${LARKSPAN_E2E_DIR}/tests/*.test.js)
foreach(test_file IN LISTS LARKSPAN_E2E_TESTS)
  get_filename_component(test_name ${test_file} NAME_WE)
  add_test(NAME larkspan_e2e_${test_name}
           COMMAND ${LARKSPAN_E2E_NODE} --test --test-reporter=spec ${test_file}
           WORKING_DIRECTORY ${LARKSPAN_E2E_DIR})
  set_tests_properties(larkspan_e2e_${test_name} PROPERTIES
    FIXTURES_REQUIRED larkspan_e2e_deps
    LABELS e2e
    TIMEOUT 400
    ENVIRONMENT "LARKSPAN_APP_BIN=$<TARGET_FILE:larkspan>;LARKSPAN_E2E_APP_BIN=$<TARGET_FILE:larkspan_e2e_app>;LARKSPAN_E2E_DRAG_SOURCE=$<TARGET_FILE:larkspan_e2e_drag_source>;LARKSPAN_E2E_SCREEN_SHOT=$<TARGET_FILE:larkspan_e2e_screen_shot>;LARKSPAN_E2E_ARTIFACTS=${CMAKE_BINARY_DIR}/e2e-artifacts")
endforeach()
