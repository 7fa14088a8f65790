// The per-submarine text library of the played class (its catalog "SUBTEXTE.cat" in the class's
// folder under the interface folder) and the lookup the stations and the host use.
#pragma once
#include <cstdint>
#include <string>

struct ControllerDefinition;

// Loads the definition's text library once (a loaded one is kept and counts as success). False
// without a library name or when the catalog does not load.
bool LoadSubTextLibrary(const ControllerDefinition& definition, const std::string& interfaceFolder);
void UnloadSubTextLibrary();
bool SubTextLibraryLoaded();
// The text of an id in the next of ten 256-byte buffers; null without a library, "" (and a debug
// line) for an id the library lacks.
const char* LoadSubString(int32_t id);
// What stations get through their text service: never null.
const char* StationSubString(int32_t id);
