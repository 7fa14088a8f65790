// Screen 2: the opening movie "open.wve" in a 640 x 480 movie window centred on a black screen;
// the next screen follows when the movie ends, is skipped, or a key or click stops it.
#pragma once
#include <cstdint>

#include "Pravel/BaseWindow.h"

class MovieWindow;

class IntroMovieScreen : public BaseWindow {
public:
    IntroMovieScreen(BaseWindow* parent, int32_t width, int32_t height);
    int32_t DrawWindow(GxImage3* target) override;
    void unloadMemObjects() override;
    void WMLButtonDown(int32_t x, int32_t y) override;
    int32_t WMChar(int32_t code, int32_t kind) override;
    int32_t handleCommand(int32_t command, intptr_t value) override;

    MovieWindow* movie = nullptr;
    // The main menu; -1 (none) while the game is minimised during the movie.
    int32_t nextScreen;
};

// The shell's minimise handling: no screen follows, and the movie stops.
void StopIntroMovieForMinimize();
