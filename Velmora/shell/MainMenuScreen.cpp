// The main menu in 2D: its pictures, buttons, player name and the actions of the buttons.
#include "Velmora/shell/MainMenuScreen.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <vector>

#include "Pravel/ControlBitmap.h"
#include "Pravel/Font.h"
#include "Pravel/SimpleButton.h"
#include "Pravel/Toolkit.h"
#include "Velmora/shell/ConfigFile.h"
#include "Velmora/shell/GameShell.h"
#include "Velmora/shell/InstallPaths.h"
#include "Velmora/shell/MainWindow.h"
#include "Velmora/shell/ScreenTable.h"
#include "Velmora/shell/ShellSound.h"
#include "Velmora/shell/TextLookup.h"
#include "platform/Clock.h"
#include "platform/Rand15.h"
#include "platform/window/WindowMessages.h"

namespace {

struct MenuButton {
    int32_t id;
    const char* bitmap;
};
// In creation order; the picture index of a button is its place in the fade order.
constexpr MenuButton kButtons[MainMenuScreen::kButtonCount] = {
    {210, "x600y115.bmp"}, {211, "x600y165.bmp"}, {212, "x550y215.bmp"}, {213, "x475y265.bmp"},
    {214, "x490y315.bmp"}, {216, "x600y365.bmp"}, {215, "x505y415.bmp"}, {217, "x615y465.bmp"},
};
constexpr int32_t kFadeOrder[MainMenuScreen::kButtonCount] = {210, 211, 213, 212, 214, 216, 215, 217};
constexpr int32_t kNameBoxId = 218;

// The menu's buttons tell it when the pointer comes and goes (kinds 1 and 2; 0 is a click).
class MainMenuFlatButton : public RolloverButton {
public:
    MainMenuFlatButton(BaseWindow* parent, int32_t id, int32_t x, int32_t y, const char* bitmap)
        : RolloverButton(parent, id, x, y, bitmap, 4, kPush)
    {
    }
    void WMMouseEnter(BaseWindow* previous, int32_t px, int32_t py) override
    {
        RolloverButton::WMMouseEnter(previous, px, py);
        SendWindowCommand(parent, id, 1);
    }
    void WMMouseLeave(BaseWindow* next) override
    {
        RolloverButton::WMMouseLeave(next);
        SendWindowCommand(parent, id, 2);
    }
};

int32_t Round(double v) { return static_cast<int32_t>(std::lround(v)); }

std::string Lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

bool IsRefusedPlayerName(const std::string& name)
{
    if (name.empty() || name.find_first_of("\\/:*?\"<>|") != std::string::npos)
        return true;
    // The device names, also with an extension ("con.txt").
    const std::string stem = Lower(name.substr(0, name.find('.')));
    for (const char* device : {"con", "prn", "aux", "nul", "clock$"})
        if (stem == device)
            return true;
    return stem.size() == 4 && (stem.compare(0, 3, "com") == 0 || stem.compare(0, 3, "lpt") == 0) && stem[3] >= '1' && stem[3] <= '9';
}

std::array<int32_t, 8> MenuPictureNumbers(uint32_t seed)
{
    platform::Rand15 random(seed);
    std::array<int32_t, 35> all{};
    for (int32_t i = 0; i < 35; ++i)
        all[static_cast<size_t>(i)] = i;
    for (int32_t swap = 0; swap < 245; ++swap) {
        const int32_t a = random.Next() % 35;
        int32_t b = random.Next() % 35;
        while (b == a)
            b = random.Next() % 35;
        std::swap(all[static_cast<size_t>(a)], all[static_cast<size_t>(b)]);
    }
    std::array<int32_t, 8> out{};
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = all[i] + 1;
    return out;
}

PlayerNameBox::PlayerNameBox(BaseWindow* parent, int32_t boxId, int32_t px, int32_t py, Font* boxFont)
    : ComboBox(parent, boxId, 0, px, py, 220, 22, 300, nullptr, boxFont, "cbbutton.bmp", 20, 0)
{
    SetBorderColor(0x0000FF); // red, 0x00BBGGRR
    SetListBorder(1, 0x0000FF);
    SetTextColor(0xFFFFFF);
    SetTransparent();
    if (text)
        text->SetMaxLength(static_cast<int32_t>(kMaxName));
}

void PlayerNameBox::SetName(const std::string& name, bool placeholder)
{
    if (!text)
        return;
    const std::string shown = name.substr(0, kMaxName);
    text->SetText(shown.c_str());
    // The prompt stands selected, so that the first character typed replaces it.
    if (placeholder && !shown.empty())
        text->Select(0, static_cast<int32_t>(shown.size()) - 1);
}

void PlayerNameBox::loadMemObjects()
{
    // Its drop button and list come from the archive "shared", whatever the menu has selected.
    ArchiveScope shared("shared");
    ComboBox::loadMemObjects();
}

std::string PlayerNameBox::Name() const
{
    // What the box shows is the name, the prompt too: a newcomer who clicks on at once plays as
    // the prompt's captain rather than meeting a refusal.
    const std::string typed = text ? text->GetText() : std::string();
    return typed.substr(0, kMaxName);
}

void FillPlayerList(ComboBox& box, const std::string& folder)
{
    box.RemoveAllItems();
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::filesystem::path& path = entry.path();
        std::string extension = path.extension().string();
        for (char& c : extension)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::error_code kind;
        if (extension == ".log" && !entry.is_directory(kind) && !path.stem().empty())
            names.push_back(path.stem().string());
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names)
        box.AddItem(name.c_str());
}

