// The main menu: its pictures, buttons, player name and the actions of the buttons, drawn in 2D
// or through the renderer.
#include "Velmora/shell/MainMenuScreen.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

#include "Pravel/ControlBitmap.h"
#include "Pravel/Font.h"
#include "Pravel/SimpleButton.h"
#include "Pravel/Toolkit.h"
#include "Velmora/graphics/GxRendererD3D8.h"
#include "Velmora/shell/ConfigFile.h"
#include "Velmora/shell/GameShell.h"
#include "Velmora/shell/InstallPaths.h"
#include "Velmora/shell/MainWindow.h"
#include "Velmora/shell/ScreenTable.h"
#include "Velmora/shell/ShellSound.h"
#include "Velmora/shell/TextLookup.h"
#include "Velmora/world3d/TiledImage.h"
#include "dibutils/PixelView.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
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

// The 3D menu's button: its frame goes into the menu's background picture, which the renderer
// shows, instead of onto the screen.
class MainMenuButton : public MainMenuFlatButton {
public:
    MainMenuButton(MainMenuScreen* menu, int32_t id, int32_t x, int32_t y, int32_t designX, int32_t designY, const char* bitmap)
        : MainMenuFlatButton(menu, id, x, y, bitmap), m_menu(menu), m_designX(designX), m_designY(designY)
    {
    }
    // The menu redraws every window each frame; the background keeps the frame drawn into it,
    // so only a new frame, or a new background, is drawn again.
    void DrawBody(GxImage3*) override
    {
        const int32_t frame = GetFrameIndex();
        const uint32_t background = m_menu->BackgroundGeneration();
        if (frame == m_drawnFrame && background == m_drawnInto)
            return;
        if (m_menu->DrawButtonFrame(*this, m_designX, m_designY)) {
            m_drawnFrame = frame;
            m_drawnInto = background;
        }
    }

private:
    MainMenuScreen* m_menu;
    int32_t m_designX, m_designY;
    int32_t m_drawnFrame = -1;
    uint32_t m_drawnInto = 0;
};

// The ring's texture lies in the menu's own archive: the renderer reads there while it loads,
// then from the 3D archive again.
TextureRef* LoadPingTexture(GxLayer3Base& layer)
{
    GxRendererD3D8* device = dynamic_cast<GxRendererD3D8*>(layer.Renderer());
    if (!device)
        return layer.Renderer() ? layer.Renderer()->GetTexture("ping", 69) : nullptr;
    const std::string& graphics = layer.Services().graphicsFolder;
    device->folderName = graphics;
    device->archiveName = "mainmenu";
    const std::string loose = std::exchange(device->textureFolder, platform::JoinPath(graphics, "mainmenu"));
    TextureRef* texture = device->GetTexture("ping", 69);
    device->archiveName = "3d";
    device->textureFolder = loose;
    return texture;
}

int32_t Round(double v) { return static_cast<int32_t>(std::lround(v)); }

} // namespace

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

namespace {

// The box's place and width on the 800 x 600 design screen, scaled with the menu; its height is
// the unscaled font's and drop button's.
int32_t ScaledX(int32_t design)
{
    int32_t x = design;
    ScaleToScreen(&x, nullptr, nullptr);
    return std::max(1, x);
}
int32_t ScaledY(int32_t design)
{
    int32_t y = design;
    ScaleToScreen(nullptr, &y, nullptr);
    return std::max(1, y);
}

} // namespace

// The name box's text part: while the prompt stands, a click selects it whole and the first key
// that edits takes it away, so what is typed is the whole name.
class PlayerNameText : public ComboText {
public:
    PlayerNameText(ComboBox* owner, int32_t textId, int32_t pw, int32_t ph, Font* textFont)
        : ComboText(owner, textId, pw, ph, nullptr, textFont, 0)
    {
    }
    void WMLButtonDown(int32_t px, int32_t py) override
    {
        ComboText::WMLButtonDown(px, py);
        SelectPrompt();
    }
    void WMLButtonUp(int32_t px, int32_t py) override
    {
        ComboText::WMLButtonUp(px, py);
        SelectPrompt();
    }
    int32_t WMChar(int32_t code, int32_t kind) override
    {
        // Tab, Return and Escape move on or close; every other key edits the name.
        if (PromptStands() && code != 9 && code != 13 && code != 27)
            SetText("");
        return ComboText::WMChar(code, kind);
    }
    bool PromptStands() const { return !prompt.empty() && GetText() == prompt; }
    void SelectPrompt()
    {
        if (PromptStands())
            Select(0, static_cast<int32_t>(prompt.size()) - 1);
    }
    std::string prompt;
};

