// The main menu's submarine picture and sonar ping in 3D, as plain numbers: the fade that the
// buttons' hover notices drive and each frame steps, and the ring that grows over the picture.
#pragma once
#include <cstdint>

struct MenuPing {
    bool running = false;
    double elapsed = 0; // seconds

    void Start();
    // One frame of dt seconds for a running ping: true while it is to be drawn (elapsed below 1);
    // at 1 it ends.
    bool Advance(double dt);
    // The ring's half size at its place one unit before the camera.
    float Size() const;
    // Rises over the first half second, falls over the second.
    int32_t Opacity() const;
    // White with the opacity, 0xAARRGGBB.
    uint32_t Colour() const;
};

struct MenuFade {
    enum : int32_t { kNone = 0, kIn = 1, kOut = 2 };
    bool active = false;
    int32_t direction = kNone;
    double level = 0; // 0 .. 1
    int32_t index = -1; // the picture waiting to be faded in

    // The pointer came onto the button of that picture: a fade in from 0 unless one runs.
    void Enter(int32_t picture);
    // The pointer left: a running fade turns back and forgets its picture.
    void Leave();
    // One frame of dt seconds. Answers the picture to put into the faded image now (-1 none);
    // putting one there starts a ping when none runs.
    int32_t Step(double dt, MenuPing& ping);
    int32_t Opacity() const;
};
