// The toolkit window that shows a movie: two 16-bit frame images of its own size handed to the
// player as its frame buffers, exchanged on every frame, the one with the last finished frame
// drawn. The end notice reaches it by its number in the table of live movie windows.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "Pravel/BaseWindow.h"
#include "Velmora/movie/MoviePlayer.h"

// The private window message of the end notice: first parameter the movie window's number,
// second kMovieEndNotice. The window procedure hands it to DeliverMovieNotice.
constexpr uint32_t kMovieEndedMessage = 2122;
// Sends the notice on as a command to the live movie window of that number; a notice for a
// window that is gone is dropped.
void DeliverMovieNotice(uintptr_t windowNumber);
// True for the command a delivered notice arrives as.
bool IsMovieNotice(int32_t command, intptr_t value);
// The characters that end a movie as a click does: Space and Enter, and Escape, the key a player
// tries first.
inline bool EndsMovie(int32_t character) { return character == ' ' || character == '\r' || character == 27; }

class MovieWindow : public BaseWindow {
public:
    // Video width and height -1: the window's size.
    MovieWindow(BaseWindow* parent, const char* name, int32_t x, int32_t y, int32_t w, int32_t h, int32_t id, int32_t videoWidth,
                int32_t videoHeight);
    ~MovieWindow() override;

    // The movie file becomes "FOLDER/movies/NAME"; a null name clears it.
    void SetMovieFile(const char* name, const std::string& discFolder);
    MovieControl* StartMovie();
    bool IsMoviePlaying() const;
    // The number the end notice carries.
    uintptr_t Number() const { return m_number; }

    void Draw(int32_t force) override;
    int32_t DrawWindow(GxImage3* target) override;
    void loadMemObjects() override;
    void unloadMemObjects() override;
    void WMLButtonDown(int32_t x, int32_t y) override;
    int32_t WMChar(int32_t code, int32_t kind) override;
    int32_t handleCommand(int32_t command, intptr_t value) override;

    // Set by the screen before the movie starts.
    bool skipMovies = false;
    void (*debugLine)(const char* text) = nullptr;

private:
    static int32_t OnFrame(void* argument);

    uintptr_t m_number = 0;
    std::string m_file;
    int32_t m_videoWidth, m_videoHeight;
    GxImage3* m_images[2] = {};
    int32_t m_shown = 1;
    bool m_newFrame = false;
    std::mutex m_frameLock;
    uint64_t m_clockLooks = 0; // the playback's looks at a manual clock when the last frame was drawn
    std::unique_ptr<MovieControl> m_control;
    MovieControl* m_playing = nullptr;
};
