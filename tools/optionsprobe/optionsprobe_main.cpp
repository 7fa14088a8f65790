// optionsprobe: builds the options screen off-screen on an install, runs steps on it (tabs,
// commands, keys, OK, Cancel) and prints what its panels hold.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Pravel/BButton.h"
#include "Pravel/BaseWindow.h"
#include "Pravel/Font.h"
#include "Pravel/ListBox.h"
#include "Pravel/Scheduler.h"
#include "Pravel/Toolkit.h"
#include "Velmora/frontend/EditCommandPanel.h"
#include "Velmora/frontend/GraphicOptionsPanel.h"
#include "Velmora/frontend/MultiplayerOptionsPanel.h"
#include "Velmora/frontend/OptionsGauge.h"
#include "Velmora/frontend/OptionsScreen.h"
#include "Velmora/frontend/OptionsTabs.h"
#include "Velmora/graphics/GxIndexArchiveReader.h"
#include "Velmora/graphics/GxLayer3D3D.h"
#include "tools/ProbeScreen.h"
#include "Velmora/shell/ConfigFile.h"
#include "Velmora/shell/DebugPrint.h"
#include "Velmora/shell/HotkeyTable.h"
#include "Velmora/shell/InstallPaths.h"
#include "Velmora/shell/TextLookup.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "platform/window/InputScript.h"
#include "platform/window/WindowMessages.h"

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: optionsprobe [--root DIR] [--session none|host|client] [--training] [--no] [--recogniser] STEP...\n"
                         "  STEP: tab ID | cmd ID[,VALUE] | key [Shift+|Ctrl+|Alt+]NAME | ok | cancel | print\n");
    return 2;
}

// The game around the screen as the steps set it up; what it writes is reported.
class ProbeHost : public OptionsHost {
public:
    // These are set from the command line before the screen is built and answer its questions
    // about the game. The training flag alone decides the game mode, whether a simulation runs and
    // whether a game container exists.
    Session session = kNoSession;
    bool training = false;
    bool answerNo = false;
    bool recogniser = false;
    // Borrowed from main, which keeps the table alive until the screen has been deleted.
    HotkeyTable* keys = nullptr;

    bool SpeechAvailable() override { return recogniser; }

    Session SessionRole() override { return session; }
    // The mode is written only when the result is true, so a caller must not read it after false.
    bool PlayerGameMode(int32_t* mode) override
    {
        if (!training)
            return false;
        *mode = 0;
        return true;
    }
    bool SimulationRunning() override { return training; }
    void SendGameRules(const ConfigRecord&) override { std::printf("rules sent\n"); }
    // No box is opened and nobody is waited for: the text id is printed and the answer is yes
    // unless --no was given.
    int32_t AskYesNo(int32_t textId, const std::string&, const std::string&) override
    {
        std::printf("box %d\n", textId);
        return answerNo ? platform::IDNO : platform::IDYES;
    }
    // There is no sound manager in this tool, so the screen has to cope with null.
    SoundManager* Sound() override { return nullptr; }
    HotkeyTable* Hotkeys() override { return keys; }
    // This is not a dry run: a step that saves goes through to WriteConfigFile, and the result and
    // the reason are passed back to the screen as usual.
    bool WriteConfig(std::string* why) override
    {
        const bool ok = WriteConfigFile(why);
        std::printf(ok ? "wrote halvorine.ini\n" : "could not write halvorine.ini\n");
        return ok;
    }
    void ShowError(int32_t textId, const std::string&) override { std::printf("box %d\n", textId); }
    bool WriteHotkeys(const HotkeyTable& table) override
    {
        // The base class does the writing. The qualified name is needed, as a plain call would
        // come back to this override without end.
        const bool ok = OptionsHost::WriteHotkeys(table);
        std::printf(ok ? "wrote Hotkeys.txt\n" : "could not write Hotkeys.txt\n");
        return ok;
    }
    bool GameContainerExists() override { return training; }
    void ApplyGraphics() override { std::printf("graphics applied\n"); }
    void ShowScreen(int32_t number) override { std::printf("return %d\n", number); }
    void StartMusic() override { std::printf("music on\n"); }
    void StopMusic() override { std::printf("music off\n"); }
};

