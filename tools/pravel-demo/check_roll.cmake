# Runs pravel-demo --screen controls2 with the roll button pressed by script at a clock step of
# STEP ms and checks that the rolling list hands on its last tick within one step after the
# roll's 3000 ms. Variables: DEMO, EVENTS, STEP.
math(EXPR frames "6000 / ${STEP}")
execute_process(COMMAND ${DEMO} --screen controls2 --manual-clock --clock-step ${STEP} --frames ${frames} --events ${EVENTS}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 120)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "pravel-demo ended with ${status}: ${err}")
endif()
if(NOT out MATCHES "\nroll 338 ([0-9]+)\n")
  message(FATAL_ERROR "the roll did not start:\n${out}")
endif()
set(start ${CMAKE_MATCH_1})
if(NOT out MATCHES "\nrollend 338 ([0-9]+)\n")
  message(FATAL_ERROR "the roll did not end:\n${out}")
endif()
math(EXPR took "${CMAKE_MATCH_1} - ${start}")
math(EXPR latest "3000 + ${STEP}")
if(took LESS 3000 OR took GREATER latest)
  message(FATAL_ERROR "the roll took ${took} ms at a step of ${STEP} ms")
endif()
message(STATUS "the roll took ${took} ms at a step of ${STEP} ms")
