// The movie window: the end notice reaches a live window by its number and is dropped for one
// that is gone; a skipped movie gives its notice at once.
#include <gtest/gtest.h>

#include "Velmora/movie/MovieWindow.h"
#include "platform/window/AppWindow.h"

namespace {

// Checks that an end notice is delivered by window number and that a movie which cannot start
// reports why. The probe stands in as the parent screen and counts the commands IsMovieNotice
// accepts, so a notice is seen only after the movie window has passed it up. The first test
// follows one number through the window's life, and the second tells a skipped start from a failed
// one by the movie error.
class NoticeProbe : public BaseWindow {
public:
    NoticeProbe() : BaseWindow(nullptr, "probe", 0, 0, 640, 480, 1) {}
    int32_t handleCommand(int32_t command, intptr_t value) override
    {
        notices += IsMovieNotice(command, value) ? 1 : 0;
        return 1;
    }
    int32_t notices = 0;
};

} // namespace

TEST(MovieWindow, TheNoticeFindsOnlyALiveWindow)
{
    SetCommandMessage(platform::RegisterWindowMessage("WM_COMMAND_FOR_BW"));
    NoticeProbe screen;
    auto* movie = new MovieWindow(&screen, "Opening", 0, 0, 640, 480, 1000, 640, 240);
    screen.AddChild(movie);
    // Kept in a local because the number is used again after the window is deleted.
    const uintptr_t number = movie->Number();
    DeliverMovieNotice(number);
    EXPECT_EQ(screen.notices, 1) << "the window passes it on to its screen";
    DeliverMovieNotice(number + 1000);
    EXPECT_EQ(screen.notices, 1) << "no window has that number";
    // Taken off the screen before the delete, so the screen keeps no pointer to a dead child.
    screen.RemoveChild(movie);
    delete movie;
    DeliverMovieNotice(number);
    EXPECT_EQ(screen.notices, 1) << "a notice for a window that is gone is dropped";
    SetCommandMessage(0);
}

TEST(MovieWindow, ASkippedMovieStartsNoPlayer)
{
    NoticeProbe screen;
    MovieWindow movie(&screen, "Opening", 0, 0, 640, 480, 1000, 640, 240);
    movie.SetMovieFile("open.wve", "no-such-disc");
    movie.skipMovies = true;
    EXPECT_EQ(movie.StartMovie(), nullptr);
    EXPECT_FALSE(movie.IsMoviePlaying());
    // No error yet, although the file does not exist: the skip returned before any attempt to open
    // it.
    EXPECT_EQ(GetMovieError(), kMovieErrorNone);
    movie.skipMovies = false;
    EXPECT_EQ(movie.StartMovie(), nullptr);
    EXPECT_EQ(GetMovieError(), kMovieErrorOpen) << "the missing file";
}
