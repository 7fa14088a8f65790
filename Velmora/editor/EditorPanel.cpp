// The editor panels' shared pieces.
#include "Velmora/editor/EditorPanel.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>
#include <string>

#include "Pravel/ComboBox.h"
#include "Pravel/EditControl.h"
#include "Pravel/Font.h"
#include "Pravel/Menu.h"
#include "Pravel/StaticText.h"
#include "Pravel/Toolkit.h"
#include "Velmora/command/WidgetFactory.h"
#include "Velmora/editor/EditorDialogFrame.h"
#include "Velmora/editor/EditorMapObject.h"
#include "Velmora/editor/MissionEditor.h"
#include "Velmora/missions/EntityLookups.h"
#include "Velmora/missions/TextBuffer.h"
#include "Velmora/shell/TextLookup.h"

namespace {

// The one to one defaults matter: PanelScale falls back to a freshly made DesignScale, and that
// must leave every coordinate as it is.
struct DesignScale {
    int32_t xNum = 1, xDen = 1, yNum = 1, yDen = 1;
};

// The toolkit's design scale; one to one when it is unusable.
DesignScale PanelScale()
{
    DesignScale s;
    GetDesignScale(&s.xNum, &s.xDen, &s.yNum, &s.yDen);
    // PlaceControls divides by the denominators and BackToDesign by the numerators, so a zero in
    // either would be a division by zero. One bad value resets all four, so a scale is used whole
    // or not at all.
    if (s.xNum <= 0 || s.xDen <= 0 || s.yNum <= 0 || s.yDen <= 0)
        s = DesignScale{};
    return s;
}

// The smallest design value that v x num / den (rounded down) makes into the screen value given.
int32_t BackToDesign(int32_t screen, int32_t num, int32_t den)
{
    // The product is taken in 64 bits so that a large screen value times den cannot overflow.
    const int64_t scaledBack = int64_t(screen) * den;
    // Adding num - 1 rounds a positive quotient up, which undoes the rounding down of
    // PlaceControls. At 1024 / 800, design 101 lands on screen 129; back, 103200 / 1024 rounded up
    // gives 101, where plain division would give 100. A negative quotient needs no addition,
    // because integer division cuts towards zero and that is already up.
    return static_cast<int32_t>(scaledBack >= 0 ? (scaledBack + num - 1) / num : scaledBack / num);
}

} // namespace

void ScreenToDesign(int32_t* x, int32_t* y)
{
    const DesignScale s = PanelScale();
    // Either pointer may be null, so a caller can convert a single axis.
    if (x)
        *x = BackToDesign(*x, s.xNum, s.xDen);
    if (y)
        *y = BackToDesign(*y, s.yNum, s.yDen);
}

void PlaceControls(const PlacementEntry* entries, int32_t count, bool show)
{
    const DesignScale s = PanelScale();
    const int32_t sxNum = s.xNum, sxDen = s.xDen, syNum = s.yNum, syDen = s.yDen;
    // A null table places nothing, and entries without a control are passed over, so a table may
    // hold controls that were not created.
    for (int32_t i = 0; entries && i < count; ++i) {
        BaseWindow* control = entries[i].control;
        if (!control)
            continue;
        if (!show) {
            control->Conceal();
            continue;
        }
        // Multiplying before dividing keeps the fraction of the scale: 101 x 1280 / 800 is 161,
        // while 1280 / 800 taken first would be 1. The move comes before the reveal, so the
        // control does not appear at its old place first. A control cannot be sent to design x -1,
        // since that value is the mark for staying put.
        if (entries[i].x != -1)
            control->MoveWindow(entries[i].x * sxNum / sxDen, entries[i].y * syNum / syDen, -1, -1);
        control->Reveal();
    }
}

void SetPageTitle(StaticText* title, int32_t pageNumber, int32_t pageCount)
{
    if (!title)
        return;
    // The "dd" here and in FormatText describes the two int32_t arguments; change the arguments
    // and both must change with them.
    DeclareTextFormat(562, "dd");
    char text[256];
    FormatText(text, sizeof text, 562, "dd", pageNumber, pageCount);
    // An empty result clears the title, so the numbers of the page shown before do not stay.
    if (text[0])
        title->SetText(text);
    else
        title->ClearText();
    title->Reveal();
}

