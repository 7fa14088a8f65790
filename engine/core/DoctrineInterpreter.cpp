// The doctrine interpreter and the words that read a value: operators, events, the target,
// own platform and the world; then the words that read and write doctrine variables.
#include "engine/core/DoctrineInterpreter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "engine/core/DoctrineWords.h"
#include "engine/core/EngineLog.h"
#include "engine/core/EngineUtilities.h"
#include "engine/core/SimEngine.h"
#include "engine/core/SimWorld.h"
#include "engine/platforms/PlatformMotion.h"
#include "engine/platforms/SideCommand.h"
#include "engine/platforms/SimPlatform.h"
#include "engine/platforms/Track.h"
#include "platform/NumericCast.h"
#include "simshared/NavMath.h"

// Gives doctrine scripts their vocabulary. Each word is a small function that pops its arguments
// from the script stack, finds own platform, target, weapon and running script through
// Doctrine(c), and pushes its answer if it has one. Shared helpers such as PushTarget, PushOwn and
// PushRecord do the null checks, so a word asked about something absent answers 0 or empty text.
// The tables at the end tie script names to these functions, and the constructor registers them
// along with the core and order words.
DoctrineInterpreter::DoctrineInterpreter()
{
    RegisterCoreScriptWords(*this);
    RegisterDoctrineQueryWords(*this);
    RegisterDoctrineOrderWords(*this);
    RegisterDoctrineVariableWords(*this);
}

// A negative argument count selects ScriptUnaryWord; zero or more makes a builtin with that fixed
// count. In the tables below the negative rows are &, !&, | and mod, whose functions nevertheless
// pop two operands.
void RegisterDoctrineWords(ScriptInterpreter& interpreter, const DoctrineWord* words, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        const DoctrineWord& w = words[i];
        if (w.argCount < 0)
            interpreter.RegisterBuiltin(std::make_unique<ScriptUnaryWord>(w.name, w.callback));
        else
            interpreter.RegisterBuiltin(std::make_unique<ScriptBuiltin>(w.name, w.argCount, w.callback));
    }
}

MotionState OwnState(SimPlatform& own)
{
    MotionState s;
    own.GetState(s);
    return s;
}

// A track with no platform behind it supplies only its position. Heading and speed then keep the
// defaults of MotionState, and that is what tgtcrs, tgtspd and tgtSILOS work with.
MotionState TargetState(Track& target)
{
    MotionState s;
    if (target.tracked) {
        target.tracked->GetState(s);
    } else {
        s.x = target.x;
        s.y = target.y;
        s.z = target.z;
    }
    return s;
}

// The offsets are target minus own, so the bearing runs from own platform to the target; swapping
// them would turn it round by 180 degrees.
double TargetBearing(SimPlatform& own, Track& target)
{
    const MotionState o = OwnState(own), t = TargetState(target);
    return BearingTo(t.x - o.x, t.y - o.y);
}

// Only x and y enter, so a target straight overhead has range 0 whatever its height.
double TargetRange(SimPlatform& own, Track& target)
{
    const MotionState o = OwnState(own), t = TargetState(target);
    return Range2D(t.x - o.x, t.y - o.y);
}

