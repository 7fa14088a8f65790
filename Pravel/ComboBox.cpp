// Combo boxes: the three parts, opening and closing, the leave timer, sizing the list.
#include "Pravel/ComboBox.h"

#include <algorithm>
#include <cstring>

#include "Pravel/Bevel.h"
#include "Pravel/ControlBitmap.h"
#include "Pravel/Font.h"
#include "Pravel/Scheduler.h"
#include "Pravel/Scroller.h"
#include "Pravel/TabGroup.h"
#include "Pravel/Toolkit.h"
#include "platform/window/AppWindow.h"

namespace {

// The outermost window above w, or w itself when it has no parent; null gives null.
BaseWindow* TopOf(BaseWindow* w)
{
    while (w && w->GetParent())
        w = w->GetParent();
    return w;
}

} // namespace

ListBoxScrollBars ComboBox::ComboScrollBars()
{
    ListBoxScrollBars bars;
    bars.vUp = "simpleu.bmp";
    bars.vDown = "simpled.bmp";
    bars.hLeft = "hsimpleu.bmp";
    bars.hRight = "hsimpled.bmp";
    bars.vWidth = bars.vArrow = bars.hArrow = bars.hHeight = 1;
    const ScrollSkin& v = DefaultVerticalScrollSkin();
    const ScrollSkin& h = DefaultHorizontalScrollSkin();
    // Sizes of 1 stand for the skin's; a skin without sizes gets 16-pixel bars.
    bars.vWidth = v.valueA > 1 ? v.valueA : 16;
    bars.vArrow = v.valueB > 1 ? v.valueB : 16;
    // In both skins valueA is the size across and valueB the size down, so for the horizontal bar
    // A is the arrow's length and B the bar's thickness, the reverse of the vertical one.
    bars.hArrow = h.valueA > 1 ? h.valueA : 16;
    bars.hHeight = h.valueB > 1 ? h.valueB : 16;
    return bars;
}

ComboText::ComboText(ComboBox* owner, int32_t textId, int32_t pw, int32_t ph, const char* background, Font* textFont, int32_t withBevel)
    : EditBox(owner, textId, 0, 0, pw, ph, background, textFont, withBevel, 0), combo(owner)
{
    SetWidgetName("ComboText");
}

// A press on the text closes an open list through the button, so that the button's face comes up
// with it. In the drop-down list style the press ends here, as the text only shows the choice.
void ComboText::WMLButtonDown(int32_t px, int32_t py)
{
    if (combo->IsOpen())
        combo->button->Click(px, py);
    if (!combo->IsDropDownList())
        EditBox::WMLButtonDown(px, py);
}

// Moving on to the button or into the list keeps the list open; any other window, or none, closes
// it without taking a choice.
void ComboText::WMMouseLeave(BaseWindow* next)
{
    if (combo->IsOpen() && next != combo->button && !combo->InList(next))
        combo->button->Click(0, 0);
    if (!combo->IsDropDownList())
        EditBox::WMMouseLeave(next);
}

// Typing closes the list before the key is handled. A drop-down list has no text to edit, so Tab
// is taken here and moves the focus on; the editable style leaves Tab to EditBox.
int32_t ComboText::WMChar(int32_t code, int32_t kind)
{
    if (combo->IsOpen())
        combo->button->Click(0, 0);
    if (code == 9 && combo->IsDropDownList()) {
        if (tabGroup)
            tabGroup->FocusNext();
        return 1;
    }
    return EditBox::WMChar(code, kind);
}

ComboButton::ComboButton(ComboBox* owner, int32_t buttonId, int32_t px, int32_t pw, int32_t ph, const char* bitmapName)
    : SimpleButton(owner, buttonId, px, 0, pw, ph, bitmapName, 3, kPush), combo(owner)
{
    SetWidgetName("ComboButton");
}

