// worldview --mission NAME [options]: loads a mission on the real engine with the 3D world as the
// entity mirror's world, runs it, then draws the scene off-screen into the 16-bit screen and
// prints what it drew (see Usage). The way to look at the 3D world without the game's windows.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Velmora/db/GameDatabase.h"
#include "Velmora/graphics/GxIndexArchiveReader.h"
#include "Velmora/graphics/GxRendererD3D8.h"
#include "Velmora/graphics/J3dModel.h"
#include "Velmora/media/dem/DemDatabase.h"
#include "Velmora/media/dem/DemGrid.h"
#include "Velmora/shell/InstallPaths.h"
#include "Velmora/simclient/EntityMirror.h"
#include "Velmora/simclient/MissionRun.h"
#include "Velmora/simclient/TimeManager.h"
#include "Velmora/world3d/EffectModules.h"
#include "Velmora/world3d/Environment.h"
#include "Velmora/world3d/IceField.h"
#include "Velmora/world3d/MissionScene.h"
#include "Velmora/world3d/ParticleSystem.h"
#include "Velmora/world3d/SeaFloor.h"
#include "Velmora/world3d/SeaSurface.h"
#include "Velmora/world3d/SmokeTrail.h"
#include "Velmora/world3d/Wake.h"
#include "Velmora/world3d/WorldScene.h"
#include "Velmora/world3d/WorldSceneBridge.h"
#include "Velmora/world3d/WorldView.h"
#include "Velmora/world3d/WorldViewRenderer.h"
#include "dibutils/GxServices.h"
#include "dibutils/dibRaw.h"
#include "dibutils/dibUtils.h"
#include "platform/Clock.h"
#include "platform/FileIO.h"
#include "platform/Paths.h"
#include "platform/Rand15.h"
#include "platform/Text.h"
#include "platform/gl/D3D8.h"
#include "simshared/EngineServices.h"
#include "simshared/GameDatabaseRecords.h"
#include "simshared/motion/SpatialRegistry.h"
#include "tools/RendererPicture.h"

namespace {

int Usage()
{
    std::fprintf(stderr,
                 "usage: worldview --mission NAME [--root DIR] [--at S] [--frames N] [--step S] [--size W H]\n"
                 "  [--camera X,Y,Z,HEADING,PITCH | --camera @LAT,LON,Z,HEADING,PITCH | --follow ID] [--camera-mode M]\n"
                 "  [--event CODE,ID1,ID2] [--time HH:MM] [--month M] [--weather W] [--layer L] [--flags N] [--no-objects]\n"
                 "  [--without MODULE,...] [--option KEY=VALUE]... [--effect KIND,X,Y,Z,SIZE[,ID]]... [--dump OUT.bmp]\n"
                 "  [--compare GOLDEN.bmp] [--bench N] [--hull N] [--hide ID]... [--pick X,Y]...\n"
                 "  [--view entity | --view periscope [--mount DX,DY,DZ] [--bearing B] [--elevation E] [--fov F] [--night]\n"
                 "   | --view sonar [--range R] [--sonar-flags F]]\n");
    return 2;
}

// The whole text must be one finite number in lo..hi, both ends included: the test of *end turns
// away "12x", isfinite turns away "inf" and "nan". out is written even when the answer is false,
// so a caller must not use it then.
bool Number(const std::string& text, double lo, double hi, double& out)
{
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return !text.empty() && *end == 0 && std::isfinite(out) && out >= lo && out <= hi;
}

// Splits at commas and wants exactly count numbers, each within a billion either way. An empty
// part fails in Number, so "1,,2" is refused rather than read as a zero.
bool Numbers(const std::string& text, size_t count, std::vector<double>& out)
{
    out.clear();
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, ',')) {
        double v = 0;
        if (!Number(part, -1e9, 1e9, v))
            return false;
        out.push_back(v);
    }
    return out.size() == count;
}

// Mission metres of a latitude and longitude, on the grid the game builds around the mission
// (the area of size code 2: 1111.2 km each way, 600 x 600 cells), as missiongen places them.
bool PlaceOnGrid(const std::string& root, double missionLatitude, double missionLongitude, double latitude, double longitude, double& x, double& y)
{
    constexpr double kExtentKm = 1111.2;
    constexpr int32_t kCells = 600;
    DemDatabasePtr world(OpenDem(platform::JoinPath(platform::AbsolutePath(platform::JoinPath(root, "disc")), "world/VeltDEM.dem")));
    if (!world)
        return false;
    // The grid is centred through the mission's own latitude and longitude, so the same point on
    // the globe gets other metres in another mission.
    std::unique_ptr<DemGrid> grid = SampleDemGridAt(world.get(), missionLatitude, missionLongitude, kExtentKm, kExtentKm, kCells, kCells, false, nullptr);
    double gx = 0, gy = 0;
    if (!grid || !LatLonToDemGrid(grid.get(), latitude, longitude, &gx, &gy))
        return false;
    // 600 columns span 599 steps, hence the width less one: column 299.5 gives 299.5 * 1111200 /
    // 599 = 555600 m, the middle of the area.
    x = gx * kExtentKm * 1000.0 / (grid->width - 1);
    // Rows count against the direction of y, so they are turned round: row 0 gives y = 1111200 and
    // the last row gives 0.
    y = ((grid->height - 1) - gy) * kExtentKm * 1000.0 / (grid->height - 1);
    return true;
}

// The name may fill its field without a terminator, so strnlen stops the read at kTagNameWidth. An
// empty name stays empty, meaning no model, and a name with a dot keeps its own extension; "hull"
// becomes "hull.j3d".
std::string ModelFileName(const char* name)
{
    std::string n(name, strnlen(name, kTagNameWidth));
    if (n.empty() || n.find('.') != std::string::npos)
        return n;
    return n + ".j3d";
}

