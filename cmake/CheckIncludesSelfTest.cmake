# The include check itself: in a tree of one file, each forbidden include fails the check and
# names the file, each allowed one passes. cmake -DSOURCE_DIR= -DWORK= -P CheckIncludesSelfTest.cmake
cmake_minimum_required(VERSION 3.25)
# file | include | pass or fail
set(cases
  "engine/core/Sim.cpp|engine/BrinemarkPublic.h|pass"
  "engine/core/Sim.cpp|Velmora/shell/InstallPaths.h|fail"
  "engine/core/Sim_test.cpp|Velmora/shell/InstallPaths.h|fail"
  "Velmora/shell/Game.cpp|engine/BrinemarkPublic.h|pass"
  "Velmora/shell/Game.cpp|engine/core/SimEngine.h|fail"
  "Velmora/graphics/Layer.cpp|Pravel/Font.h|fail"
  "Velmora/sound/Mixer.cpp|Velmora/media/Registry.h|pass"
  "Pravel/Widget.cpp|Velmora/shell/InstallPaths.h|fail"
  "simshared/motion/Step.cpp|Velmora/media/FileStream.h|fail"
  "platform/window/Pump.cpp|Utils/FlexLL.h|fail"
  "stations/Drovask/Sonar.cpp|stations/StationPublic.h|pass"
  "stations/Drovask/Sonar.cpp|stations/Drovask/SonarView.h|pass"
  "stations/Drovask/Sonar.cpp|Velmora/graphics/GxLayer3Base.h|pass"
  "stations/Drovask/Sonar.cpp|Velmora/graphics/GxLayer3D3D.h|fail"
  "stations/Drovask/Sonar.cpp|stations/Orlenta/Radar.h|fail"
  "stations/Drovask/Sonar.cpp|platform/Paths.h|fail"
  "stations/Drovask/Sonar_test.cpp|Velmora/graphics/GxLayer3D3D.h|pass"
  "stations/frame/Frame.cpp|platform/DebugSink.h|pass"
  "tools/probe/probe_main.cpp|engine/core/SimEngine.h|pass"
  "content/x.cpp|engine/core/SimEngine.h|pass"
  "platform/window/Pump.cpp|<SDL.h>|pass"
  "Velmora/graphics/Layer.cpp|<SDL.h>|fail"
  "Pravel/Widget.cpp|<epoxy/gl.h>|fail"
  "stations/Drovask/Sonar.cpp|<enet/enet.h>|fail"
  "Velmora/shell/Game.cpp|<vector>|pass"
)
foreach(c IN LISTS cases)
  string(REPLACE "|" ";" parts "${c}")
  list(GET parts 0 file)
  list(GET parts 1 inc)
  list(GET parts 2 expect)
  file(REMOVE_RECURSE ${WORK})
  file(MAKE_DIRECTORY ${WORK})
  file(COPY ${SOURCE_DIR}/README.md DESTINATION ${WORK})
  if(inc MATCHES "^<")
    file(WRITE ${WORK}/${file} "// fixture\n#include ${inc}\n")
  else()
    file(WRITE ${WORK}/${file} "// fixture\n#include <vector>\n#include \"${inc}\"\n")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${WORK} -P ${CMAKE_CURRENT_LIST_DIR}/CheckIncludes.cmake
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(expect STREQUAL "pass" AND NOT rc EQUAL 0)
    message(FATAL_ERROR "${file} including ${inc} should pass:\n${out}")
  endif()
  if(expect STREQUAL "fail")
    string(FIND "${out}" "${file}: includes ${inc}" at)
    if(rc EQUAL 0 OR at EQUAL -1)
      message(FATAL_ERROR "${file} including ${inc} should fail and be named:\n${out}")
    endif()
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