void FitPanelTitle(StaticText* title, Font* plain, Font* small)
{
    if (!title || !plain)
        return;
    GxPoint size{0, 0};
    // The text is measured in the plain font whatever font the title has now, so a short title
    // after a long one gets the plain font back. A width of exactly 218 still counts as fitting.
    plain->MeasureText(title->GetText(), -1, &size);
    title->SetFont(size.x > 218 && small ? small : plain);
}

void CopyEditText(EditBox* box, TextBuffer& buffer)
{
    // Cleared before the box is looked at, so a null box also leaves no old text behind.
    buffer.Clear();
    if (box)
        buffer.Set(box->GetText());
}

void SetEditText(EditBox* box, const TextBuffer& buffer)
{
    // The view is copied into a std::string to get a terminated text; that temporary lives until
    // SetText has returned. A buffer without text empties the box.
    if (box)
        box->SetText(buffer.Text() ? std::string(buffer.View()).c_str() : "");
}

void FillRoleList(const GameDatabase& db, int32_t entityRecord, ComboBox* combo)
{
    if (!combo)
        return;
    combo->RemoveAllItems();
    // Roles that fail the test leave no gap, so an item's position is not its role: with only
    // roles 0 and 2 accepted, position 1 holds role 2. Read the item data, not the index.
    for (int32_t role = 0; role < 4; ++role)
        if (entityRecord <= 0 || EntityHasWeaponForRole(db, entityRecord, role))
            combo->AddItem(EditorText(921 + role), nullptr, 0, 0, 0, role);
}

void BindDefinitionWidgets(WidgetDefinition* definitions, int32_t count, BaseWindow** const* targets)
{
    // targets runs parallel to definitions and needs count entries; a null entry marks a widget
    // nobody needs a pointer to.
    for (int32_t i = 0; definitions && targets && i < count; ++i)
        if (targets[i])
            *targets[i] = DefinedWindow(definitions[i]);
}

StaticText* PanelLabel(BaseWindow* parent, int32_t x, int32_t y, const char* text, uint32_t colour, int32_t alignment)
{
    auto* label = new StaticText(parent, 0, x, y, text, GetDefaultFont(), nullptr, 0, 0, alignment);
    label->textColour = colour;
    return label;
}

namespace {

class NumberBox : public EditBox {
public:
    NumberBox(BaseWindow* parent, int32_t id, int32_t x, int32_t y, int32_t w, int32_t h, bool fraction)
        : EditBox(parent, id, x, y, w, h, nullptr, GetDefaultFont(), 0, 0), m_fraction(fraction)
    {
    }
    // This judges a character by itself. The minus sign has to pass here whatever its place, and
    // WMChar then checks where it landed.
    bool AcceptChar(int32_t c) override { return (c >= '0' && c <= '9') || c == '-' || (m_fraction && c == '.'); }
    // A sign stands only in front: a '-' typed anywhere else ("1-2", "5-") or before another sign
    // leaves the box as it was.
    int32_t WMChar(int32_t code, int32_t kind) override
    {
        if (code != '-' || kind != 0)
            return EditBox::WMChar(code, kind);
        // The base class decides where the character goes and whether it replaces a selection, so
        // the check compares whole texts before and after instead of working out the caret.
        const std::string before = GetText();
        const int32_t handled = EditBox::WMChar(code, kind);
        const std::string after = GetText();
        // rfind gives the last '-', so 0 means the only sign is in front: "-5" stays, while "5-"
        // and "--5" both give 1 and are put back. An unchanged text is not set again.
        if (after != before && after.rfind('-') != 0)
            SetText(before.c_str());
        return handled;
    }

private:
    bool m_fraction;
};

} // namespace

EditBox* NewNumberBox(BaseWindow* parent, int32_t id, int32_t x, int32_t y, int32_t w, int32_t h, bool fraction)
{
    return new NumberBox(parent, id, x, y, w, h, fraction);
}

EditBox* PanelNumberBox(BaseWindow* parent, int32_t x, int32_t y, int32_t w, bool fraction)
{
    return StylePanelBox(new NumberBox(parent, 0, x, y, w, 20, fraction));
}

EditBox* PanelEditBox(BaseWindow* parent, int32_t x, int32_t y, int32_t w)
{
    return StylePanelBox(new EditBox(parent, 0, x, y, w, 20, nullptr, GetDefaultFont(), 0, 0));
}

// Returns the box it was given, so that a new box can be created, styled and returned in one
// expression.
EditBox* StylePanelBox(EditBox* box, uint32_t ground)
{
    box->SetTextColor(0xFFFFFF);
    box->backgroundMode = 1;
    box->backColour = ground;
    return box;
}