MainMenuScreen::MainMenuScreen(BaseWindow* parent, int32_t width, int32_t height)
    : BaseWindow(parent, "MainMenu", 0, 0, width, height, kScreenMainMenu), scaleX(width * 0.00125), scaleY(height / 600.0)
{
}

MainMenuScreen::~MainMenuScreen() { unloadMemObjects(); }

void MainMenuScreen::loadMemObjects()
{
    if (!layer)
        return;
    // The archive stays selected: the widgets load their bitmaps from it when they are shown.
    GxArchiveReader& archive = *layer->Services().archive;
    archive.SetArchiveDirectory(layer->Services().graphicsFolder.c_str());
    archive.SelectArchive("mainmenu");
    if (!background)
        background = LoadScaledBitmap("MAIN_MENUrev3a.bmp", -1);
    if (!buttons[0])
        for (size_t i = 0; i < buttons.size(); ++i) {
            const MenuButton& b = kButtons[i];
            int32_t bx = std::atoi(b.bitmap + 1), by = std::atoi(std::strchr(b.bitmap, 'y') + 1);
            ScaleToScreen(&bx, &by, nullptr);
            buttons[i] = new MainMenuFlatButton(this, b.id, bx, by, b.bitmap);
            buttons[i]->SetClickSound("pinged.wav", 0);
        }
    if (!title)
        title = LoadScaledBitmap("halvorine_x005y005.bmp", -1);
    const std::array<int32_t, 8> numbers = MenuPictureNumbers(static_cast<uint32_t>(platform::Milliseconds()));
    for (size_t i = 0; i < pictures.size(); ++i)
        if (!pictures[i]) {
            char name[32];
            std::snprintf(name, sizeof name, "sub%02d_x070y180.bmp", numbers[i]);
            pictures[i] = LoadScaledBitmap(name, -1);
        }
    if (!nameBox) {
        int32_t nx = 536, ny = 28;
        ScaleToScreen(&nx, &ny, nullptr);
        nameBox = new PlayerNameBox(this, kNameBoxId, nx, ny, GetDefaultFont());
        nameBox->Show();
    }
    FillPlayerList(*nameBox, GetInstallFolders().root);
    if (g_config.PlayerName[0]) {
        nameBox->SetName(g_config.PlayerName);
    } else {
        const char* prompt = GetText(1257);
        nameBox->SetName(prompt ? prompt : "", true);
    }
    PlayMainMenuMusic();
    BaseWindow::loadMemObjects();
    InvalidateTree();
}

