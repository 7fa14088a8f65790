// GAME, CREW and SOUND: switches over a copy of one section each, applied on OK.
#include "Velmora/frontend/OptionsTabs.h"

#include <cstring>

#include "Pravel/BButton.h"
#include "Pravel/Font.h"
#include "Pravel/SimpleButton.h"
#include "Pravel/StaticText.h"
#include "Pravel/ToolTip.h"
#include "Pravel/Toolkit.h"
#include "Velmora/soundmanager/SoundManager.h"
#include "Velmora/frontend/OptionsGauge.h"
#include "Velmora/shell/ShellSound.h"
#include "Velmora/shell/TextLookup.h"

namespace {

// A row of radio choices of "check.bmp" with captions; the group keeps one pressed.
RadioGroup* MakeChoiceRow(BaseWindow* parent, int32_t firstId, const int32_t* xs, int32_t count, int32_t y, int32_t firstText)
{
    // The window tree does not own the group; the panel that asked for the row deletes it. Buttons
    // join in id order, so a button's index is its id minus firstId, which Refresh and
    // handleCommand both rely on.
    auto* group = new RadioGroup(count, 1);
    for (int32_t i = 0; i < count; ++i) {
        // Design converts its arguments in place, so copies are converted and the label below
        // still gets design coordinates.
        int32_t px = xs[i], py = y;
        OptionsPanel::Design(&px, &py);
        auto* b = new SimpleButton(parent, firstId + i, px, py, "check.bmp", 3, SimpleButton::kLatch);
        b->SetCursorBitmap("hand.bmp");
        group->Add(b);
        // Caption texts are consecutive, like the ids: choice i shows text firstText + i.
        MakeOptionLabel(parent, 0, xs[i] + 25, y, OptionText(firstText + i));
    }
    return group;
}

void InvertSetting(bool& flag) { flag = !flag; }

} // namespace

// GAME

GameOptionsPanel::GameOptionsPanel(BaseWindow* parentWindow, OptionsHost& optionsHost)
    : OptionsPanel(parentWindow, "GameOptions", 9405, optionsHost)
{
    dead = MakeOptionSwitch(this, 400, 10, 10, 1190, 35, 11);
    truth = MakeOptionSwitch(this, 408, 10, 32, 1233, 35, 33);
    allied = MakeOptionSwitch(this, 409, 10, 54, 1265, 35, 55);
    quick = MakeOptionSwitch(this, 411, 10, 76, 1405, 35, 77);
    tips = MakeOptionSwitch(this, 410, 10, 98, 1369, 35, 99);
    MakeOptionLabel(this, 0, 10, 143, OptionText(1191));
    // Both rows share these columns: the four scroll choices (401 to 404) use all of them, the
    // three zoom choices (405 to 407) the first three.
    const int32_t scrollX[] = {10, 100, 200, 300};
    scroll = MakeChoiceRow(this, 401, scrollX, 4, 165, 1183);
    MakeOptionLabel(this, 0, 10, 209, OptionText(1192));
    zoom = MakeChoiceRow(this, 405, scrollX, 3, 231, 1187);
}

GameOptionsPanel::~GameOptionsPanel()
{
    // The buttons leave their groups as the window tree deletes them, after this body.
    for (int32_t id = 401; id <= 407; ++id)
        if (auto* b = dynamic_cast<BButton*>(FindChildById(id)))
            b->SetGroupOf(nullptr);
    delete scroll;
    delete zoom;
}

void GameOptionsPanel::Refresh()
{
    dead.Set(block.ShowTheDead);
    truth.Set(block.ShowTruth);
    allied.Set(block.ShowAllied);
    tips.Set(block.EnableTips);
    quick.Set(block.QuickLaunch);
    // The low 16 bits of the stored value are the index of the pressed button; anything above them
    // is masked off.
    scroll->SelectIndex(static_cast<int32_t>(block.MapScrollSpeed & 0xFFFF));
    zoom->SelectIndex(static_cast<int32_t>(block.MapZoomLevel & 0xFFFF));
    InvalidateTree();
}

void GameOptionsPanel::LoadFromSettings()
{
    CopyConfigSection("Cheats", g_config, block);
    // The tooltip switch acts at once when it is clicked, so loading has to set the toolkit's
    // state as well. Revert relies on this to undo a click that was not stored.
    SetToolTipsEnabled(block.EnableTips ? 1 : 0);
}

void GameOptionsPanel::Revert() { LoadFromSettings(); }

void GameOptionsPanel::ApplyToSettings()
{
    CopyConfigSection("Cheats", block, g_config);
    SetToolTipsEnabled(g_config.EnableTips ? 1 : 0);
}