// What the scene shows of a mirror entity: its 3D record's names (first the finest), half its
// length as its size, and the player's own ship in both layers.
SceneLook LookOf(int32_t entityId)
{
    SceneLook look;
    EntityMirror* e = FindEntity(entityId);
    // An id the mirror does not know gets the default look, not an error. The parts below are
    // tested one by one, as an entity may lack its 3D record or its object and still be shown.
    if (!e)
        return look;
    if (e->model) {
        // The record's order is turned round: its first model fills the last slot and its third
        // the first.
        look.models[2] = ModelFileName(e->model->model);
        look.models[1] = ModelFileName(e->model->secondModel);
        look.models[0] = ModelFileName(e->model->thirdModel);
        look.surfaceNodes = ModelComponentNames(*e->model, 3);
        look.swingNodes = ModelComponentNames(*e->model, 4);
        look.rockNodes = ModelComponentNames(*e->model, 5);
    }
    if (e->object && e->object->length > 0)
        look.size = e->object->length / 2;
    if (e->object && e->object->beam > 0)
        look.wakeWidth = WakeHalfWidth(e->object->beam, e->GetPlatformType());
    look.otherLayer = entityId == OwnShipId();
    return look;
}

// Uses the steady clock, which does not jump when the system's time is set, so a measured span
// cannot come out negative.
double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The sky's draws of a frame (its background, cloud ceiling, clouds, rain, cloud layers and sun
// flare) as the scene makes them, with no time passing.
void DrawSkyAsTheFrame(WorldScene& scene, bool background)
{
    const Camera& cam = *scene.GetCamera();
    const Environment& env = *scene.GetEnvironment();
    const CameraPose pose = scene.Pose();
    // A frame calls this twice: with background true before anything else is drawn, and with false
    // after the scene and its effects, because the clouds, rain and flare go over the picture and
    // the background goes under it. Night vision leaves the background out.
    if (background) {
        if (scene.sky && !(scene.passFlags & WorldScene::kNightVision))
            scene.sky->DrawBackground(cam.heading, cam.pitch, cam.roll);
        return;
    }
    const bool surfaceCamera = cam.z >= 0;
    if (!scene.sky)
        return;
    // From below the ceiling it is drawn before the clouds, from its height or above after them.
    // The two height tests exclude each other, so it is drawn at most once, and a camera under
    // water gets none while the ceiling is above it.
    if (surfaceCamera && cam.z < env.cloudHeight)
        scene.sky->DrawCloudCeiling(0, pose);
    if ((scene.passFlags & WorldScene::kClouds) && env.weather < 2)
        scene.sky->DrawClouds(0, pose);
    if (cam.z >= env.cloudHeight)
        scene.sky->DrawCloudCeiling(0, pose);
    if (scene.rain && env.storm && surfaceCamera && cam.z < env.cloudHeight)
        scene.sky->DrawRain(0, pose);
    if (env.weather > 0)
        scene.sky->DrawCloudLayers(0, pose);
    const float sunY = env.sunDirection[1];
    if (env.sunlit && (env.weather < 2 || cam.z >= env.cloudHeight) && sunY >= 0 && scene.lensFlare) {
        // Full strength from a sun height of 0.2 upward, below that five times the height but no
        // less than 0.2: a height of 0.1 gives 0.5, while 0.02 would give 0.1 and is raised to
        // 0.2.
        const double intensity = sunY >= 0.2f ? 1.0 : 5 * sunY >= 0.2f ? 5 * sunY : 0.2;
        const float direction[3] = {env.sunDirection[0] * 50, env.sunDirection[1] * 50, env.sunDirection[2] * 50};
        scene.lensFlare->Draw(direction, -cam.heading, cam.pitch, cam.roll, intensity);
    }
}

// The effects' draws of a frame: wakes, particles of both passes, smoke trails and lightning.
void DrawEffectsAsTheFrame(WorldScene& scene, GxRenderer& r)
{
    const CameraPose pose = scene.Pose();
    if (scene.wakes)
        scene.wakes->RenderAll(&r, scene.currentLayer == 1);
    // Render is given 2 for the first particle pass and 1 for the second, with the lightning
    // between them and the smoke trails last. Keep this order in step with the scene's own frame,
    // or the replay times something else than the frame did.
    if ((scene.passFlags & WorldScene::kParticlesFirst) && scene.particles)
        scene.particles->Render(pose, 2);
    if (scene.GetCamera()->z > 0 && scene.lightning)
        scene.lightning->Draw();
    if ((scene.passFlags & WorldScene::kParticlesSecond) && scene.particles)
        scene.particles->Render(pose, 1);
    if ((scene.passFlags & WorldScene::kSmokeTrails) && scene.smokeTrails)
        scene.smokeTrails->RenderAll(&r, pose);
}