void MainMenuScreen::unloadMemObjects()
{
    if (!layer)
        return;
    for (GxImage3*& picture : pictures) {
        layer->FreeImage(picture);
        picture = nullptr;
    }
    layer->FreeImage(title);
    title = nullptr;
    BaseWindow::unloadMemObjects();
}

int32_t MainMenuScreen::DrawWindow(GxImage3* surface)
{
    BaseWindow::DrawWindow(surface);
    if (!layer)
        return 1;
    if (fadeActive && fadeIndex >= 0 && pictures[static_cast<size_t>(fadeIndex)])
        layer->DrawImageTo(pictures[static_cast<size_t>(fadeIndex)], 0, 0, surface, Round(70 * scaleX), Round(180 * scaleY), true);
    if (title)
        layer->DrawImageTo(title, 0, 0, surface, Round(10 * scaleX), Round(10 * scaleY), true);
    return 1;
}

int32_t MainMenuScreen::WMChar(int32_t, int32_t) { return 0; }

bool MainMenuScreen::CheckPlayerName()
{
    const std::string name = nameBox ? nameBox->Name() : std::string();
    if (IsRefusedPlayerName(name)) {
        const char* text = GetText(1260);
        const char* caption = GetText(1258);
        ShowMessageBox(text ? text : "", caption ? caption : "", platform::MB_OK);
        return false;
    }
    if (name != g_config.PlayerName) {
        std::snprintf(g_config.PlayerName, sizeof g_config.PlayerName, "%s", name.c_str());
        WriteConfigFile();
    }
    return true;
}

int32_t MainMenuScreen::handleCommand(int32_t command, intptr_t value)
{
    const int32_t* at = std::find(std::begin(kFadeOrder), std::end(kFadeOrder), command);
    if (at == std::end(kFadeOrder))
        return 0;
    if (value == 1 || value == 2) {
        // The picture of the button under the pointer; in 2D it shows without fading.
        if (value == 1) {
            fadeActive = true;
            fadeIndex = static_cast<int32_t>(at - std::begin(kFadeOrder));
        } else if (fadeActive) {
            fadeActive = false;
            fadeIndex = -1;
        }
        InvalidateTree();
        return 1;
    }
    switch (command) {
    case 217: {
        const char* text = GetText(1259);
        const char* caption = GetText(1258);
        if (ShowMessageBox(text ? text : "", caption ? caption : "", platform::MB_OKCANCEL) == 3) {
            // The credits end the program; a build without them ends it here.
            ShowScreen(kScreenCredits, true);
            if (!GetScreen(kScreenCredits))
                DestroyMainWindow();
        } else
            ShowScreen(kScreenMainMenu, true);
        return 1;
    }
    case 210:
    case 211:
        if (CheckPlayerName()) {
            if (Shell().services)
                Shell().services->BeginMissionChoice(command == 211 ? 2 : 1);
            ShowScreen(kScreenMissionSelect, true);
        }
        return 1;
    case 212:
        if (CheckPlayerName()) {
            DestroyScreen(kScreenMissionSelect);
            ShowScreen(kScreenMultiplayer, true);
        }
        return 1;
    case 213:
        if (CheckPlayerName())
            ShowScreen(kScreenMissionEditor, true);
        return 1;
    case 214:
        if (CheckPlayerName())
            ShowScreen(kScreenLogBook, true);
        return 1;
    case 216:
        if (CheckPlayerName())
            ShowScreen(kScreenOptions, true);
        return 1;
    case 215:
        if (CheckPlayerName())
            ShowScreen(kScreenReference, true);
        return 1;
    default:
        return 0;
    }
}
