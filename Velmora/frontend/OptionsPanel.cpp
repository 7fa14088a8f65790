// The panel base, the block copies over the configuration's key table, and the switches and
// labels every tab is made of.
#include "Velmora/frontend/OptionsPanel.h"

#include <cstring>

#include "Pravel/ControlBitmap.h"
#include "Pravel/Font.h"
#include "Pravel/SimpleButton.h"
#include "Pravel/StaticText.h"
#include "Pravel/Toolkit.h"
#include "Velmora/soundmanager/SoundManager.h"
#include "Velmora/frontend/PlayerLog.h"
#include "Velmora/multiplayer/MPSession.h"
#include "Velmora/shell/GameShell.h"
#include "Velmora/shell/HotkeyTable.h"
#include "Velmora/shell/InstallPaths.h"
#include "Velmora/shell/MainWindow.h"
#include "Velmora/shell/ScreenTable.h"
#include "Velmora/shell/ShellSound.h"
#include "Velmora/shell/SpeechRecognition.h"
#include "Velmora/shell/TextLookup.h"
#include "Velmora/world3d/WorldView.h"
#include "platform/window/WindowMessages.h"

namespace {

// Copies, resets and prints one section of the configuration in any record, gives the option
// panels their link to the running game, and builds the controls they share. The key table holds
// addresses inside g_config, so a field of another record is found by its offset from there, and
// FieldSize tells how many bytes to move, with 0 for a row that holds no value. A panel places
// itself in scaled pixels, takes its ground from its parent's picture when it loads, and then
// refreshes its controls. The free functions at the end take design coordinates and scale them.
size_t FieldSize(const ConfigKey& row)
{
    switch (row.type) {
    case kConfigBool: return sizeof(bool);
    case kConfigInt:
    case kConfigFlags:
    case kConfigShort: return sizeof(int32_t);
    case kConfigText: return static_cast<size_t>(row.maxLength);
    default: return 0;
    }
}

// The rows of a section, from its header to the next one.
template <typename Visit>
void ForEachSectionRow(const char* section, Visit visit)
{
    // Rows before the first header belong to no section. A name that matches no header visits
    // nothing, and the table ends at the row without a name.
    bool inside = false;
    for (const ConfigKey* row = g_configKeys; row->name; ++row) {
        if (row->type == kConfigSection) {
            inside = std::strcmp(row->name, section) == 0;
            continue;
        }
        if (inside)
            visit(*row);
    }
}

bool IsCrewSection(const char* section) { return std::strcmp(section, "AutomatedCrew") == 0; }

} // namespace

// The row's address must lie inside g_config, since its distance from the start of g_config is
// applied to the other record.
void* ConfigField(const ConfigKey& row, ConfigRecord& block)
{
    const size_t offset = static_cast<size_t>(static_cast<const char*>(row.address) - reinterpret_cast<const char*>(&g_config));
    return reinterpret_cast<char*>(&block) + offset;
}

void CopyConfigSection(const char* section, const ConfigRecord& from, ConfigRecord& to)
{
    // The cast only satisfies ConfigField's signature; the source record is read and not written.
    ForEachSectionRow(section, [&](const ConfigKey& row) {
        std::memcpy(ConfigField(row, to), ConfigField(row, const_cast<ConfigRecord&>(from)), FieldSize(row));
    });
    if (IsCrewSection(section)) {
        to.RadarCrewParam = from.RadarCrewParam;
        to.SonarCrewParam = from.SonarCrewParam;
        to.VantrelCrewParam = from.VantrelCrewParam;
        to.FireControlCrewParam = from.FireControlCrewParam;
    }
}

void ResetConfigSection(const char* section, ConfigRecord& block)
{
    ForEachSectionRow(section, [&](const ConfigKey& row) {
        // A copy of the row is pointed at the record, so that ReadConfigValue parses the default
        // into it and leaves g_config alone.
        ConfigKey redirected = row;
        redirected.address = ConfigField(row, block);
        // Cleared first, so a key without a default ends as 0, false or an empty text, and a
        // shorter text leaves nothing of the old one behind.
        std::memset(redirected.address, 0, FieldSize(row));
        if (row.defaultValue)
            ReadConfigValue(row.defaultValue, redirected);
    });
    if (IsCrewSection(section)) {
        block.RadarCrewParam = 80;
        block.SonarCrewParam = 0;
        block.VantrelCrewParam = 80;
        block.FireControlCrewParam = 80;
    }
}

