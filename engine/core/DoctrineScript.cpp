// Doctrine scripts: finding and compiling the file, the runs with their event masks, and the
// variables read, written, saved and restored from outside.
#include "engine/core/DoctrineScript.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "engine/core/DoctrineInterpreter.h"
#include "engine/core/EngineLog.h"
#include "engine/core/SimEngine.h"
#include "engine/core/SimWorld.h"
#include "engine/platforms/SimPlatform.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "simshared/script/ScriptScope.h"

// Turns a doctrine name into a compiled script, runs it for a platform and gives access to its
// variables. Compile gets the path from here, which refuses names that are too long, unprintable
// or not bare, then loads the script and notes whether it only answers events. The event runs
// differ in their mask and share one route: fill a context, run the script, apply a chosen tactic
// to the track, end the run. Ending a run may delete the doctrine, so it comes last. Update runs
// carry no track and no event.
bool DoctrinePath(const std::string& databaseFolder, std::string_view name, std::string& path)
{
    bool printable = true;
    for (char c : name)
        printable = printable && static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F;
    if (name.size() > DoctrineScript::kMaxNameLength || !printable || !platform::IsBareName(name)) {
        // The name can be of any length here, so it is cut to 80 characters before it goes into
        // the log.
        const std::string shown = platform::PrintableName(name.substr(0, 80));
        EngineLog("Doctrine name refused: \"%s\"\n", shown.c_str());
        return false;
    }
    path = platform::JoinPath(platform::JoinPath(databaseFolder, "Doctrine"), std::string(name) + ".txt");
    return true;
}

namespace {

// Whether every statement of the script is "if EVENT then BLOCK endif": EVENT one of the event
// words, which answer 0 outside their event, and BLOCK one block, which a false condition skips
// whole. Names the script declares itself (a variable "init") are other nodes and fail the test.
bool OnlyEventStatements(const Script& script, const ScriptInterpreter& words)
{
    const ScriptNode* const ifWord = words.FindBuiltin("if");
    const ScriptNode* const thenWord = words.FindBuiltin("then");
    const ScriptNode* const endWord = words.FindBuiltin("endif");
    const ScriptNode* const events[] = {words.FindBuiltin("init"), words.FindBuiltin("newtrack"),
                                        words.FindBuiltin("losttrack"), words.FindBuiltin("engaging"),
                                        words.FindBuiltin("weaponaway")};
    ScriptNode* const* code = script.Nodes();
    const size_t count = script.NodeCount();
    constexpr size_t kStatement = 5;
    // Two event statements are 10 nodes, checked at 0 and 5. With 7 nodes only 2 remain at 5, and
    // the count test comes first so that nothing past the end is read. A script without nodes
    // passes, as it has nothing to run.
    for (size_t at = 0; at < count; at += kStatement) {
        if (count - at < kStatement || !ifWord || code[at] != ifWord || code[at + 2] != thenWord ||
            code[at + 4] != endWord || !dynamic_cast<const ScriptScope*>(code[at + 3]))
            return false;
        if (std::find(std::begin(events), std::end(events), code[at + 1]) == std::end(events))
            return false;
    }
    return true;
}

} // namespace

DoctrineScript::DoctrineScript(SimPlatform& platform, std::string_view name, Track* track)
    : m_world(platform.engine.World()), m_name(name)
{
    if (Compile(name) && !platform.engine.Restoring())
        m_initChoseTactic = RunInit(platform, track);
}

DoctrineScript::DoctrineScript(SimWorld& world, std::string_view name) : m_world(world), m_name(name)
{
    Compile(name);
}

bool DoctrineScript::Compile(std::string_view name)
{
    std::string path;
    if (!DoctrinePath(m_world.databaseFolder, name, path))
        return false;
    if (!platform::ResolvePath(path)) {
        EngineLog("Doctrine file not found: %s\n", platform::PrintableName(path).c_str());
        return false;
    }
    m_script = m_world.Doctrine().LoadScriptFile(path, true);
    // A compile error is only logged: the script is kept, Found answers true and later runs still
    // start it.
    if (m_script && !m_script->CompileError().empty())
        EngineLog("Doctrine %s: %s\n", m_name.c_str(), m_script->CompileError().c_str());
    m_onlyAnswersEvents = m_script && OnlyEventStatements(*m_script, m_world.Doctrine());
    return true;
}

DoctrineScript::~DoctrineScript()
{
    if (m_script)
        m_world.Doctrine().ReleaseScript(m_script);
}

const std::string& DoctrineScript::ScriptName() const
{
    // A static empty string, because the method returns a reference that must outlive the call.
    static const std::string none;
    return m_script ? m_script->Name() : none;
}

void DoctrineScript::Run(SimPlatform& platform, Track* track, SimPlatform* weapon, uint32_t mask,
                         DoctrineRunContext& context)
{
    if (!m_script)
        return;
    // Words read the mask while the script runs, as Detonate does for a lost track. The old mask
    // is put back so that a run started inside another leaves the outer event intact: a new track
    // run (0x2) within an engaging run (0x8) ends with 0x8 again.
    const uint32_t before = m_eventMask;
    m_eventMask = mask;
    context.script = this;
    context.own = &platform;
    context.target = track;
    context.weapon = weapon;
    m_script->Run(context);
    m_eventMask = before;
}

void DoctrineScript::EndRun()
{
    // Only the outermost run may delete: with two runs nested, the inner one takes the count from
    // 2 to 1 and the object stays. A retired doctrine must therefore have been made with new.
    if (--m_running == 0 && m_retired)
        delete this;
}