ComboBox* PanelComboBox(BaseWindow* parent, int32_t id, int32_t x, int32_t y, int32_t w, int32_t openHeight, bool listBorder)
{
    auto* combo = new ComboBox(parent, id, 0x50200103, x, y, w, 20, openHeight, nullptr, GetDefaultFont(), "arrows.bmp", 20, 0);
    combo->SetTextColor(0xFFFFFF);
    combo->SetBackgroundColor(0x636363);
    if (listBorder)
        combo->SetListBorder(1, 0xFFFFFF);
    return combo;
}

EditControl* SpinControl(BaseWindow* parent, int32_t id, int32_t x, int32_t y, int32_t minimum, int32_t maximum, int32_t value, uint32_t ground)
{
    auto* spin = new EditControl(parent, id, x, y, nullptr, GetDefaultFont(), "spinup.bmp", "spindown.bmp", 55, 20, 10, 10, 0, 0);
    spin->SetRange(minimum, maximum);
    // The look goes on the spin control's inner edit box, and the start value is written there
    // too, after the range is set.
    StylePanelBox(spin->edit, ground);
    spin->edit->SetInt(value);
    return spin;
}

StaticText* DialogLabel(BaseWindow* dialog, int32_t x, int32_t y, int32_t textId, int32_t alignment)
{
    return PanelLabel(dialog, x, y, EditorText(textId), 0xFFFFFF, alignment);
}

EditBox* DialogEditBox(BaseWindow* dialog, int32_t id, int32_t x, int32_t y, int32_t w, int32_t h, int32_t style)
{
    return StyleDialogBox(new EditBox(dialog, id, x, y, w, h, nullptr, GetDefaultFont(), 0, style));
}

EditBox* StyleDialogBox(EditBox* box)
{
    // Builds on the panel look, so a change in StylePanelBox reaches the dialogs' boxes as well.
    StylePanelBox(box, kDialogGround);
    box->SetBorderColor(0xFFFFFF);
    return box;
}

ComboBox* DialogComboBox(BaseWindow* dialog, int32_t id, int32_t style, int32_t x, int32_t y, int32_t w, int32_t openHeight)
{
    auto* combo = new ComboBox(dialog, id, style, x, y, w, 20, openHeight, nullptr, GetDefaultFont(), "cbbutton.bmp", 20, 0);
    combo->SetTextColor(0xFFFFFF);
    combo->SetBackgroundColor(kDialogGround);
    combo->SetBorderColor(0xFFFFFF);
    combo->SetListBorder(1, 0xFFFFFF);
    return combo;
}

// The sink's methods use m_combo unchecked and it does not delete it: the combo box must not be
// null and must outlive the sink.
void ComboItemSink::Clear() { m_combo->RemoveAllItems(); }

void ComboItemSink::AddItem(const std::string& text, int32_t value) { m_combo->AddItem(text.c_str(), nullptr, 0, 0, 0, value); }

// Sorts by copying each text with its value out of the combo box, then emptying and refilling it,
// so a value stays with its text.
void ComboItemSink::SortByText()
{
    std::vector<std::pair<std::string, int32_t>> items;
    char text[256];
    for (int32_t i = 0; i < m_combo->GetItemCount(); ++i) {
        m_combo->GetItemText(i, text, sizeof text);
        items.emplace_back(text, m_combo->GetItemData(i));
    }
    // The stable sort keeps items of equal text in the order they were added. The comparison is by
    // bytes, so "Zulu" comes before "alpha".
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    m_combo->RemoveAllItems();
    for (const auto& [itemText, value] : items)
        AddItem(itemText, value);
}

bool ComboItemSink::GetSelectedValue(int32_t& value) const
{
    // Without a selection value is left untouched, so callers must look at the result first.
    const int32_t index = m_combo->GetSelectedIndex();
    if (index < 0)
        return false;
    value = m_combo->GetItemData(index);
    return true;
}

bool ReadWholeNumber(const EditBox* box, int32_t* out)
{
    if (!box || !out)
        return false;
    const std::string text = box->GetText();
    if (text.empty()) {
        *out = 0;
        return true;
    }
    size_t i = text[0] == '-' || text[0] == '+' ? 1 : 0;
    // Refuses a lone sign and more than 10 digits, leading zeros counted. Ten digits reach at most
    // 9999999999, so the 64-bit sum below cannot overflow.
    if (i == text.size() || text.size() - i > 10)
        return false;
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
    }
    if (text[0] == '-')
        value = -value;
    // Checked after the sign is applied, so -2147483648 is accepted and 2147483648 refused. On
    // every refusal *out keeps its old value.
    if (value < INT32_MIN || value > INT32_MAX)
        return false;
    *out = static_cast<int32_t>(value);
    return true;
}