void GameOptionsPanel::ResetDefaults(int32_t mode)
{
    // The database key is the install's, not a preference: the defaults keep it, or the game's
    // database would no longer load after OK.
    char key[sizeof block.DBKey];
    std::memcpy(key, block.DBKey, sizeof key);
    ResetConfigSection("Cheats", block);
    std::memcpy(block.DBKey, key, sizeof key);
    // Mode 1 turns ShowTheDead, QuickLaunch and ShowAllied on, and mode 2 turns them off. Mode 0
    // leaves the first two at the section's defaults and turns just ShowAllied off.
    const bool aids = mode == 1;
    if (mode != 0)
        block.ShowTheDead = block.QuickLaunch = aids;
    block.ShowAllied = aids;
}

// Changes the panel's copy and leaves g_config to ApplyToSettings; only the tooltip switch takes
// effect right away. Returns 1 for a command of this tab and 0 for others.
int32_t GameOptionsPanel::handleCommand(int32_t command, intptr_t)
{
    switch (command) {
    case 400: InvertSetting(block.ShowTheDead); return 1;
    case 408: InvertSetting(block.ShowTruth); return 1;
    case 409: InvertSetting(block.ShowAllied); return 1;
    case 411: InvertSetting(block.QuickLaunch); return 1;
    case 410:
        InvertSetting(block.EnableTips);
        SetToolTipsEnabled(block.EnableTips ? 1 : 0);
        return 1;
    // The button's offset in its row is the stored value: 403 stores 2, which Refresh hands back
    // to SelectIndex.
    case 401: case 402: case 403: case 404: block.MapScrollSpeed = static_cast<uint32_t>(command - 401); return 1;
    case 405: case 406: case 407: block.MapZoomLevel = static_cast<uint32_t>(command - 405); return 1;
    default: return 0;
    }
}

// CREW

CrewOptionsPanel::CrewOptionsPanel(BaseWindow* parentWindow, OptionsHost& optionsHost)
    : OptionsPanel(parentWindow, "CrewOptions", 9407, optionsHost)
{
    crew[0] = MakeOptionSwitch(this, 500, 10, 10, 1193, 35, 11);
    crew[1] = MakeOptionSwitch(this, 501, 10, 32, 1194, 35, 33);
    crew[2] = MakeOptionSwitch(this, 502, 10, 54, 1236, 35, 55);
    crew[3] = MakeOptionSwitch(this, 503, 10, 76, 1237, 35, 77);
}

// The switches are off only when the host reports a game mode and that mode is 0. If it reports
// none, they stay usable.
bool CrewOptionsPanel::SwitchesEnabled() const
{
    int32_t mode = 1;
    return !(host.PlayerGameMode(&mode) && mode == 0);
}

void CrewOptionsPanel::Refresh()
{
    const bool on = SwitchesEnabled();
    // The order has to match crew[] and the ids 500 to 503, because the loop pairs them by index.
    const bool values[4] = {block.RadarCrewOn, block.VantrelCrewOn, block.SonarCrewOn, block.FireControlCrewOn};
    for (size_t i = 0; i < crew.size(); ++i) {
        crew[i].Enable(on);
        // Disabled switches are not given the copy's values. The copy itself is left alone, so OK
        // stores the crew settings unchanged.
        if (on)
            crew[i].Set(values[i]);
    }
    InvalidateTree();
}

// CopyConfigSection takes the source before the target: loading copies from g_config to the block,
// applying goes the other way.
void CrewOptionsPanel::LoadFromSettings() { CopyConfigSection("AutomatedCrew", g_config, block); }
void CrewOptionsPanel::Revert() { LoadFromSettings(); }
void CrewOptionsPanel::ApplyToSettings() { CopyConfigSection("AutomatedCrew", block, g_config); }

void CrewOptionsPanel::ResetDefaults(int32_t mode)
{
    ResetConfigSection("AutomatedCrew", block);
    // Modes 0 and 1 turn all four stations on and mode 2 turns them off, whatever the section's
    // own defaults say.
    const bool on = mode != 2;
    block.RadarCrewOn = block.VantrelCrewOn = block.SonarCrewOn = block.FireControlCrewOn = on;
}

int32_t CrewOptionsPanel::handleCommand(int32_t command, intptr_t)
{
    switch (command) {
    case 500: InvertSetting(block.RadarCrewOn); return 1;
    case 501: InvertSetting(block.VantrelCrewOn); return 1;
    case 502: InvertSetting(block.SonarCrewOn); return 1;
    case 503: InvertSetting(block.FireControlCrewOn); return 1;
    default: return 0;
    }
}

// SOUND