// Flips the list on the press, not on the release. When the list is open the press skips
// SimpleButton and only closes it; the release that follows then finds the list closed and lets
// the button up.
void ComboButton::WMLButtonDown(int32_t px, int32_t py)
{
    if (!enabled)
        return;
    if (!combo->IsOpen()) {
        SimpleButton::WMLButtonDown(px, py);
        // The press must not keep the mouse captured, or the list that opens next would not get
        // the moves and presses over it.
        ReleaseCaptureWindow();
    }
    combo->ToggleList(false);
}

void ComboButton::WMLButtonUp(int32_t px, int32_t py)
{
    // While the list is open the button stays down.
    if (enabled && !combo->IsOpen())
        SimpleButton::WMLButtonUp(px, py);
}

// Goes straight to BaseWidget, past SimpleButton, whereas leaving does run SimpleButton's
// handling.
void ComboButton::WMMouseEnter(BaseWindow* previous, int32_t px, int32_t py) { BaseWidget::WMMouseEnter(previous, px, py); }

void ComboButton::WMMouseLeave(BaseWindow* next)
{
    if (combo->IsOpen() && next != combo->text && !combo->InList(next))
        Click(0, 0);
    SimpleButton::WMMouseLeave(next);
}

// A whole press and release, which flips the list: from closed it ends open with the button down,
// from open it ends closed with the button up. The other parts use it to close, so they test
// IsOpen first; a call on a closed box would open it.
void ComboButton::Click(int32_t px, int32_t py)
{
    WMLButtonDown(px, py);
    WMLButtonUp(px, py);
}

ComboList::ComboList(ComboBox* owner, int32_t listId, int32_t py, int32_t pw, const char* background, Font* listFont, const ListBoxScrollBars& bars)
    : listbox(owner, listId, 0, py, pw, 10, background, listFont, 1, 1, 0, 1, bars), combo(owner)
{
    SetWidgetName("ComboList");
    // A root pop-up window: drawn over everything and hit first, but its commands still climb
    // through the combo box.
    owner->RemoveChild(this);
    RegisterRootWindow(this);
    SetBorderColor(0);
    // The base's version is named because ComboList's own would repaint the windows beneath a list
    // that has not been shown yet.
    BaseWindow::Conceal();
    // Replaces the placeholder height of 10; -1 leaves a position or size as it is.
    MoveAndLayout(-1, -1, -1, GetMinimumHeight());
}

// The box tests list for null before using it, so it has to be told whichever of the two goes
// first. Clearing open as well keeps the box from trying to close a list that is gone.
ComboList::~ComboList()
{
    if (combo) {
        combo->list = nullptr;
        combo->open = 0;
    }
}

// The row under the pointer becomes the selection without a press; the box's text changes only
// when the choice is taken. With rows of 16 pixels, y 40 and top row 3, the index is 40 / 16 + 3 =
// 5. Negative y is shut out because division rounds towards zero and -5 would pick the top row.
void ComboList::WMMouseMove(int32_t, int32_t py)
{
    if (lineHeight > 0 && py >= 0) {
        const int32_t index = py / lineHeight + GetTopIndex();
        if (index < GetItemCount())
            SelectItem(index);
    }
    InvalidateThisWin();
    // The pointer is back on the list, so the pending close is called off.
    if (leaveTimer)
        KillTimerEvent(leaveTimer);
    leaveTimer = nullptr;
}

// Order matters: ToggleList(true) closes the list and copies the choice into the text, only then
// does the button accept its release, and the command goes last so that its receiver reads the new
// text. A press below the last row takes the row already selected.
void ComboList::WMLButtonDown(int32_t px, int32_t py)
{
    if (lineHeight > 0 && py >= 0) {
        const int32_t index = py / lineHeight + GetTopIndex();
        if (index < GetItemCount())
            SelectItem(index);
    }
    combo->ToggleList(true);
    combo->button->WMLButtonUp(px, py);
    SendWindowCommand(combo, combo->id, ComboBox::kItemChosen);
}

// Leaving does not close at once but starts a delay, so the pointer may stray briefly. A second
// leave does not restart a delay that is running.
void ComboList::WMMouseLeave(BaseWindow* next)
{
    if (next && combo->Owns(next))
        return;
    if (combo->IsOpen() && !leaveTimer)
        leaveTimer = StartTimer(0, kLeaveDelay);
}