bool IsWritableName(const char* name)
{
    // A null or empty name passes; a caller that needs a name must test for that itself.
    for (const char* p = name; p && *p; ++p) {
        // Where char is signed, bytes above 127 would be negative and fall under the c < 32 test;
        // as unsigned they pass.
        const auto c = static_cast<unsigned char>(*p);
        if (c == '"' || c < 32 || c == 127)
            return false;
    }
    return true;
}

namespace {

// Checks the form only, not the ranges: "99:99:99" passes. The length test comes first, so the
// indexes below stay inside the text.
bool IsTimeText(const std::string& t)
{
    if (t.size() != 8)
        return false;
    for (size_t i = 0; i < 8; ++i) {
        const bool colon = i == 2 || i == 5;
        if (colon ? t[i] != ':' : !(t[i] >= '0' && t[i] <= '9'))
            return false;
    }
    return true;
}

} // namespace

void TimeField::OnTextChanged()
{
    // Judged at each change, so a half typed span such as "01:0" is red until its eighth
    // character.
    SetTextColor(IsTimeText(GetText()) ? kValidColour : kInvalidColour);
    InvalidateThisWin();
}

bool TimeField::AcceptChar(int32_t character)
{
    char buffer[10];
    const int32_t length = GetText(buffer, sizeof buffer);
    const bool digit = character >= '0' && character <= '9';
    if (length < 8) {
        if (character == ':') {
            // Only the number of colons is limited while typing; a colon in the wrong place is let
            // in and shows through the colour.
            int32_t colons = 0;
            for (int32_t i = 0; i < length; ++i)
                colons += buffer[i] == ':';
            return colons < 2;
        }
        return digit || character == 8 || character == '.';
    }
    // 8 is the backspace character, let through so that a full field can be corrected. A digit
    // needs a selection to replace, or the text would grow past 8.
    if (length == 8)
        return character == 8 || character == '.' || (digit && HasSelection());
    return false;
}

namespace {

// How many holders keep each bar disabled.
std::map<Menu*, int32_t>& MenuBarHolds()
{
    // Holds a bar only while its count is above zero, since the last lock erases the entry.
    static std::map<Menu*, int32_t> holds;
    return holds;
}

} // namespace

EditorMenuBarLock::EditorMenuBarLock(BaseWindow* owner)
{
    // The search starts at owner itself and stops at the nearest editor; a null owner ends it at
    // once and leaves m_bar null, which the destructor checks.
    for (BaseWindow* w = owner; w; w = w->GetParent())
        if (auto* editor = dynamic_cast<MissionEditor*>(w)) {
            m_bar = editor->MenuBar();
            break;
        }
    if (!m_bar)
        return;
    // A new entry starts at 0, so the first holder disables the bar and a second one, finding 1,
    // only counts.
    if (MenuBarHolds()[m_bar]++ == 0)
        m_bar->Enable(0);
}

EditorMenuBarLock::~EditorMenuBarLock()
{
    if (!m_bar)
        return;
    auto& holds = MenuBarHolds();
    auto it = holds.find(m_bar);
    if (it == holds.end())
        return;
    // With two holders the first to go takes the count from 2 to 1 and the bar stays disabled; the
    // second reaches 0 and enables it. The menu must therefore live until its last lock is gone.
    if (--it->second <= 0) {
        holds.erase(it);
        m_bar->Enable(1);
    }
}

// Only object may be null; the three boxes are used unchecked.
void OnPositionTextChanged(EditorMapObject* object, EditBox* latitude, EditBox* longitude, EditBox* sender)
{
    if (!object)
        return;
    // Texts longer than a field are cut, never overrun.
    char latitudeText[256], longitudeText[256];
    latitude->GetText(latitudeText, sizeof latitudeText);
    longitude->GetText(longitudeText, sizeof longitudeText);
    // Both texts are passed although one changed, because the object takes its place as a pair.
    const bool accepted = object->SetLatLongText(latitudeText, longitudeText);
    sender->SetTextColor(accepted ? 0xFFFFFF : 0x0000FF);
    sender->InvalidateThisWin();
}
