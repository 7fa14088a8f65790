// The edit dialogs of the chart's marks (id 9000): a text mark's text, a range ring's radius and name. Each runs modally with the
// game paused, and is cancelled when its mark goes while it is open.
#pragma once
#include <cstdint>
#include <string>

#include "Pravel/FramedDialog.h"

class EditBox;
class MapMark;
class RangeRingMark;
class TextMark;
class TextReadOut;

class TextMarkDialog final : public FramedDialog {
public:
    TextMarkDialog(BaseWindow* owner, TextMark& mark);
    // The mark takes the box's text; the placeholder left untouched stores an empty text.
    int32_t Validate() override;
    EditBox* Box() const { return m_box; }

private:
    TextMark& m_mark;
    EditBox* m_box = nullptr;
    std::string m_placeholder;
};

// A range ring's radius (whole part and tenths) and name.
class RangeRingDialog final : public FramedDialog {
public:
    RangeRingDialog(BaseWindow* owner, RangeRingMark& mark);
    // The whole part keeps the fraction; the tenths replace it.
    int32_t handleCommand(int32_t commandId, intptr_t value) override;
    int32_t Validate() override;
    TextReadOut* Whole() const { return m_whole; }
    TextReadOut* Tenths() const { return m_tenths; }
    EditBox* Box() const { return m_box; }

private:
    RangeRingMark& m_mark;
    double m_radius;
    TextReadOut* m_whole = nullptr;
    TextReadOut* m_tenths = nullptr;
    EditBox* m_box = nullptr;
    std::string m_placeholder;
};

// Opens the mark's edit and waits for it; false for a mark that has none.
bool EditMarkModally(MapMark& mark, BaseWindow* owner);
