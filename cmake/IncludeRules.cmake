# The house rules of README.md: every include of every source file against its table, and the
# check itself against a table of allowed and forbidden includes.
add_test(NAME include_rules
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -P ${CMAKE_CURRENT_LIST_DIR}/CheckIncludes.cmake)
add_test(NAME include_rules_check_itself
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DWORK=${CMAKE_BINARY_DIR}/testtmp/include_rules
          -P ${CMAKE_CURRENT_LIST_DIR}/CheckIncludesSelfTest.cmake)
set_tests_properties(include_rules include_rules_check_itself PROPERTIES LABELS "unit")
