# Process-level tests of the headless driver: driver_test.py starts larkspan-commands and talks to
# it over stdin/stdout. Each test method becomes its own CTest test, so ctest -j spreads them.
# The system's python3 first: it starts fast, unlike a version manager's shim earlier on PATH.
find_program(LARKSPAN_PYTHON3 NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
find_program(LARKSPAN_PYTHON3 NAMES python3)
if(TARGET larkspan-commands AND LARKSPAN_PYTHON3)
  set(driver_script ${CMAKE_CURRENT_LIST_DIR}/driver_test.py)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${driver_script})
  file(STRINGS ${driver_script} driver_defs REGEX "^    def test_[a-z0-9_]+\\(self\\):")
  foreach(def IN LISTS driver_defs)
    string(REGEX REPLACE "^    def test_([a-z0-9_]+).*" "\\1" name "${def}")
    add_test(NAME larkspan_driver.${name}
             COMMAND ${LARKSPAN_PYTHON3} ${driver_script} $<TARGET_FILE:larkspan-commands>
                     DriverTest.test_${name})
    set_tests_properties(larkspan_driver.${name} PROPERTIES TIMEOUT 60 LABELS driver)
  endforeach()
endif()