namespace {

using Ctx = ScriptRunContext;
using Stack = ScriptStack;

double Truth(bool b) { return b ? 1.0 : 0.0; }
// Goes through 64 bits and keeps the low 32, so -1 becomes 4294967295 and 4294967297 becomes 1.
// Converting a negative double straight to an unsigned type would be undefined.
uint32_t Bits32(double v) { return static_cast<uint32_t>(platform::ToInt64(v)); }

// [L, R] -> [result]
void BitAnd(Ctx&, Stack& s)
{
    // The right operand was pushed last and comes off first. Declarators in one declaration are
    // evaluated left to right, an order that two Pop calls inside a single expression would not
    // guarantee.
    const double r = s.Pop(), l = s.Pop();
    s.Push(static_cast<double>(Bits32(l) & Bits32(r)));
}
// True when the operands share no bit: 4 !& 3 gives 1, while 6 !& 3 gives 0 because both contain
// bit 2.
void BitNotAnd(Ctx&, Stack& s)
{
    const double r = s.Pop(), l = s.Pop();
    s.Push(Truth((Bits32(l) & Bits32(r)) == 0));
}
void BitOr(Ctx&, Stack& s)
{
    const double r = s.Pop(), l = s.Pop();
    s.Push(static_cast<double>(Bits32(l) | Bits32(r)));
}
void Mod(Ctx&, Stack& s)
{
    const double r = s.Pop(), l = s.Pop();
    // The result takes the sign of the left operand, so -7 mod 3 is -1, and a right operand of 0
    // gives NaN.
    s.Push(std::fmod(l, r));
}
void One(Ctx&, Stack& s) { s.Push(1.0); }
void Zero(Ctx&, Stack& s) { s.Push(0.0); }
void Rnd(Ctx& c, Stack& s)
{
    // The argument is popped even when there is no generator to use it, so the stack stays
    // balanced.
    const double x = s.Pop();
    SimPlatform* own = Doctrine(c).own;
    RandomGenerator* random = own ? own->engine.Random() : nullptr;
    s.Push(random ? RandomScaled(*random, x) : 0.0);
}
void Abs(Ctx&, Stack& s) { s.Push(std::fabs(s.Pop())); }
void Sqrt(Ctx&, Stack& s) { s.Push(std::sqrt(s.Pop())); }

// Events are bits of the running script's mask, so several event words can be true in the same
// run.
void PushEvent(Ctx& c, Stack& s, uint32_t bit)
{
    const DoctrineScript* script = Doctrine(c).script;
    s.Push(Truth(script && (script->EventMask() & bit)));
}
void Init(Ctx& c, Stack& s) { PushEvent(c, s, DoctrineScript::kInit); }
void NewTrack(Ctx& c, Stack& s) { PushEvent(c, s, DoctrineScript::kNewTrack); }
void LostTrack(Ctx& c, Stack& s) { PushEvent(c, s, DoctrineScript::kLostTrack); }
void Engaging(Ctx& c, Stack& s) { PushEvent(c, s, DoctrineScript::kEngaging); }
void WeaponAway(Ctx& c, Stack& s) { PushEvent(c, s, DoctrineScript::kWeaponAway); }

void WeaponClass(Ctx& c, Stack& s)
{
    SimPlatform* weapon = Doctrine(c).weapon;
    s.Push(weapon ? weapon->Category() : 0);
}

// The target words: 0 without a target (or an own platform to see it from).
using TargetValue = double (*)(SimPlatform& own, Track& target);
// The callback runs only when both pointers are set, so the functions passed in may use their
// references unchecked. It is a plain function pointer, so lambdas given here cannot capture
// anything.
void PushTarget(Ctx& c, Stack& s, TargetValue value)
{
    DoctrineRunContext& d = Doctrine(c);
    s.Push(d.own && d.target ? value(*d.own, *d.target) : 0.0);
}
void TgtBrg(Ctx& c, Stack& s) { PushTarget(c, s, TargetBearing); }
void TgtRng(Ctx& c, Stack& s) { PushTarget(c, s, TargetRange); }
void TgtCrs(Ctx& c, Stack& s) { PushTarget(c, s, [](SimPlatform&, Track& t) { return TargetState(t).heading; }); }
void TgtSpd(Ctx& c, Stack& s) { PushTarget(c, s, [](SimPlatform&, Track& t) { return TargetState(t).speed; }); }
void TgtAlt(Ctx& c, Stack& s)
{
    PushTarget(c, s, [](SimPlatform&, Track& t) { return TargetState(t).z * kMetresToFeet; });
}
void TgtX(Ctx& c, Stack& s) { PushTarget(c, s, [](SimPlatform&, Track& t) { return TargetState(t).x; }); }
void TgtY(Ctx& c, Stack& s) { PushTarget(c, s, [](SimPlatform&, Track& t) { return TargetState(t).y; }); }
// The angle lies between own heading and the bearing to the target, so it is measured at own
// platform; the target's heading plays no part.
void TgtAOB(Ctx& c, Stack& s)
{
    PushTarget(c, s, [](SimPlatform& own, Track& t) { return AngleDiff(OwnState(own).heading, TargetBearing(own, t)); });
}
void TgtSILOS(Ctx& c, Stack& s)
{
    PushTarget(c, s, [](SimPlatform& own, Track& t) {
        const MotionState o = OwnState(own), ts = TargetState(t);
        return RangeRate(o.heading, o.speed, TargetBearing(own, t), ts.heading, ts.speed);
    });
}
void TgtAge(Ctx& c, Stack& s)
{
    PushTarget(c, s, [](SimPlatform& own, Track& t) { return t.Age(own.engine.World().now); });
}
// The track's strength, raised by 10 for each turn own has made on it.
void TgtConf(Ctx& c, Stack& s)
{
    // A track of strength 40 on which own has made 3 turns answers 70. The turn count comes from
    // own's observer record, so two observers can get different values for one track.
    PushTarget(c, s, [](SimPlatform& own, Track& t) {
        return static_cast<double>(t.strength) + 10.0 * t.GetObserverRecord(own).turnCount;
    });
}
void AttackRng(Ctx& c, Stack& s) { PushTarget(c, s, [](SimPlatform& own, Track& t) { return own.AttackRange(&t); }); }
// The target platform's attack range on its own contact of own; 0 when it holds none.
void ThreatRng(Ctx& c, Stack& s)
{
    // Looks from the other side: the tracked platform is asked for its own entry on us, found by
    // our engine id. A track with no platform also answers 0.
    PushTarget(c, s, [](SimPlatform& own, Track& t) {
        Track* ofOwn = t.tracked ? t.tracked->FindTargetEntry(own.engineId) : nullptr;
        return ofOwn ? t.tracked->AttackRange(ofOwn) : 0.0;
    });
}
void TgtSrcLevel(Ctx& c, Stack& s)
{
    PushTarget(c, s, [](SimPlatform& own, Track&) { return static_cast<double>(own.sourceLevel); });
}

// Indexed by the track's identity. The ten names match the 0 to 9 check in TgtID, so a new name
// needs both changed.
const char* const kTargetClassNames[] = {"UPD", "UEV", "UAF", "UAE", "HOSTILE", "FRIEND", "MISSILE", "FIGHTER", "STRIKE", "HELO"};

// Null text becomes empty text. Words about own platform pass needTarget as false, otherwise they
// would go blank whenever the script runs without a target.
void PushText(Ctx& c, Stack& s, const char* text, bool needTarget = true)
{
    s.Push(s.StringValue(needTarget && !Doctrine(c).target ? "" : (text ? text : "")));
}
void TgtID(Ctx& c, Stack& s)
{
    Track* t = Doctrine(c).target;
    const int id = t ? t->identity : -1;
    PushText(c, s, id >= 0 && id < 10 ? kTargetClassNames[id] : "");
}
void TgtClass(Ctx& c, Stack& s)
{
    Track* t = Doctrine(c).target;
    PushText(c, s, t ? PlatformCategoryName(t->category) : "");
}
// Answers the matching flag bits themselves, not 1: flags 6 against a mask of 2 give 2. Scripts
// should therefore test for nonzero.
void TgtMissileClass(Ctx& c, Stack& s)
{
    const char* name = s.Text(s.Pop());
    Track* t = Doctrine(c).target;
    const ObjectRecord* r = t && t->tracked ? t->tracked->objectRecord : nullptr;
    s.Push(r && name ? static_cast<double>(r->objectFlags & WeaponClassMask(name)) : 0.0);
}
// The kind of sensor that made the track's newest report.
void TgtSource(Ctx& c, Stack& s)
{
    Track* t = Doctrine(c).target;
    const DetectionReport* newest = t ? t->Newest() : nullptr;
    PushText(c, s, newest ? SensorKindName(newest->sensorKind) : "");
}
// The path of the tactic own's observer record on the target runs.
void TacticName(Ctx& c, Stack& s)
{
    DoctrineRunContext& d = Doctrine(c);
    DoctrineScript* tactic = d.own && d.target ? d.target->ObserverDoctrine(*d.own) : nullptr;
    PushText(c, s, tactic ? tactic->ScriptName().c_str() : "");
}
// Without a name this pushes the number 0, unlike the words built on PushText, which push empty
// text.
void TargetName(Ctx& c, Stack& s)
{
    Track* t = Doctrine(c).target;
    if (t && t->tracked && t->tracked->entityRecord)
        s.Push(s.StringValue(RecordText(t->tracked->entityRecord->name)));
    else
        s.Push(0.0);
}
void AssignedTarget(Ctx& c, Stack& s)
{
    DoctrineRunContext& d = Doctrine(c);
    OrderRecord* first = d.own ? d.own->userOrders.First() : nullptr;
    // Track pointers are compared, and only the first user order counts. The checks for null keep
    // an order without a target from matching a run without one.
    s.Push(Truth(first && d.target && first->target == d.target));
}
void RelBearing(Ctx&, Stack& s)
{
    const double b = s.Pop(), a = s.Pop();
    s.Push(AngleDiff(a, b));
}

// Own-platform words: 0 without a motion controller.
using OwnValue = double (*)(SimPlatform& own, PlatformMotion& motion);
// The controller is required even by callbacks that read only the platform, so ownalt, ownx and
// owny also answer 0 without one.
void PushOwn(Ctx& c, Stack& s, OwnValue value)
{
    SimPlatform* own = Doctrine(c).own;
    PlatformMotion* m = own ? own->Motion() : nullptr;
    s.Push(m ? value(*own, *m) : 0.0);
}
void OwnCrs(Ctx& c, Stack& s) { PushOwn(c, s, [](SimPlatform&, PlatformMotion& m) { return m.GetHeading(); }); }
void OwnSpd(Ctx& c, Stack& s) { PushOwn(c, s, [](SimPlatform&, PlatformMotion& m) { return m.GetSpeedKnots(); }); }
void OwnAlt(Ctx& c, Stack& s)
{
    PushOwn(c, s, [](SimPlatform& p, PlatformMotion&) { return OwnState(p).z * kMetresToFeet; });
}
void OwnX(Ctx& c, Stack& s) { PushOwn(c, s, [](SimPlatform& p, PlatformMotion&) { return OwnState(p).x; }); }
void OwnY(Ctx& c, Stack& s) { PushOwn(c, s, [](SimPlatform& p, PlatformMotion&) { return OwnState(p).y; }); }
void TerrainAlt(Ctx& c, Stack& s)
{
    PushOwn(c, s, [](SimPlatform& p, PlatformMotion&) {
        const MotionState o = OwnState(p);
        return GroundHeight(p.engine.World().terrain, o.x, o.y) * kMetresToFeet;
    });
}
void PeriDepth(Ctx& c, Stack& s)
{
    // Subtracts the draught from the surfaced height, then converts: a surfaced height of -2 m and
    // a draught of 8 m give -10 m, about -33 feet.
    PushOwn(c, s, [](SimPlatform&, PlatformMotion& m) { return (m.SurfacedZ() - m.draught) * kMetresToFeet; });
}
void MaxSpd(Ctx& c, Stack& s) { PushOwn(c, s, [](SimPlatform&, PlatformMotion& m) { return m.maxSpeed; }); }
void LoiterSpd(Ctx& c, Stack& s) { PushOwn(c, s, [](SimPlatform&, PlatformMotion& m) { return m.speedBandLow; }); }
void MinSpd(Ctx& c, Stack& s) { PushOwn(c, s, [](SimPlatform&, PlatformMotion& m) { return m.slowSpeed; }); }
void MaxAlt(Ctx& c, Stack& s) { PushOwn(c, s, [](SimPlatform&, PlatformMotion& m) { return m.ceilingHeight; }); }
void MinAlt(Ctx& c, Stack& s) { PushOwn(c, s, [](SimPlatform&, PlatformMotion& m) { return m.floorHeight; }); }
void Pitch(Ctx& c, Stack& s) { PushOwn(c, s, [](SimPlatform&, PlatformMotion& m) { return m.GetPitch(); }); }

// Indexed by order command. The seven empty names hold places 8 to 14, which keeps MOVE at 15 and
// SEARCH at 18.
const char* const kAirOrderNames[19] = {"NONE", "VID", "TRACK", "ENGAGE", "RETURNTOBASE", "COVER", "SCRAM",
                                        "RETURNTOSTATION", "", "", "", "", "", "", "", "MOVE", "TRANSIT",
                                        "RESCUE", "SEARCH"};
// User orders take precedence. If the first one is dead or has command 0, the answer is SEARCH for
// a helicopter and NONE for others, and the current orders are not consulted. Only an empty user
// list lets the current orders decide, and they can yield just TRACK or NONE.
int OrderIndex(SimPlatform& own)
{
    if (OrderRecord* first = own.userOrders.First()) {
        if (!(first->flags & OrderRecord::kDead) && first->command != 0)
            return first->command;
        return own.Type() == kTypeHelo ? 18 : 0;
    }
    OrderRecord* following = own.currentOrders ? own.currentOrders->First() : nullptr;
    // An attack route: the order's second value (the game's add-order value at offset 52) is 2.
    return following && following->values[1] == 2 ? 2 : 0;
}
void Order(Ctx& c, Stack& s)
{
    SimPlatform* own = Doctrine(c).own;
    const int i = own ? OrderIndex(*own) : 0;
    // The command comes from an order record, so it is checked against the table: 25 gives empty
    // text. Without an own platform the index is 0 and the answer is NONE.
    PushText(c, s, i >= 0 && i < 19 ? kAirOrderNames[i] : "", false);
}
void Alliance(Ctx& c, Stack& s)
{
    SimPlatform* own = Doctrine(c).own;
    // A platform on side 0 and no platform at all give the same answer.
    s.Push(own ? own->side : 0);
}
void OwnName(Ctx& c, Stack& s)
{
    SimPlatform* own = Doctrine(c).own;
    PushText(c, s, own && own->entityRecord ? RecordText(own->entityRecord->name).c_str() : "", false);
}

using RecordValue = double (*)(const ObjectRecord& r);
// Serves the flag words below. They push the whole field as a number, and scripts pick bits out
// with &, which looks at the low 32 bits.
void PushRecord(Ctx& c, Stack& s, RecordValue value)
{
    SimPlatform* own = Doctrine(c).own;
    s.Push(own && own->objectRecord ? value(*own->objectRecord) : 0.0);
}
void DBCMFlags(Ctx& c, Stack& s)
{
    PushRecord(c, s, [](const ObjectRecord& r) { return static_cast<double>(r.storeByte); });
}
void DBTargetFlags(Ctx& c, Stack& s)
{
    PushRecord(c, s, [](const ObjectRecord& r) { return static_cast<double>(r.targetFlags); });
}
void DBObjectFlags(Ctx& c, Stack& s)
{
    PushRecord(c, s, [](const ObjectRecord& r) { return static_cast<double>(r.objectFlags); });
}
void DBUser1Flags(Ctx& c, Stack& s)
{
    PushRecord(c, s, [](const ObjectRecord& r) { return static_cast<double>(r.userFlags1); });
}
void DBUser2Flags(Ctx& c, Stack& s)
{
    PushRecord(c, s, [](const ObjectRecord& r) { return static_cast<double>(r.userFlags2); });
}

void Time(Ctx& c, Stack& s)
{
    SimPlatform* own = Doctrine(c).own;
    s.Push(own ? own->engine.World().now : 0.0);
}
void Layer(Ctx& c, Stack& s)
{
    SimPlatform* own = Doctrine(c).own;
    SoundSpeedProfileInterface* ocean = own ? own->engine.World().oceanEnvironment : nullptr;
    // The depth is converted to feet like the altitude words, so scripts can compare them
    // directly. No ocean environment reads as a layer at 0.
    s.Push(ocean ? ocean->SonicLayerDepth() * kMetresToFeet : 0.0);
}
void AutoSurfIDAir(Ctx& c, Stack& s)
{
    SimPlatform* own = Doctrine(c).own;
    s.Push(own ? own->engine.Settings().surfAutoIDAir : 0);
}
void AutoSurfEngageAir(Ctx& c, Stack& s)
{
    SimPlatform* own = Doctrine(c).own;
    s.Push(own ? own->engine.Settings().surfAutoEngageAir : 0);
}
// The side's computer-player byte; a side outside 0-7 answers 0.
void AIPlayer(Ctx& c, Stack& s)
{
    const double side = s.Pop();
    SimPlatform* own = Doctrine(c).own;
    // The value is clamped before the cast because converting a double beyond the range of int is
    // undefined. The limits -1 and 8 lie just outside the valid sides, so 300 becomes 8 and finds
    // no side, while 2.9 is cut to 2. The finite check comes first because clamp would let NaN
    // through.
    const SideCommand* command =
        own && std::isfinite(side) ? own->engine.World().Side(static_cast<int>(std::clamp(side, -1.0, 8.0))) : nullptr;
    s.Push(command ? command->computerPlayer : 0);
}

// Takes dx, then dy, so dy is on top of the stack: 3 and 4 give 5.
void XYRng(Ctx&, Stack& s)
{
    const double dy = s.Pop(), dx = s.Pop();
    s.Push(Range2D(dx, dy));
}
void XYBrg(Ctx&, Stack& s)
{
    const double dy = s.Pop(), dx = s.Pop();
    s.Push(BearingTo(dx, dy));
}

// This is the doctrine attached to own platform, which need not be the script now running.
// SetEntVar and GetEntVar both go through it, so they share one set of variables per platform.
DoctrineScript* OwnDoctrine(Ctx& c)
{
    SimPlatform* own = Doctrine(c).own;
    return own ? own->doctrine.get() : nullptr;
}
void SetEntVar(Ctx& c, Stack& s)
{
    const double value = s.Pop();
    const char* name = s.Text(s.Pop());
    // A fault while popping leaves a value or name that cannot be relied on, so nothing is stored.
    // The word pushes no result in either case.
    if (s.Faulted() || !name)
        return;
    if (DoctrineScript* d = OwnDoctrine(c))
        d->SetVariable(name, value);
}
void GetEntVar(Ctx& c, Stack& s)
{
    const char* name = s.Text(s.Pop());
    DoctrineScript* d = OwnDoctrine(c);
    // A result is pushed even without a doctrine or a name, since the calling expression expects
    // one value.
    s.Push(d && name ? d->GetValue(name) : 0.0);
}
void DebugOut(Ctx&, Stack& s)
{
    // The text is passed as an argument and not as the format, so percent signs in a script's
    // string print as they stand.
    const char* text = s.Text(s.Pop());
    if (!s.Faulted())
        EngineLog("%s\n", text ? text : "");
}
// Prints six decimals, so 2.5 appears as 2.500000.
void DebugValueOut(Ctx&, Stack& s)
{
    const double x = s.Pop();
    if (!s.Faulted())
        EngineLog("%lf\n", x);
}

} // namespace