// A dynamic_cast of null gives null, so a control that does not exist prints 0 just like a
// disabled one.
int32_t Enabled(BaseWindow* w)
{
    auto* widget = dynamic_cast<BaseWidget*>(w);
    return widget && widget->enabled ? 1 : 0;
}

// The text between the list's tab marks: command, then key.
void PrintRows(EditCommandPanel& panel)
{
    listbox* list = panel.List();
    if (!list)
        return;
    for (int32_t i = 0; i < list->GetItemCount(); ++i) {
        // A row without text becomes an empty string, since building a std::string from null is
        // undefined.
        const std::string text = list->ItemText(i) ? list->ItemText(i) : "";
        const size_t one = text.find('\x01'), two = text.find('\x02');
        // For a row of \x01, "Fire", \x02, "F" the marks are at 0 and 5, so the command is the 4
        // characters from 1 and the key is what follows 5. A row without both marks is printed
        // whole as the command.
        const std::string command = one != std::string::npos && two != std::string::npos ? text.substr(one + 1, two - one - 1) : text;
        const std::string key = two != std::string::npos ? text.substr(two + 1) : "";
        std::printf("row %d %d \"%s\" \"%s\"\n", panel.Category(), i, platform::PrintableName(command).c_str(),
                    platform::PrintableName(key).c_str());
    }
}

void Print(OptionsScreen& screen)
{
    // Pairs each panel with the config section that describes its block. Panel 9409 is missing
    // because it holds key rows, which PrintRows prints further down.
    const struct {
        int32_t panel;
        const char* section;
    } blocks[] = {{9405, "Cheats"}, {9406, "Graphics"}, {9407, "AutomatedCrew"}, {9408, "Sound"}, {9410, "MultiPlayer"}};
    for (const auto& b : blocks)
        if (OptionsPanel* panel = screen.GetPanel(b.panel)) {
            // Texts come from the install's file as they are: no byte of them reaches the
            // terminal as a control sequence.
            const std::string lines = DescribeConfigSection(b.section, panel->block);
            for (size_t at = 0; at < lines.size();) {
                // The min handles a last line with no line break: for "a\nb" the ends are 1 and 3,
                // and at then becomes 4, past the size, which ends the loop.
                const size_t end = std::min(lines.find('\n', at), lines.size());
                std::printf("%s\n", platform::PrintableName(std::string_view(lines).substr(at, end - at)).c_str());
                at = end + 1;
            }
        }
    // Null if the screen has no such panel; the loops below test the pointer in their conditions
    // and then print nothing.
    auto* sound = dynamic_cast<SoundOptionsPanel*>(screen.GetPanel(9408));
    for (int32_t id = 606; sound && id <= 609; ++id)
        if (OptionsGauge* gauge = sound->Gauge(id))
            std::printf("level %d %d\n", id, gauge->Level());
    auto* mp = dynamic_cast<MultiplayerOptionsPanel*>(screen.GetPanel(9410));
    // The range is walked whole, and ids that have no switch are skipped without a line.
    for (int32_t id = 700; mp && id <= 718; ++id)
        if (CycleButton* b = mp->Switch(id))
            std::printf("frame %d %d %d\n", id, b->GetFrameIndex(), b->enabled ? 1 : 0);
    if (auto* controls = dynamic_cast<EditCommandPanel*>(screen.GetPanel(9409)))
        PrintRows(*controls);
    if (sound)
        std::printf("enabled 601 %d\n", sound->Switch(601).Enabled() ? 1 : 0);
    if (OptionsPanel* crew = screen.GetPanel(9407))
        for (int32_t id = 500; id <= 503; ++id)
            std::printf("enabled %d %d\n", id, Enabled(crew->FindChildById(id)));
    if (auto* graphics = dynamic_cast<GraphicOptionsPanel*>(screen.GetPanel(9406)))
        std::printf("enabled 318 %d\n", Enabled(graphics->Control(318)));
    for (int32_t id = 602; sound && id <= 605; ++id)
        std::printf("enabled %d %d\n", id, sound->Switch(id).Enabled() ? 1 : 0);
    std::fflush(stdout);
}

