// Settings (code 140) and values (code 150) by element type. P is the action's pointer word, A
// its value, B its data and N its count; a P that the operation reads through is never null here.
#include "Velmora/command/WidgetSettings.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "Pravel/BButton.h"
#include "Pravel/ComboBox.h"
#include "Pravel/DetentSwitch.h"
#include "Pravel/DropDownSelector.h"
#include "Pravel/EditBox.h"
#include "Pravel/EditControl.h"
#include "Pravel/ListBox.h"
#include "Pravel/MenuPopUp.h"
#include "Pravel/ProgressBar.h"
#include "Pravel/ReadOut.h"
#include "Pravel/RotaryGauge.h"
#include "Pravel/RotaryKnob.h"
#include "Pravel/StaticText.h"
#include "Pravel/TextBox.h"

namespace {

// Read by ApplyMenuSetting when A is 5 and overwritten as a whole by SetMenuSkinColours. The order
// of the six words is fixed by the setter calls there, frame first and highlight bar last, so both
// sides must change together.
uint32_t g_menuSkin[6] = {0x50342C, 0x59FA00, 0x7C6D5B, 0x00FF10, 0, 0};

// These three helpers only reinterpret the pointer word; nothing is copied or checked. Callers
// test the result for null before they read through it, and P must point to the type that the
// operation expects.
const char* TextAt(const _Action& a) { return reinterpret_cast<const char*>(a.pointer); }
const int32_t* IntAt(const _Action& a) { return reinterpret_cast<const int32_t*>(a.pointer); }
const double* DoubleAt(const _Action& a) { return reinterpret_cast<const double*>(a.pointer); }
// Keeps the low 32 bits, so a B of -1 stays -1. It also serves operations where P is a plain
// number and not an address.
int32_t I32(intptr_t v) { return static_cast<int32_t>(v); }

// A station's double as a widget's whole number: NaN reads 0, the rest is held in range.
int32_t RoundToInt(double v)
{
    // NaN passes through std::clamp unchanged and std::lround has no defined result for it, so it
    // has to be caught first.
    if (std::isnan(v))
        return 0;
    // The bounds lie inside the int32_t range, so the cast cannot overflow: 1e300 becomes
    // 2000000000. std::lround rounds halves away from zero, so 41.6 gives 42 and -2.5 gives -3.
    return static_cast<int32_t>(std::lround(std::clamp(v, -2.0e9, 2.0e9)));
}

// A null P is skipped silently, so a caller that must report it tests a.pointer itself. The memcpy
// puts no alignment demand on the station's address.
void WriteInt(_Action& a, int32_t v)
{
    if (a.pointer)
        std::memcpy(reinterpret_cast<void*>(a.pointer), &v, sizeof v);
}

void WriteDouble(_Action& a, double v)
{
    if (a.pointer)
        std::memcpy(reinterpret_cast<void*>(a.pointer), &v, sizeof v);
}

// Copies at most N - 1 bytes and a terminator into the buffer at P; the length copied.
int32_t WriteText(_Action& a, const std::string& text)
{
    // This test must come before the subtraction below: an N of 0 turned into size_t would wrap to
    // a huge length and the copy would run past the buffer.
    if (!a.pointer || a.count <= 0)
        return 0;
    auto* buffer = reinterpret_cast<char*>(a.pointer);
    // With N = 4 and the text "hello" this gives 3, so "hel" is copied and the terminator lands at
    // index 3, the last byte of the buffer. With N = 1 just the terminator is written.
    const size_t n = std::min(text.size(), static_cast<size_t>(a.count) - 1);
    for (size_t i = 0; i < n; ++i)
        buffer[i] = text[i] ? text[i] : '\n'; // NUL characters become line feeds
    buffer[n] = 0;
    return static_cast<int32_t>(n);
}

std::string ChosenText(const ComboBox& combo)
{
    // Zero-filled with one byte more than the longest choice, so the result is an empty string
    // when GetText leaves the buffer untouched.
    char buffer[ComboBox::kMaxChoiceText + 1] = {};
    combo.GetText(buffer, sizeof buffer);
    return buffer;
}

// What the three lists (combo box, list box, drop-down) share: select by text or by the index at
// P, add P, empty, remove the item whose text is P, item data, and the batch of operation 10
// (with A = 0 the N texts of the pointer array at P are added, else items 0..N-1 take the data
// words of the int array at P).
struct ListOps {
    // Each callback holds the raw widget pointer captured by the type's Apply function. The struct
    // is built for one call of ApplyListOperation and dropped after it, so it never outlives the
    // widget's use there.
    std::function<void(const char* text)> selectText;
    // The index is handed on as the station gave it; ApplyListOperation does no range check.
    std::function<void(int32_t index)> selectIndex;
    // The data word comes from B in operation 5 and is 0 in the batch. Just the drop-down passes
    // it on; the combo box and list box callbacks ignore it.
    std::function<void(const char* text, int32_t data)> add;
    std::function<void()> clear;
    std::function<void(const char* text)> removeText;
    std::function<void(int32_t index, int32_t data)> setData;
};

// The result tells whether the operation number is known, not whether something changed: a null P
// makes a known operation do nothing and still return true. Callers handle their own operation
// numbers first and come here for the rest.
bool ApplyListOperation(const ListOps& list, const _Action& a)
{
    switch (a.operation) {
    case 1: if (TextAt(a)) list.selectText(TextAt(a)); return true;
    case 4: if (IntAt(a)) list.selectIndex(*IntAt(a)); return true;
    case 5: if (TextAt(a)) list.add(TextAt(a), I32(a.data)); return true;
    case 6: list.clear(); return true;
    case 7: if (TextAt(a)) list.removeText(TextAt(a)); return true;
    // The index is read through P, while the data word is B itself.
    case 8: if (IntAt(a)) list.setData(*IntAt(a), I32(a.data)); return true;
    case 10:
        if (!a.pointer || a.count <= 0)
            return true;
        // The array at P must hold N entries. With A = 1, N = 3 and {7, 8, 9}, items 0, 1 and 2
        // take 7, 8 and 9. With A = 0 a null text is skipped, so {"a", null, "b"} adds two items
        // and "b" moves up one index.
        for (int32_t i = 0; i < a.count; ++i) {
            if (a.value != 0)
                list.setData(i, IntAt(a)[i]);
            else if (const char* text = reinterpret_cast<const char* const*>(a.pointer)[i])
                list.add(text, 0);
        }
        return true;
    default: return false;
    }
}

// Operations 2, 12 and 13 belong to the combo box alone and do not collide with the shared
// numbers, so the rest can go straight to ApplyListOperation.
bool ApplyComboSetting(ComboBox* combo, const _Action& a)
{
    switch (a.operation) {
    case 2: combo->SetTextColor(static_cast<uint32_t>(a.data)); return true;
    // P is a plain number here and is never read through.
    case 12: combo->SetListBorder(I32(a.pointer), static_cast<uint32_t>(a.data)); return true;
    case 13: combo->SetBorderColor(static_cast<uint32_t>(a.data)); return true;
    default:
        return ApplyListOperation({[combo](const char* t) { combo->SelectByText(t); }, [combo](int32_t i) { combo->SelectItem(i); },
                                   [combo](const char* t, int32_t) { combo->AddItem(t); }, [combo] { combo->RemoveAllItems(); },
                                   [combo](const char* t) { combo->RemoveItemByText(t); },
                                   [combo](int32_t i, int32_t v) { combo->SetItemData(i, v); }},
                                  a);
    }
}

bool ApplyListSetting(listbox* list, const _Action& a)
{
    // The list box selects by index, so the text is looked up first. A negative index means no
    // match, and the selection then stays as it was.
    auto selectText = [list](const char* t) {
        if (const int32_t i = list->FindItem(t, 0); i >= 0)
            list->SelectItem(i);
    };
    return ApplyListOperation({selectText, [list](int32_t i) { list->SelectItem(i); }, [list](const char* t, int32_t) { list->AddItem(t); },
                               [list] { list->RemoveAllItems(); }, [list](const char* t) { list->RemoveItemByText(t); },
                               [list](int32_t i, int32_t v) { list->SetItemData(i, v); }},
                              a);
}

// Operations 7 and 8 have meanings here that differ from the shared ones, so they must be caught
// before ApplyListOperation sees them.
bool ApplyDropDownSetting(DropDownSelector* drop, const _Action& a)
{
    switch (a.operation) {
    case 7:
        // A non-zero A adds the entry unless it is there.
        if (TextAt(a) && a.value != 0) {
            // The lookup keeps a repeated request from adding the same text twice.
            if (drop->FindItemByText(TextAt(a)) < 0)
                drop->AddItem(TextAt(a), 0);
            return true;
        }
        // With A = 0 the operation keeps its shared meaning and removes the item whose text is P.
        break;
    case 8:
        // Unlike the shared operation 8, this one has no index: the data word is P itself and goes
        // to the chosen item. Without a selection nothing is stored, yet the operation counts as
        // known.
        if (drop->GetSelectedIndex() >= 0)
            drop->SetItemData(drop->GetSelectedIndex(), I32(a.pointer));
        return true;
    case 19: if (TextAt(a)) drop->SetBackgroundBitmap(TextAt(a)); return true;
    default: break;
    }
    return ApplyListOperation({[drop](const char* t) { drop->SelectByText(t); }, [drop](int32_t i) { drop->SelectByIndex(i); },
                               [drop](const char* t, int32_t data) { drop->AddItem(t, data); }, [drop] { drop->RemoveAllItems(); },
                               [drop](const char* t) { drop->RemoveItemByText(t); },
                               [drop](int32_t i, int32_t v) { drop->SetItemData(i, v); }},
                              a);
}

// Read-outs: operation 2 by A (value, digit table, colours, range), 3 a double value.
bool ApplyReadOutSetting(ReadOut* readOut, const _Action& a)
{
    // A null P or another A falls through to the test below and returns false.
    if (a.operation == 3 && a.value == 0 && a.pointer) {
        readOut->SetValue(RoundToInt(*DoubleAt(a)), 0);
        return true;
    }
    if (a.operation != 2)
        return false;
    // Null for a read-out that is not a TextReadOut. Just the colour case depends on it, and that
    // case then reports the operation as unknown.
    auto* text = dynamic_cast<TextReadOut*>(readOut);
    switch (a.value) {
    case 0: if (IntAt(a)) readOut->SetValue(*IntAt(a), 0); return true;
    case 3: // the normal colour is the one a text read-out draws with
        if (text)
            text->textColour = static_cast<uint32_t>(a.data);
        return text != nullptr;
    // For both limits P is the number itself, while the value in case 0 is read through P.
    case 5: readOut->SetMaxValue(I32(a.pointer)); return true;
    case 6: readOut->SetMinValue(I32(a.pointer)); return true;
    default: return false;
    }
}

// Gauges and knobs: A = 1 speaks to needle B (an integer), any other A to needle A (a double);
// operation 1 sets that needle's colour from B instead.
struct Needles {
    // Needle 0 is needle A and 1 is needle B.
    std::function<void(int32_t needle, uint32_t colour)> colour;
    // Both take whole numbers; the double for needle A is rounded before the call.
    std::function<void(int32_t value)> a, b;
};

// Any operation other than 1 counts as a move; the number is not checked further. The caller's P
// must match A, since A = 1 reads a four-byte int and any other A an eight-byte double.
bool ApplyNeedleSetting(const Needles& n, const _Action& a)
{
    const bool b = a.value == 1;
    // Handled before the null test because a colour needs no P.
    if (a.operation == 1) {
        n.colour(b ? 1 : 0, static_cast<uint32_t>(a.data));
        return true;
    }
    if (!a.pointer)
        return false;
    if (b)
        n.b(*IntAt(a));
    else
        n.a(RoundToInt(*DoubleAt(a)));
    return true;
}

bool ApplyGaugeSetting(RotaryGauge* gauge, const _Action& a)
{
    return ApplyNeedleSetting({[gauge](int32_t needle, uint32_t c) { gauge->SetNeedleColour(needle, c); },
                               [gauge](int32_t v) { gauge->SetNeedleA(v); }, [gauge](int32_t v) { gauge->SetNeedleB(v); }},
                              a);
}

bool ApplyKnobSetting(RotaryKnob* knob, const _Action& a)
{
    // The knob has no colour setter in use here, so the callback writes its colour array directly.
    // The array holds fractions from 0 to 1, and the low byte of the word goes first: 0x00FF00
    // gives 0, 1.0, 0.
    auto colour = [knob](int32_t needle, uint32_t c) {
        double* rgb = needle == 1 ? knob->colourB : knob->colourA;
        rgb[0] = (c & 0xFF) / 255.0;
        rgb[1] = ((c >> 8) & 0xFF) / 255.0;
        rgb[2] = ((c >> 16) & 0xFF) / 255.0;
        // Writing the fields does not repaint anything, so the redraw is asked for here.
        knob->InvalidateThisWin();
    };
    return ApplyNeedleSetting({colour, [knob](int32_t v) { knob->SetNeedleA(v); }, [knob](int32_t v) { knob->SetNeedleB(v); }}, a);
}

// Operations 4 and 9 of the lists: the chosen index into the int at P, or the chosen item's data
// word into P itself.
bool ReadChoice(int32_t index, int32_t data, _Action& a)
{
    if (a.operation == 4)
        WriteInt(a, index);
    else if (a.operation == 9)
        a.pointer = index >= 0 ? data : 0;
    else
        return false;
    return true;
}

// The operation number is not looked at; A alone picks the needle and the width of the write, four
// bytes for needle B and eight for needle A. The storage at P must match. A null P writes nothing
// and returns false.
bool ReadGauge(int32_t needleA, int32_t needleB, _Action& a)
{
    if (a.value == 1)
        WriteInt(a, needleB);
    else
        WriteDouble(a, needleA);
    return a.pointer != 0;
}

} // namespace

