// The text brief, the slide show and the slide brief.
#include "Velmora/frontend/BriefScreens.h"

#include <atomic>
#include <cmath>

#include "Pravel/ControlBitmap.h"
#include "Pravel/SimpleButton.h"
#include "Pravel/TextBox.h"
#include "Pravel/Toolkit.h"
#include "Velmora/frontend/FrontEndScreens.h"
#include "Velmora/frontend/MissionSelectionScreen.h"
#include "Velmora/frontend/PlayerLog.h"
#include "Velmora/frontend/SharedSkin.h"
#include "Velmora/multiplayer/MPSession.h"
#include "Velmora/shell/DebugPrint.h"
#include "Velmora/shell/ScreenTable.h"
#include "Velmora/shell/ShellSound.h"
#include "Velmora/shell/TextLookup.h"
#include "Velmora/simclient/GameScenario.h"
#include "Velmora/sound/SoundLibrary.h"

namespace {

// Gives an empty string for an id without a text, so the result can go straight to AppendText.
const char* BriefText(int32_t id)
{
    const char* t = GetText(id);
    return t ? t : "";
}

// Without a player log the brief behaves as for a single mission.
int32_t BriefMode()
{
    PlayerLog* log = GetPlayerLog();
    return log ? log->gameMode : kGameModeSingle;
}

} // namespace

TextBriefScreen::TextBriefScreen(BaseWindow* parent, int32_t width, int32_t height)
    : BaseWindow(parent, "BriefScreen", 0, 0, width, height, kScreenTextBrief)
{
}

// Runs each time the screen is loaded. The text box and buttons are made once and kept, the
// background is loaded again after unloadMemObjects freed it, and the text and the OK button
// follow the current scenario every time.
void TextBriefScreen::loadMemObjects()
{
    if (!layer)
        return;
    GxArchiveReader& archive = *layer->Services().archive;
    archive.SetArchiveDirectory(layer->Services().graphicsFolder.c_str());
    // Must come before the controls and the background are made, as their bitmaps are named by
    // member only.
    archive.SelectArchive("brief");
    if (!text) {
        TextBoxScrollBar bar;
        bar.track = "red_track_vert.bmp";
        bar.up = "red_up_vert.bmp";
        bar.down = "red_down_vert.bmp";
        bar.thumb = "red_thumb_vert.bmp";
        text = new SharedSkinTextBox(this, kText, 205, 85, 525, 445, nullptr, GetDefaultFont(), 1, bar);
        text->SetTextColor(0xE4E4E4);
        struct ButtonSpec {
            int32_t id, x, y;
            const char* bitmap;
        };
        for (const ButtonSpec& b : {ButtonSpec{kOk, 640, 550, "OK_x640y550.bmp"}, ButtonSpec{kCancel, 495, 550, "Cancel_x495y550.bmp"},
                                    ButtonSpec{kLoadout, 345, 550, "WPN_LOAD_x345y550.bmp"}}) {
            auto* button = new SimpleButton(this, b.id, b.x, b.y, 120, 40, b.bitmap, 2, SimpleButton::kPush);
            button->SetCursorBitmap("hand.bmp");
            // Kept because OK is switched on or off at every load, long after this loop.
            if (b.id == kOk)
                ok = button;
        }
    }
    if (!background)
        background = LoadScaledBitmap("brief.bmp", -1);
    text->Clear();
    ScenarioManager* manager = FrontEndScenario();
    const ScenarioEntity* player = manager ? manager->GetEntityToControl() : nullptr;
    // Without a controlled entity, or with one whose tasking is empty, the general text 1037
    // stands in.
    if (player && player->player && !player->player->tasking.Empty())
        text->AppendText(std::string(player->player->tasking.View()).c_str(), 0xE4E4E4, 0);
    else
        text->AppendText(BriefText(1037), 0xE4E4E4, 0);
    ok->Enable(player ? 1 : 0);
    BaseWindow::loadMemObjects();
    PlayMainMenuMusic();
    InvalidateTree();
}

void TextBriefScreen::unloadMemObjects()
{
    if (layer && background) {
        layer->FreeImage(background);
        // The null pointer is what makes the next loadMemObjects load the picture again.
        background = nullptr;
    }
    BaseWindow::unloadMemObjects();
}