// "Shift+F": the modifiers' states, then the key as the input scripts name it.
bool SendKey(OptionsScreen& screen, std::string name)
{
    // The high bit marks a key as held, as in the Windows keyboard state array.
    uint8_t shift = 0, ctrl = 0, alt = 0;
    // Prefixes are taken off one at a time in any order, so "Ctrl+Shift+F" sets both states and
    // leaves "F".
    for (;;) {
        if (name.rfind("Shift+", 0) == 0) {
            shift = 0x80;
            name = name.substr(6);
        } else if (name.rfind("Ctrl+", 0) == 0) {
            ctrl = 0x80;
            name = name.substr(5);
        } else if (name.rfind("Alt+", 0) == 0) {
            alt = 0x80;
            name = name.substr(4);
        } else {
            break;
        }
    }
    // The name is wrapped in a one-line input script and given to the script parser, so keys have
    // the same names here as there. Only the first event it yields is used.
    const std::string line = "0 key " + name + "\n";
    std::vector<platform::ScriptedEvent> events;
    std::string why;
    if (!platform::ParseInputScript(reinterpret_cast<const uint8_t*>(line.data()), line.size(), events, &why) || events.empty()) {
        std::fprintf(stderr, "optionsprobe: no key \"%s\"\n", platform::PrintableName(name).c_str());
        return false;
    }
    const platform::ScriptedEvent& e = events.front();
    // Laid out as the lParam of WM_KEYDOWN: repeat count 1 in the low word, the scan code from bit
    // 16 and the extended flag in bit 24. Scan code 0x21, not extended, gives 0x00210001.
    const intptr_t data = (static_cast<intptr_t>(e.scanCode) << 16) | (static_cast<intptr_t>(e.extended ? 1 : 0) << 24) | 1;
    // Only the key panel captures keys. With another panel in front the key is still checked for a
    // valid name, then dropped, and the step counts as done.
    if (auto* controls = dynamic_cast<EditCommandPanel*>(screen.CurrentPanel()))
        controls->CaptureKey(e.virtualKey, data, &shift, &ctrl, &alt);
    return true;
}

// Base 0 accepts decimal, 0x for hex and a leading 0 for octal, so "010" is 8. The empty string is
// refused separately because strtol leaves end on its terminator, as if all of it had been read.
// The value is overwritten even when the result is false.
bool ParseNumber(const std::string& text, long& value)
{
    char* end = nullptr;
    value = std::strtol(text.c_str(), &end, 0);
    return !text.empty() && end && *end == '\0';
}

} // namespace

