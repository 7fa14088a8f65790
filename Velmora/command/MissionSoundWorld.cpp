// The mission's sound world: reads the mirror and the own ship as they stand each call.
#include "Velmora/command/MissionSoundWorld.h"

#include <cmath>

#include "Velmora/soundmanager/SoundManager.h"
#include "Velmora/soundmanager/SoundServices.h"
#include "Velmora/command/DLLHostWindow.h"
#include "Velmora/command/MissionWorldView.h"
#include "Velmora/command/NavEntView.h"
#include "Velmora/command/StationRouter.h"
#include "Velmora/command/StationTexts.h"
#include "Velmora/db/GameDatabase.h"
#include "Velmora/shell/ConfigFile.h"
#include "Velmora/shell/DebugPrint.h"
#include "Velmora/shell/ScreenTable.h"
#include "Velmora/shell/TextLookup.h"
#include "Velmora/simclient/EntityMirror.h"
#include "Velmora/simclient/OwnShip.h"
#include "Velmora/simclient/SensorUnit.h"
#include "Velmora/simclient/TacticalObject.h"
#include "Velmora/world3d/Camera.h"
#include "Velmora/world3d/WorldScene.h"
#include "Velmora/world3d/WorldView.h"
#include "simshared/GameDatabaseRecords.h"

namespace {

// Answers the sound manager's questions from the running mission and connects the mission's sound
// events to it. Each query looks up the own ship, the mirror and the clock anew and holds on to no
// entity, so an answer is good for the moment of the call. StartMissionSound installs the
// callbacks before it starts the engine loop, the music and the ambience; MissionSoundFrame keeps
// these going; StopMissionSound takes the router's and the mirror's callbacks out and then resets
// the sounds. The callbacks that play effects fetch the manager at each call and do nothing while
// there is none.
constexpr double kPi = 3.14159265358979323846;
constexpr int32_t kLaunchSoundKind = 102;
constexpr int32_t kPingSoundKind = 103;

// Null both without an own ship and with one that has no mirror entity; callers need only the one
// test.
EntityMirror* OwnEntity()
{
    OwnShip* own = GetOwnShip();
    return own ? own->Entity() : nullptr;
}

// Goes from the index to the entity record and by its classLink to the class record; a negative
// index, no database or no record gives null. The database is handed out even then, so a caller
// may use it only when the result is not null.
const ClassRecord* ClassOfEntity(int32_t entityIndex, const GameDatabase** dbOut = nullptr)
{
    const GameDatabase* db = MirrorDatabase();
    const EntityRecord* record = db && entityIndex >= 0 ? db->GetEntityRecordAt(entityIndex) : nullptr;
    if (dbOut)
        *dbOut = db;
    return record ? db->GetClassRecord(record->classLink) : nullptr;
}

// The entity viewer, or the chart with its 3D pane's view, is the screen shown.
bool WorldViewShown()
{
    // The screen number alone is not enough: on a chart without its inner view this is false, and
    // Camera then takes the own ship.
    const int32_t screen = CurrentScreen();
    if (screen == kScreenEntView)
        return GetScreen(kScreenEntView) != nullptr;
    return screen == kScreenNavigation && GetNavInnerView() != nullptr;
}

} // namespace

SoundEntity SoundEntityOf(EntityMirror& entity, bool ownShip, double t)
{
    // One state supplies position and motion, so they belong to the same instant.
    const MotionState s = entity.StateAt(t);
    SoundEntity e;
    // The entity's address is its identity for the sound manager: FindObject and OwnShipObject use
    // the same pointer.
    e.object = &entity;
    e.tacticalKind = ownShip ? TacticalObject::kOwnShip : TacticalObject::kTruthPlatform;
    e.platformType = entity.GetPlatformType();
    e.side = entity.side;
    e.x = s.x, e.y = s.y, e.z = s.z;
    e.heading = s.heading, e.pitch = s.pitch, e.speed = s.speed;
    e.marked = entity.IsHighlighted();
    e.hasRecord = entity.object != nullptr;
    // A name that fills its field has no terminator, so it must go through RecordText and not be
    // read as a C string.
    e.soundName = entity.object ? RecordText(entity.object->name) : "";
    return e;
}

