// The 3D tab: the Graphics section's detail switches, the adapter and mode lists that switch the
// display at once, and the preview of the sea that follows the switches.
#pragma once
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Velmora/frontend/DisplaySwitch.h"
#include "Velmora/frontend/GraphicPreview.h"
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
    // The preview draws itself over the panel every frame while it is on.
    void Draw(int32_t force) override;
    // "3" turns the preview off and on (for slow machines); "+" and "-" move its clock an hour.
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

    // The preview lives while the tab is shown, when there is a renderer to draw it; the
    // frame-rate label shows 0 until its first second.
    void CreatePreview();
    void DestroyPreview();
    GraphicPreview* Preview() const { return preview.get(); }
    // What the preview is made with; empty: the game's renderer, sea and effects.
    std::function<GraphicPreviewServices()> previewServices;
    // The preview's clock in milliseconds; empty: the game's.
    std::function<int64_t()> previewClock;
    // Program-wide: "3" switches the preview off for slow machines.
    static bool previewOn;
    std::string FrameRateText() const;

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
    std::unique_ptr<GraphicPreview> preview;
    int64_t PreviewNow() const;
    void ShowFrameRate(int32_t frames);
    GraphicPreviewServices GameServices();
};
