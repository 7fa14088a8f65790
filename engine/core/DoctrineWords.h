// What the doctrine words share: the run context behind a word's callback, own platform's and
// the target's state, and the unit conversions. Private to the doctrine code.
#pragma once
#include "engine/core/DoctrineScript.h"
#include "engine/platforms/SimPlatform.h"
#include "simshared/motion/MotionModel.h"
#include "simshared/script/ScriptWords.h"

class ScriptInterpreter;

inline constexpr double kMetresToFeet = 1.0936 * 3.0;

inline DoctrineRunContext& Doctrine(ScriptRunContext& context) { return static_cast<DoctrineRunContext&>(context); }

// The target's position, course and speed: of the tracked platform when the track has one,
// else the track's own point standing still.
MotionState TargetState(Track& target);
MotionState OwnState(SimPlatform& own);
// Compass bearing and horizontal range from own to the target.
double TargetBearing(SimPlatform& own, Track& target);
double TargetRange(SimPlatform& own, Track& target);

// A word with its argument count, in the order the interpreter registers them.
struct DoctrineWord {
    const char* name;
    int argCount; // -1: an infix operator
    ScriptWordCallback callback;
};
void RegisterDoctrineWords(ScriptInterpreter& interpreter, const DoctrineWord* words, size_t count);
void RegisterDoctrineQueryWords(ScriptInterpreter& interpreter);
void RegisterDoctrineOrderWords(ScriptInterpreter& interpreter);
void RegisterDoctrineVariableWords(ScriptInterpreter& interpreter);
// "TerminalHome" (TerminalHome.cpp).
void DoctrineTerminalHome(ScriptRunContext& context, ScriptStack& stack);
