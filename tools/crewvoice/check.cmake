# Runs crewvoice on the sample install and checks what it queued, posted and rendered.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

function(voice expected_rc)
  execute_process(COMMAND ${CREWVOICE} ${ARGN} WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL expected_rc)
    message(FATAL_ERROR "crewvoice ${ARGN} answered ${rc}, not ${expected_rc}: ${out}${err}")
  endif()
  set(OUT "${out}" PARENT_SCOPE)
endfunction()

# The files queued, in order, with the archive of the submarine's folder left out.
function(files var)
  string(REGEX MATCHALL "file [^\n]*\n" lines "${OUT}")
  set(names)
  foreach(line ${lines})
    string(REGEX REPLACE "^file .*[\\\\/]SSX9\\\\sfx\\.agg\\+|^file |\n$" "" name "${line}")
    list(APPEND names ${name})
  endforeach()
  set(${var} "${names}" PARENT_SCOPE)
endfunction()

function(expect what got want)
  if(NOT "${got}" STREQUAL "${want}")
    message(FATAL_ERROR "${what}: got '${got}', expected '${want}'\n${OUT}")
  endif()
endfunction()

# A course order: the digits of " 45" on one take between the order and "degrees".
voice(0 1 11 45)
files(names)
expect("helm files" "${names}" "_HELM_11.wav;_HELM_31_B.wav;_HELM_35_B.wav;_HELM_36_B.wav;_HELM_10.wav")
if(NOT OUT MATCHES "(^|\n)report 1 Left standard rudder, steady on course 045\\.\n" OR NOT OUT MATCHES "(^|\n)debug QUOREL: playing voice\n")
  message(FATAL_ERROR "helm report: ${OUT}")
endif()

# A class that speaks metres from plain files of the sound folder.
voice(0 --class 2 3 0 300)
files(names)
expect("diving files" "${names}" "E_Dive_00.wav;E_Dive_06_B.wav;E_Dive_03_B.wav;E_Dive_03_B.wav;E_Dive_13.wav")

# In training the report is posted but not spoken.
voice(0 --mode 0 5 0 45 3)
files(names)
expect("training files" "${names}" "")
if(NOT OUT MATCHES "(^|\n)report 5 New contact bearing 045, designated 3\\.\n")
  message(FATAL_ERROR "training report: ${OUT}")
endif()

# An unknown role reaches the debugger only.
voice(0 12 0 5)
if(NOT OUT MATCHES "\ndebug QUOREL: Invalid voice type\\.\ndebug QUOREL: Invalid voice number!!!\n" OR OUT MATCHES "(^|\n)(report|file) ")
  message(FATAL_ERROR "role 12: ${OUT}")
endif()

# Spoken into a wave file: the five phrases last well over half a second.
voice(0 --render helm.wav 1 11 45)
if(NOT OUT MATCHES "\nwrote helm.wav ([0-9]+) frames\n$" OR CMAKE_MATCH_1 LESS 11025 OR NOT EXISTS ${WORK}/helm.wav)
  message(FATAL_ERROR "render: ${OUT}")
endif()
file(SIZE ${WORK}/helm.wav bytes)
math(EXPR want "44 + ${CMAKE_MATCH_1} * 4")
if(bytes LESS want)
  message(FATAL_ERROR "helm.wav holds ${bytes} bytes for ${CMAKE_MATCH_1} frames")
endif()

# Bad arguments, and a settings store that names no install.
voice(2 1 11)
voice(2 --class x 1 11 45)
voice(2 1 11 45 0 9)
file(WRITE ${WORK}/empty.reg "")
set(ENV{VELMORA_SETTINGS} ${WORK}/empty.reg)
voice(1 1 11 45)
