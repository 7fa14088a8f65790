// The station command router: each router recognises its own action codes, does the work and
// writes its answer into the record before the station reads it back.
#include "Velmora/command/StationRouter.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

#include "Pravel/Toolkit.h"
#include "Velmora/command/DLLHostWindow.h"
#include "Velmora/command/GameContainer.h"
#include "Velmora/command/HostServices.h"
#include "Velmora/command/LoadoutFile.h"
#include "Velmora/command/MessageLog.h"
#include "Velmora/command/CombatLog.h"
#include "Velmora/command/SensorRouter.h"
#include "Velmora/command/StationGameObjects.h"
#include "Velmora/command/WidgetFactory.h"
#include "Velmora/db/GameDatabase.h"
#include "Velmora/goals/RadioTraffic.h"
#include "Velmora/shell/ConfigFile.h"
#include "Velmora/shell/TextLookup.h"
#include "Velmora/simclient/EngineMessages.h"
#include "Velmora/simclient/EntityHandlers.h"
#include "Velmora/simclient/ContactManager.h"
#include "Velmora/simclient/EntityMirror.h"
#include "Velmora/simclient/OwnShip.h"
#include "Velmora/simclient/SensorUnit.h"
#include "Velmora/simclient/SessionRelay.h"
#include "Velmora/simclient/SoundSpeedProfile.h"
#include "Velmora/simclient/TacticalObject.h"
#include "stations/GameObjects.h"