// Dispatches on the type and casts the widget without a check, so type must be the one the widget
// was built as. A null P is answered unevenly: text and edit types return false, the shared list
// operations return true. Types 10 and 28 have their own functions below and end in the default
// here.
bool ApplyTypeSetting(int32_t type, BaseWidget* widget, const _Action& a)
{
    switch (type) {
    case 1:
        if (a.operation == 1 && TextAt(a))
            static_cast<StaticText*>(widget)->SetText(TextAt(a));
        else if (a.operation == 2 && IntAt(a))
            static_cast<StaticText*>(widget)->SetText(std::to_string(*IntAt(a)).c_str());
        else
            return false;
        return true;
    case 2: {
        auto* edit = static_cast<EditBox*>(widget);
        if (a.operation == 1 && TextAt(a))
            edit->SetText(TextAt(a));
        else if (a.operation == 2 && IntAt(a))
            edit->SetInt(*IntAt(a));
        else if (a.operation == 3 && a.pointer)
            edit->SetDouble(*DoubleAt(a));
        else
            return false;
        return true;
    }
    case 3: return ApplyComboSetting(static_cast<ComboBox*>(widget), a);
    case 4: {
        // The inner edit box may be null, so the value operations test it. The range goes to the
        // control itself and needs no edit box; its P and N are both plain numbers.
        EditBox* edit = static_cast<EditControl*>(widget)->edit;
        if (a.operation == 16)
            static_cast<EditControl*>(widget)->SetRange(I32(a.pointer), a.count);
        else if (edit && a.operation == 2 && IntAt(a))
            edit->SetInt(*IntAt(a));
        else if (edit && a.operation == 3 && a.pointer)
            edit->SetDouble(*DoubleAt(a));
        else
            return false;
        return true;
    }
    case 5:
    case 8:
        if (a.operation == 2)
            widget->SetState(a.value ? BButton::kPressed : BButton::kReleased);
        else if (a.operation == 11 && type == 5)
            static_cast<SimpleButton*>(widget)->SetAutoRepeat(250, I32(a.pointer));
        else
            return false;
        return true;
    case 6: return ApplyListSetting(static_cast<listbox*>(widget), a);
    case 9: {
        // B = 1: the two limits from A's low bytes; N > 0: N zones of five words at P; else move to A.
        auto* detent = static_cast<DetentSwitch*>(widget);
        // The operation number plays no part; the order of the tests decides. B = 1 wins even when
        // N is set, and an N above 0 with a null P ends as a move to A.
        const int32_t* number = IntAt(a);
        if (a.data == 1)
            detent->SetLimits(static_cast<int32_t>(a.value & 0xFF), static_cast<int32_t>((a.value >> 8) & 0xFF));
        else if (a.count > 0 && number)
            for (int32_t i = 0; i < a.count; ++i, number += 5)
                detent->AddZone(number[0], number[1], number[2], number[3], number[4]);
        else
            detent->SetPosition(I32(a.value));
        return true;
    }
    case 11:
    case 14:
    case 22:
    case 23: return ApplyReadOutSetting(static_cast<ReadOut*>(widget), a);
    case 15:
    case 16: return ApplyGaugeSetting(static_cast<RotaryGauge*>(widget), a);
    case 18: {
        auto* bar = static_cast<ProgressBar*>(widget);
        if (a.operation == 2 && IntAt(a))
            bar->SetValue(*IntAt(a) / 100.0, 0);
        else if (a.operation == 3 && a.pointer)
            bar->SetValue(*DoubleAt(a), 0);
        else if (a.operation == 13) {
            bar->SetBorder(I32(a.value), 0);
            bar->SetFillBevel(I32(a.value), 0);
            bar->SetEmptyBevel(I32(a.value), 0);
        } else
            return false;
        return true;
    }
    case 21: {
        auto* box = static_cast<TextBox*>(widget);
        if (a.operation == 5 && TextAt(a))
            box->AppendText(TextAt(a), static_cast<uint32_t>(a.data), 0);
        else if (a.operation == 6)
            box->Clear();
        else if (a.operation == 10 && a.pointer && a.count > 0)
            box->SetMarkupText(reinterpret_cast<char*>(a.pointer), a.count, 0);
        else if (a.operation == 12 || a.operation == 13) {
            // The background: 0 its tile, 1 a plain colour, 2 the window beneath; 13 also the colour.
            box->backgroundMode = I32(a.value);
            // Operation 12 leaves the stored colour as it was.
            if (a.operation == 13)
                box->backColour = static_cast<uint32_t>(a.data);
            // Both fields are written directly, so the box has to be told to repaint.
            box->InvalidateThisWin();
        } else
            return false;
        return true;
    }
    case 24:
        if (a.operation != 2)
            return false;
        static_cast<CycleButton*>(widget)->SetFrame(I32(a.value));
        return true;
    case 25: return ApplyDropDownSetting(static_cast<DropDownSelector*>(widget), a);
    case 27: return ApplyKnobSetting(static_cast<RotaryKnob*>(widget), a);
    default: return false;
    }
}

