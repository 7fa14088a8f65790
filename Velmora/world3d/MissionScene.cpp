// The mission's set pieces: mast models, cables and ice cracks.
#include "Velmora/world3d/MissionScene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "Velmora/graphics/GxRenderer.h"
#include "Velmora/graphics/J3dModel.h"
#include "Velmora/world3d/Camera.h"
#include "Velmora/world3d/SceneObject.h"
#include "Velmora/world3d/SeaFloor.h"
#include "Velmora/world3d/WorldScene.h"
#include "Velmora/world3d/WorldViewRenderer.h"
#include "simshared/GameDatabaseRecords.h"

namespace {
// The renderer the set pieces draw with while they exist.
GxRenderer* g_sceneRenderer = nullptr;
} // namespace

// The row order is shared: MastRowOf returns an index into this table, and the scene state keeps
// its loaded mast models under the same index.
const std::array<MastModelRow, 4> kMastModelRows = {{{"Peri", false}, {"Radar", true}, {"ESM", false}, {"Radio", false}}};

std::string MastModelName(const MastModelRow& row, const std::string& className) { return std::string(row.name) + "_" + className + ".j3d"; }

int32_t MastRowOf(const char* mastName)
{
    if (!mastName)
        return -1;
    // The search is case-sensitive and takes a row's name anywhere in the text, so "SSX9 Radar
    // Mast" gives 1. A name that holds two of the row names goes to the earlier row.
    for (size_t i = 0; i < kMastModelRows.size(); ++i)
        if (std::strstr(mastName, kMastModelRows[i].name))
            return static_cast<int32_t>(i);
    return -1;
}

double MastTurn(const MastModelRow& row, double gameTime) { return row.turns ? gameTime : 0.0; }

double SailOffset(const std::string& className)
{
    struct Sail {
        const char* name;
        double offset;
    };
    // An unlisted class, or one in another letter case such as "ssx9", falls through to 0, which
    // puts the sail at the ship's reference point.
    static const Sail kSails[] = {{"SSX9", 32.0}, {"K7V", 6.0}, {"VargII", 13.86}, {"USERSUB", 0.0}};
    for (const Sail& s : kSails)
        if (className == s.name)
            return s.offset;
    return 0.0;
}

std::vector<CablePoint> CableLine(const std::vector<CablePoint>& points, const CablePoint& attachment)
{
    // One place is kept for the attachment, so the hull end survives the cut: 10000 points become
    // the first 255 and the attachment, 256 in all, which is what DrawCable's buffers hold.
    std::vector<CablePoint> line(points.begin(), points.begin() + std::min<size_t>(points.size(), kCablePoints - 1));
    line.push_back(attachment);
    return line;
}

void IceCracks::Clear()
{
    m_cracks = {};
    // Has to be reset with the slots, because Update writes to the growing slot without looking at
    // its active flag.
    m_growing = -1;
}