namespace {

// Answers the action records that stations send to the game. Each router checks the record's code,
// writes its answer into the same record and returns 1 to claim it, or 0 to let the next router in
// the chain look. Pointers travel as integers in the record's fields, so both sides must agree on
// the exact interface type behind each code. The routers share the hooks in g_world, the cached
// own ship and the radio colour, which the game sets through the public functions.
// InstallStationRouter connects it all to the stations.
RouterWorld g_world;
// Borrowed, and null until CacheOwnShip is called. Nothing here clears it when the ship goes away,
// so the owner has to cache null or the new ship first.
OwnShipInterface* g_ownShip = nullptr;
// Starts at -1 because a radio message steps the index before using it, so the first one gets
// colour 0.
int32_t g_radioColour = -1;

constexpr uint32_t kRadioColours[3] = {0xC0FFFF, 0xFFFFC0, 0x80FF80};
// Runs parallel to kReportColours, both indexed by report kind 0 to 9. Kind 6, for example, takes
// text 1420 and colour 0x4040FF. A new kind needs an entry in both tables and a wider range check
// in PostCrewReport.
constexpr int32_t kSpeakers[10] = {1424, 1415, 1416, 1417, 1418, 1419, 1420, 1421, 1422, 1423};
constexpr uint32_t kReportColours[10] = {0xFFFFFF, 0xFFFF00, 0xFF80FF, 0xFF8080, 0x40FFFF, 0x8080FF, 0x4040FF, 0xC0FF00, 0x80FF80, 0xFFC0C0};
constexpr double kPi = 3.14159265358979323846;

// The last argument of the hook is a delay in milliseconds, here none; Launch calls the hook
// directly because it needs 2000. Without a hook the crew stays silent.
void Voice(int32_t role, int32_t message, int32_t value = -1)
{
    if (g_world.crewVoice)
        g_world.crewVoice(role, message, value, 0);
}

// The hook's clock, used for spacing spoken radio messages; launches and detections are stamped
// with GameClockTime instead. Without a hook the time stands at 0.
double GameTime() { return g_world.gameTime ? g_world.gameTime() : 0.0; }

// Keeps the low 32 bits, so use it for numbers and not for words that hold an address.
int32_t I32(intptr_t v) { return static_cast<int32_t>(v); }

// The mission's database and the game settings, as the stations read them.
DatabaseView& Database()
{
    static DatabaseView view(nullptr);
    // The object stays at one address while its target is refreshed on each call. A station may
    // therefore keep the pointer from action 312, and it follows a changed mission database once
    // something calls Database() again.
    view = DatabaseView(MirrorDatabase());
    return view;
}

SettingsView& Settings()
{
    static SettingsView view(g_gameConfig);
    return view;
}

// A compass course as a mathematical angle in radians.
double MathAngle(double compass) { return (450.0 - compass) * kPi / 180.0; }

// A weapon or device launched by a station: made locally as the engine's announcements would
// make it, then handed to the engine with its motion and, when given, its remote state.
void Launch(_Action* a)
{
    const GameDatabase* db = MirrorDatabase();
    const int32_t number = static_cast<int32_t>(a->value & 0xFFFF);
    const int32_t entityIndex = db ? db->FindEntityIndex(number) : -1;
    const auto* request = reinterpret_cast<const LaunchRequest*>(a->data);
    // A refused launch leaves the record as it came, yet RouteHost still reports action 15621 as
    // handled.
    if (entityIndex < 0 || !request || !request->launch)
        return;
    const LaunchRecord& launch = *request->launch;
    const int32_t ownId = OwnShipId();
    EntityMirror* own = FindEntity(ownId);
    const double now = GameClockTime();

    PlatformInfoLayout info{};
    info.header.size = sizeof info;
    info.header.type = kMsgPlatformInfo;
    // This one id ties the messages together: the motion, velocity and remote state below must
    // carry it to reach the same new entity.
    info.header.id = NextUniqueId();
    info.hostId = ownId;
    info.entityIndex = static_cast<int16_t>(entityIndex);
    // The weapon takes the launching ship's side, or 0 when there is no ship or its side is
    // negative.
    info.side = static_cast<uint8_t>(own && own->side >= 0 ? own->side : 0);
    // Bits 0 and 1 of the count move to 0x40 and 0x200, so a count of 3 gives 0x240.
    info.flags = ((a->count & 1) ? 0x40 : 0) | ((a->count & 2) ? 0x200 : 0);

    MotionStateLayout state{};
    state.header.size = sizeof state;
    state.header.type = kMsgMotionState;
    state.header.id = info.header.id;
    state.time = now;
    state.x = launch.x;
    state.y = launch.y;
    state.z = static_cast<float>(launch.z);
    state.speed = static_cast<float>(launch.speed);
    state.heading = launch.bearing;
    state.pitch = static_cast<float>(launch.elevation);
    state.roll = static_cast<float>(launch.roll);

    VelocityLayout velocity{};
    velocity.header.size = sizeof velocity;
    velocity.header.type = kMsgMotionVelocity;
    velocity.header.id = info.header.id;
    velocity.time = now;
    double vx = 0, vy = 0, vz = 0;
    // The launcher's own velocity is the base to which the weapon's is added; it stays zero
    // without a ship or a motion model.
    if (own && own->motion)
        own->motion->GetVelocity(now, &vx, &vy, &vz);
    constexpr double kRadians = 0.017453292519944444;
    const double e = launch.elevation * kRadians, t = (450.0 - launch.bearing) * kRadians;
    velocity.vx = vx + launch.speed * std::sin(e) * std::cos(t);
    velocity.vy = vy + launch.speed * std::sin(e) * std::sin(t);
    velocity.vz = static_cast<float>(vz + launch.speed * std::sin(e));
    velocity.speed = static_cast<float>(launch.speed);

    // The pointer field works both ways: it brings the sound's name in and takes the new entity's
    // id out further down. The name has to be read before that.
    if (const auto* sound = reinterpret_cast<const char*>(a->pointer); sound && *sound && g_world.launchSound)
        g_world.launchSound(sound, launch.x, launch.y, launch.z);
    // The entity first, so that its motion has a target: it starts at the launcher, not at the
    // origin, from this frame on. The host tells every player of its own launches; a client's
    // reach the others through the host, which mirrors them when its engine gets them.
    const SessionRelay* session = GetSessionRelay();
    const bool relay = session && session->IsHost();
    EntityMirror* made = HandlePlatformInfoMsg(info, relay, false, 1);
    if (made) {
        HandleMotionStateMsg(state, relay);
        HandleMotionPositionMsg(velocity, relay);
        // The target packs two 16-bit numbers, low half first: 0x0002000F passes 15 and then 2.
        made->FormatTrackNumber(static_cast<int>(a->target & 0xFFFF), static_cast<int>((a->target >> 16) & 0xFFFF));
        a->pointer = made->id;
    }
    // The engine gets its messages even when no local entity was made.
    sendSetMotionStateMsg(state, true);
    sendSetVelocityMsg(velocity, true);
    if (request->remoteState) {
        WeaponCommandBlock block{};
        // Copies a fixed size, so the station's remote state must be at least as long as the
        // block.
        std::memcpy(block.bytes, request->remoteState, sizeof block.bytes);
        sendRemoteStateMsg(info.header.id, block);
    }
    sendApplyRemoteStateMsg(info, true);
    LogLaunch(info.header.id, number, a->target, launch, request->remoteState);
    // Without a local entity the launch is sent and logged, but there is no camera event, no word
    // from the crew and no report to the goals.
    if (!made)
        return;
    // Torpedoes and projectiles leaving the boat are a camera event.
    const int category = ObjectCategory(db->GetObjectRecordAt(db->GetEntityRecordAt(entityIndex)->objectIndex));
    if (category == kCategoryProjectile || category == kCategorySurf) {
        MsgType47 event{};
        event.header.size = sizeof event;
        event.header.type = kMsgType47;
        event.header.id = made->id;
        // Speed decides first: above 1 the code is 7 for both categories. A slower projectile
        // gives 1, and the other category gives 10.
        event.code = launch.speed > 1.0 ? 7 : category == kCategoryProjectile ? 1 : 10;
        HandleType47Msg(event, false);
    }
    // The crew's word on the launch, two seconds later, by the weapon's kind. Every launch from a
    // station carries bit 0; bit 1 is a launch outside the weapon's speed or depth limits, which
    // loses it.
    if (request->remoteState && g_world.crewVoice) {
        const bool flagged = (a->count & 2) != 0;
        const int32_t kind = request->remoteState[0];
        // Kinds 2, 6, 10 and 11 are spoken of either way, with message 2 or, when flagged, 52.
        // Kinds 3, 4 and 5 are mentioned just when flagged. Kind 7 changes speaker too: role 9
        // with message 24 normally, role 5 with 52 when flagged. Other kinds pass in silence.
        if (kind == 2 || kind == 6 || kind == 10 || kind == 11)
            g_world.crewVoice(5, flagged ? 52 : 2, -1, 2000);
        else if ((kind == 3 || kind == 4 || kind == 5) && flagged)
            g_world.crewVoice(5, 52, -1, 2000);
        else if (kind == 7)
            g_world.crewVoice(flagged ? 5 : 9, flagged ? 52 : 24, -1, 2000);
    }
    // The goals get a fresh record holding the low half of the target, not the station's own
    // record, which by now carries the answer.
    _Action report{};
    report.code = 15633;
    report.value = a->target & 0xFFFF;
    ReportUserActionToGoals(report);
}

// The id field leads on to the platform's motion model (EntityIdField); one record per platform,
// refreshed at each lookup.
const int32_t* GetEntityIdField(int32_t id)
{
    // Stations receive an address inside this map. An unordered_map keeps its elements in place
    // when it grows, so the address holds until a later lookup finds the platform gone and erases
    // its entry.
    static std::unordered_map<int32_t, EntityIdField> fields;
    EntityMirror* e = FindEntity(id);
    if (!e) {
        fields.erase(id);
        return nullptr;
    }
    EntityIdField& field = fields[id];
    field.id = e->id;
    // The motion pointer is as fresh as the last lookup, so a station should ask again and not
    // keep following an old one.
    field.motion = e->motion;
    return &field.id;
}

// Reached in two ways: as the first router of the chain, and through RouteHostActionRecord, where
// no other router follows it.
int32_t RouteHost(_Action* a)
{
    switch (a->code) {
    // A host window loads the fonts its station names itself; service 513 gets the plain font.
    case 190: a->data = reinterpret_cast<intptr_t>(GetDefaultFont()); return 1;
    // The cast to the interface comes before the cast to an integer because the station turns the
    // integer straight back into an interface pointer. With several base classes the two addresses
    // can differ, so keep this step in new cases.
    case 250: a->data = reinterpret_cast<intptr_t>(static_cast<GameSettingsInterface*>(&Settings())); return 1;
    case 251: a->data = reinterpret_cast<intptr_t>(static_cast<SoundSpeedProfileView*>(&GetSoundSpeedProfile())); return 1;
    case 311: {
        const int32_t n = static_cast<int32_t>(a->value & 0xFFFF);
        // A nonzero target says the value is already an index; with zero it is a record number and
        // has to be looked up first.
        const int32_t index = a->target != 0 ? n : Database().FindLauncher(n);
        a->data = reinterpret_cast<intptr_t>(Database().Launcher(index));
        return 1;
    }
    case 312: a->value = 1; a->data = reinterpret_cast<intptr_t>(static_cast<GameDatabaseInterface*>(&Database())); return 1;
    case 401:
        if (GameContainer* c = GetGameContainer())
            c->SwitchToStation(I32(a->data));
        return 1;
    case 534: a->data = reinterpret_cast<intptr_t>(g_world.terrain); return 1;
    case DLLACTION_SAVERECORD: a->data = reinterpret_cast<intptr_t>(StationRestoreRecord()); return 1;
    case 15600: {
        const auto* name = reinterpret_cast<const char*>(a->data);
        // The data field brings a name in and takes the mast's address out, or 0 when the name or
        // the hook is missing.
        a->data = name && g_world.findMast ? reinterpret_cast<intptr_t>(g_world.findMast(name)) : 0;
        return 1;
    }
    // Claimed without any work, which stops the chain here.
    case 15610:
    case 15620:
    case 15622: return 1;
    case 15621: Launch(a); return 1;
    case 15624: a->data = reinterpret_cast<intptr_t>(static_cast<GetEntityIdFieldFunction>(&GetEntityIdField)); return 1;
    case 15625: a->data = reinterpret_cast<intptr_t>(static_cast<ContactListInterface*>(GetContactManager())); return 1;
    // The sonar stations read designations through the same contact list.
    case 15632: a->data = reinterpret_cast<intptr_t>(static_cast<ContactListInterface*>(GetContactManager())); return 1;
    case 15628:
        // Letter in the low 16 bits of the value, number in the target; the class word in count.
        if (ContactManager* contacts = GetContactManager())
            if (ContactTrack* c = contacts->FindTrack(static_cast<uint8_t>(a->value & 0xFFFF), static_cast<uint8_t>(a->target)))
                c->SetStationFlags(static_cast<int16_t>(a->count));
        return 1;
    case 15630: {
        // The book's page of the entity's class: no text at all when the book has none.
        int32_t length = 0;
        a->pointer = reinterpret_cast<intptr_t>(StationReferencePage(static_cast<int32_t>(a->value & 0xFFFF), &length));
        a->count = length;
        return 1;
    }
    case 15631: {
        const auto* own = dynamic_cast<const OwnShip*>(g_ownShip);
        // The cast gives null for a cached ship that is not an OwnShip, and the answer is then 0,
        // as for an object not carried.
        a->data = own && own->CarriesObject(static_cast<int32_t>(a->value & 0xFFFF)) ? 1 : 0;
        return 1;
    }
    case 15635: {
        const GameDatabase* db = MirrorDatabase();
        const int32_t index = db ? db->FindEntityIndex(static_cast<int32_t>(a->value & 0xFFFF)) : -1;
        const auto* order = reinterpret_cast<const DepthOrderRecord*>(a->data);
        // The order goes out under the entity's index, not the number the station sent. An unknown
        // number, or a missing order or block, sends nothing but still counts as handled.
        if (index >= 0 && order && order->block) {
            WeaponCommandBlock block{};
            std::memcpy(block.bytes, order->block, sizeof block.bytes);
            sendDepthOrderMsg(OwnShipId(), index, static_cast<uint16_t>(order->value), block);
        }
        return 1;
    }
    case 15634: PostCrewReport(reinterpret_cast<const char*>(a->data), I32(a->value)); return 1;
    default: break;
    }
    // The code doubles as the table number. The station gets the array in data and its length in
    // value, and needs both, since the array carries no end mark of its own.
    if (a->code >= 300 && a->code <= 310) {
        a->data = reinterpret_cast<intptr_t>(Database().Records(a->code));
        a->value = Database().Count(a->code);
        return 1;
    }
    return 0;
}

int32_t RouteHelm(_Action* a)
{
    // Both fields are read as plain numbers up front; each order below uses the one that carries
    // its argument.
    const int32_t v8 = I32(a->value), v12 = I32(a->data);
    switch (a->code) {
    case 13700: Voice(4, v8 ? 6 : 20); return 1;
    case 13701: Voice(4, v12 == 1 ? 3 : 22); return 1;
    case 13702: Voice(4, v12 == 1 ? 2 : 21); return 1;
    case 13703: Voice(4, v8 ? 34 : 33); return 1;
    case 13704:
        // The order is in feet and CrushDepth is a negative depth in metres; the two factors
        // together make 0.3048. An order of 1000 becomes 304.8 m, so a ship with -300 gets the
        // warning and one with -400 does not. Zero or a positive CrushDepth gives no warning.
        if (g_ownShip && g_ownShip->CrushDepth < 0 && -g_ownShip->CrushDepth < v12 * 0.33333334 * 0.9144)
            Voice(3, 0, v12);
        return 1;
    case 13705: Voice(2, 0, v12); return 1;
    case 13706: {
        if (!g_ownShip)
            return 1;
        // The loops below bring the difference into half a turn either way, so the shorter turn is
        // announced. From course 350 to 10 it is 440 - 100 = 340 degrees, which wraps to -20: a
        // turn to starboard, message 12.
        double d = MathAngle(v12) - MathAngle(g_ownShip->Course);
        while (d > kPi)
            d -= 2 * kPi;
        while (d < -kPi)
            d += 2 * kPi;
        // Already on the ordered course, so nobody speaks, but the order is still handled.
        if (std::fabs(d) <= 1e-10)
            return 1;
        // A larger mathematical angle is a turn to port: "left" is message 11.
        Voice(1, d >= 0 ? 11 : 12, v12);
        return 1;
    }
    case 13707:
        // The sign picks the message and the crew hears the size alone: -5 is message 42 with 5,
        // and 5 is message 41 with 5.
        if (v12 == 0)
            Voice(1, 27);
        else if (v12 < 0)
            Voice(1, 42, -v12);
        else
            Voice(1, 41, v12);
        return 1;
    case 13709: Voice(1, 29); return 1;
    case 13710: Voice(1, 30); return 1;
    case 13711: Voice(1, 19); return 1;
    case 13712: Voice(1, 20); return 1;
    case 13720:
    case 13721: Voice(4, 6); return 1;
    case 13730:
    case 13732: Voice(1, 12, v12); return 1;
    case 13734: a->data = reinterpret_cast<intptr_t>(g_ownShip); return 1;
    case 13735: Voice(1, 5); return 1;
    case 13736: Voice(1, 6); return 1;
    case 13737: Voice(1, 8); return 1;
    case 13738: Voice(1, 7); return 1;
    case 13739: Voice(1, 9); return 1;
    case 13740: Voice(1, 2); return 1;
    case 13741: Voice(1, 4); return 1;
    case 13742: Voice(1, 3); return 1;
    case 13743: Voice(1, 1); return 1;
    case 13744: Voice(1, 0); return 1;
    case 13745: Voice(1, v12 == 0 ? 29 : 30); return 1;
    case 13747: Voice(1, v12 == 0 ? 19 : 20); return 1;
    // These helm actions need no answer; claiming them keeps the later routers from seeing them.
    case 13708: case 13713: case 13714: case 13715: case 13716: case 13717: case 13718: case 13719:
    case 13722: case 13723: case 13733: case 13746: case 13753: case 13757: case 13758: return 1;
    default: return 0;
    }
}

// Action 13401: the motion-analysis station's block points at the own ship's figures and track
// ring, the contact list and the game clock (null where the game has none).
void FillContactBlock(HostContactBlock& block)
{
    // Clears the block first, so pointers from an earlier ship do not survive. What is filled in
    // are live addresses, not copies: the station sees the figures change without asking again,
    // but must ask again after the ship is replaced or its track ring is reallocated.
    block = HostContactBlock{};
    static_assert(sizeof(std::array<double, 2>) == 2 * sizeof(double), "the track ring is read as x, y pairs");
    if (auto* own = dynamic_cast<OwnShip*>(g_ownShip)) {
        block.trackNewest = &own->TrackNewest;
        block.trackStop = &own->TrackOldest;
        block.trackSlots = &own->TrackSize;
        // Calling front() on an empty vector is undefined, hence the null. Otherwise this is the
        // first x of a run of doubles x, y, x, y.
        block.trackPoints = own->TrackRing.empty() ? nullptr : own->TrackRing.front().data();
        block.ownX = &own->PosX;
        block.ownY = &own->PosY;
        block.gameClock = own->GameTimeRef;
    }
    // Course and speed belong to the interface, so they are filled in even when the cached ship is
    // not an OwnShip.
    if (g_ownShip) {
        block.ownHeading = &g_ownShip->Course;
        block.ownSpeed = &g_ownShip->Speed;
    }
    ContactManager* contacts = GetContactManager();
    block.contacts = contacts;
    block.contactManager = contacts;
}

// The contact the station names, when the manager still holds it.
ContactTrack* ListedTrack(intptr_t word)
{
    ContactManager* contacts = GetContactManager();
    if (!contacts || !word)
        return nullptr;
    // The station's word is compared with the addresses of held contacts and not followed, so a
    // contact that has since been dropped yields null instead of a read through a dead pointer.
    // The cast to the interface matters, as that is the address stations were given.
    for (const auto& track : contacts->Contacts())
        if (reinterpret_cast<intptr_t>(static_cast<ContactTrackInterface*>(track.get())) == word)
            return track.get();
    return nullptr;
}

int32_t RouteMotionAnalysis(_Action* a)
{
    switch (a->code) {
    case 13401:
        if (auto* block = reinterpret_cast<HostContactBlock*>(a->data))
            FillContactBlock(*block);
        return 1;
    case 13402: {
        ContactManager* contacts = GetContactManager();
        // Without a contact manager the station reads number 0.
        a->value = contacts ? contacts->NextMergedNumber() : 0;
        return 1;
    }
    case 13406:
        if (ContactTrack* track = ListedTrack(a->value))
            GetContactManager()->SplitTrack(*track);
        return 1;
    default: break;
    }
    if (a->code >= 13455 && a->code <= 13457) {
        PostCrewReport(reinterpret_cast<const char*>(a->data), 1);
        return 1;
    }
    return 0;
}

int32_t RouteRadar(_Action* a)
{
    // The report is posted and the action then goes on down the chain, so the station normally
    // sees it come back as unhandled.
    if (a->code == 13505)
        PostCrewReport(reinterpret_cast<const char*>(a->data), 6); // not counted as handled
    return 0;
}

int32_t RouteEnvironment(_Action* a)
{
    if (a->code == 13651) {
        // The answer goes into value, where most other pointer answers use data.
        a->value = reinterpret_cast<intptr_t>(g_world.ocean);
        return 1;
    }
    return a->code == 13653 ? 1 : 0;
}

int32_t RouteRadio(_Action* a)
{
    switch (a->code) {
    case 13612: Voice(4, 15); return 1;
    case 13613: Voice(4, 11); return 1;
    case 13614: Voice(4, 16); return 1;
    case 13615: Voice(4, 12); return 1;
    case 13629: a->data = reinterpret_cast<intptr_t>(GameRadioTraffic()); return 1;
    case 13630: {
        // The colour advances even when there is no log to write to. The order is 0, 1, 2 and back
        // to 0.
        g_radioColour = (g_radioColour + 1) % 3;
        GameContainer* c = GetGameContainer();
        MessageLog* log = c ? c->Log(1) : nullptr;
        if (log) {
            log->AddWhiteLine("   ");
            log->AddLine(kRadioColours[g_radioColour], reinterpret_cast<const char*>(a->data));
            c->RefreshMessagesPanel(1);
        }
        const double now = GameTime();
        static double lastSpoken = -1e300;
        // The reference writes the time back to the log itself when there is one, and otherwise to
        // the static, whose huge negative start lets the first message be spoken.
        double& last = log ? log->lastVoiceTime : lastSpoken;
        // Every message is written, but speech needs a gap of 2 since the last spoken one.
        // Messages at 10.0, 11.5 and 12.0 are spoken, silent and spoken, because the silent one
        // does not move the time.
        if (now - last >= 2.0) {
            Voice(7, 0);
            last = now;
        }
        return 1;
    }
    default: return 0;
    }
}

// 13910: the platform a station points at (a periscope or stadimeter mark) becomes a contact, as
// if the periscope's mount had seen it at full strength; the action always goes on down the chain.
constexpr int32_t kMarkMount = 4;

// Works in two steps: find the platform if the station left the id at 0, then report it as a
// detection. The answer lies in the record, since the return value is 0 whatever happens.
int32_t RouteContactQuery(_Action* a)
{
    if (a->code != 13910)
        return 0;
    auto* query = reinterpret_cast<ContactQuery*>(a->data);
    EntityMirror* own = FindEntity(OwnShipId());
    if (query && query->id == 0 && own && std::isfinite(query->bearing) && std::isfinite(query->range)) {
        EntityMirror* found = nullptr;
        if (query->range != 0) {
            const MotionState s = own->StateAt(GameClockTime());
            // A compass bearing runs clockwise from north, so x takes the sine and y the cosine:
            // bearing 90 and range 1000 gives a point 1000 along x from the ship.
            const double b = query->bearing * 0.017453292519944444;
            FindNearestEntity(s.x + query->range * std::sin(b), s.y + query->range * std::cos(b), s.z, &found, 4, -1);
        } else {
            // No range (a periscope mark): the nearest hull the line of sight along the bearing crosses.
            const double* o = own->sceneTransform;
            // fmod keeps the sign of its input, so 360 is added and the remainder taken again: -10
            // becomes 350, and 370 becomes 10.
            FindNearestEntity(o[0], o[1], o[2], &found, 4166, std::fmod(std::fmod(query->bearing, 360.0) + 360.0, 360.0));
        }
        if (found)
            query->id = found->id;
    }
    // Set before the checks below, so a station reading -1 in both fields knows that no contact
    // came of its mark.
    a->target = -1;
    a->value = -1;
    ContactManager* contacts = GetContactManager();
    OwnShip* ship = GetOwnShip();
    // The mark needs this sensor because it supplies the letter group under which the contact is
    // filed; without it no contact is made.
    SensorUnit* unit = ship ? ship->FindSensor(kMarkMount, 0) : nullptr;
    if (!query || query->id == 0 || !contacts || !unit || !std::isfinite(query->bearing) || !std::isfinite(query->range))
        return 0;
    DetectionReport mark;
    mark.time = GameClockTime();
    mark.mount = kMarkMount;
    mark.contactId = query->id;
    mark.signal = 100;
    mark.bearing = std::fmod(std::fmod(query->bearing, 360.0) + 360.0, 360.0);
    // A mark without a usable range is reported as -1, not as a platform at distance 0.
    mark.range = query->range > 0 ? query->range : -1.0;
    mark.course = query->values[0];
    mark.speed = query->values[1];
    mark.observer = OwnShipId();
    mark.letter = unit->IdGroup;
    // ReportDetection fills this in. If it is still 0 afterwards there is no contact to read back,
    // and the record keeps its -1 answers.
    uint8_t number = 0;
    contacts->ReportDetection(mark, number);
    // The contact's number and letter, as the stations read them back.
    if (const ContactTrack* track = number ? contacts->FindTrack(unit->IdGroup, number) : nullptr) {
        a->target = track->number;
        a->value = track->letter;
    }
    return 0;
}

// The loadout stream as the stations take it: a save stream.
intptr_t LoadoutStreamWord(int32_t mode)
{
    // Cast to the stream interface first, as that is the type stations turn the word back into.
    return reinterpret_cast<intptr_t>(static_cast<SaveStreamInterface*>(OpenLoadoutStream(mode)));
}

int32_t RouteController(_Action* a)
{
    // Actions 15000 and 15001 form a pair: the first opens the loadout stream in mode 1, the
    // second closes the file.
    if (a->code == 15000) {
        a->data = LoadoutStreamWord(1);
        return 1;
    }
    if (a->code != 15001)
        return 0;
    CloseLoadoutFile();
    return 1;
}

int32_t RouteWeapons(_Action* a)
{
    switch (a->code) {
    case 14000:
        // Holds one station's pointer on the ship for action 14001 to hand to another. Nothing is
        // copied, so the data must live as long as it may be asked for. With no ship the pointer
        // is dropped, and 14001 answers null.
        if (g_ownShip)
            g_ownShip->FireControlData = reinterpret_cast<void*>(a->data);
        return 1;
    case 14001: a->data = reinterpret_cast<intptr_t>(g_ownShip ? g_ownShip->FireControlData : nullptr); return 1;
    case 14009:
    case 14010:
    case 14013:
    case 14014:
    case 14015:
        // Five actions share one message: the value is the weapon's id and must be positive, and
        // the kind comes from the preset, not from the action code.
        if (const auto* preset = reinterpret_cast<const WeaponPresetRecord*>(a->data); preset && a->value > 0)
            sendWeaponPresetsMsg(I32(a->value), preset->kind, static_cast<int16_t>(preset->value));
        return 1;
    case 14004: a->value = 0; a->data = LoadoutStreamWord(0); return 1;
    case 14019: return 1;
    default: return 0;
    }
}

} // namespace