int main(int argc, char** argv)
{
    std::string root;
    ProbeHost host;
    int first = 1;
    for (; first < argc; ++first) {
        const std::string arg = argv[first];
        if (arg == "--root" && first + 1 < argc) {
            root = argv[++first];
        } else if (arg == "--session" && first + 1 < argc) {
            const std::string s = argv[++first];
            if (s == "none")
                host.session = OptionsHost::kNoSession;
            else if (s == "host")
                host.session = OptionsHost::kHost;
            else if (s == "client")
                host.session = OptionsHost::kClient;
            else
                return Usage();
        } else if (arg == "--training") {
            host.training = true;
        } else if (arg == "--recogniser") {
            host.recogniser = true;
        } else if (arg == "--no") {
            host.answerNo = true;
        } else if (arg.rfind("--", 0) == 0) {
            // Also reached by --root or --session as the last argument, since they match above
            // only when a value follows.
            return Usage();
        } else {
            // The first word without dashes ends the options; first then marks where the steps
            // begin.
            break;
        }
    }
    if (std::getenv("VELMORA_DEBUG"))
        SetDebugOutput(true);
    if (!root.empty()) {
        // A pipe or device named as the install would only be read as an empty one.
        std::error_code error;
        if (!std::filesystem::is_directory(root, error)) {
            std::fprintf(stderr, "%s: %s is not a folder\n", "optionsprobe", platform::PrintableName(root).c_str());
            return 1;
        }
        MutableInstallFolders() = InstallFoldersUnder(root);
    } else if (!ReadInstallPaths()) {
        std::fprintf(stderr, "optionsprobe: no install in the settings store (give --root DIR)\n");
        return 1;
    }
    // The folders are settled by now, from --root or from the stored settings, and the text
    // catalog and the graphics below are found through them.
    const InstallFolders& folders = GetInstallFolders();
    LoadConfigFile();
    // A missing catalog only gives a warning, and the run goes on without it.
    if (!LoadTextLibrary(platform::JoinPath(folders.root, "LexmoorE.dll").c_str()))
        std::fprintf(stderr, "optionsprobe: no text catalog in %s\n", folders.root.c_str());
    HotkeyTable keys;
    // LoadConfigFile must have run, since these strings come from g_config. The table tells the
    // four apart by position, so their order matters.
    const char* const strings[4] = {g_config.SpecialKeys, g_config.GeneralKeys, g_config.MapKeys, g_config.Keys3D};
    keys.LoadFromConfig(strings);
    host.keys = &keys;

    ProbeScreen display;
    if (!display.Open(folders.graphics, "optionsprobe"))
        return 1;

    int status = 0;
    {
        // The block ends the life of the top window before the display is closed and the text
        // library freed.
        BaseWindow top(nullptr, "top", 0, 0, 800, 600, 0);
        auto* screen = new OptionsScreen(&top, 800, 600, &host);
        top.AddOverlay(screen);
        screen->SetReturnScreen(3);
        top.Show();
        top.AttachPopup(screen);
        // A step that fails sets status, which ends the loop. The steps before it have already
        // taken effect, including any file they wrote.
        for (int i = first; i < argc && status == 0; ++i) {
            const std::string step = argv[i];
            long id = 0, value = 0;
            // A tab step with a missing or bad number matches no branch and ends in the usage
            // message.
            if (step == "tab" && i + 1 < argc && ParseNumber(argv[i + 1], id)) {
                ++i;
                SendWindowCommand(screen, static_cast<int32_t>(id), 1);
            } else if (step == "cmd" && i + 1 < argc) {
                std::string arg = argv[++i];
                const size_t comma = arg.find(',');
                // "cmd 601,1" has its comma at 3 and gives id 601 with value 1. With no comma,
                // substr takes the whole argument and value stays 0.
                if (!ParseNumber(arg.substr(0, comma), id) || (comma != std::string::npos && !ParseNumber(arg.substr(comma + 1), value))) {
                    status = Usage();
                    break;
                }
                // Commands go to the panel in front, where its controls are, and to the screen
                // itself only if no panel is open. The tab, ok and cancel steps go to the screen
                // directly.
                BaseWindow* target = screen->CurrentPanel() ? static_cast<BaseWindow*>(screen->CurrentPanel()) : screen;
                SendWindowCommand(target, static_cast<int32_t>(id), value);
            } else if (step == "key" && i + 1 < argc) {
                if (!SendKey(*screen, argv[++i]))
                    status = 1;
            } else if (step == "ok") {
                SendWindowCommand(screen, OptionsScreen::kOk, 0);
            } else if (step == "cancel") {
                SendWindowCommand(screen, OptionsScreen::kCancel, 0);
            } else if (step == "print") {
                Print(*screen);
            } else {
                status = Usage();
            }
            std::fflush(stdout);
        }
        // Both of top's links to the screen are undone before the delete; otherwise top, which
        // lives to the end of the block, would be left with pointers to freed memory.
        top.AttachPopup(nullptr);
        top.RemoveOverlay(screen);
        delete screen;
    }
    display.Close();
    FreeTextLibrary();
    return status;
}
