// Screen 3, the main menu, drawn in 2D: background, title, eight rollover buttons down the right
// side, the player-name box, and the submarine picture of the button under the pointer.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "Pravel/ComboBox.h"

class RolloverButton;
struct GxImage3;

// The player-name box: a combo box listing the players whose record files the install holds, in
// which a new name can be typed; red borders, white text over the menu.
class PlayerNameBox : public ComboBox {
public:
    static constexpr size_t kMaxName = 30;
    PlayerNameBox(BaseWindow* parent, int32_t id, int32_t x, int32_t y, Font* font);
    void loadMemObjects() override;
    // Shows a name, or (placeholder) a prompt that stands selected, so that typing replaces it.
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
    int32_t DrawWindow(GxImage3* surface) override;
    int32_t WMChar(int32_t code, int32_t kind) override;
    int32_t handleCommand(int32_t id, intptr_t value) override;

    // The name in the box, refused (text 1260) when empty, holding \ / : * ? " < > | or naming a
    // device; a new name becomes PlayerName and the configuration is written.
    bool CheckPlayerName();

    double scaleX = 1, scaleY = 1;
    std::array<RolloverButton*, kButtonCount> buttons{};
    std::array<GxImage3*, kButtonCount> pictures{};
    GxImage3* title = nullptr;
    PlayerNameBox* nameBox = nullptr;
    bool fadeActive = false;
    int32_t fadeIndex = -1;
};

// True for names a file cannot take: empty, the characters \ / : * ? " < > |, or a device name.
bool IsRefusedPlayerName(const std::string& name);
// The eight picture numbers (1 to 35) of the menu: 0..34 shuffled by 245 swaps of two different
// positions, the first eight, plus one.
std::array<int32_t, 8> MenuPictureNumbers(uint32_t seed);
