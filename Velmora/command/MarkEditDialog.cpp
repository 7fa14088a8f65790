// The marks' edit dialogs.
#include "Velmora/command/MarkEditDialog.h"

#include <algorithm>
#include <memory>

#include "Pravel/ComboBox.h"
#include "Pravel/ControlBitmap.h"
#include "Pravel/EditBox.h"
#include "Pravel/Font.h"
#include "Pravel/ReadOut.h"
#include "Pravel/SimpleButton.h"
#include "Pravel/StaticText.h"
#include "Pravel/Toolkit.h"
#include "Velmora/command/GameContainer.h"
#include "Velmora/command/MapMarks.h"
#include "Velmora/command/NtdsMapView.h"
#include "Velmora/shell/MainWindow.h"
#include "Velmora/shell/TextLookup.h"

namespace {

// Builds the dialogs that edit a chart mark and runs them modally. EditMarkModally chooses the
// dialog by the mark's dynamic type, pauses the game if there is one, and returns when the dialog
// has ended. The constructors fill the controls from the mark, and Validate carries the entry
// back: straight into a text or ring mark, or for a waypoint through a callback that may refuse
// it. While a dialog runs, g_openEdit and the mark's closeEdit both lead to it, so it can be
// cancelled from outside.
constexpr int32_t kMarkDialogId = 9000;

// Turns a null text into an empty one, since callers build a std::string from the result.
const char* MarkDialogText(int32_t id)
{
    const char* text = GetText(id);
    return text ? text : "";
}

// Answers 0 when there is no default font, so layouts computed from it shrink to their fixed
// margins.
int32_t MarkDialogTextWidth(const std::string& text)
{
    GxPoint size{0, 0};
    if (Font* font = GetDefaultFont())
        font->MeasureText(text.c_str(), static_cast<int32_t>(text.size()), &size);
    return size.x;
}

// Wide enough for the label of text 1043 and that many characters of a name.
int32_t MarkDialogWidth(int32_t characters)
{
    std::string sample = MarkDialogText(1043);
    // Each pass adds a narrow and a wide letter as an average of real text: 50 characters make 25
    // pairs. An odd count loses its last character.
    for (int i = 0; i < characters / 2; ++i)
        sample += "xX";
    return MarkDialogTextWidth(sample) + 40;
}

int32_t TextMarkDialogWidth() { return MarkDialogWidth(50); }

// The marks' own small OK and Cancel, 23 pixels square, at the lower right.
void MakeMarkButtons(FramedDialog& dialog)
{
    dialog.sharedButtons = 1;
    // fromRight runs from the dialog's right edge to the button's left edge. OK at 54 with a width
    // of 23 ends 31 pixels short of the edge, and Cancel at 123 stands to its left.
    const struct {
        int32_t id;
        const char* strip;
        int32_t fromRight;
    } buttons[] = {{kDialogOK, "gen_dlg_ok_sm.bmp", 54}, {kDialogCancel, "gen_dlg_cancel_sm.bmp", 123}};
    for (const auto& b : buttons) {
        auto* button = new SimpleButton(&dialog, b.id, dialog.w - b.fromRight, dialog.h - 40, 23, 23, b.strip, 2, SimpleButton::kPush);
        button->SetCursorBitmap("hand.bmp");
    }
}

} // namespace

TextMarkDialog::TextMarkDialog(BaseWindow* owner, TextMark& mark)
    : FramedDialog(owner, 1, kMarkDialogId, TextMarkDialogWidth(), 110), m_mark(mark), m_placeholder(MarkDialogText(1044))
{
    UseDefaultFrame();
    ArchiveScope shared("shared");
    const int32_t labelWidth = MarkDialogTextWidth(MarkDialogText(1043));
    new StaticText(this, 9002, 15, 17, MarkDialogText(1043), GetDefaultFont(), nullptr, 0, 0, 0);
    // The box starts 20 past the label's width and is w - label - 35 wide, so it ends 15 pixels
    // before the right edge whatever the label's length.
    m_box = new EditBox(this, 9001, labelWidth + 20, 16, w - labelWidth - 35, 20, nullptr, GetDefaultFont(), 1, 0);
    m_box->SetTextColor(0xFFFFFF);
    m_box->SetMaxLength(static_cast<int32_t>(TextMark::kMaxText));
    // The placeholder is put in as ordinary text, so Validate has to recognise it again by
    // comparison; that is why it is kept as a member.
    m_box->SetText(mark.Text().empty() ? m_placeholder.c_str() : mark.Text().c_str());
    MakeMarkButtons(*this);
    SetFocusWindow(m_box);
}