// Replaces the whole set, so a caller changing one hook should start from a copy of
// GetRouterWorld().
void SetRouterWorld(const RouterWorld& world) { g_world = world; }
const RouterWorld& GetRouterWorld() { return g_world; }
void CacheOwnShip(OwnShipInterface* ship) { g_ownShip = ship; }
OwnShipInterface* CachedOwnShip() { return g_ownShip; }
int32_t GetRadioColourIndex() { return g_radioColour; }
// Give -1 to start over, or 0 to 2 to carry on after that colour: with 2 stored, the next message
// gets (2 + 1) % 3 = 0.
void SetRadioColourIndex(int32_t index) { g_radioColour = index; }
// An index outside 0 to 2, including the starting -1, reads as white.
uint32_t RadioColour(int32_t index) { return index >= 0 && index < 3 ? kRadioColours[index] : 0xFFFFFF; }

void PostCrewReport(const char* text, int32_t kind)
{
    if (!text || !*text)
        return;
    // An unknown kind falls back to 0 and the report still appears; the check also keeps both
    // table lookups below in range.
    if (kind < 0 || kind > 9)
        kind = 0;
    GameContainer* c = GetGameContainer();
    if (!c || !c->Log(0))
        return;
    const char* speaker = GetText(kSpeakers[kind]);
    // A missing speaker text is replaced by an empty one, since building a string from null is
    // undefined; the line then begins with the colon.
    const std::string line = std::string(speaker ? speaker : "") + ": " + text;
    c->Log(0)->AddLine(kReportColours[kind], line.c_str());
    c->RefreshMessagesPanel(0);
}