// Enter and Escape go through handleCommand, so the keys follow the same rules as the buttons.
int32_t TextBriefScreen::WMChar(int32_t code, int32_t)
{
    if (code == 13)
        return handleCommand(kOk, 0);
    if (code == 27)
        return handleCommand(kCancel, 0);
    return 0;
}

int32_t TextBriefScreen::handleCommand(int32_t command, intptr_t)
{
    // The low word is the control's id, but a high word of 2 means OK whatever the id: 0x20064
    // becomes kOk and not 0x64.
    const int32_t id = ((command >> 16) & 0xFFFF) == 2 ? kOk : command & 0xFFFF;
    switch (id) {
    case kOk:
        // In a session the mission starts from the game room, for every player at once.
        if (GetSession()) {
            ShowScreen(kScreenMultiplayer, true);
            return 1;
        }
        // Enter gets here even while the OK button is disabled, so the entity is checked again;
        // the command counts as handled but nothing starts.
        if (!FrontEndScenario() || !FrontEndScenario()->GetEntityToControl())
            return 1;
        // In a campaign the player log is written before the mission starts, not after.
        if (BriefMode() == kGameModeCampaign)
            if (PlayerLog* log = GetPlayerLog())
                log->Write();
        StartChosenMission();
        return 1;
    case kCancel:
        ShowScreen(GetSession() ? kScreenMultiplayer : kScreenMissionSelect, true);
        PlayMainMenuMusic();
        return 1;
    case kLoadout:
        ShowScreen(20, true);
        return 1;
    default: return 0;
    }
}

namespace {

// One narration at a time: the stream of the slide shown. Its end arrives on the stream's thread,
// so it is only noted there and read on the window thread.
class ManagerNarration final : public SlideAudio {
public:
    // Returns a serial number that stands for the sound in Ended and Release, or 0 when nothing
    // plays, which SlideShow takes as a slide without audio.
    int32_t Play(const std::string& member) override
    {
        Stop();
        SoundManager* sm = GetSoundManager();
        if (!sm)
            return 0;
        const int32_t serial = ++m_serial > 0 ? m_serial : (m_serial = 1);
        // The serial travels with the stream as its user value, so an end can be told from that of
        // another stream: if 4 reports its end while 5 plays, Ended(5) stays false.
        m_stream = sm->CreateSoundStream(member.c_str(), true, false, false, &StreamEnded, static_cast<uintptr_t>(serial), true);
        if (!m_stream) {
            DebugPrint("Slide brief: no audio %s\n", member.c_str());
            return 0;
        }
        m_playing = serial;
        return serial;
    }
    // A sound that is no longer the current one counts as ended, so nobody waits for a stream that
    // was replaced or stopped.
    bool Ended(int32_t sound) override { return sound != m_playing || g_ended.load(std::memory_order_acquire) == sound; }
    void Release(int32_t sound) override
    {
        // Releasing an older number must not cut off the narration that has since taken its place.
        if (sound == m_playing)
            Stop();
    }

private:
    // Only stores a number, since m_stream and m_playing belong to the window thread and have no
    // lock.
    static void StreamEnded(uintptr_t user) { g_ended.store(static_cast<int32_t>(user), std::memory_order_release); }
    void Stop()
    {
        if (m_stream) {
            StopSound(m_stream);
            ReleasePlayHandle(m_stream);
        }
        // Cleared so that a second Stop does not release the handle twice.
        m_stream = nullptr;
        m_playing = 0;
    }

    // Static because the callback receives only the serial and no object.
    static inline std::atomic<int32_t> g_ended{0};
    PlayHandle* m_stream = nullptr;
    int32_t m_serial = 0, m_playing = 0;
};

} // namespace

SlideAudio& NarrationAudio()
{
    static ManagerNarration narration;
    return narration;
}

SlideShow::SlideShow(BaseWindow* parent, int32_t width, int32_t height) : BaseWindow(parent, "SlideShow", 0, 0, width, height, 0)
{
    text = new SharedSkinTextBox(this, 100, 20, 30, 200, 200, nullptr, GetDefaultFont(), 1);
    text->SetTextColor(0xE4E4E4);
}

SlideShow::~SlideShow()
{
    // The timer goes first so that it cannot fire into a show whose slides are being released.
    StopTimer();
    Stop();
}

