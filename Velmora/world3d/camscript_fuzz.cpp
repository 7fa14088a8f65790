// Fuzzes the camera script reader: any bytes give a whole list of usable shots or none, and the
// shots it gives play in a camera without touching anything they do not hold.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Velmora/world3d/Camera.h"
#include "Velmora/world3d/SceneObject.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<CameraShot> shots;
    std::string error;
    const bool ok = ParseCameraScript(reinterpret_cast<const char*>(data), size, shots, error);
    if (!ok && !shots.empty())
        std::abort();
    if (shots.size() > static_cast<size_t>(Camera::kMaxShots))
        std::abort();
    for (const CameraShot& s : shots)
        if (s.duration == 0 || !std::isfinite(s.duration) || s.keys.empty() || s.keys.size() > static_cast<size_t>(Camera::kMaxKeys) ||
            (s.interpolate && s.keys.size() < 2))
            std::abort();
    Camera camera(nullptr, nullptr, "no-such-folder");
    camera.shots = shots;
    double a[7] = {1000, 1000, 0, 10, 0, 0, 0}, b[7] = {1200, 900, -40, 0, 0, 0, 0};
    SceneObject first, second;
    for (int i = 0; i < 7; ++i)
        first.value[i] = &a[i], second.value[i] = &b[i];
    camera.SetMode(1);
    for (const CameraShot& s : shots)
        camera.PlayEventScript(&first, &second, s.eventType);
    for (int i = 0; i < 40; ++i)
        camera.Update(0.37);
    if (!std::isfinite(camera.x) || !std::isfinite(camera.y) || !std::isfinite(camera.z))
        std::abort();
    return 0;
}
