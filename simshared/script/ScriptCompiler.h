// The compiler of the script language, used by the interpreter only.
#pragma once
#include <cstdio>

class Script;
class ScriptStringTable;

// Compiles the text source (an open file, or a zero-terminated text when text is not null) into
// the empty script. Errors never escape: a failed scope is emptied and noted on the script.
void CompileScript(Script& script, ScriptStringTable& strings, std::FILE* file, const char* text);
