// One compiled doctrine bound to a platform, a side or a track observer, and the context of one
// of its runs: the engine runs it at creation, at each platform update and on track events.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "simshared/script/ScriptStack.h"

class DoctrineScript;
class SaveStreamInterface;
class Script;
class SimObject;
class SimPlatform;
class SimWorld;
class Track;

// Built on the runner's stack for one run; the doctrine words read it.
struct DoctrineRunContext : ScriptRunContext {
    DoctrineScript* script = nullptr;
    SimPlatform* own = nullptr;
    Track* target = nullptr;
    SimPlatform* weapon = nullptr;
    int32_t reserved = 0;
    std::string tactic; // set by "SetTactic"; empty when none was chosen
    bool tacticChosen = false;
};

class DoctrineScript {
public:
    // Event mask bits, read by the event words.
    static constexpr uint32_t kInit = 0x1, kNewTrack = 0x2, kLostTrack = 0x4, kEngaging = 0x8, kWeaponAway = 0x10;
    // The longest doctrine name a file may be looked up by.
    static constexpr size_t kMaxNameLength = 63;

    // Compiles DATABASE/Doctrine/NAME.txt for this instance alone and, unless a saved simulation
    // is being restored, runs it once as the init run. A name that is not a bare name of at most
    // 63 printable characters, or a missing file, gives an empty doctrine and one debug line.
    DoctrineScript(SimPlatform& platform, std::string_view name, Track* track);
    // A doctrine coming back from a save: compiled, never run here; its variables follow.
    DoctrineScript(SimWorld& world, std::string_view name);
    // The compiled copy goes with the doctrine: replaced doctrines must not pile up.
    ~DoctrineScript();
    DoctrineScript(const DoctrineScript&) = delete;
    DoctrineScript& operator=(const DoctrineScript&) = delete;

    // The runs. Those with a track apply a tactic the doctrine chose to that track and then
    // answer true; otherwise false.
    bool RunInit(SimPlatform& platform, Track* track);
    void Evaluate(SimPlatform& platform);
    bool RunNewTrack(SimPlatform& platform, Track* track);
    bool RunOnceFor(SimPlatform& platform, Track* track);
    bool RunEngaging(SimPlatform& platform, Track* track);
    bool RunWeaponAway(SimPlatform& platform, Track* track, SimPlatform* weapon);
    bool RunLostTrack(SimPlatform& platform, Track* track);

    // Variables of the script (then the built-in words) by name, without regard to case.
    bool GetVariable(std::string_view name, double& value) const;
    double GetValue(std::string_view name) const;
    // Stores the value when the name is found; false otherwise.
    bool SetVariable(std::string_view name, double value);

    // The outer variables and those of functions, in order of declaration, as raw 8-byte values
    // (block variables are not kept); the same file must be loaded at save and restore.
    bool SaveVariables(SaveStreamInterface& stream) const;
    bool RestoreVariables(SaveStreamInterface& stream);

    // The path the script was compiled under ("" when no file was looked for).
    const std::string& ScriptName() const;
    const std::string& Name() const { return m_name; }
    uint32_t EventMask() const { return m_eventMask; }
    Script* CompiledScript() const { return m_script; }
    // For a holder that outlives the world's interpreter (which frees every compiled script):
    // the doctrine lets go of its script without handing it back.
    void ForgetScript() { m_script = nullptr; }
    // False when the name was refused or no such file was found: the doctrine does nothing.
    bool Found() const { return m_script != nullptr; }
    // True when the script is only "if EVENT then { ... } endif" statements: a run without an
    // event (each platform update's) does nothing, so the update does not run it.
    bool OnlyAnswersEvents() const { return m_onlyAnswersEvents; }
    // True when the creation run chose a tactic and applied it to its track.
    bool InitChoseTactic() const { return m_initChoseTactic; }
    // A doctrine that leaves its holder in the middle of one of its own runs is deleted by that
    // run when it ends; Retire hands it over (the holder forgets it).
    bool Running() const { return m_running > 0; }
    void Retire() { m_retired = true; }

private:
    bool Compile(std::string_view name);
    // One run with the mask given; answers the context for the caller to read.
    void Run(SimPlatform& platform, Track* track, SimPlatform* weapon, uint32_t mask, DoctrineRunContext& context);
    bool RunWithTactic(SimPlatform& platform, Track* track, SimPlatform* weapon, uint32_t mask);
    // Ends a run: deletes this doctrine when it was retired during the run. Touch nothing after.
    void EndRun();

    SimWorld& m_world;
    Script* m_script = nullptr;
    uint32_t m_eventMask = 0;
    std::string m_name;
    int m_running = 0;
    bool m_retired = false;
    bool m_initChoseTactic = false;
    bool m_onlyAnswersEvents = false;
};

// The file a doctrine name is read from, or nothing (with a debug line) when the name is
// refused. Any letter case of the folder and file names is found.
bool DoctrinePath(const std::string& databaseFolder, std::string_view name, std::string& path);
