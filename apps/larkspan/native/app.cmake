# The desktop application: the window shell, the command layer and the embedded front end.
# Included by CMakeLists.txt when LARKSPAN_APP is ON.
include(${CMAKE_CURRENT_LIST_DIR}/assets.cmake)

file(GLOB larkspan_app_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/src/lib/*.cpp)

function(larkspan_app_executable name)
  add_executable(${name} ${larkspan_app_sources})
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/src)
  target_link_libraries(${name} PRIVATE shell larkspan_core larkspan_warnings larkspan_sanitize)
  if(TARGET larkspan_assets)
    target_link_libraries(${name} PRIVATE larkspan_assets)
    target_compile_definitions(${name} PRIVATE LARKSPAN_HAVE_ASSETS=1)
  endif()
  # Debug builds show the front end's development server; release builds never do.
  target_compile_definitions(${name} PRIVATE $<$<CONFIG:Debug>:LARKSPAN_DEV_SERVER=1>)
endfunction()

if(TARGET shell AND TARGET larkspan_core)
  larkspan_app_executable(larkspan)
  set_target_properties(larkspan PROPERTIES OUTPUT_NAME larkspan)

  # Without a display the shell cannot build the application: a fatal start-up failure.
  add_test(NAME larkspan_start_without_display
           COMMAND bash -c [=[out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$0" 2>&1); code=$?; echo "$out"
                             [ "$code" -eq 101 ] &&
                             [[ "$out" == "error while running Larkspan: cannot open the display"* ]]]=]
                   $<TARGET_FILE:larkspan>)
  set_tests_properties(larkspan_start_without_display PROPERTIES TIMEOUT 30)

  # The build-time configuration (window, policy, capability, files, icon), without a display.
  if(TARGET larkspan_assets)
    larkspan_test(larkspan_config_tests
                  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests_assets/config/config_test.cpp
                          ${CMAKE_CURRENT_LIST_DIR}/src/lib/config.cpp
                  DEPS shell_core larkspan_core larkspan_assets)
    target_include_directories(larkspan_config_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/src)
    target_compile_definitions(larkspan_config_tests PRIVATE LARKSPAN_HAVE_ASSETS=1)
  endif()

  if(LARKSPAN_E2E)
    # The same program with one test-only command (an event emitted from a worker thread);
    # the end-to-end suite drives it and the shipped program alike.
    larkspan_app_executable(larkspan_e2e_app)
    target_compile_definitions(larkspan_e2e_app PRIVATE LARKSPAN_TEST_HOOKS=1)
    include(${CMAKE_CURRENT_LIST_DIR}/../e2e/e2e.cmake)
  endif()
endif()
