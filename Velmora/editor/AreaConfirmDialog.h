// The question after a mission area was picked on the world overview: the area's position and
// whether the mission stands alone or belongs to a campaign (that choice with full options only).
#pragma once
#include <cstdint>
#include <string>

#include "Pravel/FramedDialog.h"

class RadioGroup;
class SimpleButton;

class AreaConfirmDialog : public FramedDialog {
public:
    enum : int32_t { kSingle = 100, kCampaign = 200 };

    // text: the area's position as the map formats it.
    AreaConfirmDialog(BaseWindow* owner, const std::string& text, bool fullOptions);
    ~AreaConfirmDialog() override;

    int32_t handleCommand(int32_t command, intptr_t value) override;

    // 1 when OK was pressed with the campaign choice, else 0.
    int32_t campaign = 0;

private:
    RadioGroup* m_group = nullptr;
    SimpleButton* m_campaignButton = nullptr;
};