// Judges by where the pointer is now, not by where it went on leaving. The timer is dropped first,
// so each leave is judged once; if the pointer is over no part of the box, the click closes the
// list.
void ComboList::WMTimer(TimerEvent*, uintptr_t)
{
    if (leaveTimer)
        KillTimerEvent(leaveTimer);
    leaveTimer = nullptr;
    int32_t px = 0, py = 0;
    platform::GetCursorClientPos(px, py);
    BaseWindow* top = TopOf(combo);
    BaseWindow* under = top ? top->FindWin(px, py) : nullptr;
    if (!under || !combo->Owns(under))
        combo->button->Click(px - combo->button->x, py - combo->button->y);
}

// Every key counts as handled here, whatever listbox answers. On Tab the focus moves first and the
// list then closes without taking the selected row; CloseList does nothing if the list has already
// been closed.
int32_t ComboList::WMChar(int32_t code, int32_t kind)
{
    if (code == 9) {
        if (combo->text->tabGroup)
            combo->text->tabGroup->FocusNext();
        combo->CloseList();
        return 1;
    }
    listbox::WMChar(code, kind);
    return 1;
}

void ComboList::Conceal()
{
    // Read before the base clears it, so that concealing a hidden list again repaints nothing.
    const bool wasVisible = visible != 0;
    BaseWindow::Conceal();
    if (!wasVisible)
        return;
    // A tick after closing would reach WMTimer, whose click flips the list and would open it
    // again.
    if (leaveTimer)
        KillTimerEvent(leaveTimer);
    leaveTimer = nullptr;
    // The area the list covered is painted again by every ancestor it reached past.
    for (BaseWindow* a = combo; a; a = a->GetParent())
        if (x + w > a->x + a->w || y + h > a->y + a->h)
            a->InvalidateTree();
    if (BaseWindow* top = TopOf(combo))
        top->InvalidateTree();
}

void ComboList::Draw(int32_t force)
{
    // Looked at as the list is about to be painted, so that it never shows over a screen its
    // box has left.
    if (visible && combo && combo->LeftPlay()) {
        // Closing conceals the list and has the windows beneath repainted, so nothing is drawn
        // this time.
        combo->CloseList();
        return;
    }
    listbox::Draw(force);
}

ComboBox::ComboBox(BaseWindow* parentWindow, int32_t boxId, int32_t boxStyle, int32_t px, int32_t py, int32_t pw, int32_t ph, int32_t maxHeight,
                   const char* background, Font* boxFont, const char* buttonBitmap, int32_t bw, int32_t withBevel, const ListBoxScrollBars& bars)
    : BaseWidget(parentWindow, boxId, px, py, pw, ph, 1), style(boxStyle), maxOpenHeight(maxHeight), buttonWidth(bw), buttonHeight(ph),
      bevel(withBevel)
{
    SetWidgetName("ComboBox");
    // Without a font the box keeps the one BaseWidget gave it, and the parts below get the same.
    if (boxFont)
        font = boxFont;
    if (parentWindow)
        scaled = parentWindow->scaled;
    ArchiveScope shared("shared");
    int32_t stripW = 0, stripH = 0;
    // When the picture's width differs from the width asked for, the picture decides both sizes: a
    // strip 62 high gives a button of (62 - 2) / 3 = 20. This comes before the parts are made,
    // since the text's width is what the button leaves over.
    if (buttonBitmap && GetControlBitmapSize(buttonBitmap, &stripW, &stripH) && stripW != buttonWidth) {
        buttonWidth = stripW;
        buttonHeight = std::max(1, (stripH - 2) / 3);
    }
    // The parts are placed in the units the box was given: under a scaled window each part scales
    // itself as the box did, so none is scaled twice.
    text = new ComboText(this, boxId, pw - buttonWidth, ph, background, font, bevel);
    // The text only displays the choice in this style; Enable() later leaves it out for the same
    // reason.
    if (IsDropDownList()) {
        text->Enable(0);
        text->SetEditable(0);
    }
    button = new ComboButton(this, boxId, pw - buttonWidth, buttonWidth, buttonHeight, buttonBitmap);
    // Starts one pixel up, over the box's bottom row, so that no gap shows between them.
    list = new ComboList(this, boxId, ph - 1, pw, background, font, bars);
}