bool DoctrineScript::RunInit(SimPlatform& platform, Track* track)
{
    // Adds the init bit to the mask in force: from the constructor that is 0, which gives 0x1.
    return RunWithTactic(platform, track, nullptr, m_eventMask | kInit);
}

void DoctrineScript::Evaluate(SimPlatform& platform)
{
    // Its run would read the script's cold code only to skip every statement.
    if (m_onlyAnswersEvents)
        return;
    ++m_running;
    DoctrineRunContext context;
    Run(platform, nullptr, nullptr, 0, context);
    EndRun();
}

bool DoctrineScript::RunNewTrack(SimPlatform& platform, Track* track)
{
    return RunWithTactic(platform, track, nullptr, kNewTrack);
}

bool DoctrineScript::RunWithTactic(SimPlatform& platform, Track* track, SimPlatform* weapon, uint32_t mask)
{
    // The count goes up before the script runs and comes down only after the tactic is applied, so
    // a holder that drops this doctrine in between sees Running and can retire it instead of
    // deleting it.
    ++m_running;
    DoctrineRunContext context;
    Run(platform, track, weapon, mask, context);
    // The flag decides, not the text: SetTactic with an empty name still counts as a choice.
    // Without a track the choice is dropped.
    const bool apply = track && context.tacticChosen;
    // The platform's record on the track takes the new tactic; when this doctrine was that
    // record's, it is retired there and goes at the end of this run.
    if (apply)
        track->ApplyTactic(platform, context.tactic.c_str(), false);
    EndRun();
    // The object may be gone by now, so the answer comes from a local and no member is read.
    return apply;
}

bool DoctrineScript::RunOnceFor(SimPlatform& platform, Track* track)
{
    // Keeps the mask in force: 0 outside a run, or the outer event when called during one.
    return RunWithTactic(platform, track, nullptr, m_eventMask);
}

bool DoctrineScript::RunEngaging(SimPlatform& platform, Track* track)
{
    return RunWithTactic(platform, track, nullptr, kEngaging);
}

bool DoctrineScript::RunWeaponAway(SimPlatform& platform, Track* track, SimPlatform* weapon)
{
    return RunWithTactic(platform, track, weapon, kWeaponAway);
}

bool DoctrineScript::RunLostTrack(SimPlatform& platform, Track* track)
{
    return RunWithTactic(platform, track, nullptr, kLostTrack);
}

bool DoctrineScript::GetVariable(std::string_view name, double& value) const
{
    ScriptNode* node = m_script ? m_script->FindSymbol(name) : nullptr;
    if (!node)
        return false;
    value = node->Value();
    return true;
}

double DoctrineScript::GetValue(std::string_view name) const
{
    double value = 0;
    // Answers 0 both for a missing name and for a variable holding 0; GetVariable tells them
    // apart.
    return GetVariable(name, value) ? value : 0.0;
}

bool DoctrineScript::SetVariable(std::string_view name, double value)
{
    ScriptNode* node = m_script ? m_script->FindSymbol(name) : nullptr;
    if (!node)
        return false;
    node->SetValue(value);
    return true;
}

namespace {

// Visits the variables of a scope and of its functions, depth first, in order of declaration.
template <typename Visit>
bool WalkVariables(ScriptScope& scope, Visit&& visit)
{
    // This order is the whole layout of the saved values, since neither names nor a count are
    // written. Save and restore must both walk this way, and a false from visit stops the walk at
    // every level.
    for (size_t i = 0; i < scope.SymbolCount(); ++i) {
        ScriptNode* node = scope.SymbolAt(i);
        const uint8_t flag = scope.SymbolFlagAt(i);
        if (flag == ScriptScope::kVariable) {
            if (!visit(*node))
                return false;
        } else if (flag == ScriptScope::kFunction) {
            if (!WalkVariables(*static_cast<ScriptScope*>(node), visit))
                return false;
        }
    }
    return true;
}

} // namespace

bool DoctrineScript::SaveVariables(SaveStreamInterface& stream) const
{
    if (!m_script)
        return true;
    return WalkVariables(*m_script, [&](ScriptNode& node) {
        uint64_t bits;
        const double value = node.Value();
        // The bits go out lowest byte first whatever the machine's own order: 1.0 is
        // 0x3FF0000000000000, written as six zero bytes, then F0 and 3F.
        std::memcpy(&bits, &value, sizeof bits);
        uint8_t bytes[8];
        for (int i = 0; i < 8; ++i)
            bytes[i] = static_cast<uint8_t>(bits >> (8 * i));
        return stream.Write(bytes, sizeof bytes) > 0;
    });
}

bool DoctrineScript::RestoreVariables(SaveStreamInterface& stream)
{
    if (!m_script)
        return true;
    return WalkVariables(*m_script, [&](ScriptNode& node) {
        uint8_t bytes[8];
        // A failed read ends the restore with false, and variables already visited keep their
        // restored values.
        if (stream.Read(bytes, sizeof bytes) <= 0)
            return false;
        uint64_t bits = 0;
        // Each byte is widened to 64 bits before the shift, because shifting a plain int by 32 or
        // more is undefined.
        for (int i = 0; i < 8; ++i)
            bits |= uint64_t(bytes[i]) << (8 * i);
        double value;
        std::memcpy(&value, &bits, sizeof value);
        node.SetValue(value);
        return true;
    });
}