// Ages the cracks, starts one when the sail is shallow and under ice, then grows it. m_growing
// ties these steps together across frames: while it names a slot no second crack starts, and going
// down to -12 m or deeper lets it go.
void IceCracks::Update(double x, double y, double z, double heading, double sailOffset, double gameTime,
                       const std::function<bool(double, double)>& underIce)
{
    // A growing crack has its time renewed each frame, so the 300 s count from the end of its
    // growth: one last renewed at 10 s is still there at 310 s and gone just after.
    for (Crack& c : m_cracks)
        if (c.active && gameTime - c.time > kLifetime)
            c.active = false;
    // Keeps a position that is no number from being stored in a crack. The ageing above has
    // already run, and m_growing is left alone so growth can go on with the next good position.
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z) || !std::isfinite(heading))
        return;
    if (z > -12.0 && m_growing < 0) {
        // The sail point: whole degrees of heading, as the cosine table gives them.
        const double h = std::floor(heading) * 0.017453292519943295;
        // Heading 0 points along +y and 90 along +x. From (1000, 2000) at heading 90, an offset of
        // 6 gives (1006, 2000).
        const double sx = x + sailOffset * std::sin(h), sy = y + sailOffset * std::cos(h);
        if (underIce && underIce(sx, sy)) {
            int32_t slot = -1;
            for (int32_t i = 0; i < kCracks && slot < 0; ++i)
                if (!m_cracks[i].active)
                    slot = i;
            // With all slots in use the crack with the smallest time gives way; on equal times the
            // lower slot does.
            if (slot < 0) {
                slot = 0;
                for (int32_t i = 1; i < kCracks; ++i)
                    if (m_cracks[i].time < m_cracks[slot].time)
                        slot = i;
            }
            // The size starts at 0 and gets its first value further down in this same call. The
            // heading is stored with its fraction, although the position was worked out from whole
            // degrees.
            m_cracks[slot] = Crack{true, gameTime, 0.0f, static_cast<float>(sx), static_cast<float>(sy), static_cast<float>(heading)};
            m_growing = slot;
        }
    }
    // The crack let go here keeps its size and its last time, and the next rise under ice takes a
    // slot of its own.
    if (z <= -12.0) {
        m_growing = -1;
        return;
    }
    if (m_growing >= 0) {
        Crack& c = m_cracks[m_growing];
        c.time = gameTime;
        // The size runs from 0 at -12 m to 1 at -6 m: -9 gives 2 * (1 - 0.75) = 0.5. The maximum
        // keeps a full crack full when the ship sinks from -6 back to -9.
        c.size = std::max(c.size, static_cast<float>(std::clamp(2.0 * (1.0 + z / 12.0), 0.0, 1.0)));
    }
}

std::vector<std::string> ModelComponentNames(const Model3DRecord& record, int32_t kind)
{
    constexpr size_t kEntry = 40, kNameAt = 8, kNameWidth = kEntry - kNameAt;
    const uint8_t* bytes = record.designer156;
    const size_t room = sizeof record.designer156;
    // Puts the value together byte by byte, low byte first, so neither the alignment of the record
    // nor the byte order of the machine matters.
    auto i32 = [bytes](size_t at) {
        return static_cast<int32_t>(uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 | uint32_t(bytes[at + 3]) << 24);
    };
    // The count comes from the record and is not taken at its word: a negative one reads as 0, and
    // a large one is cut to the whole entries that fit behind the four count bytes.
    const int32_t count = std::clamp<int32_t>(i32(0), 0, static_cast<int32_t>((room - 4) / kEntry));
    std::vector<std::string> names;
    for (int32_t i = 0; i < count; ++i) {
        const size_t at = 4 + static_cast<size_t>(i) * kEntry;
        if (i32(at) != kind)
            continue;
        const char* name = reinterpret_cast<const char*>(bytes + at + kNameAt);
        // strnlen stops at the field's 32 bytes when there is no terminator, which keeps the read
        // out of the next entry.
        names.emplace_back(name, strnlen(name, kNameWidth));
    }
    return names;
}

double SonarViewScale(bool sonarView) { return sonarView ? 40.0 : 1.0; }

bool IsSonarScaledClass(const char* className)
{
    static const char* const kClasses[] = {"Moored Mine", "Influence Mine", "Contact Mine", "Satellite"};
    if (!className)
        return false;
    for (const char* c : kClasses)
        if (std::strcmp(className, c) == 0)
            return true;
    return false;
}

// Asks for the view at each call, so one installed callback serves both views. Before set-up and
// after teardown g_sceneRenderer is null and nothing is scaled.
void ScaleForSonarView(SceneObject*, void*)
{
    const float s = static_cast<float>(SonarViewScale(WorldViewRenderer::SonarViewActive()));
    if (s != 1.0f)
        if (GxRenderer* r = g_sceneRenderer)
            r->Scale(s, s, s);
}

// Each node trails the one before by 1.1 radians of phase, which is 2.2 s at this rate. For n = 1
// and t = 2 the angle is 0.2 * sin(-0.1), about -0.02.
float SwingAngle(int32_t n, double t) { return static_cast<float>(0.2 * std::sin(0.5 * t - 1.1 * n)); }
// Rocks round a lean of 0.075, between -0.025 and 0.175. Neighbouring nodes are half a cycle
// apart, so one leans out while the next leans back.
float RockAngle(int32_t c, double t) { return static_cast<float>(0.075 + 0.1 * std::sin(3.1416 * c + t)); }