// The action is not const because answers leave through P, and operation 9 of the lists replaces P
// itself. True means the type has the operation, not that something was written: a text read with
// a null P writes nothing and still returns true. The widget casts rely on the type as in
// ApplyTypeSetting.
bool ReadTypeValue(int32_t type, BaseWidget* widget, _Action& a)
{
    switch (type) {
    case 1:
        if (a.operation != 1)
            return false;
        WriteText(a, static_cast<StaticText*>(widget)->GetText());
        return true;
    case 2:
    case 4: {
        // Type 2 is the edit box and type 4 wraps one that may be null. After this line both share
        // the parsing, except that operation 1 is answered for type 2 alone.
        EditBox* edit = type == 2 ? static_cast<EditBox*>(widget) : static_cast<EditControl*>(widget)->edit;
        if (!edit || !a.pointer)
            return false;
        // The value is parsed from the text on show. Parsing stops at the first character that
        // does not fit, so "2.5" reads as 2 by operation 2 and 2.5 by operation 3, and text
        // without a leading number reads as 0.
        const std::string shown = edit->GetText();
        if (a.operation == 1 && type == 2)
            WriteText(a, shown);
        else if (a.operation == 2)
            WriteInt(a, std::atoi(shown.c_str()));
        else if (a.operation == 3)
            WriteDouble(a, std::strtod(shown.c_str(), nullptr));
        else
            return false;
        return true;
    }
    case 3: {
        auto* combo = static_cast<ComboBox*>(widget);
        const int32_t chosen = combo->GetSelectedIndex();
        if (a.operation != 1)
            return ReadChoice(chosen, chosen >= 0 ? combo->GetItemData(chosen) : 0, a);
        WriteText(a, ChosenText(*combo));
        return true;
    }
    case 5:
    case 8:
        if (a.operation != 2)
            return false;
        // Any state other than pressed reads as 0.
        WriteInt(a, widget->GetState() == BButton::kPressed ? 1 : 0);
        return true;
    case 9:
        if (a.operation != 2)
            return false;
        WriteInt(a, widget->GetState()); // the switch's position
        return true;
    case 6: {
        auto* list = static_cast<listbox*>(widget);
        const int32_t chosen = list->GetSelectedIndex();
        if (a.operation != 1)
            return ReadChoice(chosen, chosen >= 0 ? list->GetItemData(chosen) : 0, a);
        // For the list box operation 1 is a selection and not a read: P is the text to look for,
        // and nothing is written to it. A text that is not found leaves the selection alone.
        if (TextAt(a))
            if (const int32_t i = list->FindItem(TextAt(a), 0); i >= 0)
                list->SelectItem(i);
        return true;
    }
    case 11:
    case 14:
    case 22:
    case 23: {
        // The read-out's value is handled in 64 bits, so the int answer is held at the int32_t
        // limits instead of wrapping.
        const int64_t v = static_cast<ReadOut*>(widget)->GetValue();
        if (a.operation == 2)
            WriteInt(a, static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)));
        else if (a.operation == 3)
            WriteDouble(a, static_cast<double>(v));
        else
            return false;
        return true;
    }
    case 15: {
        auto* gauge = static_cast<RotaryGauge*>(widget);
        return ReadGauge(gauge->needleA, gauge->needleB, a);
    }
    case 16: {
        // A dial keeps the scale values of its digits; the station set and reads digits.
        auto* dial = static_cast<DialGauge*>(widget);
        // Each stored scale value goes to an angle and from there back to a digit, so a needle B
        // set to 7 reads 7.
        return ReadGauge(DialGauge::DigitForAngle(dial->ValueToAngle(dial->lastDigit)),
                         DialGauge::DigitForAngle(dial->ValueToAngle(dial->storedB)), a);
    }
    case 27: {
        auto* knob = static_cast<RotaryKnob*>(widget);
        return ReadGauge(knob->needleA, knob->needleB, a);
    }
    case 18: {
        // Operation 3 returns this fraction and operation 2 its hundredths cut to a whole number:
        // 0.4 reads as 40.
        const double fraction = static_cast<ProgressBar*>(widget)->GetValue();
        if (a.operation == 3)
            WriteDouble(a, fraction);
        else if (a.operation == 2)
            WriteInt(a, static_cast<int32_t>(fraction * 100));
        else
            return false;
        return true;
    }
    case 24:
        if (a.operation != 2)
            return false;
        WriteInt(a, static_cast<CycleButton*>(widget)->GetFrameIndex());
        return true;
    case 25: {
        auto* drop = static_cast<DropDownSelector*>(widget);
        const int32_t chosen = drop->GetSelectedIndex();
        if (a.operation != 1)
            return ReadChoice(chosen, chosen >= 0 ? drop->GetItemData(chosen) : 0, a);
        // The widget writes straight into the station's buffer with N as its size, so WriteText
        // and its checks are not involved and both conditions are tested here.
        if (a.pointer && a.count > 0)
            drop->GetSelectedText(reinterpret_cast<char*>(a.pointer), a.count);
        return true;
    }
    default: return false;
    }
}