// Handles the first record only, however many the count announces.
int32_t RouteHostActionRecord(_Action* action, int32_t count)
{
    return action && count > 0 ? RouteHost(action) : 0;
}

namespace {

bool g_stationLog = false;

// Numbers as the station probe prints them: addresses as '*'.
std::string StationLogWord(intptr_t value)
{
    if (value == 0)
        return "0";
    // Whatever does not fit in 32 bits is taken for an address and hidden, since addresses differ
    // from run to run. An address that does fit is printed as a number.
    if (value < INT32_MIN || value > INT32_MAX)
        return "*";
    return std::to_string(value);
}

// Called after routing, so the line shows the record with the answers in it and not quite as the
// station sent it.
void LogStationAction(const StationWindow* window, const _Action& a)
{
    std::string data = StationLogWord(a.data);
    if ((a.code == 15600 || a.code == 13505 || a.code == 13630 || a.code == 15634) && a.data) {
        const auto* text = reinterpret_cast<const char*>(a.data);
        data = "\"" + std::string(text, strnlen(text, 255)) + "\"";
    }
    std::string query;
    if (a.code == 13910 && a.data) {
        const auto* q = reinterpret_cast<const ContactQuery*>(a.data);
        char buffer[96];
        // The id printed is the one left after routing, so a platform found for the mark shows
        // here.
        std::snprintf(buffer, sizeof buffer, " query=%d,%.1f,%.1f", q->id, q->bearing, q->range);
        query = buffer;
    }
    std::printf("action %.2f %d %d target=%d value=%s data=%s pointer=%s op=%d count=%d%s\n", GameClockTime(), window ? window->StationId() : 0,
                a.code, a.target, StationLogWord(a.value).c_str(), data.c_str(), StationLogWord(a.pointer).c_str(), a.operation, a.count,
                query.c_str());
    std::fflush(stdout);
}

int32_t RouteStationActionChain(_Action* a)
{
    using Router = int32_t (*)(_Action*);
    // Order matters: the first router to return nonzero ends the walk. Contact queries and radar
    // reports return 0 and so pass through.
    static const Router kChain[] = {&RouteHost, &RouteSensorAction, &RouteHelm, &RouteRadar, &RouteMotionAnalysis, &RouteWeapons, &RouteEnvironment,
                                    &RouteRadio, &RouteController, &RouteContactQuery};
    for (Router r : kChain)
        if (r(a))
            return 1;
    // A host message goes out to the stations only when no router has claimed it.
    if (a->code == kHostMessage) {
        SendActionToStations(*a);
        return 1;
    }
    return 0;
}

} // namespace