// Changes the object's model just before its draw. ModelNodesPostDraw has to follow with the same
// data, since it switches the surface nodes on again.
void ModelNodesPreDraw(SceneObject* object, void* data)
{
    auto* fx = static_cast<ModelNodeEffects*>(data);
    // A hidden object is not drawn, so nothing switched off here would be switched on again.
    if (!object || !fx || !object->model || object->hidden)
        return;
    J3dModel& model = *object->model;
    const double now = fx->clock ? fx->clock() : fx->scene ? fx->scene->updateTime : 0.0;
    // The time of day wraps at midnight: that step counts as none.
    const double step = fx->lastDraw < 0 || now < fx->lastDraw ? 0.0 : now - fx->lastDraw;
    // Stored whatever the detail level, so an object that returns to full detail does not scroll
    // its bubbles by the whole time spent at a lower one.
    fx->lastDraw = now;
    if (object->level == 2)
        if (const J3dNode* bubble = model.FindNode("bubble")) {
            // The model keeps its vertices for direct draws; the bubbles change them every frame.
            object->preparedBuffers = false;
            auto& vertices = const_cast<J3dData&>(model.Data()).vertices;
            // Negative node values count as 0 and the end is cut to the vertex array, so a bad
            // range changes fewer vertices or none instead of writing outside.
            const size_t first = static_cast<size_t>(std::max(0, bubble->firstVertex));
            const size_t end = std::min(vertices.size(), first + static_cast<size_t>(std::max(0, bubble->vertexCount)));
            for (size_t i = first; i < end; ++i)
                vertices[i].u += static_cast<float>(1.5 * step);
        }
    if (object->Z() <= 0)
        for (const std::string& name : fx->surfaceNodes)
            if (J3dNode* node = model.FindNode(name.c_str())) {
                // The name is noted only for a node that was found, and the post-draw looks it up
                // again in the model.
                node->drawFlag = 0;
                fx->switchedOff.push_back(name);
            }
    // The lowest level leaves the rotations as they stand. The phase follows the place in the name
    // list, so a name the model lacks does not shift the nodes after it.
    if (object->level > 0) {
        for (size_t n = 0; n < fx->swingNodes.size(); ++n)
            if (J3dNode* node = model.FindNode(fx->swingNodes[n].c_str()))
                node->rotationX = SwingAngle(static_cast<int32_t>(n), now);
        for (size_t c = 0; c < fx->rockNodes.size(); ++c)
            if (J3dNode* node = model.FindNode(fx->rockNodes[c].c_str()))
                node->rotationZ = RockAngle(static_cast<int32_t>(c), now);
    }
}

void ModelNodesPostDraw(SceneObject* object, void* data)
{
    auto* fx = static_cast<ModelNodeEffects*>(data);
    if (!fx)
        return;
    // The model is shared by every object of its kind: what one hid is shown again at once.
    if (object && object->model)
        for (const std::string& name : fx->switchedOff)
            if (J3dNode* node = object->model->FindNode(name.c_str()))
                node->drawFlag = 1;
    // Cleared even without an object or model, so that old names do not carry over into the next
    // draw.
    fx->switchedOff.clear();
}

// Decides what to draw without touching a renderer, which lets it be tested alone; OwnShipPostDraw
// carries out the result.
SetPieceDraws OwnShipDraws(const std::vector<SceneMast>& masts, int32_t damage, double gameTime)
{
    SetPieceDraws draws;
    if (!ShowsMastsAndCables(damage))
        return draws;
    for (const SceneMast& m : masts) {
        // The raised height only decides whether the mast shows; its place comes from the offset.
        // A mast whose name matches no row is left out.
        if (m.kind == 0 && m.raised > 0) {
            const int32_t row = MastRowOf(m.name.c_str());
            if (row >= 0)
                draws.masts.push_back({row, MastTurn(kMastModelRows[static_cast<size_t>(row)], gameTime), {m.offset[0], m.offset[1], m.offset[2]}});
        } else if ((m.kind == 1 || m.kind == 2) && m.points.size() > 1 && m.raised > 0) {
            draws.cables.push_back(CableLine(m.points, m.attachment));
        }
    }
    return draws;
}

