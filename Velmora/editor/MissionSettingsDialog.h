// The mission settings dialog: sea state, start hour, bottom, month, weather, sound-speed profile
// and cloud height of the mission being edited.
#pragma once
#include <cstdint>

#include "Pravel/FramedDialog.h"

class ComboBox;
class EditControl;
class EditorDocument;

class MissionSettingsDialog : public FramedDialog {
public:
    enum : int32_t { kSeaState = 100, kHour = 400, kBottom = 500, kMonth = 600, kWeather = 700, kSoundSpeed = 800, kCloudHeight = 900 };

    MissionSettingsDialog(BaseWindow* owner, EditorDocument& document);

    // Checks and stores in order, each value as soon as it passed: cloud height (1000-20000, else
    // 670), sea state (0-5, else 677), start hour (0-23, else 678; a change asks 675 whether the
    // goal and launch times move with it), then the four choices.
    int32_t Validate() override;

private:
    EditorDocument& m_document;
    EditControl* m_seaState = nullptr;
    EditControl* m_hour = nullptr;
    EditControl* m_cloudHeight = nullptr;
    ComboBox* m_bottom = nullptr;
    ComboBox* m_month = nullptr;
    ComboBox* m_weather = nullptr;
    ComboBox* m_soundSpeed = nullptr;
};
