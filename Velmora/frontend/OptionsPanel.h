// The options screen's panels: the protocol each tab follows over its private copy of one
// configuration block, and what the panels need of the rest of the game.
#pragma once
#include <cstdint>
#include <string>

#include "Pravel/BaseWindow.h"
#include "Velmora/shell/ConfigFile.h"

class HotkeyTable;
class SoundManager;

// The game around the options: the recogniser, the player record, the session, the sound
// manager, the key bindings and the files OK writes. The default is the running game's; tools
// and tests override what they drive.
class OptionsHost {
public:
    enum Session : int32_t { kNoSession, kHost, kClient };
    virtual ~OptionsHost() = default;
    // Whether the voice switches can be set: a recogniser exists or can be started.
    virtual bool SpeechAvailable();
    // False when no player record exists; otherwise its game mode (0 training).
    virtual bool PlayerGameMode(int32_t* mode);
    virtual bool SimulationRunning();
    // The multiplayer session's: none, this machine hosts it, or it is a client.
    virtual Session SessionRole();
    // The host's rules to every player (nothing without a session).
    virtual void SendGameRules(const ConfigRecord& settings);
    // IDYES (6) or IDNO (7).
    virtual int32_t AskYesNo(int32_t textId, const std::string& text, const std::string& caption);
    virtual SoundManager* Sound();
    virtual HotkeyTable* Hotkeys();
    // The configuration file; false with the reason in why when it could not be written.
    virtual bool WriteConfig(std::string* why);
    virtual bool WriteHotkeys(const HotkeyTable& table);
    // The game's message box with text textId's message (already formatted), OK alone.
    virtual void ShowError(int32_t textId, const std::string& text);
    virtual bool GameContainerExists();
    // The kept Graphics settings reach the running mission's 3D views (nothing without one).
    virtual void ApplyGraphics();
    virtual void ShowScreen(int32_t number);
    // Music switched on in the options: the menu's music, or the next of the mission's list.
    virtual void StartMusic();
    virtual void StopMusic();
};
OptionsHost& DefaultOptionsHost();

class OptionsPanel : public BaseWindow {
public:
    static constexpr int32_t kWidth = 525, kHeight = 395;
    OptionsPanel(BaseWindow* parent, const char* name, int32_t id, OptionsHost& host);
    ~OptionsPanel() override;

    // Every control from the block.
    virtual void Refresh() {}
    // The configuration block into the panel.
    virtual void LoadFromSettings() {}
    // The panel's block into the configuration, applied.
    virtual void ApplyToSettings() {}
    // The panel's changes dropped.
    virtual void Revert() {}
    // Mode 0 the start-up defaults, 1 every aid on, 2 every aid off.
    virtual void ResetDefaults(int32_t) {}
    // The screen's picture under the panel as the panel's own ground (controls that show their
    // parent through them repaint from it), bitmaps from the archive "options", then every
    // control from the block.
    void loadMemObjects() override;

    // A point of the 525 x 395 design panel in screen pixels, relative to the panel.
    static void Design(int32_t* x, int32_t* y);

    ConfigRecord block{};

protected:
    OptionsHost& host;
};

// The keys of one section of the configuration copied between two records (the section's
// rows of the key table; the crew companions travel with AutomatedCrew).
void CopyConfigSection(const char* section, const ConfigRecord& from, ConfigRecord& to);
// The section's keys at their start-up defaults in the record.
void ResetConfigSection(const char* section, ConfigRecord& block);
// The values of a row in a record other than the configuration's own.
void* ConfigField(const ConfigKey& row, ConfigRecord& block);
// "SECTION KEY VALUE" lines of a section of the record (bools 0/1, texts as they are).
std::string DescribeConfigSection(const char* section, const ConfigRecord& block);

// A check switch ("check.bmp", 3 frames, toggled: on pressed, off released) with a white label.
class SimpleButton;
class StaticText;
struct OptionSwitch {
    SimpleButton* button = nullptr;
    StaticText* label = nullptr;
    void Set(bool on);
    void Enable(bool on);
    bool Enabled() const;
};
OptionSwitch MakeOptionSwitch(BaseWindow* parent, int32_t id, int32_t x, int32_t y, int32_t textId, int32_t labelX, int32_t labelY);
// The width of a text in the default font, in design units.
int32_t DesignTextWidth(const char* text);
// The text of an id; "" when there is none.
const char* OptionText(int32_t id);
// A white label at a design point of the panel.
StaticText* MakeOptionLabel(BaseWindow* parent, int32_t id, int32_t x, int32_t y, const char* text);
constexpr uint32_t kOptionsWhite = 0xFFFFFF, kOptionsGrey = 0x636363;