ComboBox::~ComboBox()
{
    // The list was taken off the children, so the box has to delete it itself.
    delete list; // forgets itself here
}

// Climbs the parents, so a window inside the list, such as its scroll bar, counts too. Null gives
// false.
bool ComboBox::InList(const BaseWindow* window) const
{
    if (!list)
        return false;
    for (const BaseWindow* w = window; w; w = w->GetParent())
        if (w == list)
            return true;
    return false;
}

// True for the box, its text and button, and the list with whatever it contains. The list is
// tested by itself because it is no longer one of the box's children.
bool ComboBox::Owns(const BaseWindow* window) const
{
    for (const BaseWindow* w = window; w; w = w->GetParent())
        if (w == this || (list && w == list))
            return true;
    return false;
}

void ComboBox::loadMemObjects()
{
    BaseWidget::loadMemObjects();
    // The base does not reach the list, which is not a child, so its objects and its unloaded flag
    // are kept in step by hand.
    if (list) {
        list->loadMemObjects();
        list->unloaded = 0;
    }
}

void ComboBox::unloadMemObjects()
{
    // Closed first, while the list and button still have their pictures.
    CloseList();
    if (list) {
        list->unloadMemObjects();
        list->unloaded = 1;
    }
    BaseWidget::unloadMemObjects();
}

// Flips the list between open and closed. takeChoice matters only on closing: true copies the
// selected row into the text, false leaves the text as it was.
void ComboBox::ToggleList(bool takeChoice)
{
    if (!list)
        return;
    open = !open;
    if (!open) {
        if (takeChoice) {
            char chosenText[kMaxChoiceText + 1] = {};
            if (list->GetSelectedText(chosenText, sizeof chosenText))
                text->SetText(chosenText);
            chosen = 1;
        }
        list->Conceal();
    } else {
        // The focus at opening is the starting point for LeftPlay, which reacts only to changes
        // after it.
        focusSeen = GetFocusWindow();
        // The box may have moved since the list was made: the list opens under it where it is now.
        list->MoveAndLayout(0, h - 1, -1, -1);
        // Fitted after the move, because the height allowed depends on the list's y, and before
        // the list is shown.
        FitListHeight();
        list->Reveal();
    }
    InvalidateWin(parent ? parent : this);
}

// Closes without taking a choice and may be called at any time, as a closed list is left alone.
// The button is put up directly, not through a release; a disabled one keeps its face.
void ComboBox::CloseList()
{
    if (!open)
        return;
    ToggleList(false);
    // The drop button stays down while the list is open.
    button->pressed = 0;
    if (button->enabled)
        button->SetState(BButton::kReleased);
}

// The box's own flag is not enough: a visible box in a hidden dialog is not on the screen.
bool ComboBox::Shown() const
{
    for (const BaseWindow* w = this; w; w = w->GetParent())
        if (!w->visible)
            return false;
    return true;
}

// Tells the list, as it is about to be painted, whether to close: yes when the box is hidden or
// the focus has gone to a window outside it or to none. Each focus change is judged once, since
// the new focus is remembered before the answer.
bool ComboBox::LeftPlay()
{
    if (!Shown())
        return true;
    BaseWindow* focus = GetFocusWindow();
    if (focus == focusSeen)
        return false;
    focusSeen = focus;
    if (focus && Owns(focus))
        return false;
    // Focus that follows the pointer off the list is left to the leave delay.
    const bool byPointer = focus && focus == GetHoverWindow() && focus->focusOnHover;
    // While the delay runs, WMTimer decides by the pointer's place; closing here would cut the
    // delay short.
    return !(byPointer && list && list->LeaveTimerRunning());
}