// Hides the base class's method of the same name, hence the qualified call below. The timer is set
// to null, so calling this again does nothing.
void SlideShow::StopTimer()
{
    if (timer)
        BaseWindow::StopTimer(timer);
    timer = nullptr;
}

// Both handles are reset after release, so a slide may be released repeatedly: Next, Stop and
// unloadMemObjects can all reach the same one.
void SlideShow::Release(SlideItem& slide)
{
    GxLayer3Base* graphics = layer ? layer : GetGraphicsContext();
    if (graphics && slide.image)
        graphics->FreeImage(slide.image);
    slide.image = nullptr;
    if (slide.sound && audio)
        audio->Release(slide.sound);
    slide.sound = 0;
}

void SlideShow::Clear()
{
    // The images and sounds are reached through the list, so they must be released before it is
    // emptied.
    Stop();
    slides.clear();
}

// Ends the show but keeps the list and leaves the timer alone; a caller that may still have one
// running has to call StopTimer as well.
void SlideShow::Stop()
{
    current = -1;
    playing = false;
    for (SlideItem& s : slides)
        Release(s);
}

void SlideShow::ShowSlide(SlideItem& slide)
{
    text->Clear();
    // The box moves only if x, width and height are all set; otherwise it stays where it was. On a
    // 1024 x 768 window the design box 100, 50, 300, 200 becomes 128, 64, 384, 256. A y of 0 is
    // allowed.
    if (slide.x != 0 && slide.width != 0 && slide.height != 0) {
        // Design units of the 800 x 600 screen, rounded to the nearest pixel.
        auto sx = [&](int32_t v) { return static_cast<int32_t>(std::lround(v * double(w) / 800.0)); };
        auto sy = [&](int32_t v) { return static_cast<int32_t>(std::lround(v * double(h) / 600.0)); };
        text->MoveWindow(sx(slide.x), sy(slide.y), sx(slide.width), sy(slide.height));
    }
    if (!slide.text.empty())
        text->AppendText(slide.text.c_str(), TextBox::kDefaultColour, 0);
    GxLayer3Base* graphics = layer ? layer : GetGraphicsContext();
    if (!slide.image && graphics && !packageName.empty()) {
        GxArchiveReader& archive = *graphics->Services().archive;
        // The reader's folder and selection are shared with other screens, so both are saved and
        // then restored in reverse order, also when the package could not be selected.
        archive.PushArchive();
        archive.PushArchiveDirectory();
        archive.SetArchiveDirectory(packageFolder.c_str());
        if (archive.SelectArchive(packageName.c_str()))
            slide.image = LoadScaledBitmap(slide.picture.c_str(), -1);
        archive.PopArchiveDirectory();
        archive.PopArchive();
        if (!slide.image)
            DebugPrint("Slide brief: %s of %s did not load\n", slide.picture.c_str(), packageName.c_str());
    }
    // A spoken slide stands until its audio ends; without audio for a few seconds, or until a click.
    StopTimer();
    // Play gives 0 when the stream cannot be made, and the slide then falls back to the fixed time
    // below.
    if (!slide.sound && audio && !slide.audio.empty() && !audioPrefix.empty())
        slide.sound = audio->Play(audioPrefix + slide.audio);
    // One timer serves both cases: the watch asks again and again whether the audio has ended,
    // while the slide time runs out once.
    timer = slide.sound ? StartTimer(kAudioWatch, kAudioWatchMs) : StartTimer(kSlideTime, kSlideMs);
    InvalidateTree();
}

// With no slides this returns false and sends no command to the parent, so the caller has to move
// on by itself.
bool SlideShow::Start()
{
    if (slides.empty())
        return false;
    current = 0;
    playing = true;
    ShowSlide(slides[0]);
    return true;
}

void SlideShow::Next()
{
    // After the last slide or a Stop there is nothing to advance, so a further click does not tell
    // the parent a second time.
    if (current < 0)
        return;
    Release(slides[static_cast<size_t>(current)]);
    // With three slides and current at 2, 3 < 3 fails and the show ends.
    if (static_cast<size_t>(current) + 1 < slides.size()) {
        ++current;
        ShowSlide(slides[static_cast<size_t>(current)]);
        return;
    }
    current = -1;
    playing = false;
    StopTimer();
    // Sent last, when the show is already at rest, because the parent's handler calls Stop and
    // switches to another screen.
    SendWindowCommand(parent, 1200, 0);
}

