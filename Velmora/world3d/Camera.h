// The single camera of the 3D world: follows an object from behind (mode 0), plays scripted shots
// (1), flies freely with inertia (2) or rides on an object at a mount point (7, 8). It keeps out of
// the band around the sea surface and above the sea floor, and hands the view to the renderer
// relative to a local origin. Shots come from "camscript.dat" in the data folder.
#pragma once
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "platform/Rand15.h"

class GxRenderer;
class SeaFloorModule;
struct SceneObject;

struct CameraKey {
    double offset[3];
    double heading, pitch, roll;
    double distanceFactor;
};

struct CameraShot {
    int32_t eventType = 0;
    double duration = 0; // > 0 fixed; < 0 while the second object exists
    std::vector<CameraKey> keys;
    bool interpolate = false, secondFlag = false, swapObjects = false, aimFirst = false;
    SceneObject* first = nullptr;
    SceneObject* second = nullptr;
    double elapsed = 0;
    int32_t priority = 0;
};

// The shots of a script file; false (and no shots) with the reason when any shot is unusable.
bool ParseCameraScript(const char* text, size_t size, std::vector<CameraShot>& shots, std::string& error);

class Camera {
public:
    static constexpr int32_t kMaxShots = 256, kMaxKeys = 64;

    Camera(GxRenderer* renderer, SeaFloorModule* seaFloor, const char* dataFolder);
    void LoadScripts();
    void PlayEventScript(SceneObject* first, SceneObject* second, int32_t eventType);
    void Update(double dt);
    void ApplyView();
    void SetMode(int32_t mode);
    void SetTarget(SceneObject* object);
    void FollowObject(SceneObject* object);
    void OnObjectRemoved(SceneObject* object);
    void SetMountOffsets(double x, double y, double z, double heading, double pitch, double roll);
    void TranslateOffset(double dx, double dy, double dz, bool relative);
    void AddYaw(double d);
    void AddPitch(double d);
    void AddRoll(double d);
    void AddDistance(double d);
    void SetSeaFloor(SeaFloorModule* seaFloor) { m_seaFloor = seaFloor; }
    void SetRandomSeed(uint32_t seed) { m_random.Seed(seed); }

    double x = 45000, y = 45000, z = 3000;
    double heading = 0, pitch = 0, roll = 0;
    double velocity[3] = {};
    double relative[3] = {}, origin[3] = {};
    double translation[3] = {};
    double yawOffset = 0, pitchOffset = 0, rollOffset = 0;
    double distanceOffset = 0;
    SceneObject* followed = nullptr;
    int32_t mode = 2;
    double forwardStep = 0;
    double mount[3] = {}, mountAngles[3] = {};
    std::vector<CameraShot> shots;
    double damping = 0.8;
    int32_t resetFlag = 1;
    std::list<CameraShot> active; // the first plays
    bool scriptsLoaded = false;

private:
    void AdvanceShots(double dt);
    void AddShot(const CameraShot& shot);
    void PlayShot();
    void Chase(double dt);
    void Free(double dt);
    void Mounted();
    void ClampToWater();
    void SaveOffsets(SceneObject* object);
    double NearPlane() const;

    GxRenderer* m_renderer;
    SeaFloorModule* m_seaFloor;
    std::string m_folder;
    platform::Rand15 m_random;
};

// atan2(a, b) in degrees in 0..360; 0 when both are 0.
double BearingDegrees(double a, double b);
