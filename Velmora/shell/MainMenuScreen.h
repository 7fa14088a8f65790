// Screen 3, the main menu: background, title, eight rollover buttons down the right side, the
// player-name box, and the submarine picture of the button under the pointer. In 3D mode the
// picture fades in under a sonar ping and the whole menu goes through the renderer; otherwise
// it is drawn as plain 2D widgets and the picture shows at once.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "Pravel/ComboBox.h"
#include "Velmora/shell/MainMenuFade.h"

class BButton;
class RolloverButton;
class TiledImage;
struct GxImage3;
struct TextureRef;

// The player-name box: a combo box listing the players whose record files the install holds, in
// which a new name can be typed; red borders, white text over the menu.
class PlayerNameBox : public ComboBox {
public:
    static constexpr size_t kMaxName = 30;
    // At (x, y) of the 800 x 600 design screen, 220 x 22; place and width scale with the screen
    // (the text and the drop button keep their size).
    PlayerNameBox(BaseWindow* parent, int32_t id, int32_t x, int32_t y, Font* font);
    void loadMemObjects() override;
    // Shows a name, or (placeholder) a prompt: a click selects it whole and the first key typed
    // takes it away.
    void SetName(const std::string& name, bool placeholder = false);
    // The box's text (at most 30 characters), the prompt included.
    std::string Name() const;
};

// Empties the box and lists the players: the name, without extension, of every "*.log" file (not
// a folder) in the folder, in name order.
void FillPlayerList(ComboBox& box, const std::string& folder);

class MainMenuScreen : public BaseWindow {
public:
    static constexpr int32_t kButtonCount = 8;
    MainMenuScreen(BaseWindow* parent, int32_t width, int32_t height);
    ~MainMenuScreen() override;
    void loadMemObjects() override;
    void unloadMemObjects() override;
    // 3D mode: steps the fade and the ping and renders the menu, then the name box over it.
    void Draw(int32_t force) override;
    int32_t DrawWindow(GxImage3* surface) override;
    int32_t WMChar(int32_t code, int32_t kind) override;
    int32_t handleCommand(int32_t id, intptr_t value) override;

    // The name in the box, refused (text 1260) when empty, holding \ / : * ? " < > | or naming a
    // device; a new name becomes PlayerName and the configuration is written.
    bool CheckPlayerName();

    // A 3D button's frame over the background at its design place, into the background picture;
    // false when there is no background picture to draw into.
    bool DrawButtonFrame(BButton& button, int32_t designX, int32_t designY);
    // Moves on each time the background picture is made again (a button's frame must go in anew).
    uint32_t BackgroundGeneration() const { return backgroundGeneration; }

    double scaleX = 1, scaleY = 1;
    // Drawn through the renderer: the display can, Disable3D is off and the card is no Voodoo.
    bool threeD = false;
    std::array<RolloverButton*, kButtonCount> buttons{};
    std::array<GxImage3*, kButtonCount> pictures{};
    GxImage3* title = nullptr;
    PlayerNameBox* nameBox = nullptr;
    // In 2D the picture of a set index shows while the fade is active; only 3D steps it.
    MenuFade fade;
    MenuPing ping;
    // 3D mode: the 800 x 600 pictures the renderer shows, and the ring's texture.
    std::unique_ptr<TiledImage> backgroundTiles, titleTiles, pictureTiles;
    uint32_t backgroundGeneration = 0;
    TextureRef* pingTexture = nullptr;
    int64_t lastFrame = -1; // the clock at the last 3D frame (-1: none since the menu loaded)

private:
    void Render3D(double dt);
    void Release3D();
};

// Whether the menu is drawn through the renderer.
bool MainMenuIn3D(bool displayCapable, bool disable3D, bool voodoo);

// The eight picture numbers (1 to 35) of the menu: 0..34 shuffled by 245 swaps of two different
// positions, the first eight, plus one.
std::array<int32_t, 8> MenuPictureNumbers(uint32_t seed);