// The scene's whole frame n times, then n replays of what the device got in one frame: the same
// sky, models under the same matrices, the surfaces' meshes and buffers as the frame left them and
// the effects, without update, visibility, detail choice, tile building or refinement. The ratio is
// the scene's own cost on top of the drawing; the sky's and the effects' draws are also replayed
// alone, in milliseconds a frame.
void Bench(WorldScene& scene, GxRendererD3D8& r, int32_t n, double timeOfDay, double step)
{
    auto start = std::chrono::steady_clock::now();
    for (int32_t i = 0; i < n; ++i) {
        // The time of day is the same in each turn, while step still passes, so the scene keeps
        // moving under an unchanged clock.
        scene.Update(timeOfDay, step);
        scene.Render(timeOfDay, step, false, 0, 3);
    }
    const double world = Seconds(start);
    // Read before the replays, which draw through the same renderer and change the count.
    const int32_t triangles = r.primitiveCount;
    // One model draw, frozen: the place is relative to the camera's origin in the renderer's axes
    // and the angles are in radians. The model is borrowed from the scene, so no update may run
    // between the collecting and the last replay.
    struct Draw {
        J3dModel* model;
        float place[3], angles[3];
        bool translucent, buffers;
    };
    std::vector<Draw> draws;
    // The casts reach calls the scene's interfaces do not offer here, such as DrawFilled. They
    // give null when the module was left out with --without, so each use below is guarded.
    SeaFloor* floor = dynamic_cast<SeaFloor*>(scene.seaFloor.get());
    SeaSurface* sea = dynamic_cast<SeaSurface*>(scene.seaSurface.get());
    const Camera& camera = *scene.GetCamera();
    constexpr float kRadians = 0.01745329238474369f;
    // Takes the objects of the drawn layer that have a model, are not hidden and carry one of the
    // six low type bits. Height, the scene's z, becomes the renderer's second axis. The camera's
    // origin is subtracted while the numbers are still doubles: at 555600 m a float moves in steps
    // of 1/16 m, which would make near models jitter.
    for (SceneObject* o : scene.List(scene.currentLayer)->Objects())
        if (o->model && !o->hidden && (o->typeMask & 63))
            draws.push_back({o->model,
                             {static_cast<float>(o->X() - camera.origin[0]), static_cast<float>(o->Z()), static_cast<float>(o->Y() - camera.origin[1])},
                             {static_cast<float>(o->Heading()) * kRadians, static_cast<float>(-o->Pitch()) * kRadians, static_cast<float>(o->Roll()) * kRadians},
                             o->translucent,
                             o->preparedBuffers});
    // Separate bits, so that one replay can draw a mix of parts.
    enum Part { kSky = 1, kScene = 2, kEffects = 4 };
    // Draws n frames of the chosen parts and returns the seconds for all of them together. View
    // and projection are set anew in each turn, as they would be in a real frame.
    auto replay = [&](int parts) {
        const auto from = std::chrono::steady_clock::now();
        for (int32_t i = 0; i < n; ++i) {
            r.BeginScene();
            r.Clear(3);
            r.SetPerspective(scene.fieldOfView * 0.017453292f, scene.aspect, scene.nearPlane, scene.farPlane);
            scene.GetCamera()->ApplyView();
            r.MatrixMode(0);
            r.PushIdentity();
            if (parts & kSky)
                DrawSkyAsTheFrame(scene, true);
            if (parts & kScene) {
                // The surfaces as the frame left them: the floor's meshes and the sea's filled buffers.
                if (floor)
                    floor->Draw(1);
                if (floor)
                    floor->Draw(2);
                if (sea)
                    sea->DrawFilled();
                for (const Draw& d : draws) {
                    // The push and pop keep one model's move and turns from reaching the next. The
                    // turns go heading, pitch, roll; another order would tilt the model about the
                    // wrong axes.
                    r.PushMatrix();
                    r.Translate(d.place[0], d.place[1], d.place[2]);
                    r.RotateY(d.angles[0]);
                    r.RotateX(d.angles[1]);
                    r.RotateZ(d.angles[2]);
                    d.model->Draw(true, d.translucent, d.buffers, false, nullptr);
                    r.PopMatrix();
                }
                // Under water: the light rays, drifting matter and the canopy's spikes.
                if ((scene.passFlags & WorldScene::kUnderwater) && scene.seaFloor)
                    scene.seaFloor->DrawUnderwaterEffects(0);
                if (scene.seaFloor) {
                    // Blending is switched on for the spikes alone; the pop gives the effects that
                    // follow the state they had before.
                    r.PushRenderState();
                    r.SetAlphaBlend(1);
                    scene.seaFloor->DrawIceSpikes();
                    r.PopRenderState();
                }
            }
            if (parts & kEffects)
                DrawEffectsAsTheFrame(scene, r);
            if (parts & kSky)
                DrawSkyAsTheFrame(scene, false);
            // Queued draws are sent while this frame's matrix and scene are still open, so their
            // cost falls into the measured time. The PopMatrix after it matches the PushIdentity
            // at the start of the turn.
            r.FlushBatches();
            r.PopMatrix();
            r.EndScene();
        }
        return Seconds(from);
    };
    const double whole = replay(kSky | kScene | kEffects);
    // Taken between the replays: it must follow the whole one and come before the partial ones,
    // which draw less and would leave a smaller count.
    const int32_t replayed = r.primitiveCount;
    // Each of these also begins, clears and ends its frames, so the two figures hold that fixed
    // cost and do not add up to a share of the whole.
    const double sky = replay(kSky), effects = replay(kEffects);
    // A ratio of 1.50 means 3 seconds of full frames against 2 seconds of replay. The parts are
    // per frame: 0.5 seconds over 100 frames prints as 5.00 milliseconds.
    std::printf("bench frames=%d triangles=%d ratio=%.2f replayed=%d sky=%.2f effects=%.2f\n", n, triangles, whole > 0 ? world / whole : 0.0,
                replayed, 1000 * sky / n, 1000 * effects / n);
}