std::string DescribeConfigSection(const char* section, const ConfigRecord& block)
{
    std::string out;
    ForEachSectionRow(section, [&](const ConfigKey& row) {
        const void* field = ConfigField(row, const_cast<ConfigRecord&>(block));
        std::string value;
        switch (row.type) {
        case kConfigBool: value = *static_cast<const bool*>(field) ? "1" : "0"; break;
        case kConfigInt:
        case kConfigFlags: value = std::to_string(*static_cast<const int32_t*>(field)); break;
        // Only the low 16 bits are printed, unsigned: a stored -1 comes out as 65535.
        case kConfigShort: value = std::to_string(*static_cast<const uint32_t*>(field) & 0xFFFFu); break;
        // The length is bounded by the field, because a text that fills it may have no terminator.
        case kConfigText: value = std::string(static_cast<const char*>(field), strnlen(static_cast<const char*>(field), FieldSize(row))); break;
        // Leaves this row out and goes on to the next one; it returns from the lambda only.
        default: return;
        }
        out += std::string("set ") + section + " " + row.name + " " + value + "\n";
    });
    return out;
}

bool OptionsHost::PlayerGameMode(int32_t* mode)
{
    // Without a record the caller's mode is left as it was, so the result must be checked before
    // mode is used.
    PlayerLog* log = GetPlayerLog();
    if (!log)
        return false;
    *mode = log->gameMode;
    return true;
}

OptionsHost::Session OptionsHost::SessionRole()
{
    const MPSession* session = GetSession();
    if (!session)
        return kNoSession;
    return session->IsHost() ? kHost : kClient;
}

void OptionsHost::SendGameRules(const ConfigRecord& settings)
{
    if (MPSession* session = GetSession())
        session->SetGameRules(settings, true);
}

bool OptionsHost::SimulationRunning() { return GetScreen(kScreenGameContainer) != nullptr; }

bool OptionsHost::SpeechAvailable() { return SpeechRecognitionAvailable(); }

int32_t OptionsHost::AskYesNo(int32_t, const std::string& text, const std::string& caption) { return ShowMessageBox(text, caption, platform::MB_YESNO); }

SoundManager* OptionsHost::Sound() { return GetSoundManager(); }
HotkeyTable* OptionsHost::Hotkeys() { return Shell().hotkeys; }
bool OptionsHost::WriteConfig(std::string* why) { return WriteConfigFile(why); }
bool OptionsHost::WriteHotkeys(const HotkeyTable& table) { return table.WriteHotkeysFile(GetInstallFolders().root); }
void OptionsHost::ShowError(int32_t, const std::string& text) { ShowMessageBox(text, OptionText(1258), platform::MB_OK); }
bool OptionsHost::GameContainerExists() { return GetScreen(kScreenGameContainer) != nullptr; }
void OptionsHost::ApplyGraphics() { ApplyGraphicsSettingsToWorld(); }
// The leading :: picks the free function; the plain name would find this member, which takes one
// argument.
void OptionsHost::ShowScreen(int32_t number) { ::ShowScreen(number, true); }

void OptionsHost::StartMusic()
{
    // The test goes through the virtual call, so a host that overrides SimulationRunning also
    // decides which music starts.
    if (SimulationRunning())
        PlayFrontEndMusic();
    else
        PlayMainMenuMusic();
}

void OptionsHost::StopMusic() { StopShellMusic(); }

OptionsHost& DefaultOptionsHost()
{
    // Made at the first call and kept until the program ends, so panels can hold a reference to
    // it.
    static OptionsHost host;
    return host;
}