SoundOptionsPanel::SoundOptionsPanel(BaseWindow* parentWindow, OptionsHost& optionsHost)
    : OptionsPanel(parentWindow, "SoundOptions", 9408, optionsHost)
{
    const char* on = OptionText(1223);
    // Columns to the right are placed by the width of this caption, so a longer translation pushes
    // them along. A caption from x = 35 with width 30 ends at 65; the second switch then stands at
    // 75 and its caption at 100.
    const int32_t width = DesignTextWidth(on);
    MakeOptionLabel(this, 0, 10, 11, OptionText(1222));
    switches[0] = MakeOptionSwitch(this, 600, 10, 32, 1223, 35, 33);
    switches[1] = MakeOptionSwitch(this, 601, width + 45, 32, 1224, width + 70, 33);
    const int32_t headings[4] = {1240, 1241, 1242, 1243};
    const char* gaugeNames[4] = {"Musiclevel", "VOICElevel", "3Dlevel", "soundeffectslevel"};
    // The rows are music, voice, ambient and effects, at y = 99, 165, 231 and 297 with each
    // heading 22 higher. Refresh lists its flags and volumes in the same order, and handleCommand
    // expects switches 602 to 605 and gauges 606 to 609 to follow it.
    for (int32_t row = 0; row < 4; ++row) {
        const int32_t y = 99 + 66 * row;
        MakeOptionLabel(this, 0, 10, y - 22, OptionText(headings[row]));
        switches[static_cast<size_t>(2 + row)] = MakeOptionSwitch(this, 602 + row, width + 40, y, 0, 0, 0);
        // The caption is made apart from its switch because Refresh recolours it when the row is
        // locked.
        rowCaptions[static_cast<size_t>(row)] = MakeOptionLabel(this, 0, 35, y, on);
        int32_t gx = width + 70, gy = y;
        Design(&gx, &gy);
        gauges[static_cast<size_t>(row)] = new OptionsGauge(this, gaugeNames[row], gx, gy, 606 + row, true);
    }
}

SoundOptionsPanel::~SoundOptionsPanel()
{
    // Still set only if the panel goes without unloadMemObjects, which releases the handle and
    // clears it.
    if (testSound)
        if (ClickSoundServices* sounds = GetClickSoundServices())
            sounds->ReleasePlayHandle(testSound);
}

OptionsGauge* SoundOptionsPanel::Gauge(int32_t gaugeId) const
{
    return gaugeId >= 606 && gaugeId <= 609 ? gauges[static_cast<size_t>(gaugeId - 606)] : nullptr;
}

const OptionSwitch& SoundOptionsPanel::Switch(int32_t switchId) const
{
    // Static, so the reference returned for an unknown id stays valid after the call.
    static const OptionSwitch none;
    return switchId >= 600 && switchId <= 605 ? switches[static_cast<size_t>(switchId - 600)] : none;
}

void SoundOptionsPanel::Refresh()
{
    // Refresh also corrects the copy: always-on listening cannot stay set without recognition, and
    // without a recogniser both flags are cleared, so a later OK stores them as false.
    if (host.SpeechAvailable()) {
        switches[0].Enable(true);
        switches[0].Set(block.AllowVoiceRec);
        if (!block.AllowVoiceRec)
            block.AlwaysOnVoiceRec = false;
        switches[1].Enable(block.AllowVoiceRec);
        switches[1].Set(block.AlwaysOnVoiceRec);
    } else {
        block.AllowVoiceRec = block.AlwaysOnVoiceRec = false;
        for (size_t i = 0; i < 2; ++i) {
            switches[i].Set(false);
            switches[i].Enable(false);
        }
    }
    // The configuration stores "disabled" flags while the switches show "enabled", hence the
    // negation here and in handleCommand.
    const bool enabled[4] = {!block.DisableMusic, !block.DisableVoice, !block.DisableAmbient, !block.DisableSounds};
    int32_t mode = 1;
    // Locked needs a running simulation as well as game mode 0. The locked switches still show the
    // stored state, and the gauges are not locked.
    const bool locked = host.SimulationRunning() && host.PlayerGameMode(&mode) && mode == 0;
    for (size_t row = 0; row < 4; ++row) {
        OptionSwitch& s = switches[2 + row];
        s.Enable(!locked);
        s.Set(enabled[row]);
        if (rowCaptions[row]) {
            rowCaptions[row]->textColour = locked ? kOptionsGrey : kOptionsWhite;
            rowCaptions[row]->InvalidateThisWin();
        }
    }
    // The gauge shows the step a volume falls in, while the copy keeps the exact number: a stored
    // 65 shows as level 5 and stays 65 until the gauge sends a command.
    const int32_t volumes[4] = {block.MusicVolume, block.VoiceVolume, block.AmbientVolume, block.SoundVolume};
    for (size_t row = 0; row < 4; ++row)
        gauges[row]->SetLevel(VolumeGaugeLevel(volumes[row]));
    InvalidateTree();
}