int32_t ComboBox::AddItem(const char* itemText, const char* name, int32_t mark, int32_t indent, int32_t alignment, int32_t data, uint32_t colour,
                          int32_t selectable, int32_t loadPicture)
{
    if (!list)
        return -1;
    const int32_t result = list->AddItem(itemText, name, mark, indent, alignment, data, colour, selectable, loadPicture, -1);
    FitListHeight();
    // Widens the list for a text that does not fit. A text 100 wide in an area of 90 needs 102, so
    // the list becomes 105 plus the scroll bar's width, if there is one.
    if (widenList && itemText && font) {
        GxPoint size{0, 0};
        font->MeasureText(itemText, -1, &size);
        if (list->GetTextAreaWidth() < size.x + 2)
            list->MoveAndLayout(-1, -1, size.x + 5 + (list->VerticalBar() ? list->VerticalBar()->w : 0), -1);
    }
    return result;
}

// The smallest of the content's height, the room down to the bottom of the top window, and
// maxOpenHeight, but at least 1. With content 400, a screen of 600, the list at y 350 and a
// maximum of 200: 250 remain below, so the height is 200. An unchanged height skips the layout.
void ComboBox::FitListHeight()
{
    const BaseWindow* top = TopOf(this);
    const int32_t screenHeight = top ? top->h : 600;
    int32_t height = std::min(list->GetContentHeight(), screenHeight - list->y);
    height = std::min(height, maxOpenHeight);
    if (height != list->h)
        list->MoveAndLayout(-1, -1, -1, std::max(1, height));
}

// Sets the choice from code: unlike a press in the list, the box sends no kItemChosen here. If the
// row gives no text, the text shown stays.
void ComboBox::SelectItem(int32_t index)
{
    if (!list)
        return;
    list->SelectItem(index);
    char chosenText[kMaxChoiceText + 1] = {};
    if (list->GetItemText(index, chosenText, sizeof chosenText))
        text->SetText(chosenText);
    chosen = 1;
}

// Takes the first row whose text matches exactly, including case. Without a match the text is
// still shown, but chosen stays 0 and GetSelectedIndex gives -1. Null counts as an empty text.
// With the list gone the count is 0, so the loop does not touch it.
void ComboBox::SelectByText(const char* wanted)
{
    chosen = 0;
    const std::string target = wanted ? wanted : "";
    for (int32_t i = 0; i < GetItemCount(); ++i) {
        char itemText[256];
        if (list->GetItemText(i, itemText, sizeof itemText) && target == itemText) {
            list->SelectItem(i);
            chosen = 1;
            break;
        }
    }
    text->SetText(target.c_str());
}

// The list's own selection follows the pointer, so it counts only once a choice has been made;
// until then the answer is -1.
int32_t ComboBox::GetSelectedIndex() const { return chosen && list ? list->GetSelectedIndex() : -1; }

int32_t ComboBox::GetText(char* buffer, int32_t size) const { return text->GetText(buffer, size); }

void ComboBox::RemoveAllItems()
{
    chosen = 0;
    if (list)
        list->RemoveAllItems();
    text->SetText(nullptr);
}

// These pass on to the list. Once it is gone, the finds answer -1, as for no row, and the others
// 0.
int32_t ComboBox::RemoveItem(int32_t index) { return list ? list->RemoveItem(index) : 0; }
int32_t ComboBox::RemoveItemByText(const char* itemText) { return list ? list->RemoveItemByText(itemText) : 0; }
int32_t ComboBox::FindItemByName(const char* name) { return list ? list->FindItemByName(name) : -1; }
int32_t ComboBox::GetItemCount() const { return list ? list->GetItemCount() : 0; }
int32_t ComboBox::GetItemText(int32_t index, char* buffer, int32_t size) const { return list ? list->GetItemText(index, buffer, size) : 0; }
int32_t ComboBox::GetItemData(int32_t index) const { return list ? list->GetItemData(index) : 0; }

void ComboBox::SetItemData(int32_t index, int32_t value)
{
    if (list)
        list->SetItemData(index, value);
}