OptionsPanel::OptionsPanel(BaseWindow* parentWindow, const char* panelName, int32_t panelId, OptionsHost& optionsHost)
    : BaseWindow(parentWindow, panelName, 0, 0, kWidth, kHeight, panelId), host(optionsHost)
{
    // Place and size are scaled here once: on a screen twice the design size the panel moves by
    // 400, 160 and measures 1050 x 790.
    int32_t px = 200, py = 80;
    ScaleToScreen(&px, &py, nullptr);
    ScaleToScreen(&w, &h, nullptr);
    x += px;
    y += py;
}

OptionsPanel::~OptionsPanel()
{
    // A panel loaded by its screen without being shown still owns its copy of the picture.
    if (background && layer)
        layer->FreeImage(background);
    background = nullptr;
}

void OptionsPanel::loadMemObjects()
{
    ArchiveScope options("options");
    // Needs the parent's picture to be loaded already; without it the panel goes on with no ground
    // and tries again at its next load. The source corner is the panel's place within the parent.
    if (!background && layer && parent && parent->background) {
        background = layer->CreateImage(w, h, 16, kGxImageMemory, nullptr);
        if (background)
            layer->DrawImage(parent->background, x - parent->x, y - parent->y, w, h, background, 0, 0, false, 1.0f);
    }
    BaseWindow::loadMemObjects();
    // Last, so the controls are set after their own load has run.
    Refresh();
}

void OptionsPanel::Design(int32_t* px, int32_t* py) { ScaleToScreen(px, py, nullptr); }

void OptionSwitch::Set(bool on)
{
    if (button)
        button->SetState(on ? SimpleButton::kPressed : SimpleButton::kReleased);
}

void OptionSwitch::Enable(bool on)
{
    // Nothing is done when the button is already as asked, which spares a repaint on each refresh.
    if (button && (button->enabled != 0) != on) {
        // Read before Enable, which may change it, and put back when the button is switched on, so
        // enabling keeps the check mark.
        const int32_t state = button->state;
        button->Enable(on ? 1 : 0);
        if (on)
            button->SetState(state);
    }
    if (label && label->textColour != (on ? kOptionsWhite : kOptionsGrey)) {
        label->textColour = on ? kOptionsWhite : kOptionsGrey;
        label->InvalidateThisWin();
    }
}

bool OptionSwitch::Enabled() const { return button && button->enabled; }

int32_t DesignTextWidth(const char* text)
{
    GxPoint size{0, 0};
    if (Font* font = GetDefaultFont())
        font->MeasureText(text, static_cast<int32_t>(std::strlen(text)), &size);
    // Scaling 100 units gives the screen's factor: if they become 128 pixels, a text 64 pixels
    // wide is 64 * 100 / 128 = 50 units. Without a font the width is 0.
    int32_t hundred = 100, unused = 0;
    ScaleToScreen(&hundred, &unused, nullptr);
    return hundred > 0 ? size.x * 100 / hundred : size.x;
}

const char* OptionText(int32_t textId)
{
    const char* text = GetText(textId);
    return text ? text : "";
}

StaticText* MakeOptionLabel(BaseWindow* parent, int32_t id, int32_t px, int32_t py, const char* text)
{
    OptionsPanel::Design(&px, &py);
    // An empty or null text becomes a single space, so StaticText does not get an empty string.
    auto* label = new StaticText(parent, id, px, py, text && *text ? text : " ", GetDefaultFont(), nullptr, 0, 0, 0);
    label->textColour = kOptionsWhite;
    return label;
}

OptionSwitch MakeOptionSwitch(BaseWindow* parent, int32_t id, int32_t px, int32_t py, int32_t textId, int32_t labelX, int32_t labelY)
{
    OptionSwitch s;
    OptionsPanel::Design(&px, &py);
    s.button = new SimpleButton(parent, id, px, py, "check.bmp", 3, SimpleButton::kToggle);
    s.button->SetCursorBitmap("hand.bmp");
    // The label's place is passed on unscaled because MakeOptionLabel scales it; doing it here too
    // would scale it twice. With textId 0 the label stays null, which Enable allows for.
    if (textId)
        s.label = MakeOptionLabel(parent, 0, labelX, labelY, OptionText(textId));
    return s;
}