int32_t MissionSoundWorld::ClassType() const
{
    EntityMirror* own = OwnEntity();
    const ClassRecord* cls = own ? ClassOfEntity(own->entityIndex) : nullptr;
    return cls ? cls->recordNumber : kNoClassType;
}

bool MissionSoundWorld::OwnShipMarked() const
{
    EntityMirror* own = OwnEntity();
    return own && own->IsHighlighted();
}

std::string MissionSoundWorld::StationFolder() const
{
    // An empty folder means that the mission names none, and the front end's is used.
    const std::string& folder = GetStationFolder();
    return folder.empty() ? ShellSoundWorld::StationFolder() : folder;
}

std::string MissionSoundWorld::ReportText(int32_t textId) const
{
    // The substring table comes first and GetText stands in when it gives null or empty text. The
    // last line guards against null, from which a std::string must not be built.
    const char* text = LoadSubString(textId);
    if (!text || !*text)
        text = GetText(textId);
    return text ? text : "";
}

// The global function takes its arguments in the other order and needs the "::", since the plain
// name would find this member.
void MissionSoundWorld::PostCrewReport(int32_t speaker, const std::string& text)
{
    DebugPrint("Crew report %d: %s\n", speaker, text.c_str());
    ::PostCrewReport(text.c_str(), speaker);
}

std::array<double, 3> MissionSoundWorld::ListenerPosition() const
{
    EntityMirror* own = OwnEntity();
    if (!own)
        return {0, 0, 0};
    const MotionState s = own->StateAt(GameClockTime());
    return {s.x, s.y, s.z};
}

double MissionSoundWorld::GameTime() const { return GameClockTime(); }

int32_t MissionSoundWorld::OwnShipSpeed() const
{
    // The own ship's figure drops the sign; going astern must quiet the engine loop.
    EntityMirror* own = OwnEntity();
    if (!own)
        return 0;
    // Metres per second to knots: 5 gives 9.84 and so 10, -5 gives -10, as lround rounds by the
    // nearest whole number on either side of zero.
    const double knots = own->StateAt(GameClockTime()).speed * 1.0936 * 0.0005 * 3600.0;
    return static_cast<int32_t>(std::lround(knots));
}

uint16_t MissionSoundWorld::OwnShipMaxSpeed() const
{
    OwnShip* own = GetOwnShip();
    return own && own->ObjectRec ? static_cast<uint16_t>(own->ObjectRec->maxSpeed) : 0;
}

int32_t MissionSoundWorld::OwnShipEntity() const
{
    EntityMirror* own = OwnEntity();
    // An entity without a database record counts as none; its -1 makes CountryAndClass return
    // false.
    return own && own->entity ? own->entityIndex : -1;
}

bool MissionSoundWorld::CountryAndClass(int32_t entity, int32_t& country, int32_t& classType) const
{
    const GameDatabase* db = nullptr;
    const ClassRecord* cls = ClassOfEntity(entity, &db);
    // db is not null whenever cls is not. Both outputs are written together or, on failure, not at
    // all.
    const CountryRecord* c = cls ? db->GetCountryRecord(cls->countryLink) : nullptr;
    if (!c)
        return false;
    country = c->recordNumber;
    classType = cls->recordNumber;
    return true;
}

SoundCamera MissionSoundWorld::Camera() const
{
    SoundCamera camera;
    // The player hears from where a shown 3D view looks; with none, from the own ship.
    WorldView* view = WorldViewShown() ? GetWorldView() : nullptr;
    // A shown view that has no scene yet falls through to the own ship.
    if (view && view->Scene()) {
        const ::Camera& c = *view->Scene()->GetCamera();
        camera.x = c.x, camera.y = c.y, camera.z = c.z;
        // Camera angles go out in radians (90 becomes 1.5708), while SoundEntityOf leaves an
        // entity's heading in degrees.
        camera.heading = c.heading * kPi / 180;
        camera.pitch = c.pitch * kPi / 180;
        // The camera knows only the scene object it follows, so the table is searched for the
        // entity drawn by it; with no match, followed keeps its default.
        if (c.followed && EntityTableReady())
            for (auto& [id, e] : EntityTable())
                if (e && MissionSceneObject(id) == c.followed)
                    camera.followed = e;
        return camera;
    }
    EntityMirror* own = OwnEntity();
    if (!own)
        return camera;
    const MotionState s = own->StateAt(GameClockTime());
    camera.x = s.x, camera.y = s.y, camera.z = s.z;
    camera.heading = s.heading * kPi / 180;
    camera.pitch = s.pitch * kPi / 180;
    camera.followed = own;
    return camera;
}

