// One fair-weather cloud: 25 camera-facing puffs scattered over a box, each born, growing,
// drifting, turning its texture and fading; a cloud beyond the far plane comes back into view.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/Rand15.h"

class Environment;
class GxRenderer;

struct CloudPuff {
    double offsetX, offsetHeight, offsetY;
    double velocityX, velocityHeight, velocityY;
    double size, growth, angle, spin, shade, lifeSpan, lifeLeft;
};

class SkyCloud {
public:
    SkyCloud(Environment* environment, platform::Rand15* random);
    void Init(GxRenderer* renderer, double size, int32_t puffCount, int32_t type, double x, double y, double height);
    void Update(double cameraX, double cameraY, double cameraZ, float originX, float originY, double step);
    void Draw(float heading, float pitch, float roll, float originX, float originY);

    // Shade of a puff at a distance from the centre: 1 there, down to 0.4.
    static double PuffShade(double distance, double radius);
    // Fade over a puff's life (t from 0 at birth to 1 at death).
    static double PuffFade(double t);

    std::vector<CloudPuff> puffs;
    double extentX = 0, extentY = 0, extentHeight = 0;
    float x = 0, y = 0, height = 0;
    double radius = 0;
    bool visible = false;

private:
    void InitPuff(CloudPuff& p);
    double R() { return m_random->Next() / 32767.0; }

    GxRenderer* m_renderer = nullptr;
    Environment* m_environment;
    platform::Rand15* m_random;
};