// A Graphics key of the settings store, as the world view applies it.
bool SetGraphicsOption(const std::string& pair, WorldGraphicsOptions& g)
{
    // Splits at the first equals sign. Both the value and the key must be known; on a false answer
    // g is left as it was.
    const size_t eq = pair.find('=');
    if (eq == std::string::npos)
        return false;
    const std::string key = pair.substr(0, eq), value = pair.substr(eq + 1);
    double number = 0;
    // Any number other than 0 counts as yes, so "1" and "Yes" set a switch alike. number is also
    // what the one graded key uses.
    const bool yes = value == "Yes" || value == "yes" || (Number(value, -1e6, 1e6, number) && number != 0);
    const bool known = value == "Yes" || value == "yes" || value == "No" || value == "no" || Number(value, -1e6, 1e6, number);
    if (!known)
        return false;
    // This key is a level, not a switch: 2 stays 2 and 7 is cut to 3.
    if (key == "TerrainAnimWater")
        g.terrainAnimWater = static_cast<int32_t>(std::clamp(number, 0.0, 3.0));
    else if (key == "TransparentWater")
        g.transparentWater = yes;
    else if (key == "LocalLights")
        g.localLights = yes;
    else if (key == "WantRain")
        g.wantRain = yes;
    else if (key == "DetailTextures")
        g.detailTextures = yes;
    else if (key == "Caustics")
        g.caustics = yes;
    else if (key == "EMBM")
        g.embm = yes;
    else if (key == "Want3DClouds")
        g.want3DClouds = yes;
    else if (key == "WaterParticles")
        g.waterParticles = yes;
    else
        return false;
    return true;
}

// An effect handed to the 3D world before the first frame. Its numbers are taken as written, so
// the world's own bounds are what meets "nan" or 1e9.
struct EffectRequest {
    // platform is the mirror's entity id, or 0 for an effect bound to none. Scene handles exist
    // only once the mission runs, so main fills in effect.object later.
    WorldEffect effect;
    int32_t platform = 0;
};

// Takes KIND,X,Y,Z,SIZE and, as a sixth part, an entity id of 1..65535. The four numbers must be
// complete but are not held to a range. With five parts id keeps its 0, which main reads as no
// platform.
bool ParseEffect(const std::string& text, EffectRequest& out)
{
    std::vector<std::string> parts;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, ','))
        parts.push_back(part);
    if (parts.size() != 5 && parts.size() != 6)
        return false;
    out.effect.kind = parts[0];
    double* fields[4] = {&out.effect.x, &out.effect.y, &out.effect.z, &out.effect.size};
    for (int i = 0; i < 4; ++i) {
        char* end = nullptr;
        *fields[i] = std::strtod(parts[i + 1].c_str(), &end);
        if (parts[i + 1].empty() || *end != 0)
            return false;
    }
    double id = 0;
    if (parts.size() == 6 && !Number(parts[5], 1, 65535, id))
        return false;
    out.platform = static_cast<int32_t>(id);
    return !out.effect.kind.empty();
}

// The numeric options are doubles because Number fills doubles; main casts them where they are
// used. -1 in cameraMode, timeOfDay, month, weather and hull means not given, which works because
// Parse accepts no negative there; for follow and bench 0 does the same.
struct Options {
    std::string mission, root = "build/sample", dump, golden;
    std::vector<std::string> without;
    WorldGraphicsOptions graphics;
    bool flagsGiven = false;
    double at = 0, frames = 1, step = 0.05, width = 800, height = 600;
    std::vector<double> camera, event;
    bool cameraAtLatLon = false;
    double follow = 0, cameraMode = -1, timeOfDay = -1, month = -1, weather = -1, layer = 0, flags = 28, bench = 0;
    bool noObjects = false;
    std::vector<EffectRequest> effects;
    // The view drawn: the entity viewer's free camera, or a station's periscope or sonar picture.
    std::string view = "entity";
    std::vector<double> mount{0, 0, 20};
    double bearing = 0, elevation = 0, fov = 30, range = 4572, sonarFlags = 17, hull = -1;
    bool night = false;
    std::vector<std::vector<double>> picks;
    std::vector<int32_t> hide;
};