// A non-zero A takes precedence over B. An index in B is passed on without a range check and the
// call returns true.
bool ApplyRadioGroupSetting(RadioGroup* group, const std::vector<BButton*>& members, const _Action& a)
{
    if (a.value != 0) {
        // A is a member's widget; anything else is not a button of this group.
        const auto it = std::find(members.begin(), members.end(), reinterpret_cast<BButton*>(a.value));
        if (it == members.end())
            return false;
        group->Select(*it);
    } else if (a.data == -1) {
        group->ClearSelection();
    } else {
        group->SelectIndex(I32(a.data));
    }
    return true;
}

bool ReadRadioGroupValue(RadioGroup* group, _Action& a)
{
    WriteInt(a, group->GetSelectedIndex());
    return a.pointer != 0;
}

// A picks the action and the operation number is not looked at. B, N and P change their roles from
// case to case, as plain numbers in some and as an address in others.
bool ApplyMenuSetting(MenuPopUp* menu, const _Action& a)
{
    switch (a.value) {
    case 0:
        if (!TextAt(a))
            return false;
        // B becomes the id by which the enable and check cases find the item later.
        menu->AddItem(TextAt(a), I32(a.data), nullptr, nullptr, 1, 0, a.count);
        return true;
    case 1: return menu->EnableItemById(I32(a.data), a.count != 0) != 0;
    case 2:
        // N and P are the two coordinates as plain numbers. The menu is placed first so that it
        // appears at its new position.
        menu->Place(a.count, I32(a.pointer));
        menu->Show();
        return true;
    case 3:
    case 5: {
        // A = 5 ignores P and uses the stored skin; A = 3 needs six colour words at P, in the same
        // order.
        const auto* c = a.value == 5 ? g_menuSkin : reinterpret_cast<const uint32_t*>(a.pointer);
        if (!c)
            return false;
        menu->SetFrameColor(c[0]);
        menu->SetTextColor(c[1]);
        menu->SetTextShadowColor(c[2]);
        menu->SetHighlightTextColor(c[3]);
        menu->SetHighlightShadowColor(c[4]);
        menu->SetHighlightBarColor(c[5]);
        return true;
    }
    // This case can only set the check mark, since the state passed is fixed at 1.
    case 4: return menu->SetItemCheckById(I32(a.data), 1) != 0;
    case 6:
        menu->SetBackgroundImage(reinterpret_cast<GxImage3*>(a.pointer));
        return true;
    default: return false;
    }
}

bool ReadMenuValue(MenuPopUp* menu, _Action& a)
{
    // The item id is in B. With a null P nothing is written and the return below is false.
    WriteInt(a, menu->GetItemCheckById(I32(a.data)));
    return a.pointer != 0;
}

// The words are copied, so the caller's array may go afterwards. Menus coloured earlier keep their
// colours until operation value 5 is applied to them again.
void SetMenuSkinColours(const uint32_t colours[6])
{
    std::copy(colours, colours + 6, g_menuSkin);
}
