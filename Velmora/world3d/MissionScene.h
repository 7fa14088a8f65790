// The mission's set pieces round the own ship: the raised masts drawn on the sail (the radar's
// antenna turning), the towed cables, and the ice cracks where the sail breaks through an ice
// canopy; and the sonar view's enlargement of mines and satellites.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The four mast models in table order; each is "%s_%s.j3d" of its name and the own ship's class.
struct MastModelRow {
    const char* name;
    bool turns;
};
extern const std::array<MastModelRow, 4> kMastModelRows;
// The model file of a row for a class.
std::string MastModelName(const MastModelRow& row, const std::string& className);
// The first row whose name occurs in a mast record's name; -1 when none.
int32_t MastRowOf(const char* mastName);
// The turn of a row's model about the vertical (radians): one radian a second for the radar.
double MastTurn(const MastModelRow& row, double gameTime);
// Metres from the own ship's reference point forward to the sail, by exact class name.
double SailOffset(const std::string& className);
// Masts and cables are drawn only below full damage.
inline bool ShowsMastsAndCables(int32_t damage) { return damage < 100; }

// A cable's line vertices (x, z, y order relative to the origin), then the attachment point; at
// most kCablePoints in all, a longer cable cut.
constexpr int32_t kCablePoints = 256;
struct CablePoint {
    double x, y, z;
};
std::vector<CablePoint> CableLine(const std::vector<CablePoint>& points, const CablePoint& attachment);

// The ice cracks the sail leaves.
class IceCracks {
public:
    struct Crack {
        bool active = false;
        double time = 0;
        float size = 0;
        float x = 0, y = 0, heading = 0;
    };
    static constexpr int32_t kCracks = 4;
    static constexpr double kLifetime = 300;

    // Per frame: the own ship's position and heading, game time, and whether a point lies under ice.
    void Update(double x, double y, double z, double heading, double sailOffset, double gameTime,
                const std::function<bool(double x, double y)>& underIce);
    void Clear();
    const std::array<Crack, kCracks>& Cracks() const { return m_cracks; }
    int32_t Growing() const { return m_growing; }

private:
    std::array<Crack, kCracks> m_cracks{};
    int32_t m_growing = -1;
};

// The scale of a mine's or satellite's model: 40 in the sonar view, 1 in every other.
double SonarViewScale(bool sonarView);
// The classes whose models the sonar view enlarges.
bool IsSonarScaledClass(const char* className);

class GxRenderer;
class WorldScene;
struct Model3DRecord;
struct SceneObject;

// The names of a 3D record's components of one kind, in list order. The bytes the 3D world reads
// begin with the count, then 40-byte entries (the kind, the name 8 bytes in); a count past the
// record's end is cut and a name that fills its field ends there. Kind 2 names own-ship parts.
std::vector<std::string> ModelComponentNames(const Model3DRecord& record, int32_t kind);
constexpr int32_t kOwnShipParts = 5;

// A mast or cable of the own ship as the set pieces read it.
struct SceneMast {
    int32_t kind = 0;     // 0 a hull mast, 1 or 2 a cable
    double raised = 0;    // a mast's raised height, a cable's paid-out length (m)
    std::string name;     // its database record's name
    double offset[3] = {}; // a mast's place on the hull (x, y, z)
    std::vector<CablePoint> points;
    CablePoint attachment{}; // where a cable leaves the hull (world)
};

// What OwnShipPostDraw draws: each mast row with its turn (radians), each cable's line.
struct SetPieceDraws {
    struct Mast {
        int32_t row;
        double turn;
        double offset[3];
    };
    std::vector<Mast> masts;
    std::vector<std::vector<CablePoint>> cables;
};
SetPieceDraws OwnShipDraws(const std::vector<SceneMast>& masts, int32_t damage, double gameTime);

// What the set pieces need of the mission.
struct MissionSceneServices {
    WorldScene* scene = nullptr;
    GxRenderer* renderer = nullptr;
    // The own ship's scene object now (null once it is gone).
    std::function<SceneObject*()> ownShip;
    std::string className;
    // False when the own ship's record asks for no mast models.
    bool mastModels = true;
    std::function<std::vector<SceneMast>()> masts;
    // The own ship's parts, from its 3D record's kind-2 components; the first kOwnShipParts are bound
    // to their nodes on the full-detail model.
    std::vector<std::string> partNames;
    std::function<int32_t()> damage;
    std::function<double()> gameTime;
};

// Dresses the own ship and adds the ice-crack object; false without a scene or own ship.
bool SetUpMissionScene(MissionSceneServices services);
void TearDownMissionScene();
bool MissionSceneSetUp();
// Per frame: the cracks the sail leaves under ice.
void UpdateOwnShipScene();
IceCracks* MissionIceCracks();
// A transform callback: mines and satellites 40 times larger while the sonar view draws.
void ScaleForSonarView(SceneObject* object, void* data);
// What an entity's model does at each draw, by its 3D record: nodes switched off while the
// entity is at or below the surface (kind 3 components), nodes that swing about x (kind 4) and
// rock about z (kind 5) with the clock, and a "bubble" node whose texture scrolls upward.
struct ModelNodeEffects {
    std::vector<std::string> surfaceNodes, swingNodes, rockNodes;
    // The clock's time of day (s) at a draw; the scene's last update time when left empty.
    std::function<double()> clock;
    const WorldScene* scene = nullptr;
    // The time of the object's last draw, for the bubbles' step (negative: none yet).
    double lastDraw = -1;
    // Nodes switched off by the last pre-draw, switched on again after the draw.
    std::vector<std::string> switchedOff;
};
// The turn of the n-th swinging node and the c-th rocking node at time of day t (radians).
float SwingAngle(int32_t n, double t);
float RockAngle(int32_t c, double t);
// The callbacks, with a ModelNodeEffects as their data.
void ModelNodesPreDraw(SceneObject* object, void* data);
void ModelNodesPostDraw(SceneObject* object, void* data);