// Apart from the two switches, each option takes the next argument as its value whatever it looks
// like, so "--bearing -90" works. The first bad option or value ends the parse, and o may then be
// half filled.
bool Parse(int argc, char** argv, Options& o)
{
    // These are the names main asks for through wanted(). A module added there must be added here
    // too, or --without refuses its name.
    static const char* const kModules[] = {"sky", "flare", "lightning", "floor", "sea", "wakes", "trails", "particles"};
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--no-objects" || a == "--night") {
            (a == "--night" ? o.night : o.noObjects) = true;
            continue;
        }
        if (i + 1 >= argc)
            return false;
        const std::string v = argv[++i];
        bool ok = true;
        if (a == "--mission")
            o.mission = v;
        else if (a == "--root")
            o.root = v;
        else if (a == "--at")
            ok = Number(v, 0, 86400 * 7, o.at);
        else if (a == "--frames")
            ok = Number(v, 1, 100000, o.frames);
        else if (a == "--step")
            ok = Number(v, 0, 60, o.step);
        else if (a == "--size" && i + 1 < argc)
            ok = Number(v, 16, 2048, o.width) && Number(argv[++i], 16, 2048, o.height);
        else if (a == "--camera") {
            // A leading @ marks the first two numbers as latitude and longitude. It is cut off
            // before the parse, since Number would refuse it.
            o.cameraAtLatLon = !v.empty() && v[0] == '@';
            ok = Numbers(o.cameraAtLatLon ? v.substr(1) : v, 5, o.camera);
        } else if (a == "--follow")
            ok = Number(v, 1, 65535, o.follow);
        else if (a == "--camera-mode")
            ok = Number(v, 0, 8, o.cameraMode);
        else if (a == "--event")
            ok = Numbers(v, 3, o.event);
        else if (a == "--time") {
            // tail catches anything after the minutes: "06:30" matches two items, "06:30x" three,
            // and only two pass. With -1 as the start values a text that matches nothing fails as
            // well.
            int hh = -1, mm = -1;
            char tail = 0;
            ok = std::sscanf(v.c_str(), "%d:%d%c", &hh, &mm, &tail) == 2 && hh >= 0 && hh < 24 && mm >= 0 && mm < 60;
            o.timeOfDay = hh * 3600.0 + mm * 60.0;
        } else if (a == "--month")
            ok = Number(v, 1, 12, o.month);
        else if (a == "--weather")
            ok = Number(v, 0, 3, o.weather);
        else if (a == "--layer")
            ok = Number(v, 0, 1, o.layer);
        else if (a == "--flags")
            ok = Number(v, 0, 0x1FF, o.flags), o.flagsGiven = true;
        else if (a == "--option")
            ok = SetGraphicsOption(v, o.graphics);
        else if (a == "--effect") {
            EffectRequest e;
            ok = ParseEffect(v, e);
            o.effects.push_back(e);
        }
        else if (a == "--without") {
            std::stringstream in(v);
            std::string name;
            // ok is cleared for each name and comes back only through a match, so the first
            // unknown name ends the loop and fails the option.
            while (ok && std::getline(in, name, ',')) {
                ok = false;
                for (const char* m : kModules)
                    ok = ok || name == m;
                o.without.push_back(name);
            }
        } else if (a == "--dump")
            o.dump = v;
        else if (a == "--compare")
            o.golden = v;
        else if (a == "--bench")
            ok = Number(v, 1, 10000, o.bench);
        else if (a == "--view")
            ok = v == "entity" || v == "periscope" || v == "sonar", o.view = v;
        else if (a == "--mount")
            ok = Numbers(v, 3, o.mount);
        else if (a == "--bearing")
            ok = Number(v, -360, 360, o.bearing);
        else if (a == "--elevation")
            ok = Number(v, -90, 90, o.elevation);
        else if (a == "--fov")
            ok = Number(v, 0.5, 170, o.fov);
        else if (a == "--range")
            ok = Number(v, 1, 100000, o.range);
        else if (a == "--sonar-flags")
            ok = Number(v, 0, 0x1F, o.sonarFlags);
        else if (a == "--hull")
            ok = Number(v, 0, 65535, o.hull);
        else if (a == "--pick") {
            std::vector<double> at;
            ok = Numbers(v, 2, at) && at[0] >= 0 && at[1] >= 0;
            o.picks.push_back(at);
        } else if (a == "--hide") {
            double id = 0;
            ok = Number(v, 1, 65535, id);
            o.hide.push_back(static_cast<int32_t>(id));
        } else
            ok = false;
        if (!ok)
            return false;
    }
    // The mission must be there and be a bare name, without a folder, as it goes on to
    // LoadScenario and into the messages.
    return !o.mission.empty() && platform::IsBareName(o.mission);
}

} // namespace

