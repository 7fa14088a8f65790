// Which sides start at war: a list of sides 0-7 and an at-war / at-peace choice for the one picked.
// A side's choice is stored when another side is picked or on OK, never on Cancel.
#pragma once
#include <cstdint>
#include <memory>

#include "Pravel/FramedDialog.h"

class listbox;
class RadioGroup;

class WarFlagsDialog : public FramedDialog {
public:
    enum : int32_t { kSides = 100, kAtWar = 201, kAtPeace = 202 };

    // flags: one byte a side, 1 at war, 0 at peace; changed in place.
    WarFlagsDialog(BaseWindow* owner, uint8_t* flags);
    ~WarFlagsDialog() override;

    int32_t handleCommand(int32_t command, intptr_t value) override;
    int32_t Validate() override;

private:
    void StoreCurrent();

    uint8_t* m_flags;
    int32_t m_current = -1;
    listbox* m_sides = nullptr;
    std::unique_ptr<RadioGroup> m_group;
};
