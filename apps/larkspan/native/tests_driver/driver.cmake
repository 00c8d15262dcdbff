# Process-level tests of the headless driver: driver_test.py starts larkspan-commands and talks to
# it over stdin/stdout. One CTest test per scenario, so ctest -j spreads them.
# The system's python3 first: it starts fast, unlike a version manager's shim earlier on PATH.
find_program(LARKSPAN_PYTHON3 NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
find_program(LARKSPAN_PYTHON3 NAMES python3)
if(TARGET larkspan-commands AND LARKSPAN_PYTHON3)
  set(driver_tests
      json_document_flow json_lines_flow diff_of_two_texts stores_persist_in_the_config_folder
      config_folder_falls_back_to_home watch_reports_a_changed_file_once
      bad_lines_each_get_an_answer unknown_option_is_refused)
  foreach(name IN LISTS driver_tests)
    add_test(NAME larkspan_driver.${name}
             COMMAND ${LARKSPAN_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/driver_test.py
                     $<TARGET_FILE:larkspan-commands> DriverTest.test_${name})
    set_tests_properties(larkspan_driver.${name} PROPERTIES TIMEOUT 60 LABELS driver)
  endforeach()
endif()