// Each row holds the script's name for the word, its argument count and its function. The count
// must agree with the number of pops in the function, as with xyrng, which is listed with 2 and
// pops dy and dx. Several names may share one function: on and true both use One.
void RegisterDoctrineQueryWords(ScriptInterpreter& interpreter)
{
    static const DoctrineWord words[] = {
        {"&", -1, BitAnd},
        {"!&", -1, BitNotAnd},
        {"|", -1, BitOr},
        {"mod", -1, Mod},
        {"on", 0, One},
        {"off", 0, Zero},
        {"true", 0, One},
        {"false", 0, Zero},
        {"rnd", 1, Rnd},
        {"abs", 1, Abs},
        {"sqrt", 1, Sqrt},
        {"init", 0, Init},
        {"newtrack", 0, NewTrack},
        {"losttrack", 0, LostTrack},
        {"engaging", 0, Engaging},
        {"weaponaway", 0, WeaponAway},
        {"weaponclass", 0, WeaponClass},
        {"tgtbrg", 0, TgtBrg},
        {"tgtrng", 0, TgtRng},
        {"xyrng", 2, XYRng},
        {"xybrg", 2, XYBrg},
        {"tgtcrs", 0, TgtCrs},
        {"tgtspd", 0, TgtSpd},
        {"tgtalt", 0, TgtAlt},
        {"tgtx", 0, TgtX},
        {"tgty", 0, TgtY},
        {"tgtID", 0, TgtID},
        {"tgtclass", 0, TgtClass},
        {"tgtmissileclass", 1, TgtMissileClass},
        {"tgtAOB", 0, TgtAOB},
        {"tgtSILOS", 0, TgtSILOS},
        {"tgtsource", 0, TgtSource},
        {"tgtage", 0, TgtAge},
        {"tgtconf", 0, TgtConf},
        {"attackrng", 0, AttackRng},
        {"threatrng", 0, ThreatRng},
        {"tgtsrclevel", 0, TgtSrcLevel},
        {"RelativeBearing", 2, RelBearing},
        {"owncrs", 0, OwnCrs},
        {"ownspd", 0, OwnSpd},
        {"ownalt", 0, OwnAlt},
        {"ownx", 0, OwnX},
        {"owny", 0, OwnY},
        {"terrainalt", 0, TerrainAlt},
        {"peridepth", 0, PeriDepth},
        {"maxspd", 0, MaxSpd},
        {"loiterspd", 0, LoiterSpd},
        {"minspd", 0, MinSpd},
        {"maxalt", 0, MaxAlt},
        {"minalt", 0, MinAlt},
        {"pitch", 0, Pitch},
        {"order", 0, Order},
        {"assignedtarget", 0, AssignedTarget},
        {"alliance", 0, Alliance},
        {"OwnName", 0, OwnName},
        {"TargetName", 0, TargetName},
        {"AutoSurfIDAir", 0, AutoSurfIDAir},
        {"AutoSurfEngageAir", 0, AutoSurfEngageAir},
        {"time", 0, Time},
        {"layer", 0, Layer},
        {"AIPlayer", 1, AIPlayer},
        {"TacticName", 0, TacticName},
        {"DBCMFlags", 0, DBCMFlags},
        {"DBTargetFlags", 0, DBTargetFlags},
        {"DBObjectFlags", 0, DBObjectFlags},
        {"DBUser1Flags", 0, DBUser1Flags},
        {"DBUser2Flags", 0, DBUser2Flags},
    };
    RegisterDoctrineWords(interpreter, words, std::size(words));
}

// Of these four words only GetEntVar leaves a value on the stack; the others act and push nothing,
// so they cannot serve as part of an expression.
void RegisterDoctrineVariableWords(ScriptInterpreter& interpreter)
{
    static const DoctrineWord words[] = {
        {"DebugOut", 1, DebugOut},
        {"DebugValueOut", 1, DebugValueOut},
        {"SetEntVar", 2, SetEntVar},
        {"GetEntVar", 1, GetEntVar},
    };
    RegisterDoctrineWords(interpreter, words, std::size(words));
}
