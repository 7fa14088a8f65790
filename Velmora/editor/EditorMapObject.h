// The mission editor's map objects: the base of everything placed on the editor map, the
// family's counters and display options, unique names and the icon sets.
#pragma once
#include <cstdint>
#include <string>

#include "Pravel/MapObject.h"

class GridView;
struct GxImage3;
class GxLayer3Base;

enum : int32_t {
    kEditorKindNone = 0,
    kEditorWaypoint = 1,
    kEditorPlatform = 2,
    kEditorGoalMarker = 3,
    kEditorAirCorridor = 4,
    kEditorAirStation = 5,
    kEditorTextLabel = 7,
    kEditorMapLine = 8,
};

// Names are kept as the file's 256-byte fields hold them.
constexpr size_t kEditorNameLength = 255;

// The family's single counters and the display options the editor screen toggles.
struct EditorFamily {
    int32_t liveObjects = 0;
    int32_t nextGoalId = 0;
    int32_t nextHullId = 0;
    int32_t livePlatforms = 0;
    int32_t nextGroupId = 0;
    int32_t corridorNumber = 0;
    int32_t smallIcons = 0;
    int32_t showNames = 1;
};
EditorFamily& GetEditorFamily();

// The first use of a base gives the base; later ones "BASE N" with the use count (true).
bool MakeUniqueName(const std::string& base, std::string& out);
void RegisterUniqueName(const std::string& base, int32_t count);
void ClearUniqueNames();
// A text cut to what a name field holds.
std::string BoundName(const std::string& text);
double Midpoint(double a, double b);
// Brings a grid value of a wrapping axis into 0 .. cells - 1; false for a value that is not finite.
bool WrapGridValue(double& value, int32_t cells);

class EditorMapObject : public MapPoint {
public:
    EditorMapObject(GridView* map, double x, double y);
    ~EditorMapObject() override;

    using MapPoint::HitTest;
    virtual int32_t GetKind() { return kEditorKindNone; }
    virtual void SetDepth(int32_t value) { depth = value; }
    virtual void SetSelected(int32_t flag);
    virtual const char* GetName() { return nullptr; }
    virtual bool HitTest(GridView* map, int32_t x, int32_t y);
    virtual void MoveLinkEnd(double, double) {}
    // Appends the object's block of the mission file.
    virtual void WriteToMission(std::string&) {}
    virtual void Reserved27(int32_t) {}
    // The check before a save; false after its message box.
    virtual bool Validate() { return true; }
    virtual void SetVisibleAll(int32_t visible, int32_t flag);
    virtual void UpdatePose() {}
    virtual void RemoveReferences() {}

    void DrawIcon(GxImage3* target, GxImage3* icon, int32_t px, int32_t py);
    // The unrounded pixel; false (0, 0) without a map or outside +-32000 pixels.
    bool GetViewPosition(double* px, double* py);
    // The pixel as the map rounds it; false as GetViewPosition.
    bool GetPixel(int32_t* px, int32_t* py);
    // A map pixel as a grid point, brought into a wrapping grid; false without a map or for a
    // point that is not finite.
    bool ViewPixelToGrid(int32_t pixelX, int32_t pixelY, double* gx, double* gy);
    void GetLatLongText(std::string& latitude, std::string& longitude);
    bool SetLatLongText(const char* latitude, const char* longitude);

    double GridX() const { return px; }
    double GridY() const { return py; }
    // The position in mission metres.
    void GetMetres(double* x, double* y);
    GridView* GetMap() const { return map; }

    int32_t depth = 0;
    int32_t speed = 0;
    int32_t selected = 0;
    // Numbered 1 upward as objects are made, never reused: how tools and logs name them.
    int32_t serial = 0;

protected:
    GridView* map = nullptr;
};

// The icon sets, loaded and freed with the editor screen's bitmaps.
struct EditorIcons {
    GxImage3* way[2] = {};       // normal, highlighted
    GxImage3* smallWay[2] = {};
    GxImage3* goal = nullptr;
    GxImage3* smallGoal = nullptr;
    GxImage3* station = nullptr;
    GxImage3* smallStation = nullptr;
    GxImage3* platform[6] = {};  // surfhost, subhost, airhost, house, mine, subplayer
    GxImage3* smallPlatform[6] = {};
};
EditorIcons& GetEditorIcons();
void LoadWaypointIcons(GxLayer3Base* layer);
void FreeWaypointIcons(GxLayer3Base* layer);
void LoadGoalIcons(GxLayer3Base* layer);
void FreeGoalIcons(GxLayer3Base* layer);
void LoadPlatformIcons(GxLayer3Base* layer);
void FreePlatformIcons(GxLayer3Base* layer);
void LoadAirStationIcons(GxLayer3Base* layer);
void FreeAirStationIcons(GxLayer3Base* layer);