namespace {

constexpr float kSceneRadians = 0.017453292f;
// The crack pieces' second and third rotation factors, node by node.
constexpr float kCrackFactors[6][2] = {{1.0f, 0.0f}, {1.0f, 1.0f}, {-1.0f, 0.0f}, {0.0f, -0.4f}, {-0.6f, 0.0f}, {0.0f, 0.5f}};

// The one state of the set pieces, alive from set-up to teardown. The draw callbacks are installed
// without data of their own and reach it through g_missionScene, so they test that pointer first.
struct MissionSceneState {
    MissionSceneServices services;
    std::array<J3dModel*, 4> mastModels{};
    J3dModel* crackModel = nullptr;
    std::array<J3dNode*, 6> crackNodes{};
    SceneObject* crackObject = nullptr;
    double crackBlock[7] = {};
    IceCracks cracks;
    // Where each own-ship part stands among the own ship's parts (-1: none).
    std::array<int32_t, kOwnShipParts> parts{-1, -1, -1, -1, -1};
    // The own ship's model callbacks from the mirror, run along with the set pieces' own.
    SceneObjectCallback entityPreDraw = nullptr, entityPostDraw = nullptr;
    void* entityPreData = nullptr;
    void* entityPostData = nullptr;
};
std::unique_ptr<MissionSceneState> g_missionScene;

// The line is in world coordinates with z up, while the renderer takes the height second. The
// origin is taken off in double, before the cast to float, so that detail is kept far from the
// world's zero.
void DrawCable(GxRenderer& r, const std::vector<CablePoint>& line, double ox, double oy)
{
    std::array<GxColoredVertex, kCablePoints> vertices{};
    std::array<uint16_t, 2 * kCablePoints> indices{};
    const size_t n = std::min(line.size(), vertices.size());
    for (size_t i = 0; i < n; ++i)
        vertices[i] = {static_cast<float>(line[i].x - ox), static_cast<float>(line[i].z), static_cast<float>(line[i].y - oy), 0xFF404040u, 0, 0, 0};
    int32_t count = 0;
    // Two indices a segment: three points give 0, 1, 1, 2. Writing the test as i + 1 < n also
    // holds for an empty line, where n - 1 would wrap round.
    for (size_t i = 0; i + 1 < n; ++i) {
        indices[static_cast<size_t>(count++)] = static_cast<uint16_t>(i);
        indices[static_cast<size_t>(count++)] = static_cast<uint16_t>(i + 1);
    }
    r.MatrixMode(0);
    r.PushIdentity();
    r.DrawColoredLines(vertices.data(), static_cast<int32_t>(n), indices.data(), count, 0);
    r.PopMatrix();
}

void OwnShipPreDraw(SceneObject* own, void*)
{
    MissionSceneState* s = g_missionScene.get();
    if (!s || !own)
        return;
    // The saved callback runs first, so a turn it gives to the first two parts is overridden
    // below.
    if (s->entityPreDraw)
        s->entityPreDraw(own, s->entityPreData);
    // The first two parts stay level: the node's second rotation value, its turn about x.
    for (size_t i = 0; i < 2; ++i) {
        // The index is -1 for a part that was not added, and a part is unbound on the models it is
        // not meant for; in both cases there is no node value to write.
        const int32_t at = s->parts[i];
        ObjectPart* p = at >= 0 && at < own->partCount ? own->parts[at] : nullptr;
        if (p && p->bound && p->rotation[0])
            *p->rotation[0] = 0;
    }
}

void OwnShipPostDraw(SceneObject* own, void*)
{
    MissionSceneState* s = g_missionScene.get();
    if (!s || !own)
        return;
    if (s->entityPostDraw)
        s->entityPostDraw(own, s->entityPostData);
    if (!s->services.renderer || !s->services.masts)
        return;
    // A missing service stands for an undamaged ship at time zero.
    const int32_t damage = s->services.damage ? s->services.damage() : 0;
    const double t = s->services.gameTime ? s->services.gameTime() : 0.0;
    const SetPieceDraws draws = OwnShipDraws(s->services.masts(), damage, t);
    GxRenderer& r = *s->services.renderer;
    const Camera* camera = s->services.scene ? s->services.scene->GetCamera() : nullptr;
    const double ox = camera ? camera->origin[0] : 0, oy = camera ? camera->origin[1] : 0;
    for (const SetPieceDraws::Mast& m : draws.masts) {
        J3dModel* model = s->mastModels[static_cast<size_t>(m.row)];
        if (!model)
            continue;
        // The ship's own frame, as the scene draws its hull, then the mast's place on it.
        r.MatrixMode(0);
        // The calls build the frame from the outside in: the ship's place, its heading, its pitch,
        // then the mast's offset, which therefore turns with the hull. The antenna's turn comes
        // last, so it spins about its own foot and not about the ship.
        r.PushIdentity();
        r.Translate(static_cast<float>(own->X() - ox), static_cast<float>(own->Z()), static_cast<float>(own->Y() - oy));
        r.RotateY(static_cast<float>(own->Heading()) * kSceneRadians);
        r.RotateX(static_cast<float>(-own->Pitch()) * kSceneRadians);
        r.Translate(static_cast<float>(m.offset[0]), static_cast<float>(m.offset[2]), static_cast<float>(m.offset[1]));
        if (m.turn != 0)
            r.RotateY(static_cast<float>(m.turn));
        model->Draw(false, false, true, false, nullptr);
        r.PopMatrix();
    }
    // Cable points are world positions, so they are drawn outside the ship's frame.
    for (const std::vector<CablePoint>& line : draws.cables)
        DrawCable(r, line, ox, oy);
}

void IceCrackPreDraw(SceneObject*, void*)
{
    MissionSceneState* s = g_missionScene.get();
    if (!s || !s->crackModel || !s->services.renderer || !s->services.scene)
        return;
    const Camera& camera = *s->services.scene->GetCamera();
    if (camera.z < 0)
        return;
    GxRenderer& r = *s->services.renderer;
    for (const IceCracks::Crack& c : s->cracks.Cracks()) {
        if (!c.active)
            continue;
        const float x = static_cast<float>(c.x - camera.origin[0]), y = static_cast<float>(c.y - camera.origin[1]);
        r.MatrixMode(0);
        r.PushIdentity();
        // The sphere is tested in the fresh matrix, before the crack's own move, so its centre is
        // given relative to the camera origin. A crack out of view must still pop the matrix, or
        // the stack would grow with each one skipped.
        if (!r.IsSphereVisible(x, 0.0f, y, s->crackModel->radius)) {
            r.PopMatrix();
            continue;
        }
        // The cracks share one model, so its nodes are set again for each crack right before its
        // draw. The size opens the pieces by turning them: at 0.5 the fourth piece turns by -0.2
        // about z.
        for (size_t i = 0; i < s->crackNodes.size(); ++i)
            if (J3dNode* n = s->crackNodes[i]) {
                n->rotationX = kCrackFactors[i][0] * c.size;
                n->rotationZ = kCrackFactors[i][1] * c.size;
            }
        r.Translate(x, 0.0f, y);
        r.RotateY((c.heading + 90.0f) * kSceneRadians);
        s->crackModel->Draw(false, false, true, false, nullptr);
        r.PopMatrix();
    }
}

} // namespace