PlayerNameBox::PlayerNameBox(BaseWindow* parent, int32_t boxId, int32_t px, int32_t py, Font* boxFont)
    : ComboBox(parent, boxId, 0, ScaledX(px), ScaledY(py), ScaledX(220), 22, ScaledY(300), nullptr, boxFont, "cbbutton.bmp", 20, 0)
{
    // The text part that knows the prompt takes the place of the plain one.
    if (text) {
        const int32_t textW = text->w, textH = text->h;
        delete text;
        text = new PlayerNameText(this, boxId, textW, textH, font);
    }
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
    auto* nameText = static_cast<PlayerNameText*>(text);
    nameText->prompt = placeholder ? shown : std::string();
    nameText->SelectPrompt();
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

bool MainMenuIn3D(bool displayCapable, bool disable3D, bool voodoo) { return displayCapable && !disable3D && !voodoo; }

MainMenuScreen::MainMenuScreen(BaseWindow* parent, int32_t width, int32_t height)
    : BaseWindow(parent, "MainMenu", 0, 0, width, height, kScreenMainMenu), scaleX(width * 0.00125), scaleY(height / 600.0),
      threeD(layer && layer->Renderer() && MainMenuIn3D(Shell().hardwareDevice, g_gameConfig.GetDisable3D(), Shell().voodoo))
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
    // 3D: the pictures at their design size, scaled by the renderer.
    auto load = [this](const char* name) { return threeD ? layer->LoadImage(name, 1, nullptr) : LoadScaledBitmap(name, -1); };
    if (!background)
        background = load("MAIN_MENUrev3a.bmp");
    if (!buttons[0])
        for (size_t i = 0; i < buttons.size(); ++i) {
            const MenuButton& b = kButtons[i];
            const int32_t designX = std::atoi(b.bitmap + 1), designY = std::atoi(std::strchr(b.bitmap, 'y') + 1);
            int32_t bx = designX, by = designY;
            ScaleToScreen(&bx, &by, nullptr);
            if (threeD)
                buttons[i] = new MainMenuButton(this, b.id, bx, by, designX, designY, b.bitmap);
            else
                buttons[i] = new MainMenuFlatButton(this, b.id, bx, by, b.bitmap);
            buttons[i]->SetClickSound("pinged.wav", 0);
        }
    if (threeD) {
        GxRenderer* renderer = layer->Renderer();
        const bool layer565 = layer->PixelMode() == kPixelMode565;
        const uint16_t key = ColorKeyForMode(layer->PixelMode());
        if (!backgroundTiles) {
            backgroundTiles = std::make_unique<TiledImage>(renderer, 800, 600, false, false, layer565, key);
            ++backgroundGeneration;
            if (background)
                backgroundTiles->CopyImage(background, 0, 0, 0, 0, background->width, background->height);
        }
        if (!titleTiles) {
            titleTiles = std::make_unique<TiledImage>(renderer, 800, 600, false, true, layer565, key);
            if (GxImage3* picture = layer->LoadImage("halvorine_x005y005.bmp", 1, nullptr)) {
                titleTiles->CopyImage(picture, 0, 0, 10, 10, picture->width, picture->height);
                layer->FreeImage(picture);
            }
        }
        if (!pictureTiles)
            pictureTiles = std::make_unique<TiledImage>(renderer, 800, 600, false, true, layer565, key);
        if (!pingTexture)
            pingTexture = LoadPingTexture(*layer);
    } else if (!title) {
        title = LoadScaledBitmap("halvorine_x005y005.bmp", -1);
    }
    const std::array<int32_t, 8> numbers = MenuPictureNumbers(static_cast<uint32_t>(platform::Milliseconds()));
    for (size_t i = 0; i < pictures.size(); ++i)
        if (!pictures[i]) {
            char name[32];
            std::snprintf(name, sizeof name, "sub%02d_x070y180.bmp", numbers[i]);
            pictures[i] = load(name);
        }
    lastFrame = -1;
    if (!nameBox) {
        nameBox = new PlayerNameBox(this, kNameBoxId, 536, 28, GetDefaultFont());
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
    Release3D();
    BaseWindow::unloadMemObjects();
}

void MainMenuScreen::Release3D()
{
    for (std::unique_ptr<TiledImage>* tiles : {&backgroundTiles, &titleTiles, &pictureTiles})
        tiles->reset();
    if (pingTexture && layer && layer->Renderer())
        layer->Renderer()->ReleaseTexture(pingTexture);
    pingTexture = nullptr;
}

bool MainMenuScreen::DrawButtonFrame(BButton& button, int32_t designX, int32_t designY)
{
    if (!layer || !backgroundTiles || !background || button.w <= 0 || button.h <= 0)
        return false;
    // The frame's colour-keyed pixels show the background: both are put together first.
    GxImage3* piece = layer->CreateImage(button.w, button.h, 16, 1, nullptr);
    if (!piece)
        return false;
    layer->DrawImage(background, designX, designY, button.w, button.h, piece, 0, 0, false, 1.0f);
    button.DrawFrameTo(piece, 0, 0, button.w, button.h, button.GetFrameIndex());
    backgroundTiles->CopyImage(piece, 0, 0, designX, designY, button.w, button.h);
    layer->FreeImage(piece);
    return true;
}

void MainMenuScreen::Draw(int32_t force)
{
    if (!threeD) {
        BaseWindow::Draw(force);
        return;
    }
    if (!visible || !layer)
        return;
    if (redrawCount > 0)
        --redrawCount;
    for (RolloverButton* button : buttons)
        if (button && button->visible)
            button->Draw(force);
    const int64_t now = platform::Milliseconds();
    const double dt = lastFrame < 0 ? 0.0 : static_cast<double>(now - lastFrame) * 0.001;
    lastFrame = now;
    const int32_t shown = fade.Step(dt, ping);
    if (shown >= 0 && pictureTiles)
        if (GxImage3* picture = pictures[static_cast<size_t>(shown)])
            pictureTiles->CopyImage(picture, 0, 0, 70, 180, picture->width, picture->height);
    layer->UnlockScreen();
    Render3D(dt);
    layer->LockScreen();
    if (nameBox && nameBox->visible)
        nameBox->Draw(1);
    // The rendered menu covers the whole screen each frame: boxes over it paint again.
    InvalidateRootWindows();
}

void MainMenuScreen::Render3D(double dt)
{
    GxRenderer* r = layer->Renderer();
    if (!r)
        return;
    GxRect rect{};
    GetWindowRect(this, &rect);
    r->SetViewport(rect.left, rect.top, w, h);
    r->BeginScene();
    r->Clear(3);
    r->SetPerspective(1.0472f, h > 0 ? static_cast<float>(w) / static_cast<float>(h) : 1.0f, 1.0f, 5000.0f);
    r->SetCameraView(0, 0, 0, 0, 0, 0);
    r->SetFog(0, 0, 0, 0, 0, 0, 0);
    r->MatrixMode(0);
    r->PushIdentity();
    const float sx = static_cast<float>(scaleX), sy = static_cast<float>(scaleY);
    if (backgroundTiles)
        backgroundTiles->DrawScaled(255, sx, sy, 0, 0);
    if (fade.active && pictureTiles)
        pictureTiles->DrawScaled(fade.Opacity(), sx, sy, 0, 0);
    if (ping.Advance(dt) && pingTexture) {
        r->PushRenderState();
        r->PushTextureStages();
        r->SetBlendMode(2);
        r->SetZWrite(0);
        r->SetZTest(0);
        r->SetTextureClamp(0);
        r->PushTexture(pingTexture, 0);
        r->DrawSquare(-0.34f, -0.066f, 1.0f, 0, 0, 0, ping.Size(), ping.Colour());
        r->PopTexture(0);
        r->PopTextureStages();
        r->PopRenderState();
    }
    if (titleTiles)
        titleTiles->DrawScaled(255, sx, sy, 0, 0);
    r->PopMatrix();
    r->EndScene();
}

int32_t MainMenuScreen::DrawWindow(GxImage3* surface)
{
    BaseWindow::DrawWindow(surface);
    if (!layer)
        return 1;
    if (fade.active && fade.index >= 0 && pictures[static_cast<size_t>(fade.index)])
        layer->DrawImageTo(pictures[static_cast<size_t>(fade.index)], 0, 0, surface, Round(70 * scaleX), Round(180 * scaleY), true);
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
        // The picture of the button under the pointer: in 3D it fades in with the frames, in 2D
        // it shows at once while its index is set.
        if (value == 1)
            fade.Enter(static_cast<int32_t>(at - std::begin(kFadeOrder)));
        else
            fade.Leave();
        if (!threeD)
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
    case 213:
        if (CheckPlayerName()) {
            if (Shell().services)
                Shell().services->EndMissionChoice();
            if (command == 212)
                DestroyScreen(kScreenMissionSelect);
            ShowScreen(command == 212 ? kScreenMultiplayer : kScreenMissionEditor, true);
        }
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