void SetStationActionLog(bool on) { g_stationLog = on; }

void LogStationServices(int32_t stationId, const _Action* records, int32_t count)
{
    if (!g_stationLog)
        return;
    // A null array prints nothing, whatever the count says.
    for (int32_t i = 0; records && i < count; ++i)
        std::printf("service %d %d %s\n", stationId, records[i].code, StationLogWord(records[i].data).c_str());
    std::fflush(stdout);
}

int32_t RouteStationAction(StationWindow* window, _Action* a, int32_t)
{
    if (!a)
        return 0;
    // The routers take no window argument, so the acting station is set around the chain and put
    // back to 0 afterwards. An action without a window runs as station 0.
    SetActingStation(window ? window->StationId() : 0);
    const int32_t routed = RouteStationActionChain(a);
    SetActingStation(0);
    // Codes 100 to 230 are routed like the rest but kept out of the log.
    if (g_stationLog && (a->code < 100 || a->code > 230))
        LogStationAction(window, *a);
    return routed;
}

// Call this before stations send actions. The loadout opener is installed separately, so a stream
// can also be had without an action record.
void InstallStationRouter()
{
    SetStationActionRouter(&RouteStationAction);
    SetHostActionRouter(&RouteHostActionRecord);
    SetLoadoutStreamOpener(&LoadoutStreamWord);
}