bool SetUpMissionScene(MissionSceneServices services)
{
    SceneObject* own = services.ownShip ? services.ownShip() : nullptr;
    // Refuses before anything is changed, so a second call leaves the running set pieces as they
    // are.
    if (g_missionScene || !services.scene || !own)
        return false;
    g_missionScene = std::make_unique<MissionSceneState>();
    MissionSceneState& s = *g_missionScene;
    // The services are moved from here on; own was fetched above because the parameter can no
    // longer be asked.
    s.services = std::move(services);
    g_sceneRenderer = s.services.renderer;
    // Saved before the hooks are replaced, each with its data, so that the hooks can pass the
    // calls on and teardown can put them back.
    s.entityPreDraw = own->preDraw, s.entityPreData = own->preDrawData;
    s.entityPostDraw = own->postDraw, s.entityPostData = own->postDrawData;
    own->preDraw = OwnShipPreDraw;
    own->preDrawData = nullptr;
    own->postDraw = OwnShipPostDraw;
    own->postDrawData = nullptr;
    // Parts bound by name on the full-detail model only, none of them moved by the scene.
    for (size_t i = 0; i < s.parts.size() && i < s.services.partNames.size(); ++i) {
        ObjectPart part;
        std::snprintf(part.name, sizeof part.name, "%s", s.services.partNames[i].c_str());
        part.levels[0] = part.levels[1] = false;
        part.variants[1] = part.variants[2] = part.variants[3] = false;
        // A part just added is the last in the list. When adding fails the index stays -1 and the
        // pre-draw passes over it.
        if (s.services.scene->AddObjectPart(own, part, 0))
            s.parts[i] = own->partCount - 1;
    }
    if (s.services.renderer) {
        s.crackModel = GetModel("ice_cracks7.j3d", s.services.renderer);
        for (size_t i = 0; s.crackModel && i < s.crackNodes.size(); ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "polySurf%02d", static_cast<int>(i + 1));
            s.crackNodes[i] = s.crackModel->FindNode(name);
        }
        // A missing mast model leaves its mast undrawn.
        if (s.services.mastModels && !s.services.className.empty())
            for (size_t i = 0; i < kMastModelRows.size(); ++i)
                s.mastModels[i] = GetModel(MastModelName(kMastModelRows[i], s.services.className).c_str(), s.services.renderer);
    }
    // The object gets no model name here; its pre-draw callback draws the cracks itself.
    s.crackObject = s.services.scene->AddObject(s.crackBlock, 16, 0);
    if (s.crackObject) {
        s.crackObject->preDraw = IceCrackPreDraw;
        s.services.scene->AddObjectToOtherLayer(s.crackObject);
    }
    return true;
}