int32_t TextMarkDialog::Validate()
{
    const std::string text = m_box->GetText();
    // Both conditions are needed: a mark that already had a text may be given the placeholder's
    // very words, and they are then stored.
    m_mark.SetText(m_mark.Text().empty() && text == m_placeholder ? "" : text.c_str());
    return 1;
}

RangeRingDialog::RangeRingDialog(BaseWindow* owner, RangeRingMark& mark)
    : FramedDialog(owner, 1, kMarkDialogId, MarkDialogWidth(40), 140), m_mark(mark), m_radius(mark.RingRadius()),
      m_placeholder(MarkDialogText(1044))
{
    UseDefaultFrame();
    ArchiveScope shared("shared");
    Font* font = GetDefaultFont();
    int32_t whole = 0, tenths = 0;
    // The read-outs show just the whole part and one decimal, so 12.37 appears as 12 and 3.
    // m_radius keeps the full value beside them.
    SplitRingRadius(m_radius, &whole, &tenths);
    const int32_t radiusLabel = MarkDialogTextWidth(MarkDialogText(1048));
    new StaticText(this, 9004, 15, 17, MarkDialogText(1048), font, nullptr, 0, 0, 0);
    m_whole = new TextReadOut(this, 9001, radiusLabel + 20, 16, 3, 1, 0, font, 0);
    m_whole->SetMinValue(0);
    m_whole->SetMaxValue(300);
    m_whole->SetValue(whole, 0);
    // Children's places are the screen's; the next one goes after it inside the dialog.
    const int32_t dotX = m_whole->x - x + m_whole->w + 2;
    new StaticText(this, 9003, dotX, 17, ".", font, nullptr, 0, 0, 0);
    m_tenths = new TextReadOut(this, 9002, dotX + MarkDialogTextWidth(".") + 2, 16, 1, 1, 0, font, 0);
    m_tenths->SetMinValue(0);
    m_tenths->SetMaxValue(9);
    m_tenths->SetValue(tenths, 0);
    const int32_t nameLabel = MarkDialogTextWidth(MarkDialogText(1043));
    new StaticText(this, 9006, 15, 45, MarkDialogText(1043), font, nullptr, 0, 0, 0);
    m_box = new EditBox(this, 9005, nameLabel + 20, 44, w - nameLabel - 35, 20, nullptr, font, 1, 0);
    m_box->SetTextColor(0xFFFFFF);
    m_box->SetMaxLength(40);
    m_box->SetText(mark.Name().empty() ? m_placeholder.c_str() : mark.Name().c_str());
    MakeMarkButtons(*this);
    SetFocusWindow(m_box);
}

// 9001 and 9002 are the two read-outs' ids, and value is the new number. From 12.37, a whole part
// of 5 gives 5.37, and tenths of 8 give 12.8. Other commands go on to the base class.
int32_t RangeRingDialog::handleCommand(int32_t commandId, intptr_t value)
{
    if (commandId == 9001) {
        m_radius = RingRadiusWithWhole(m_radius, static_cast<int32_t>(value));
        return 1;
    }
    if (commandId == 9002) {
        m_radius = RingRadiusWithTenths(m_radius, static_cast<int32_t>(value));
        return 1;
    }
    return FramedDialog::handleCommand(commandId, value);
}

int32_t RangeRingDialog::Validate()
{
    // Stores m_radius and not the numbers shown; rebuilding it from the fields would turn an
    // untouched 12.37 into 12.3.
    m_mark.SetRingRadius(m_radius);
    const std::string name = m_box->GetText();
    m_mark.SetName(m_mark.Name().empty() && name == m_placeholder ? "" : name.c_str());
    return 1;
}

