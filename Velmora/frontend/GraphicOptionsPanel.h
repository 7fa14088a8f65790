// The 3D tab: the Graphics section's detail switches, the adapter and mode lists that switch the
// display at once, and the preview of the sea that follows the switches.
#pragma once
#include <array>
#include <string>
#include <vector>

#include "Velmora/frontend/DisplaySwitch.h"
#include "Velmora/frontend/OptionsPanel.h"

class ComboBox;
class RadioGroup;
class StaticText;

// "R5G5B5", "R5G6B5", "R8B8B8", else "UNSUPPORTED".
const char* PixelKindName(int32_t kind);
// The mode list of an adapter: device 0's modes at least 800 wide, "W x H KIND", with the mode
// number (index in the device's list) of each.
struct ModeItem {
    std::string text;
    int32_t mode;
};
std::vector<ModeItem> ModeListItems(const AdapterInfo& adapter);

// The preview's sea floor and clock.
struct PreviewFloor {
    static constexpr int32_t kSide = 257;
    std::vector<float> grid; // kSide x kSide
    void Generate();
    // The floor height under (x, y) in metres.
    double HeightAt(double x, double y) const;
};
// The preview's time of day in seconds.
double PickPreviewTime(bool underwater, bool night, bool embm);
// The scene's ground height callback: the floor of the shown 3D tab, -500 without one.
double PreviewGroundHeight(double x, double y);

class GraphicOptionsPanel : public OptionsPanel {
public:
    GraphicOptionsPanel(BaseWindow* parent, OptionsHost& host, DisplayDevice* device = nullptr);
    ~GraphicOptionsPanel() override;
    void Refresh() override;
    void LoadFromSettings() override;
    void ApplyToSettings() override;
    void Revert() override;
    void ResetDefaults(int32_t mode) override;
    void loadMemObjects() override;
    void unloadMemObjects() override;
    void Show() override;
    void Hide() override;
    int32_t WMChar(int32_t code, int32_t kind) override;
    int32_t handleCommand(int32_t id, intptr_t value) override;

    // Both lists only from the main menu: no display switch under a running mission.
    void EnableDisplayLists(int32_t returnScreen);
    // True when Revert would switch the display back.
    bool RevertSwitchesDisplay() const;
    // The adapter list's item chosen (0 = none chosen), as the list reports it.
    void ChooseAdapterItem(int32_t item);
    void ChooseModeItem(int32_t item);
    void FillModeList(int32_t adapterIndex);

    // The preview exists only once the 3D world scene is there; until then nothing is made and
    // the frame-rate label shows 0.
    void CreatePreview();
    void DestroyPreview();

    ComboBox* AdapterList() const { return adapters; }
    ComboBox* ModeList() const { return modes; }
    const std::vector<ModeItem>& ModeItems() const { return modeItems; }
    BaseWindow* Control(int32_t id) { return FindChildById(id); }
    DisplayChoice Choice() const { return choice; }
    const PreviewFloor& Floor() const { return floor; }
    bool Underwater() const { return underwater; }
    bool Night() const { return night; }
    bool Storm() const { return storm; }

private:
    void ApplyCardRules();
    DisplayDevice& device;
    std::vector<AdapterInfo> adapterInfo;
    DisplayChoice choice;
    ComboBox* adapters = nullptr;
    ComboBox* modes = nullptr;
    RadioGroup* detail = nullptr;
    std::vector<ModeItem> modeItems;
    std::array<OptionSwitch, 12> switches{}; // by id - 307 (307..319, 310 unused)
    StaticText* frameRate = nullptr;
    PreviewFloor floor;
    bool underwater = false, night = false, storm = false;
};