void TearDownMissionScene()
{
    if (!g_missionScene)
        return;
    MissionSceneState& s = *g_missionScene;
    // The ship is asked for again, since it may have left the scene since set-up.
    SceneObject* own = s.services.ownShip ? s.services.ownShip() : nullptr;
    // A hook is taken back only while it is still in place; a callback that someone has installed
    // since then stays.
    if (own && own->preDraw == OwnShipPreDraw)
        own->preDraw = s.entityPreDraw, own->preDrawData = s.entityPreData;
    if (own && own->postDraw == OwnShipPostDraw)
        own->postDraw = s.entityPostDraw, own->postDrawData = s.entityPostData;
    if (s.crackObject && s.services.scene)
        s.services.scene->RemoveObject(s.crackObject);
    if (s.crackModel)
        ReleaseModel(s.crackModel);
    for (J3dModel*& m : s.mastModels)
        if (m) {
            ReleaseModel(m);
            m = nullptr;
        }
    // Goes last, after the hooks and the crack object that lead to it and after the models it
    // names are released.
    g_missionScene.reset();
    g_sceneRenderer = nullptr;
}

bool MissionSceneSetUp() { return g_missionScene != nullptr; }

// The pointer holds until teardown, so it should be fetched again and not kept across missions.
IceCracks* MissionIceCracks() { return g_missionScene ? &g_missionScene->cracks : nullptr; }

void UpdateOwnShipScene()
{
    MissionSceneState* s = g_missionScene.get();
    const SceneObject* ownObject = s && s->services.ownShip ? s->services.ownShip() : nullptr;
    if (!ownObject)
        return;
    const SceneObject& own = *ownObject;
    // Without a floor of this type the ice test answers no: no new crack starts, while those
    // already there go on ageing.
    auto* floor = s->services.scene ? dynamic_cast<SeaFloor*>(s->services.scene->seaFloor.get()) : nullptr;
    const double t = s->services.gameTime ? s->services.gameTime() : 0.0;
    s->cracks.Update(own.X(), own.Y(), own.Z(), own.Heading(), SailOffset(s->services.className), t,
                     [floor](double x, double y) { return floor && floor->IsUnderIce(x, y); });
}
