// The opening-movie screen.
#include "Velmora/shell/IntroMovieScreen.h"

#include "Velmora/movie/MovieWindow.h"
#include "Velmora/shell/ConfigFile.h"
#include "Velmora/shell/DebugPrint.h"
#include "Velmora/shell/InstallPaths.h"
#include "Velmora/shell/ScreenTable.h"

namespace {

// Shows a movie window over black and changes screen once the movie is over. While the movie
// plays, a click or an accepted key only asks it to stop; the change comes later, when
// handleCommand receives the movie's notice. nextScreen carries the choice across that gap.
void IntroDebugLine(const char* text) { DebugPrint("%s", text); }

} // namespace

IntroMovieScreen::IntroMovieScreen(BaseWindow* parent, int32_t width, int32_t height)
    : BaseWindow(parent, "IntroMovie", 0, 0, width, height, kScreenIntroMovie), nextScreen(kScreenMainMenu)
{
    // The halved differences centre the window: on 1024 x 768 it starts at 192, 144.
    movie = new MovieWindow(this, "Opening", (width - 640) / 2, (height - 480) / 2, 640, 480, kScreenIntroMovie + 999, 640, 240);
    AddChild(movie);
    movie->SetMovieFile("open.wve", GetInstallFolders().disc);
    movie->skipMovies = g_config.SkipMovies;
    movie->debugLine = IntroDebugLine;
}

int32_t IntroMovieScreen::DrawWindow(GxImage3* target)
{
    if (layer) {
        layer->PushDrawState();
        // Filled before the base class draws, since a later fill would cover the movie window.
        layer->SetColor(0);
        layer->FillRectangle(target, 0, 0, w - 1, h - 1);
        layer->PopDrawState();
    }
    return BaseWindow::DrawWindow(target);
}

void IntroMovieScreen::unloadMemObjects()
{
    if (movie && movie->IsMoviePlaying())
        RequestMovieStop();
    BaseWindow::unloadMemObjects();
}

void IntroMovieScreen::WMLButtonDown(int32_t, int32_t)
{
    if (movie && movie->IsMoviePlaying())
        RequestMovieStop();
    else
        ShowScreen(nextScreen, true);
}

int32_t IntroMovieScreen::WMChar(int32_t code, int32_t)
{
    if (EndsMovie(code))
        WMLButtonDown(0, 0);
    return 1;
}

int32_t IntroMovieScreen::handleCommand(int32_t command, intptr_t value)
{
    if (!IsMovieNotice(command, value) || nextScreen == -1)
        return 0;
    if (GetMovieError() != 0)
        DebugPrint("There was an error with the movie lib!  code = %d\n", GetMovieError());
    ShowScreen(nextScreen, true);
    return 1;
}

void StopIntroMovieForMinimize()
{
    auto* intro = dynamic_cast<IntroMovieScreen*>(GetScreen(kScreenIntroMovie));
    if (!intro || CurrentScreen() != kScreenIntroMovie)
        return;
    // Set before the stop is requested, so that the notice that follows finds -1 and handleCommand
    // shows no screen.
    intro->nextScreen = -1;
    RequestMovieStop();
}