// Each timer is used for one tick. While the narration is still playing the watch is started anew;
// in every other case the next slide follows.
void SlideShow::WMTimer(TimerEvent*, uintptr_t userData)
{
    StopTimer();
    if (userData == kAudioWatch && current >= 0 && audio) {
        const SlideItem& slide = slides[static_cast<size_t>(current)];
        if (slide.sound && !audio->Ended(slide.sound)) {
            timer = StartTimer(kAudioWatch, kAudioWatchMs);
            return;
        }
    }
    Next();
}

// A click takes the timer's path so that the running timer is stopped as well. The user data must
// differ from kAudioWatch, or a click during a narration would only restart the watch.
void SlideShow::WMLButtonDown(int32_t, int32_t) { WMTimer(nullptr, 0); }

int32_t SlideShow::DrawWindow(GxImage3* surface)
{
    BaseWindow::DrawWindow(surface);
    GxLayer3Base* graphics = layer ? layer : GetGraphicsContext();
    // A slide whose picture did not load has no image; only the base window is drawn then, and its
    // text and timing go on as usual.
    if (graphics && playing && current >= 0 && slides[static_cast<size_t>(current)].image)
        graphics->DrawImageTo(slides[static_cast<size_t>(current)].image, 0, 0, surface, 0, 0, false);
    return 1;
}

void SlideShow::unloadMemObjects()
{
    for (SlideItem& s : slides)
        Release(s);
    BaseWindow::unloadMemObjects();
}

SlideBriefScreen::SlideBriefScreen(BaseWindow* parent, int32_t width, int32_t height)
    : BaseWindow(parent, "BriefScreen", 0, 0, width, height, kScreenSlideBrief)
{
    show = new SlideShow(this, width, height);
    AddChild(show);
}

void SlideBriefScreen::loadMemObjects()
{
    BaseWindow::loadMemObjects();
    // Slides from an earlier visit are released and removed before the show is handed over to be
    // filled.
    show->Clear();
    show->Show();
    SelectCampaignSlides(*show);
    DebugPrint("Slide brief: %d slides of %s\n", static_cast<int32_t>(show->slides.size()), show->packageName.c_str());
    // With nothing to show, a short timer passes the screen on, so the switch to the next one
    // happens after loading and not in the middle of it.
    if (!show->Start())
        passTimer = StartTimer(2, 100);
    InvalidateTree();
}

void SlideBriefScreen::unloadMemObjects()
{
    if (passTimer)
        StopTimer(passTimer);
    passTimer = nullptr;
    show->StopTimer();
    show->Stop();
    if (PlayerLog* log = GetPlayerLog())
        log->campaignSuccess = false;
    BaseWindow::unloadMemObjects();
}

// Stands in for the end of a show that had no slides: it fires once and gives the command
// SlideShow::Next would have sent.
void SlideBriefScreen::WMTimer(TimerEvent*, uintptr_t)
{
    if (passTimer)
        StopTimer(passTimer);
    passTimer = nullptr;
    handleCommand(1200, 0);
}

int32_t SlideBriefScreen::WMChar(int32_t code, int32_t)
{
    switch (code) {
    case 13:
        // Enter skips all remaining slides. The timer is stopped here because Stop, which
        // handleCommand calls, does not do it.
        show->StopTimer();
        return handleCommand(1200, 0);
    case 27:
        show->StopTimer();
        // Escape goes back without passing through handleCommand, so it has to stop the show
        // itself.
        show->Stop();
        ShowScreen(BriefMode() == kGameModeCampaign ? kScreenMissionSelect : kScreenTextBrief, true);
        return 1;
    case ' ': show->Next(); return 1;
    default: return 0;
    }
}

int32_t SlideBriefScreen::handleCommand(int32_t command, intptr_t)
{
    if ((command & 0xFFFF) != 1200)
        return 0;
    // Needed when Enter ends the show early; after the last slide it finds everything released and
    // changes nothing.
    show->Stop();
    PlayerLog* log = GetPlayerLog();
    // After the campaign's last victory the debrief follows, when the build has it.
    if (log && log->campaignSuccess) {
        ShowScreen(7, true);
        // Checks whether the debrief really came up; if another screen is current, the text brief
        // follows as it does without a victory.
        if (CurrentScreen() == 7)
            return 1;
    }
    ShowScreen(kScreenTextBrief, true);
    return 1;
}