namespace {

// The position entry's two rows: label, degrees, "deg", minutes, "min", hemisphere.
constexpr int32_t kWaypointRowY[2] = {40, 70};
constexpr int32_t kWaypointLabel[2] = {1164, 1171};
constexpr int32_t kWaypointDigits[2] = {2, 3};
constexpr int32_t kWaypointMaxDegrees[2] = {90, 180};
// The order within a row matters: the second item is index 1, which the constructor selects for
// south or west and Entry reads back as such.
constexpr int32_t kWaypointItems[2][2] = {{1167, 1168}, {1169, 1170}};
constexpr int32_t kHemisphereWidth = 60;

int32_t WaypointLabelWidth()
{
    // Both rows use the wider of the two labels, so their fields line up.
    return std::max(MarkDialogTextWidth(MarkDialogText(1164)), MarkDialogTextWidth(MarkDialogText(1171)));
}

// Wide enough for the longer row, at least 390.
int32_t WaypointDialogWidth()
{
    GxPoint zero{0, 0};
    if (Font* font = GetDefaultFont())
        font->MeasureText("0", 1, &zero);
    // Five digits are the longer row's three for degrees and two for minutes, each allowed 4
    // pixels more than a "0".
    const int32_t row = 15 + WaypointLabelWidth() + 6 + 5 * (zero.x + 4) + 4 + MarkDialogTextWidth(MarkDialogText(1165)) + 6 +
                        MarkDialogTextWidth(MarkDialogText(1166)) + 6 + kHemisphereWidth + 15;
    return std::max(390, row);
}

} // namespace

WaypointDialog::WaypointDialog(BaseWindow* owner, const NavPlotLatLong& shown, Place place)
    : FramedDialog(owner, 1, kMarkDialogId, WaypointDialogWidth(), 170), m_place(std::move(place))
{
    UseDefaultFrame();
    ArchiveScope shared("shared");
    Font* font = GetDefaultFont();
    auto* title = new StaticText(this, 9010, w / 2, 10, MarkDialogText(1163), font, nullptr, 0, 0, StaticText::kAlignCentre);
    title->textColour = 0xFFFFFF;
    // One row per coordinate in the order degrees, minutes, side, matching kWaypointRowY and the
    // other row tables.
    const int32_t values[2][3] = {{shown.latitudeDegrees, shown.latitudeMinutes, shown.south},
                                  {shown.longitudeDegrees, shown.longitudeMinutes, shown.west}};
    const int32_t fieldX = 15 + WaypointLabelWidth() + 6;
    for (int32_t r = 0; r < 2; ++r) {
        const int32_t y = kWaypointRowY[r];
        // Returns the x where the next control of the row may start, 6 pixels after the text.
        auto label = [this, font, y](int32_t id, int32_t x, const char* text) {
            auto* t = new StaticText(this, id, x, y + 1, text, font, nullptr, 0, 0, 0);
            t->textColour = 0xFFFFFF;
            return x + MarkDialogTextWidth(text) + 6;
        };
        label(9011 + 3 * r, 15, MarkDialogText(kWaypointLabel[r]));
        // A reference to the member's slot, so the assignment below fills m_fields: 0 and 1 are
        // latitude, 2 and 3 longitude.
        TextReadOut*& degrees = m_fields[2 * r];
        degrees = new TextReadOut(this, 9001 + 2 * r, fieldX, y, kWaypointDigits[r], 1, 0, font, 0);
        degrees->SetMinValue(0);
        degrees->SetMaxValue(kWaypointMaxDegrees[r]);
        // Clamped so that a position outside the field's limits still opens with a value the field
        // can hold.
        degrees->SetValue(std::clamp(values[r][0], 0, kWaypointMaxDegrees[r]), 0);
        // Children's places are the screen's; each next one goes after it inside the dialog.
        int32_t next = label(9012 + 3 * r, degrees->x - x + degrees->w + 4, MarkDialogText(1165));
        TextReadOut*& minutes = m_fields[2 * r + 1];
        minutes = new TextReadOut(this, 9002 + 2 * r, next, y, 2, 1, 0, font, 0);
        minutes->SetMinValue(0);
        minutes->SetMaxValue(59);
        minutes->SetValue(std::clamp(values[r][1], 0, 59), 0);
        next = label(9013 + 3 * r, minutes->x - x + minutes->w + 4, MarkDialogText(1166));
        ComboBox*& side = m_hemispheres[r];
        side = new ComboBox(this, 9005 + r, ComboBox::kDropDownList, next, y, kHemisphereWidth, 20, 60, nullptr, font, "cbbutton.bmp", 20, 0);
        side->SetTextColor(0xFFFFFF);
        side->SetCursorBitmap("hand.bmp");
        for (int32_t item : kWaypointItems[r])
            side->AddItem(MarkDialogText(item));
        side->SelectItem(values[r][2] ? 1 : 0);
        side->loadMemObjects();
    }
    MakeMarkButtons(*this);
}