void SoundOptionsPanel::LoadFromSettings() { CopyConfigSection("Sound", g_config, block); }
void SoundOptionsPanel::Revert() { LoadFromSettings(); }

void SoundOptionsPanel::ApplyToSettings()
{
    // Stored first, because ConfiguredSoundSettings is given nothing of the panel's copy. Without
    // a sound manager the settings are stored and nothing else happens.
    CopyConfigSection("Sound", block, g_config);
    if (SoundManager* sound = host.Sound()) {
        sound->ApplySoundSettings(ConfiguredSoundSettings());
    }
}

void SoundOptionsPanel::ResetDefaults(int32_t) { ResetConfigSection("Sound", block); }

void SoundOptionsPanel::loadMemObjects()
{
    OptionsPanel::loadMemObjects();
    // The handle is kept until unloading so that a gauge can restart the same sound. The check
    // keeps a second load from overwriting a handle that was never released.
    if (!testSound)
        if (ClickSoundServices* sounds = GetClickSoundServices())
            testSound = sounds->PlayWaveFile("touch3.wav");
}

void SoundOptionsPanel::unloadMemObjects()
{
    if (testSound) {
        if (ClickSoundServices* sounds = GetClickSoundServices())
            sounds->ReleasePlayHandle(testSound);
        // Cleared so that the destructor does not release the handle again and the next load
        // fetches a new one.
        testSound = nullptr;
    }
    OptionsPanel::unloadMemObjects();
}

void SoundOptionsPanel::PlayTestSound(int32_t volume)
{
    ClickSoundServices* sounds = GetClickSoundServices();
    if (!testSound || !sounds)
        return;
    // The volume is set before the restart, so the sample is heard at the level just chosen.
    sounds->SetSoundVolume(testSound, volume);
    sounds->RestartSound(testSound);
}

int32_t SoundOptionsPanel::handleCommand(int32_t command, intptr_t value)
{
    SoundManager* sound = host.Sound();
    // A disabled switch sends nothing: no recogniser, or a training mission.
    if (command >= 600 && command <= 605 && !switches[static_cast<size_t>(command - 600)].Enabled())
        return 1;
    switch (command) {
    case 600:
        InvertSetting(block.AllowVoiceRec);
        // Keeps the rule Refresh applies: turning recognition off clears always-on listening too,
        // and its switch can be used only while recognition is on.
        if (!block.AllowVoiceRec) {
            block.AlwaysOnVoiceRec = false;
            switches[1].Set(false);
        }
        switches[1].Enable(block.AllowVoiceRec);
        if (parent)
            parent->InvalidateTree();
        return 1;
    case 601: InvertSetting(block.AlwaysOnVoiceRec); return 1;
    case 602:
        InvertSetting(block.DisableMusic);
        // Music is started only if it is not already playing; a missing sound manager counts as
        // not playing. When it is enabled and playing, neither branch runs.
        if (!block.DisableMusic && !(sound && sound->IsMusicPlaying()))
            host.StartMusic();
        else if (block.DisableMusic)
            host.StopMusic();
        switches[2].Set(!block.DisableMusic);
        return 1;
    case 603: InvertSetting(block.DisableVoice); switches[3].Set(!block.DisableVoice); return 1;
    case 604: InvertSetting(block.DisableAmbient); switches[4].Set(!block.DisableAmbient); return 1;
    case 605: InvertSetting(block.DisableSounds); switches[5].Set(!block.DisableSounds); return 1;
    case 606: case 607: case 608: case 609: {
        // A level outside the gauge's ten steps is clamped, never scaled past the loudest volume.
        const int32_t volume = GaugeLevelVolume(static_cast<int32_t>(value));
        // Puts a gauge that stands outside the steps back in range: a value of 14 gives volume
        // 127, which is level 10. A gauge already at the right level is left alone.
        if (OptionsGauge* gauge = Gauge(command); gauge && gauge->Level() != VolumeGaugeLevel(volume))
            gauge->SetLevel(VolumeGaugeLevel(volume));
        // Each gauge changes the copy and the running sound at once, before OK. Music gets no test
        // sound, unlike the other three rows.
        if (command == 606) {
            block.MusicVolume = volume;
            if (sound) sound->SetMusicVolume(volume);
        } else if (command == 607) {
            block.VoiceVolume = volume;
            if (sound) sound->SetVoiceVolume(volume);
            PlayTestSound(volume);
        } else if (command == 608) {
            block.AmbientVolume = volume;
            if (sound) sound->SetAmbientVolume(volume);
            PlayTestSound(volume);
        } else {
            block.SoundVolume = volume;
            if (sound) sound->SetEffectsVolume(volume);
            PlayTestSound(volume);
        }
        return 1;
    }
    default: return 0;
    }
}
