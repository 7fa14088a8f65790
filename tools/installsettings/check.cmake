# installsettings writes absolute folders of the install into the store it is given, keeps what
# the store held, and lays down halvorine.ini once.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/root)
file(WRITE ${WORK}/store.reg "[HKEY_CURRENT_USER\\Software\\Other]\n\"keep\"=\"me\"\n")
execute_process(COMMAND ${TOOL} --settings ${WORK}/store.reg --config root WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "installsettings failed: ${err}")
endif()
file(READ ${WORK}/store.reg store)
foreach(expected
    "[HKEY_LOCAL_MACHINE\\Software\\Zorvek\\Halvorine\\1.0]"
    "\"rootInstallPath\"=\"${WORK}/root\""
    "\"cdInstallPath\"=\"${WORK}/root/disc\""
    "\"graphicsInstallPath\"=\"${WORK}/root/graphics\""
    "\"aLetter\"=\"e\""
    "\"keep\"=\"me\"")
  string(FIND "${store}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "store lacks ${expected}:\n${store}")
  endif()
endforeach()
file(READ ${WORK}/root/halvorine.ini ini)
string(FIND "${ini}" ".ModeID  1" at)
if(at EQUAL -1)
  message(FATAL_ERROR "halvorine.ini lacks its defaults")
endif()
# A second run keeps a halvorine.ini the player changed.
file(WRITE ${WORK}/root/halvorine.ini ".ModeID  3\n")
execute_process(COMMAND ${TOOL} --settings ${WORK}/store.reg --config ${WORK}/root RESULT_VARIABLE rc)
file(READ ${WORK}/root/halvorine.ini ini)
if(NOT rc EQUAL 0 OR NOT ini STREQUAL ".ModeID  3\n")
  message(FATAL_ERROR "halvorine.ini was replaced")
endif()
execute_process(COMMAND ${TOOL} --settings ${WORK}/store.reg ${WORK}/absent RESULT_VARIABLE rc ERROR_QUIET)
if(rc EQUAL 0)
  message(FATAL_ERROR "a missing root was accepted")
endif()
