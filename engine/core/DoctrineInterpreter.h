// The interpreter of the doctrine language: the core words of the script language and the 110
// doctrine words that read the world and give orders for the running platform.
#pragma once
#include "simshared/script/ScriptInterpreter.h"

class DoctrineInterpreter : public ScriptInterpreter {
public:
    DoctrineInterpreter();
};