bool MissionSoundWorld::ShowTruth() const { return g_gameConfig.GetShowTruth(); }

int32_t MissionSoundWorld::OwnSide() const { return PlayerSide(); }

const void* MissionSoundWorld::OwnShipObject() const { return OwnEntity(); }

void MissionSoundWorld::ListEntities(std::vector<SoundEntity>& out) const
{
    if (!EntityTableReady())
        return;
    // The time is read once, so that all entities are placed at the same instant. They are
    // appended to out, which is not cleared here.
    const double t = GameClockTime();
    EntityMirror* own = OwnEntity();
    for (auto& [id, e] : EntityTable())
        if (e)
            out.push_back(SoundEntityOf(*e, e == own, t));
}

bool MissionSoundWorld::FindObject(const void* object, SoundEntity& out) const
{
    // The pointer is only compared: an entity that left the table is gone.
    if (!object || !EntityTableReady())
        return false;
    // The table is keyed by id, so finding an address takes a walk through it. On a miss out stays
    // as it was.
    for (auto& [id, e] : EntityTable())
        if (e == object) {
            out = SoundEntityOf(*e, e == OwnEntity(), GameClockTime());
            return true;
        }
    return false;
}

void StartMissionSound()
{
    // The router's world is copied, changed in three fields and set again, which keeps its other
    // fields.
    RouterWorld router = GetRouterWorld();
    router.crewVoice = &CrewVoiceAfter;
    router.gameTime = &GameClockTime;
    router.launchSound = [](const char* name, double x, double y, double z) {
        if (SoundManager* sm = GetSoundManager())
            sm->Play3DSound(kLaunchSoundKind, name, x, y, z, false, 100);
    };
    SetRouterWorld(router);
    GetMirrorHooks().playCrewVoice = [](int role, int message, int32_t value, int32_t second) {
        ServiceCrewVoice(role, message, value, second);
    };
    GetMirrorHooks().playPositionedSound = [](int32_t kind, const char* name, double x, double y, double z) {
        if (SoundManager* sound = GetSoundManager())
            sound->Play3DSound(kind, name, x, y, z, false, 100);
    };
    GetMirrorHooks().playMastSound = [](int32_t mastIndex) {
        if (SoundManager* sound = GetSoundManager())
            sound->PlayDatabaseSound(mastIndex);
    };
    GetSensorWorld().maxPingVolume = g_config.MaxPingVolume;
    GetSensorWorld().pingSound = [](const char* name, double x, double y, double z, int32_t volume) {
        if (SoundManager* sound = GetSoundManager())
            sound->Play3DSound(kPingSoundKind, name, x, y, z, false, volume);
    };
    // The callbacks are already in place at this point, even if there is no manager to start.
    SoundManager* sm = GetSoundManager();
    if (!sm)
        return;
    sm->StartEngineSound();
    // The music is chosen by the database index, so it is left alone for an own ship without a
    // record.
    if (EntityMirror* own = OwnEntity(); own && own->entity)
        sm->SelectMusicForPlatform(own->entityIndex);
    sm->Enable3DSounds();
}

void MissionSoundFrame()
{
    SoundManager* sm = GetSoundManager();
    if (!sm)
        return;
    sm->RunDelayed3DSounds();
    sm->UpdateEntitySounds();
    sm->UpdateEngineVolume();
}

void StopMissionSound()
{
    // The callbacks go before the reset, so that the router and the mirror cannot start a new
    // sound through them after it.
    RouterWorld router = GetRouterWorld();
    router.crewVoice = nullptr;
    router.gameTime = nullptr;
    router.launchSound = nullptr;
    SetRouterWorld(router);
    GetMirrorHooks().playCrewVoice = nullptr;
    GetMirrorHooks().playMastSound = nullptr;
    GetMirrorHooks().playPositionedSound = nullptr;
    if (SoundManager* sm = GetSoundManager())
        sm->ResetSounds();
}
