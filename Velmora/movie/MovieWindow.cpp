// The movie window: frame images, the player's frame callback, and the end notice by number.
#include "Velmora/movie/MovieWindow.h"

#include <chrono>
#include <cstring>
#include <map>
#include <thread>

#include "Pravel/Toolkit.h"
#include "Velmora/graphics/GxImage3.h"
#include "Velmora/movie/MovieAudio.h"
#include "Velmora/sound/SoundLibrary.h"
#include "platform/Paths.h"
#include "platform/window/AppWindow.h"

namespace {

// Live movie windows by number; the window thread alone touches it.
std::map<uintptr_t, MovieWindow*>& LiveMovieWindows()
{
    static auto* windows = new std::map<uintptr_t, MovieWindow*>();
    return *windows;
}

uintptr_t g_nextNumber = 1;

} // namespace

void DeliverMovieNotice(uintptr_t windowNumber)
{
    auto it = LiveMovieWindows().find(windowNumber);
    if (it != LiveMovieWindows().end())
        SendWindowCommand(it->second, static_cast<int32_t>(GetCommandMessage() & 0xFFFF), kMovieEndNotice);
}

bool IsMovieNotice(int32_t command, intptr_t value)
{
    return value == kMovieEndNotice && command == static_cast<int32_t>(GetCommandMessage() & 0xFFFF);
}

MovieWindow::MovieWindow(BaseWindow* parent, const char* windowName, int32_t wx, int32_t wy, int32_t ww, int32_t wh, int32_t windowId,
                         int32_t videoWidth, int32_t videoHeight)
    : BaseWindow(parent, windowName, wx, wy, ww, wh, windowId), m_videoWidth(videoWidth < 0 ? ww : videoWidth),
      m_videoHeight(videoHeight < 0 ? wh : videoHeight)
{
    m_number = g_nextNumber++;
    LiveMovieWindows()[m_number] = this;
    for (GxImage3*& image : m_images) {
        image = layer ? layer->CreateImage(w, h, 16, 1, nullptr) : nullptr;
        if (image && layer->LockImage(image)) {
            for (int32_t row = 0; row < h && image->pixels; ++row)
                std::memset(image->pixels + static_cast<size_t>(row) * image->pitch, 0, static_cast<size_t>(w) * 2);
            layer->UnlockImage(image);
        }
    }
}