int32_t ComboBox::FindItemByData(int32_t value, int32_t start) { return list ? list->FindItemByData(value, start) : -1; }

void ComboBox::SetListBorderColor(uint32_t colour)
{
    if (list)
        list->SetBorderColor(colour);
}

void ComboBox::SetBackgroundColor(uint32_t colour)
{
    text->backgroundMode = 1;
    text->backColour = colour;
    if (list) {
        list->backgroundMode = 1;
        list->backColour = colour;
    }
    transparent = 0;
}

// Only the box and its text let the background through; the list keeps its own, as it lies over
// other windows.
void ComboBox::SetTransparent()
{
    text->backgroundMode = 2;
    transparent = 1;
}

void ComboBox::SetBorderColor(uint32_t colour)
{
    border = 1;
    borderColour = colour;
    text->SetBorderColor(colour);
}

void ComboBox::SetListBorder(int32_t flag, uint32_t colour)
{
    if (list) {
        list->border = flag;
        list->borderColour = colour;
    }
}

void ComboBox::SetTextColor(uint32_t colour)
{
    textColour = colour;
    text->SetTextColor(colour);
    if (list)
        list->textColour = colour;
}

void ComboBox::SetBevelColor(uint32_t colour)
{
    bevelColour = colour;
    InvalidateThisWin();
}

void ComboBox::Enable(int32_t flag)
{
    BaseWidget::Enable(flag);
    if (!IsDropDownList())
        text->Enable(flag);
    button->Enable(flag);
    if (list)
        list->Enable(flag);
    // Comes last, so the button is already disabled and CloseList does not give it the released
    // face.
    if (!flag)
        CloseList();
}

void ComboBox::SetFont(Font* newFont)
{
    font = newFont;
    if (list)
        list->SetFont(newFont);
    text->SetFont(newFont);
}

void ComboBox::SetCursorBitmap(const char* bitmap)
{
    BaseWidget::SetCursorBitmap(bitmap);
    text->SetCursorBitmap(bitmap);
    button->SetCursorBitmap(bitmap);
}

// Covers the pointer leaving from the box's own area; the text and the button make the same test
// for theirs.
void ComboBox::WMMouseLeave(BaseWindow* next)
{
    if (open && next != text && next != button && !InList(next))
        button->Click(0, 0);
    BaseWidget::WMMouseLeave(next);
}

// Getting the focus opens the list, so Tab alone brings up the choices. The focus then passes to
// the text, which the box owns, so LeftPlay does not take that change for leaving.
void ComboBox::WMSetFocus()
{
    if (!open)
        ToggleList(false);
    // The pointer goes into the list it opened, as the box that Tab reached takes the choice (not
    // while the box is not on the screen yet, as a dialog being made gives its first box the focus).
    if (list && open && Shown())
        platform::WarpCursorTo(list->GetX() + 5, list->GetY() + 5);
    SetFocusWindow(text);
}

void ComboBox::InvalidateThisWin()
{
    BaseWidget::InvalidateThisWin();
    if (text)
        text->InvalidateThisWin();
    if (button)
        button->InvalidateThisWin();
    // A closed list shows nothing, so only an open one is marked for painting.
    if (list && open)
        list->InvalidateThisWin();
}

// The list is left out on purpose: only ToggleList shows it, so a box that reappears comes back
// closed.
void ComboBox::Reveal()
{
    concealed = 0;
    visible = 1;
    InvalidateThisWin();
    text->Reveal();
    button->Reveal();
}

void ComboBox::DrawBody(GxImage3* surface)
{
    if (!layer || !surface)
        return;
    // The bevel frames the text part only, while the border below goes round the whole box, button
    // included.
    if (bevel)
        DrawBevel(surface, bevelColour, 1, 0, 0, w - buttonWidth, h, 2, kBevelSunken);
    if (border) {
        // The layer's colour is put back, so the next drawing on it does not take the border's.
        const uint32_t old = layer->GetForegroundColor();
        layer->SetColor(borderColour);
        layer->DrawRectangle(surface, 0, 0, w - 1, h - 1);
        layer->SetColor(old);
    }
}