int main(int argc, char** argv)
{
    Options o;
    if (!Parse(argc, argv, o))
        return Usage();

    // The install's folders as the game has them (its database folder holds the doctrines).
    MutableInstallFolders() = InstallFoldersUnder(o.root);
    // Declared before the manager, which keeps its address, so that it is destroyed after it.
    GameDatabase db;
    if (!db.Load(o.root.c_str())) {
        std::fprintf(stderr, "worldview: the game database did not load\n");
        return 1;
    }
    ScenarioManager manager(1);
    manager.scenario->SetDatabase(&db);
    if (!manager.LoadScenario(o.mission.c_str())) {
        std::fprintf(stderr, "worldview: the mission %s did not load\n", platform::PrintableName(o.mission).c_str());
        return 1;
    }
    const GameScenario& mission = *manager.scenario;
    manager.SelectPlayerEntity(ChoosePlayerHull(mission, static_cast<int32_t>(o.hull)));

    const int32_t width = static_cast<int32_t>(o.width), height = static_cast<int32_t>(o.height);
    const std::string graphics = platform::JoinPath(o.root, "graphics");
    // The renderer holds a pointer to the archive, so the archive is declared first and outlives
    // it.
    GxIndexArchiveReader archive;
    GxRendererD3D8 renderer;
    renderer.archive = &archive;
    renderer.readFromArchive = 1;
    renderer.folderName = graphics;
    renderer.BuildModeList(true);
    renderer.SetViewport(0, 0, width, height);
    if (renderer.CreateDevice(nullptr, nullptr) != platform::gl::D3D_OK) {
        std::fprintf(stderr, "worldview: no display device\n");
        return 1;
    }
    InstallWorldAllocators(&archive, graphics);

    // True unless the module was named with --without. For such a module no maker is set, which is
    // why the code further down tests the scene's parts for null before using them.
    auto wanted = [&o](const char* module) { return std::find(o.without.begin(), o.without.end(), module) == o.without.end(); };
    WorldViewServices services;
    services.renderer = &renderer;
    services.width = width, services.height = height;
    services.dataFolder = o.root;
    if (wanted("floor"))
        services.makers.seaFloor = [](GxRenderer* r, Environment* e) { return std::make_unique<SeaFloor>(r, e); };
    if (wanted("sea"))
        services.makers.seaSurface = [](WorldScene* s, GxRenderer* r, Environment* e) { return std::make_unique<SeaSurface>(s, r, e); };
    EffectModuleChoice effects;
    effects.sky = wanted("sky"), effects.flare = wanted("flare"), effects.lightning = wanted("lightning");
    effects.trails = wanted("trails"), effects.particles = wanted("particles"), effects.wakes = wanted("wakes");
    AddEffectMakers(services.makers, static_cast<uint32_t>(manager.seed), effects);
    // The scene's terrain is the mission's, as the game binds it.
    services.terrain = [](double x, double y, bool detail, double* elevation, double* ice, int32_t* type, double* iceHeight) {
        // Asked for at each call and not once: these services are set up before SimLoad has run,
        // when there may be no terrain yet. Without one the answer is false.
        SolutionManagerInterface* terrain = MirrorTerrain();
        return terrain && terrain->GetTerrainAt(x, y, detail ? 1 : 0, elevation, ice, type, iceHeight);
    };
    // With no terrain the ground lies at -500, so that the caller still gets a depth.
    services.ground = [](double x, double y) {
        SolutionManagerInterface* terrain = MirrorTerrain();
        return terrain ? terrain->GetGroundHeight(x, y) : -500.0;
    };
    // The ice field files its features in the collision grid round the own ship.
    services.ownShip = [](double* x, double* y) {
        // The own ship is looked up afresh each time as well, because the mirror has no entities
        // at this point of the setup; false says there is none.
        EntityMirror* own = FindEntity(OwnShipId());
        if (!own)
            return false;
        *x = own->sceneTransform[0], *y = own->sceneTransform[1];
        return true;
    };
    // This points into the renderer, so the renderer must outlive the world view. finish destroys
    // the view while main's locals are still alive.
    services.clearColour = &renderer.clearColour;
    services.bumpCapable = renderer.bumpCapable != 0;
    services.readOptions = [&o] { return o.graphics; };
    if (!CreateWorldView(services)) {
        std::fprintf(stderr, "worldview: no world view\n");
        return 1;
    }
    WorldView& view = *GetWorldView();
    WorldScene* scene = view.Scene();
    // The free camera of the tool, not the game's chase camera.
    scene->GetCamera()->SetMode(2);
    scene->latitude = mission.latitude;
    scene->longitude = mission.longitude;
    // A month counts as 30 days, so March gives day 90 and December day 360.
    scene->dayOfYear = static_cast<int32_t>(o.month > 0 ? o.month : mission.month) * 30;
    Environment& env = *scene->GetEnvironment();
    env.weather = o.weather >= 0 ? static_cast<int32_t>(o.weather) : mission.weather;
    env.cloudHeight = mission.cloudHeight;
    env.seaState = mission.seaState;
    env.bottomType = mission.bottomType;
    // Tests the weather just settled, so --weather 3 starts the cycle in a calm mission and
    // --weather 0 keeps a stormy one from starting it.
    if (env.weather == 3)
        env.StartStormCycle();
    scene->SetLayer(static_cast<int32_t>(o.layer));
    scene->passFlags = static_cast<int32_t>(o.flags);
    // Flags typed by the user stand exactly as written. Only the default gains the passes that
    // --option turned on, which is why flagsGiven is kept: a typed 28 equals the default in value.
    if (!o.flagsGiven) {
        if (o.graphics.want3DClouds)
            scene->passFlags |= WorldScene::kClouds;
        if (o.graphics.waterParticles)
            scene->passFlags |= WorldScene::kUnderwater;
    }
    // On the heap and not a plain local, because finish has to destroy it before the world view
    // whose scene it points to.
    auto bridge = std::make_unique<WorldSceneBridge>(scene, LookOf);
    bridge->SetIceField(view.Ice());
    if (!o.noObjects)
        SetMirrorWorld(bridge.get());

    // Takes things down against the order in which they depend on each other: the simulation stops
    // first, the mirror lets go of the bridge before the bridge is destroyed, and the bridge goes
    // before the scene. Each return after a successful SimLoad must go through here; it hands the
    // status back so the call can be returned.
    auto finish = [&](int status) {
        SimUnload();
        SetMirrorWorld(nullptr);
        bridge->SetIceField(nullptr);
        bridge.reset();
        DestroyWorldView();
        DestroyTimeManager();
        return status;
    };
    if (!CreateTimeManager() || !SimLoad(manager, db)) {
        std::fprintf(stderr, "worldview: the mission %s did not start\n", platform::PrintableName(o.mission).c_str());
        SetMirrorWorld(nullptr);
        bridge.reset();
        DestroyWorldView();
        return 1;
    }
    // Time is compressed for the run up to --at and set back to 1 before the frames are drawn.
    GetTimeManager()->SetTimeCompression(32);
    StartSim();
    // Waits for as many announcements as the mission has entities, within a limit, because the
    // options below look platforms up by id and fail the run when one is not there.
    AwaitAnnouncements(mission.entities.size(), 5000);

    // Gives seconds since midnight. --time sets a start to which the game clock is added: 06:30
    // gives 23400 plus the seconds run. Otherwise the clock channel's own time is used, and
    // without a channel the mission's hour times 3600 plus the clock.
    auto timeOfDay = [&]() {
        const ClockChannel* channel = GameClockChannel();
        if (o.timeOfDay >= 0)
            return o.timeOfDay + GameClockTime();
        return channel ? channel->timeOfDay : mission.timeOfDay * 3600.0 + GameClockTime();
    };
    double lastUpdate = timeOfDay();
    scene->Update(lastUpdate, 0);
    // The game clock moves on while this loop polls it, so the loop ends at the first poll at or
    // past --at, not exactly on it.
    while (GameClockTime() < o.at) {
        UpdateSimulationFrame();
        const double t = timeOfDay();
        // The scene follows in steps of at least a quarter of a second of game time and is told
        // the time that really passed, so nothing is lost between updates.
        if (t - lastUpdate >= 0.25) {
            scene->Update(t, t - lastUpdate);
            view.Ice()->Update();
            lastUpdate = t;
        }
        platform::SleepMilliseconds(50);
    }
    GetTimeManager()->SetTimeCompression(1);

    Camera& camera = *scene->GetCamera();
    // Goes from entity id to scene handle to object. It gives null for an id of 0 and for one the
    // bridge does not hold; callers either fail on that or pass the null on.
    auto sceneObjectOf = [&](double id) { return id > 0 ? bridge->Find(bridge->ObjectOf(static_cast<int32_t>(id))) : nullptr; };
    for (int32_t id : o.hide) {
        SceneObject* hidden = sceneObjectOf(id);
        if (!hidden) {
            std::fprintf(stderr, "worldview: no platform %d in the scene\n", id);
            return finish(1);
        }
        // Set once before the frames. Bench leaves hidden objects out of its replay too.
        hidden->hidden = true;
    }
    if (!o.camera.empty()) {
        double x = o.camera[0], y = o.camera[1];
        // x and y keep the typed metres unless the @ form was used; only then does PlaceOnGrid run
        // and overwrite them.
        if (o.cameraAtLatLon && !PlaceOnGrid(o.root, mission.latitude, mission.longitude, o.camera[0], o.camera[1], x, y)) {
            std::fprintf(stderr, "worldview: %g,%g lies outside the mission's area\n", o.camera[0], o.camera[1]);
            return finish(1);
        }
        // The target is dropped before the camera is placed, so that no followed object moves it
        // away again, and the speed is cleared so that it does not drift over the frames.
        camera.FollowObject(nullptr);
        camera.x = x, camera.y = y, camera.z = o.camera[2], camera.heading = o.camera[3], camera.pitch = o.camera[4];
        camera.velocity[0] = camera.velocity[1] = camera.velocity[2] = 0;
    } else {
        // Without --follow the own ship is the target, and its absence is no error: a null target
        // is passed on. An id the user asked for must exist.
        SceneObject* target = sceneObjectOf(o.follow > 0 ? o.follow : OwnShipId());
        if (o.follow > 0 && !target) {
            std::fprintf(stderr, "worldview: no platform %g in the scene\n", o.follow);
            return finish(1);
        }
        scene->SetCameraTarget(target);
    }
    // Comes after the placing or the target, so that the mode asked for has the last word over
    // what was set before.
    if (o.cameraMode >= 0)
        camera.SetMode(static_cast<int32_t>(o.cameraMode));
    if (!o.event.empty())
        camera.PlayEventScript(sceneObjectOf(o.event[1]), sceneObjectOf(o.event[2]), static_cast<int32_t>(o.event[0]));

    for (EffectRequest& e : o.effects) {
        e.effect.object = e.platform > 0 ? bridge->ObjectOf(e.platform) : 0;
        // A handle alone does not prove that there is an object behind it, so it is looked up
        // before the effect is tied to it.
        if (e.platform > 0 && !bridge->Find(e.effect.object)) {
            std::fprintf(stderr, "worldview: no platform %d in the scene\n", e.platform);
            return finish(1);
        }
        bridge->Effect(e.effect);
    }

    // The stations' view renderer, as the game gives it: the own ship and the other platforms of the mirror.
    platform::Rand15 random;
    // The functions set below capture main's locals by reference (random, o, bridge and the
    // lambdas above), so the view renderer must not be used once main has returned.
    ViewRendererServices vs;
    vs.screenWidth = width, vs.screenHeight = height;
    vs.ownShip = [&](ViewShip* out) {
        EntityMirror* own = FindEntity(OwnShipId());
        if (!own)
            return false;
        out->object = sceneObjectOf(own->id);
        out->x = own->sceneTransform[0], out->y = own->sceneTransform[1], out->z = own->sceneTransform[2];
        out->heading = own->sceneTransform[3];
        return true;
    };
    vs.entities = [&] {
        std::vector<ViewEntity> list;
        // The own ship is skipped here because ownShip already reports it; listed twice, it would
        // appear as a target in its own view.
        for (auto& [id, e] : EntityTable())
            if (id != OwnShipId())
                list.push_back({id, sceneObjectOf(id), e->sceneTransform[0], e->sceneTransform[1], e->sceneTransform[2], e->sceneTransform[3], e->object});
        return list;
    };
    // The time comes from the game clock but the step is the one asked for with --step, not the
    // time that passed since the last frame. The entity view below does the same.
    vs.clock = [&](double* t, double* step) { *t = timeOfDay(), *step = o.step; };
    vs.random = [&random] { return random.Next() / 32767.0; };
    CreateViewRenderer(vs);
    auto* stations = static_cast<WorldViewRenderer*>(GetViewRenderer());

    view.SetViewport(0, 0, width, height);
    // No pause is made between frames, so --frames counts pictures and not a span of game time.
    // Each branch draws into the same back buffer, and the last frame is what --dump and --compare
    // see.
    for (int32_t frame = 0; frame < static_cast<int32_t>(o.frames); ++frame) {
        UpdateSimulationFrame();
        // The two station views go through the stations' renderer, which has its time from
        // vs.clock; the entity view has to update the scene and the ice itself before it renders.
        if (o.view == "periscope") {
            stations->RenderView(0, 0, width, height, o.bearing, o.elevation, o.fov, o.mount[0], o.mount[1], o.mount[2], true, o.night, false,
                                 false, 0, 0, 0);
        } else if (o.view == "sonar") {
            stations->RenderHFSonarView(0, 0, width, height, static_cast<float>(o.range), false, static_cast<int32_t>(o.sonarFlags));
        } else {
            scene->Update(timeOfDay(), o.step);
            view.Ice()->Update();
            scene->Render(timeOfDay(), o.step, false, 0, 3);
        }
    }

    const SceneObjectList& list = *scene->List(scene->currentLayer);
    std::printf("scene mission=%s objects=%zu layer=%d time=%.0f weather=%d day=%d\n", platform::PrintableName(o.mission).c_str(), list.Objects().size(),
                scene->currentLayer, scene->updateTime, env.weather, scene->dayOfYear);
    std::printf("camera %.1f %.1f %.1f %.1f %.1f %.1f %d\n", camera.x, camera.y, camera.z, camera.heading, camera.pitch, camera.roll, camera.mode);
    std::printf("sun %.4f %.4f %.4f\n", env.sunDirection[0], env.sunDirection[1], env.sunDirection[2]);
    // The colour is packed with red in the high byte: 0x102030 prints as 16 32 48.
    const uint32_t clear = scene->ClearColour();
    std::printf("clear %u %u %u\n", (clear >> 16) & 0xFF, (clear >> 8) & 0xFF, clear & 0xFF);
    if (EntityMirror* own = FindEntity(OwnShipId()))
        std::printf("ownship %d %.1f %.1f %.1f %.1f\n", own->id, own->sceneTransform[0], own->sceneTransform[1], own->sceneTransform[2],
                    own->sceneTransform[3]);
    // The bridge knows objects of both layers, so each one is checked against the list of the
    // drawn layer and the others are not printed. The id shown is the entity's, the one --follow
    // and --hide take.
    for (int32_t handle : bridge->Handles()) {
        const SceneObject* s = bridge->Find(handle);
        if (s && list.Contains(s))
            std::printf("object %d %.1f %.1f %.1f %d %d\n", bridge->EntityOf(handle), s->X(), s->Y(), s->Z(), s->visible ? 1 : 0, s->level);
    }

    // With the floor left out by --without the cast gives null and the ground line is missing from
    // the output.
    if (auto* floor = dynamic_cast<SeaFloor*>(scene->seaFloor.get())) {
        double thickness = 0;
        // Set back to 0 when there is no terrain or the query fails, so that the line prints no
        // leftover of a failed query.
        if (SolutionManagerInterface* terrain = MirrorTerrain(); !terrain || !terrain->GetTerrainAt(camera.x, camera.y, 0, nullptr, &thickness, nullptr, nullptr))
            thickness = 0;
        std::printf("ground %.1f %d %.2f %.2f\n", floor->FloorHeightAt(camera.x, camera.y), floor->IsUnderIce(camera.x, camera.y) ? 1 : 0,
                    floor->WaterHeightAt(camera.x, camera.y), thickness);
    }

    {
        // A module that was left out counts as 0 here, so the line is printed in either case.
        auto* wakes = dynamic_cast<WakeList*>(scene->wakes.get());
        auto* trails = dynamic_cast<SmokeTrailList*>(scene->smokeTrails.get());
        auto* particles = dynamic_cast<ParticleSystem*>(scene->particles.get());
        std::printf("effects wakes=%zu trails=%zu particles=%d\n", wakes ? wakes->Count() : 0, trails ? trails->Count() : 0,
                    particles ? particles->particleCount : 0);
    }
    for (const IceField::Present& p : view.Ice()->PresentIcebergs())
        std::printf("iceberg %d %.1f %.1f\n", p.index, p.x, p.y);
    // Picks ask the renderer's ray of the last view, as a station's click does.
    for (const std::vector<double>& at : o.picks) {
        // A miss prints a line too, so each --pick gives one line, in the order of the command
        // line.
        double distance = 0;
        if (stations->PickEntityAt(static_cast<int32_t>(at[0]), static_cast<int32_t>(at[1]), 100000, &distance))
            std::printf("pick %d %.1f\n", stations->pickedEntity, distance);
        else
            std::printf("pick none\n");
    }

    if (o.bench > 0)
        Bench(*scene, renderer, static_cast<int32_t>(o.bench), timeOfDay(), o.step);

    int status = 0;
    // The picture is read back once and serves both options. A failed dump ends the run at once,
    // before the comparison.
    if (!o.dump.empty() || !o.golden.empty()) {
        std::vector<uint32_t> pixels;
        int32_t w = 0, h = 0;
        if (!ReadBackBuffer(renderer, pixels, w, h)) {
            std::fprintf(stderr, "worldview: no back buffer\n");
            return finish(1);
        }
        if (!o.dump.empty()) {
            std::vector<uint8_t> bmp;
            if (!EncodeFrameBmp24(pixels, w, h, bmp) || !platform::WriteWholeFileAtomic(o.dump, bmp.data(), bmp.size())) {
                std::fprintf(stderr, "worldview: cannot write %s\n", platform::PrintableName(o.dump).c_str());
                return finish(1);
            }
            std::printf("wrote %s %d %d\n", platform::PrintableName(o.dump).c_str(), w, h);
        }
        size_t differing = 0;
        if (!o.golden.empty()) {
            // False means there was nothing to compare, such as a picture of another size, and
            // that is told apart from a picture that differs; both end in status 1.
            if (!ComparePicture(pixels, w, h, o.golden, differing)) {
                std::fprintf(stderr, "worldview: %s is no picture of %d x %d\n", platform::PrintableName(o.golden).c_str(), w, h);
                status = 1;
            } else {
                // The share is of all pixels: 4800 of the 480000 in an 800 x 600 picture print as
                // 1.00%. The status does not follow from this figure alone but from PicturesMatch.
                std::printf("compare differ=%.2f%%\n", 100.0 * static_cast<double>(differing) / static_cast<double>(pixels.size()));
                status = PicturesMatch(differing, pixels.size()) ? 0 : 1;
            }
        }
    }
    return finish(status);
}