MovieWindow::~MovieWindow()
{
    LiveMovieWindows().erase(m_number);
    // The player never writes into freed images: the movie is stopped and closed first.
    if (m_playing && ::IsMoviePlaying(m_playing)) {
        RequestMovieStop();
        while (::IsMoviePlaying(m_playing))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    JoinMovieThread();
    background = nullptr;
    for (GxImage3* image : m_images)
        if (image && layer)
            layer->FreeImage(image);
}

void MovieWindow::SetMovieFile(const char* fileName, const std::string& discFolder)
{
    m_file = fileName ? platform::JoinPath(platform::JoinPath(discFolder, "movies"), fileName) : std::string();
}

bool MovieWindow::IsMoviePlaying() const { return m_playing && ::IsMoviePlaying(m_playing); }

int32_t MovieWindow::OnFrame(void* argument)
{
    auto* window = static_cast<MovieWindow*>(argument);
    {
        std::lock_guard lock(window->m_frameLock);
        // The image the frame was just decoded into is shown, also after a late frame.
        const MovieControl& c = *window->m_control;
        for (int32_t i = 0; i < 2; ++i)
            if (window->m_images[i] && reinterpret_cast<uint16_t*>(window->m_images[i]->pixels) == c.target)
                window->m_shown = i;
        window->m_newFrame = true;
    }
    return IsMovieStopRequested() ? 1 : 0;
}

MovieControl* MovieWindow::StartMovie()
{
    if (IsMoviePlaying())
        return m_playing;
    JoinMovieThread();
    ClearMovieStopRequest();
    m_control = std::make_unique<MovieControl>();
    MovieControl& c = *m_control;
    c.noticeMessage = kMovieEndedMessage;
    c.noticeParameter = m_number;
    c.flags = kMovieTargetBuffer | kMovieReferenceBuffer;
    c.width = w, c.height = h;
    if (w >= 2 * m_videoWidth)
        c.flags |= kMovieDoubleWidth;
    if (h >= 2 * m_videoHeight)
        c.flags |= kMovieDoubleHeight;
    if (IsSoundEnabled()) {
        if ((c.directSound = GetDirectSound()))
            c.flags |= kMovieHasSound;
        if ((c.primaryBuffer = GetPrimarySoundBuffer()))
            c.flags |= kMovieHasPrimary;
    }
    if (GxPixelMode() == 0)
        c.redBits = 5, c.greenBits = 5, c.blueBits = 5, c.redShift = 10, c.greenShift = 5, c.blueShift = 0;
    else
        c.redBits = 5, c.greenBits = 6, c.blueBits = 5, c.redShift = 11, c.greenShift = 5, c.blueShift = 0;
    c.bitsPerPixel = 16;
    {
        std::lock_guard lock(m_frameLock);
        c.target = m_images[0] ? reinterpret_cast<uint16_t*>(m_images[0]->pixels) : nullptr;
        c.reference = m_images[1] ? reinterpret_cast<uint16_t*>(m_images[1]->pixels) : nullptr;
        m_shown = 1;
        m_newFrame = false;
        background = m_images[1];
    }
    c.callback = OnFrame;
    c.callbackArgument = this;
    c.brightness = 100;
    c.volume = -500;
    c.flags |= kMovieOwnThread | kMovieCallFrame | kMovieApplyVolume;
    c.debugLine = debugLine;
    m_playing = OpenMovie(m_file.c_str(), GetApplicationWindow(), &c, !skipMovies);
    return m_playing;
}

void MovieWindow::Draw(int32_t force)
{
    bool fresh;
    {
        std::lock_guard lock(m_frameLock);
        fresh = m_newFrame;
    }
    if (fresh)
        InvalidateThisWin();
    BaseWindow::Draw(force);
}

int32_t MovieWindow::DrawWindow(GxImage3* target)
{
    // Fixed-step runs: the frame loop moves the manual clock, so a frame waits (briefly) until the
    // playback has seen the clock of the last one; a loaded machine then cannot make the clock
    // run ahead of the movie. Before the lock, which the playback takes to hand over a frame.
    if (IsMoviePlaying() && MovieClockIsManual()) {
        for (int32_t i = 0; i < 2000 && MovieManualClockLooks() == m_clockLooks && IsMoviePlaying(); ++i)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        m_clockLooks = MovieManualClockLooks();
    }
    // Drawn under the lock: the player switches to this image only once it is drawn.
    std::lock_guard lock(m_frameLock);
    m_newFrame = false;
    background = m_images[m_shown];
    return BaseWindow::DrawWindow(target);
}

void MovieWindow::loadMemObjects()
{
    background = nullptr;
    BaseWindow::loadMemObjects();
    background = m_images[m_shown];
    visible = 1;
    if (!m_file.empty() || skipMovies)
        StartMovie();
}

void MovieWindow::unloadMemObjects()
{
    background = nullptr; // the frame images are the window's own
    BaseWindow::unloadMemObjects();
}

void MovieWindow::WMLButtonDown(int32_t, int32_t) { RequestMovieStop(); }

int32_t MovieWindow::WMChar(int32_t code, int32_t)
{
    if (EndsMovie(code))
        RequestMovieStop();
    return 1;
}

int32_t MovieWindow::handleCommand(int32_t command, intptr_t value)
{
    if (!IsMovieNotice(command, value))
        return 0;
    m_playing = nullptr;
    JoinMovieThread();
    return 0; // the screen that holds the window moves on
}
