// The main menu's fade and ping steps.
#include "Velmora/shell/MainMenuFade.h"

#include <algorithm>

// Steps the menu's picture fade and its ping by frame time. Enter and Leave set the direction and
// the waiting picture; Step moves the level, hands that picture out once and starts the ping with
// it. The ping then runs on its own clock for one second, whatever the fade does.
void MenuPing::Start()
{
    running = true;
    elapsed = 0;
}

bool MenuPing::Advance(double dt)
{
    if (!running)
        return false;
    elapsed += dt;
    if (elapsed >= 1) {
        running = false;
        return false;
    }
    return true;
}

float MenuPing::Size() const { return static_cast<float>(0.275 + (0.925 - 0.275) * elapsed); }

int32_t MenuPing::Opacity() const
{
    // At 0.25 s and at 0.75 s this is 0.5, which gives opacity 127.
    const double rise = elapsed < 0.5 ? elapsed * 2 : 1 - (elapsed - 0.5) * 2;
    return static_cast<int32_t>(std::clamp(rise, 0.0, 1.0) * 255);
}

uint32_t MenuPing::Colour() const { return static_cast<uint32_t>(Opacity()) << 24 | 0xFFFFFFu; }

void MenuFade::Enter(int32_t picture)
{
    if (!active) {
        active = true;
        level = 0;
        direction = kIn;
    }
    index = picture;
}

void MenuFade::Leave()
{
    if (!active)
        return;
    direction = kOut;
    index = -1;
}

int32_t MenuFade::Step(double dt, MenuPing& ping)
{
    if (!active)
        return -1;
    if (direction == kIn)
        level += dt;
    else if (direction == kOut)
        level -= dt;
    if (level >= 1) {
        // Fully in: it stays shown until the pointer leaves.
        level = 1;
        direction = kNone;
        index = -1;
    } else if (level <= 0) {
        level = 0;
        // Leave cleared the index, so the fade ends here, unless an Enter during the fade out has
        // set it again.
        if (index < 0)
            active = false;
        else
            direction = kIn; // the next button's picture, once the last one has gone
    } else if (direction == kIn && index >= 0) {
        const int32_t shown = index;
        // Cleared so that the caller copies the picture once, not on each frame.
        index = -1;
        if (!ping.running)
            ping.Start();
        return shown;
    }
    return -1;
}

int32_t MenuFade::Opacity() const { return static_cast<int32_t>(std::clamp(level, 0.0, 1.0) * 255); }