NavPlotLatLong WaypointDialog::Entry() const
{
    // A blank field reads as 0.
    const auto value = [](const TextReadOut* f) { return static_cast<int32_t>(std::max<int64_t>(0, f->GetValue())); };
    NavPlotLatLong e{};
    e.latitudeDegrees = value(m_fields[0]);
    e.latitudeMinutes = value(m_fields[1]);
    // A list with no selection has an index other than 1 and so counts as north, or as east below.
    e.south = m_hemispheres[0]->GetSelectedIndex() == 1 ? 1 : 0;
    e.longitudeDegrees = value(m_fields[2]);
    e.longitudeMinutes = value(m_fields[3]);
    e.west = m_hemispheres[1]->GetSelectedIndex() == 1 ? 1 : 0;
    return e;
}

int32_t WaypointDialog::Validate()
{
    // Without a callback the entry is accepted and goes nowhere. Otherwise 0 is success and
    // another number is the id of the text that tells why.
    const int32_t refusal = m_place ? m_place(Entry()) : 0;
    if (refusal == 0)
        return 1;
    if (showError)
        showError(refusal);
    else
        ShowMessageBox(MarkDialogText(refusal), MarkDialogText(1177), 0x10);
    return 0;
}

namespace {
// Set only while EditMarkModally runs the dialog. It does not own it; the unique_ptr there does.
FramedDialog* g_openEdit = nullptr;
} // namespace

void CancelMarkEdit()
{
    if (g_openEdit)
        g_openEdit->Cancel();
}

bool EditMarkModally(MapMark& mark, BaseWindow* owner, NtdsMapView* map)
{
    auto* text = dynamic_cast<TextMark*>(&mark);
    auto* ring = dynamic_cast<RangeRingMark*>(&mark);
    // A waypoint without a map stays null here, so the function leaves before the game is paused.
    auto* waypoint = map ? dynamic_cast<RouteMark*>(&mark) : nullptr;
    if (!text && !ring && !waypoint)
        return false;
    // Decided once, so that the resume at the end matches the pause even if the game container
    // changes while the dialog runs.
    const bool paused = GetGameContainer() != nullptr;
    if (paused)
        PauseSinglePlayer(true);
    {
        // Declared in an inner block so that the dialog is destroyed before the game resumes.
        std::unique_ptr<FramedDialog> dialog;
        if (text)
            dialog = std::make_unique<TextMarkDialog>(owner, *text);
        else if (ring)
            dialog = std::make_unique<RangeRingDialog>(owner, *ring);
        else
            dialog = std::make_unique<WaypointDialog>(owner, map->LatLongOfMark(mark),
                                                      [map, waypoint](const NavPlotLatLong& e) { return map->MoveWaypointTo(*waypoint, e); });
        // The mark may go while the dialog runs (a station takes it back): it cancels the dialog
        // first, and is not touched after.
        bool markGone = false;
        FramedDialog* open = dialog.get();
        // The callback refers to locals of this block, so it must not outlive them. It is taken
        // off a mark that still exists, while markGone tells that the mark may no longer be
        // touched.
        mark.closeEdit = [open, &markGone] {
            markGone = true;
            open->Cancel();
        };
        g_openEdit = open;
        dialog->DoModal();
        g_openEdit = nullptr;
        if (!markGone)
            mark.closeEdit = nullptr;
    }
    if (paused)
        PauseSinglePlayer(false);
    // True means that a dialog was shown, whether it ended with OK or Cancel.
    return true;
}
