// Menus: items, layout against the screen edges, drawing, the pointer, clicks, keys and the
// two 200 ms timers that open submenus and close menus the pointer has left.
#include "Pravel/MenuPopUp.h"

#include <algorithm>
#include <cstring>

#include "Pravel/Bevel.h"
#include "Pravel/EditBox.h"
#include "Pravel/Font.h"
#include "Pravel/Menu.h"
#include "Pravel/Scheduler.h"
#include "Pravel/ScreenSize.h"
#include "Pravel/SolidFill.h"
#include "Pravel/Toolkit.h"

namespace {

// Covers (0, 0, w, h) of the target with the image repeated from its point (sx, sy), which may
// lie outside it.
void DrawAnchoredTiles(GxImage3* target, GxImage3* image, int32_t sx, int32_t sy, int32_t w, int32_t h)
{
    GxLayer3Base* layer = GetGraphicsContext();
    const int32_t iw = image->width, ih = image->height;
    if (!layer || iw <= 0 || ih <= 0)
        return;
    // The second remainder brings a negative start into the image: with iw 100, sx -30 gives -30,
    // then 70.
    const int32_t x0 = ((sx % iw) + iw) % iw, y0 = ((sy % ih) + ih) % ih;
    // Only the first strip starts inside the image; later ones start at 0. With ih 100, y0 70 and
    // h 150 the strips are 30, 100 and 20 rows, at dy 0, 30 and 130.
    for (int32_t dy = 0, fy = y0; dy < h; dy += ih - fy, fy = 0) {
        const int32_t rows = std::min(ih - fy, h - dy);
        for (int32_t dx = 0, fx = x0; dx < w; dx += iw - fx, fx = 0)
            layer->DrawImage(image, fx, fy, std::min(iw - fx, w - dx), rows, target, dx, dy, false, 1.0f);
    }
}

HelpLine g_helpLine;
// One switch for all menus. Only WMLButtonDown reads it, so hovering and the keys still work when
// it is 0.
int32_t g_menusTakeClicks = 1;

constexpr uint32_t kMenuTimerMs = 200;
constexpr size_t kTextLimit = 255;


// Null becomes an empty string, which HoverChanged treats as no help text. The length is bounded,
// so no more than 255 bytes of the input are read.
std::string Limited(const char* text) { return text ? std::string(text, strnlen(text, kTextLimit)) : std::string(); }

} // namespace

void SetMenuHelpLine(HelpLine line) { g_helpLine = std::move(line); }

// The line keeps the bare pointer, so the box must stay alive until another line is set or this is
// called with null.
void SetMenuHelpLineBox(EditBox* box)
{
    if (box)
        SetMenuHelpLine([box](const char* text) { box->SetText(text); });
    else
        SetMenuHelpLine(nullptr);
}

void SetMenuHelpLineText(const char* text)
{
    if (g_helpLine)
        g_helpLine(text);
}
void SetMenusTakeClicks(int32_t flag) { g_menusTakeClicks = flag; }
int32_t MenusTakeClicks() { return g_menusTakeClicks; }

MenuPopUp::MenuPopUp(BaseWindow* owner, const char* menuName, int32_t menuId) : BaseWidget(menuId, 0, 0, 0, 0) { Init(owner, menuName); }

MenuPopUp::MenuPopUp(BaseWindow* owner, const char* menuName, int32_t menuId, int32_t px, int32_t py, Font* menuFont)
    : BaseWidget(menuId, px, py, 0, 0)
{
    Init(owner, menuName);
    if (menuFont)
        font = menuFont;
}

MenuPopUp::MenuPopUp(BaseWindow* owner, const char* menuName, int32_t menuId, int32_t px, int32_t py) : BaseWidget(menuId, px, py, 0, 0)
{
    Init(owner, menuName);
}

// The owner is stored directly instead of going through the base constructor, so it does not hold
// the menu as a child. The rectangle starts out empty, so Contains finds nothing until Layout has
// run.
void MenuPopUp::Init(BaseWindow* owner, const char* menuName)
{
    parent = owner;
    title = Limited(menuName);
    SetWidgetName("MenuPopUp");
    focusOnHover = 0;
    visible = 0;
    concealed = 1;
    rect = GxRect{x, y, x, y};
    RegisterRootWindow(this);
}

MenuPopUp::~MenuPopUp()
{
    // The timers were made with this menu as their target, so they must go before it does.
    StopTimers();
    // A submenu deleted on its own (the toolkit's shut-down deletes every root pop-up) leaves
    // no item pointing at it; a title leaves its bar.
    if (parentMenu)
        for (MenuItem& item : parentMenu->items)
            if (item.submenu == this)
                item.submenu = nullptr;
    if (bar && titleMenu)
        bar->ForgetTitle(this);
    // The items move to a local list first, so this menu already has none while its submenus are
    // being destroyed.
    std::vector<MenuItem> own;
    own.swap(items);
    // Only submenus that still name this menu as their parent are deleted; one since added to
    // another menu is left to it. Clearing parentMenu first keeps the submenu's destructor from
    // searching this menu's items.
    for (MenuItem& item : own)
        if (item.submenu && item.submenu->parentMenu == this) {
            item.submenu->parentMenu = nullptr;
            delete item.submenu;
        }
    // The owner never held the menu as a child, and may be gone already.
    parent = nullptr;
}

// The submenu passes into this menu's ownership and takes over its root, input grab and bar. Size
// and positions are not updated here; they follow at the next Layout, Place or Show.
void MenuPopUp::AddItem(const char* text, int32_t itemId, MenuPopUp* submenu, const char* helpText, int32_t itemEnabled, int32_t separator,
                        int32_t itemValue)
{
    MenuItem item;
    item.text = Limited(text);
    item.id = itemId;
    item.helpText = Limited(helpText);
    item.submenu = submenu;
    item.enabled = itemEnabled;
    item.separator = separator;
    item.value = itemValue;
    items.push_back(std::move(item));
    if (submenu) {
        submenu->parent = this;
        submenu->parentMenu = this;
        submenu->AdoptInto(root, grabInput, bar);
    }
}

// Runs down the whole subtree, so a submenu that was filled before it was attached still gets the
// final root. Each menu registers before its own submenus, which puts deeper ones later in the
// order.
void MenuPopUp::AdoptInto(MenuPopUp* newRoot, int32_t grab, Menu* newBar)
{
    root = newRoot;
    grabInput = grab;
    bar = newBar;
    // Registered again so that it is drawn (and hit) above the menu it opens from.
    if (registersAsRoot) {
        UnregisterRootWindow(this);
        RegisterRootWindow(this);
    }
    for (MenuItem& item : items)
        if (item.submenu)
            item.submenu->AdoptInto(newRoot, grab, newBar);
}

void MenuPopUp::ForEachInTreeOf(const std::function<void(MenuPopUp*)>& action)
{
    action(this);
    for (size_t i = 0; i < items.size(); ++i)
        if (MenuPopUp* sub = items[i].submenu)
            sub->ForEachInTreeOf(action);
}

// Takes screen coordinates. The right and bottom edges are outside: with left 10 and right 78, 77
// is a hit and 78 is not.
bool MenuPopUp::Contains(int32_t sx, int32_t sy) const
{
    return visible && sx >= rect.left && sx < rect.right && sy >= rect.top && sy < rect.bottom;
}

// Submenus are asked before the menu itself, so where they overlap it the point belongs to the
// submenu, which is drawn on top. Hidden menus never match, because Contains requires visible.
MenuPopUp* MenuPopUp::FindInTree(int32_t sx, int32_t sy)
{
    for (MenuItem& item : items)
        if (item.submenu)
            if (MenuPopUp* found = item.submenu->FindInTree(sx, sy))
                return found;
    return Contains(sx, sy) ? this : nullptr;
}

// Any two menus under the same root count as one tree, whichever of them is asked. Null gives
// false.
bool MenuPopUp::TreeHolds(const BaseWindow* window) const
{
    const auto* menu = dynamic_cast<const MenuPopUp*>(window);
    return menu && menu->root == root;
}

// The stops live in the font, which several menus can share, as a bar's titles do. They are
// therefore set again before each measuring and drawing. A stop of -1 is unset and leaves the
// font's value alone.
void MenuPopUp::ApplyTabStops()
{
    if (!font)
        return;
    for (int32_t i = 0; i < 10; ++i)
        if (tabStops[i] != -1)
            font->SetTabStop(i, tabStops[i]);
}

void MenuPopUp::Layout()
{
    ApplyTabStops();
    int32_t widest = 0, tallest = 0;
    for (const MenuItem& item : items) {
        GxPoint size{0, 0};
        if (font)
            font->MeasureText(item.text.c_str(), static_cast<int32_t>(item.text.size()), &size);
        widest = std::max(widest, size.x);
        tallest = std::max(tallest, size.y);
    }
    // Three items with the widest text 60 and the tallest 14 give rows of 20, a width of 88 and a
    // height of 64. Text starts at 12, so 16 pixels remain to its right for the submenu arrow.
    itemHeight = tallest + 6;
    w = widest + 28;
    h = itemHeight * ItemCount() + 4;
    int32_t sw = 0, sh = 0;
    GetScreenSize(&sw, &sh);
    MenuPopUp* ownerMenu = root != this ? parentMenu : nullptr;
    // Three cases follow: a free pop-up is pushed back with a margin of 5, a submenu changes
    // sides, and a bar title, being a root with a bar, stays where it was put.
    const bool freeRoot = root == this && !bar;
    if (x + w > sw) {
        // On a screen 800 wide, a menu 88 wide asked for at 760 would end at 848, so it moves to
        // 707.
        if (freeRoot)
            x = std::max(0, sw - w - 5);
        else if (root != this) {
            // A submenu opens to the left of its parent instead.
            x = (ownerMenu ? ownerMenu->x : sw) - w;
            if (x < 0)
                x = 0;
        }
    }
    if (y + h > sh) {
        if (freeRoot)
            y = std::max(0, sh - h - 5);
        else if (root != this)
            y = std::max(0, sh - h);
    }
    rect = GxRect{x, y, x + w, y + h};
}

// Sets the wanted position, which Layout may still shift to fit the screen. Submenus come after
// Layout because they need its rect and itemHeight: with y 100 and rows of 20, the submenu of row
// 2 is asked for at y 140.
void MenuPopUp::Place(int32_t px, int32_t py)
{
    x = px;
    y = py;
    Layout();
    for (int32_t i = 0; i < ItemCount(); ++i)
        if (MenuPopUp* sub = items[static_cast<size_t>(i)].submenu) {
            sub->backgroundImage = backgroundImage;
            sub->tileBackground = tileBackground;
            sub->Place(rect.right, y + i * itemHeight);
        }
    InvalidateThisWin();
}

void MenuPopUp::ClearAndAlign()
{
    items.clear();
    MenuPopUp* ownerMenu = parentMenu;
    if (!ownerMenu)
        return;
    int32_t tallest = 0;
    for (const MenuItem& item : ownerMenu->items) {
        GxPoint size{0, 0};
        if (ownerMenu->font)
            ownerMenu->font->MeasureText(item.text.c_str(), static_cast<int32_t>(item.text.size()), &size);
        tallest = std::max(tallest, size.y);
    }
    // Row heights are worked out from the parent's texts as in Layout, so the parent need not be
    // laid out yet. With the parent at y 100, tallest 14 and this menu on row 2, y becomes 100 +
    // 40 + 2 = 142.
    for (size_t i = 0; i < ownerMenu->items.size(); ++i)
        if (ownerMenu->items[i].submenu == this)
            y = ownerMenu->y + static_cast<int32_t>(i) * (tallest + 6) + 2;
}

void MenuPopUp::Show()
{
    // A menu without items is never shown.
    if (items.empty())
        return;
    const bool wasShown = visible;
    concealed = 0;
    BaseWindow::Show();
    Layout();
    // Without a bar the submenus are placed again too, as this menu may have been moved or filled
    // since. Menus of a bar keep the position the bar gave them.
    if (!bar)
        Place(x, y);
    if (root == this && !bar) {
        // The focus is remembered only when the menu first appears and only if it lies outside
        // this tree. Otherwise a second Show could record a menu as the window to return to.
        if (!wasShown && !TreeHolds(GetFocusWindow()))
            focusBefore = GetFocusWindow();
        SetModalWindow(this);
    }
    InvalidateWin(this);
}

void MenuPopUp::HideSubmenus()
{
    for (MenuItem& item : items)
        if (item.submenu && item.submenu->visible)
            item.submenu->Hide();
    openSubIndex = -1;
}

void MenuPopUp::Hide()
{
    hoverIndex = lastIndex = -1;
    StopTimers();
    // Read before the base hides the menu, so that hiding it again does not hand the input back a
    // second time.
    const bool wasShown = visible;
    concealed = 1;
    BaseWindow::Hide();
    HideSubmenus();
    if (root == this && wasShown) {
        const InputWindows input = SaveInputWindows();
        // Input is given back only when all four slots hold menus of this tree. If another window
        // has taken one, or a slot is empty, the state is left alone.
        if (TreeHolds(input.focus) && TreeHolds(input.capture) && TreeHolds(input.savedFocus) && TreeHolds(input.savedCapture)) {
            SetModalWindow(nullptr);
            // The keys go back where they went before the menu, when that window still lives;
            // otherwise to the window under the pointer.
            RestoreInputWindows(InputWindows{focusBefore, nullptr, nullptr, nullptr});
            BaseWindow* back = GetFocusWindow();
            GxPoint at{0, 0};
            GetCursorClientPos(&at);
            if (!back)
                if (BaseWindow* top = GetRootWindow())
                    back = top->FindWin(at.x, at.y);
            SetFocusWindow(back);
        }
        focusBefore = nullptr;
    }
    if (bar) {
        InvalidateWin(bar);
        InvalidateWin(bar->GetParent());
    } else {
        InvalidateWin(root->GetParent());
    }
}

// A timer already running is kept, so the 200 ms count from the first time the pointer left, not
// from the latest move.
void MenuPopUp::StartCloseTimer()
{
    if (!closeTimer)
        closeTimer = AddWindowTimer(kMenuTimerMs, this, kCloseTimer, 0);
}

void MenuPopUp::StopTimers()
{
    KillTimerEvent(closeTimer);
    KillTimerEvent(subTimer);
    // With the pointers cleared, an event that still arrives no longer matches in WMTimer and is
    // ignored.
    closeTimer = subTimer = nullptr;
}

void MenuPopUp::WMTimer(TimerEvent* event, uintptr_t userData)
{
    // Both timers are one-shot: the event is spent once it is delivered.
    if (userData == kSubmenuTimer && event == subTimer) {
        subTimer = nullptr;
        // The row is compared when the timer fires, not when it was started, so rows merely
        // crossed on the way open nothing. If hoverIndex is -1 by then, the old submenu closes and
        // OpenSubmenu refuses the index.
        if (hoverIndex != openSubIndex) {
            HideSubmenus();
            OpenSubmenu(hoverIndex);
        }
    } else if (userData == kCloseTimer && event == closeTimer) {
        closeTimer = nullptr;
        StopTimers();
        CloseMenus();
    }
}

// openSubIndex changes only if a submenu was really shown. A plain or disabled item leaves it at
// -1, so the next row with a submenu opens without delay.
void MenuPopUp::OpenSubmenu(int32_t index)
{
    if (index < 0 || index >= ItemCount())
        return;
    MenuItem& item = items[static_cast<size_t>(index)];
    if (!item.submenu || !item.enabled || item.submenu->visible)
        return;
    item.submenu->Show();
    openSubIndex = index;
}

// With no submenu open, the new row's opens at once. With one open, the change waits for the
// timer, which gives the pointer time to cross other rows on its way into the submenu.
void MenuPopUp::HoverChanged()
{
    if (hoverIndex < 0 || hoverIndex >= ItemCount())
        return;
    if (openSubIndex == -1)
        OpenSubmenu(hoverIndex);
    else if (!subTimer)
        subTimer = AddWindowTimer(kMenuTimerMs, this, kSubmenuTimer, 0);
    InvalidateWin(this);
    if (!items[static_cast<size_t>(hoverIndex)].helpText.empty())
        SetMenuHelpLineText(items[static_cast<size_t>(hoverIndex)].helpText.c_str());
}

void MenuPopUp::WMMouseMove(int32_t px, int32_t py)
{
    // A modal menu also gets moves that lie outside it, so the point is turned into screen
    // coordinates and the menu really under it is looked up, in the other titles' trees too.
    const int32_t sx = px + x, sy = py + y;
    MenuPopUp* inside = sx < 0 || sy < 0 ? nullptr : root->FindInTree(sx, sy);
    if (bar && !inside && sx >= 0 && sy >= 0)
        for (MenuPopUp* t : bar->titles)
            if ((inside = t->FindInTree(sx, sy)) != nullptr)
                break;
    if (inside != this) {
        if (!inside) {
            if (!grabInput)
                StartCloseTimer();
            return;
        }
        if (!bar)
            SetModalWindow(inside);
        // When the pointer is on the menu this one opened from, that menu's lit row is set back to
        // the item that leads here.
        if (inside->openSubIndex >= 0 && inside->items[static_cast<size_t>(inside->openSubIndex)].submenu == this)
            inside->hoverIndex = inside->openSubIndex;
        return;
    }
    // The pointer is back on this menu, so a pending close is dropped.
    KillTimerEvent(closeTimer);
    closeTimer = nullptr;
    if (titleMenu || items.empty())
        return;
    const int32_t local = sy - y;
    // The height has 4 pixels more than the rows, so the result is limited to the last item: with
    // three rows of 20, local 45 gives row 2, and 62 gives 3, cut to 2.
    const int32_t index = local < 0 || itemHeight <= 0 ? -1 : std::min(local / itemHeight, ItemCount() - 1);
    if (index != hoverIndex) {
        hoverIndex = lastIndex = index;
        HoverChanged();
    }
}

void MenuPopUp::WMLButtonDown(int32_t px, int32_t py)
{
    const int32_t sx = px + x, sy = py + y;
    bool outside = !root->FindInTree(sx, sy);
    if (outside && bar)
        for (MenuPopUp* t : bar->titles)
            outside = outside && !t->FindInTree(sx, sy);
    if (outside) {
        if (!stayOpen)
            CloseMenus();
        return;
    }
    // The press lands on the menu of the tree under it, whichever took the capture.
    MenuPopUp* target = root->FindInTree(sx, sy);
    // The call is repeated with coordinates relative to the menu under the point. The same search
    // then finds that menu itself, so it goes no deeper than one step.
    if (target && target != this) {
        target->WMLButtonDown(sx - target->x, sy - target->y);
        return;
    }
    if (!g_menusTakeClicks || items.empty() || itemHeight <= 0)
        return;
    ChooseItem(std::clamp(py / itemHeight, 0, ItemCount() - 1));
}

void MenuPopUp::ChooseItem(int32_t index)
{
    if (index < 0 || index >= ItemCount())
        return;
    // A copy, so id and value remain usable for the command after the menus have been closed.
    const MenuItem item = items[static_cast<size_t>(index)];
    // An item with a submenu never sends a command. On a bar title, choosing it toggles the
    // drop-down; elsewhere nothing happens, since hovering opens the submenu.
    if (item.submenu) {
        if (titleMenu && bar) {
            if (item.submenu->visible) {
                item.submenu->Hide();
                openSubIndex = -1;
                bar->InvalidateThisWin();
            } else {
                bar->CloseOpenMenu();
                item.submenu->Show();
                openSubIndex = index;
            }
        }
        return;
    }
    if (!item.enabled)
        return;
    KillTimerEvent(subTimer);
    subTimer = nullptr;
    // The target is settled before anything closes, and the command goes out last, after the menus
    // are hidden.
    BaseWindow* target = CommandTarget();
    if (bar) {
        bar->CloseOpenMenu();
    } else {
        root->Hide();
        InvalidateWin(root->GetParent());
    }
    SetMenuHelpLineText("");
    // Tells the next CloseMenus to leave the help line alone, so text written by the command's
    // handler is not wiped. CloseMenus sets it back to 0.
    root->commandSent = 1;
    SendWindowCommand(target, item.id, item.value);
}

BaseWindow* MenuPopUp::CommandTarget()
{
    if (bar)
        return bar->GetParent();
    return root->GetParent();
}

void MenuPopUp::CloseMenus()
{
    StopTimers();
    if (bar) {
        GxPoint at{0, 0};
        GetCursorClientPos(&at);
        MenuPopUp* over = nullptr;
        for (MenuPopUp* t : bar->titles)
            if (!over)
                over = t->FindInTree(at.x, at.y);
        // With the pointer off all the bar's menus, the open drop-down closes. Over another
        // title's tree only this menu is hidden, unless stayOpen is set. Over its own tree it
        // stays.
        if (!over) {
            bar->CloseOpenMenu();
        } else if (over->root != root && !stayOpen) {
            Hide();
            InvalidateWin(bar->GetParent());
        }
    } else {
        root->Hide();
        InvalidateWin(root->GetParent());
    }
    if (!root->commandSent)
        SetMenuHelpLineText("");
    root->commandSent = 0;
    SendWindowCommand(bar ? bar->GetParent() : root->GetParent(), kMenuClosedCommand, -1);
}

void MenuPopUp::WMMouseEnter(BaseWindow* previous, int32_t px, int32_t py)
{
    BaseWidget::WMMouseEnter(previous, px, py);
    if (grabInput)
        SetModalWindow(this);
    // Hovering a title switches menus only when one is already open; the first has to be opened by
    // a click.
    if (titleMenu && bar && bar->OpenTitle())
        bar->SwitchTo(this, 0);
    StopTimers();
}

void MenuPopUp::WMMouseLeave(BaseWindow* next)
{
    BaseWidget::WMMouseLeave(next);
    if (!visible)
        return;
    lastIndex = -1;
    // Passing to any menu of the same bar starts no timer. For a pop-up the same holds within its
    // tree, and one that grabs input does not close on leaving at all.
    if (bar) {
        if (!bar->HoldsMenu(next))
            StartCloseTimer();
    } else if (!TreeHolds(next) && !grabInput) {
        StartCloseTimer();
    }
}

int32_t MenuPopUp::WMChar(int32_t code, int32_t)
{
    const int32_t count = ItemCount();
    switch (code) {
    case 13:
        // With no row lit hoverIndex is -1, which ChooseItem refuses.
        ChooseItem(hoverIndex);
        return 1;
    case 38:
    case 40:
        if (count == 0)
            return 1;
        // The steps wrap around. With three items, 40 goes from row 2 to 0 and 38 from row 0 to 2;
        // with no row lit they start at 0 and 2. HoverChanged then opens submenus and sets the
        // help text just as the pointer would.
        if (code == 40)
            hoverIndex = hoverIndex < 0 ? 0 : (hoverIndex + 1) % count;
        else
            hoverIndex = hoverIndex <= 0 ? count - 1 : hoverIndex - 1;
        lastIndex = hoverIndex;
        HoverChanged();
        return 1;
    case 37:
    case 39:
        // 39 moves to the next title and 37 to the previous one. Without a bar these keys do
        // nothing, yet they still count as handled.
        if (bar)
            if (MenuPopUp* open = bar->OpenTitle())
                bar->SwitchTo(open, code == 39 ? 1 : 2);
        return 1;
    default: return 0;
    }
}

void MenuPopUp::DrawBody(GxImage3* target)
{
    if (!layer)
        return;
    ApplyTabStops();
    // Kept so that the layer, which is used by other drawing, gets its pen width back at the end.
    const int32_t oldPen = layer->SetPenWidth(1);
    // A menu is opaque: the fill shows through the image's see-through pixels and stands in for
    // a missing image.
    FillArea(target, 0, 0, w - 1, h - 1, frameColour);
    if (backgroundImage) {
        if (tileBackground) {
            TileBitmap(target, backgroundImage, 0, 0, w, h, 0, 10);
        } else {
            // The image lies at the reference window's origin and repeats past its edges, so a
            // menu beyond the image, or reaching past it, is covered all the same.
            BaseWindow* reference = bar ? bar->GetParent() : root->GetParent();
            const int32_t rx = reference ? reference->GetX() : 0, ry = reference ? reference->GetY() : 0;
            DrawAnchoredTiles(target, backgroundImage, x - rx, y - ry, w, h);
        }
    }
    if (!titleMenu)
        DrawBevel(target, frameColour, 0, 0, 0, w - 1, h - 1, 2, kBevelRaised);
    for (int32_t i = 0; i < ItemCount(); ++i) {
        const MenuItem& item = items[static_cast<size_t>(i)];
        const int32_t top = i * itemHeight;
        uint32_t text = textColour, shadow = textShadowColour;
        if (i == hoverIndex) {
            FillArea(target, 2, top + 4, w - 3, top + itemHeight + 1, highlightBarColour);
            DrawBevel(target, frameColour, 0, 2, top + 4, w - 3, top + itemHeight + 1, 2, kBevelSunken);
            text = highlightTextColour;
            shadow = highlightShadowColour;
        }
        // Tested after the highlight, so a disabled row under the pointer gets the bar but keeps
        // its grey text.
        if (!item.enabled) {
            text = 0xC8C8C8;
            shadow = 0;
        }
        const int32_t middle = top + itemHeight / 2 + 2;
        if (item.checked) {
            // Two strokes meet at (6, middle + 3) and form the tick, in the space left of the
            // text, which starts at 12.
            layer->SetPenWidth(2);
            layer->SetColor(text);
            layer->DrawLine(target, 6, middle + 3, 10, middle - 3);
            layer->DrawLine(target, 6, middle + 3, 4, middle);
            layer->SetPenWidth(1);
        }
        if (font) {
            // The shadow goes down first, one pixel to the right, and the text covers it. The
            // font's colour is put back because other widgets may draw with the same font.
            const uint32_t old = font->SetColor(shadow);
            font->DrawText(target, 13, top + 5, item.text.c_str(), static_cast<int32_t>(item.text.size()));
            font->SetColor(text);
            font->DrawText(target, 12, top + 5, item.text.c_str(), static_cast<int32_t>(item.text.size()));
            font->SetColor(old);
        }
        if (item.separator)
            DrawBevel(target, frameColour, 0, 2, top + itemHeight + 2, w - 3, top + itemHeight + 3, 1, kBevelSunken);
        if (item.submenu && !titleMenu) {
            layer->SetColor(text);
            // Four upright lines make an arrow pointing right. In a row of 20 at top 0, k 0 runs
            // from y 13 to 14 at w - 6, and k 3 from 10 to 17 at w - 9.
            for (int32_t k = 0; k < 4; ++k)
                layer->DrawLine(target, w - 6 - k, top + itemHeight / 2 - k + 3, w - 6 - k, top + itemHeight / 2 + k + 4);
        }
    }
    layer->SetPenWidth(oldPen);
}

void MenuPopUp::SetModalRecursive(int32_t flag)
{
    // Menus that hang on a bar never grab input, whatever the flag says; SetStayOpen keeps the
    // same rule.
    ForEachInTreeOf([flag](MenuPopUp* m) { m->grabInput = m->bar ? 0 : flag; });
}

void MenuPopUp::SetStayOpen(int32_t flag)
{
    ForEachInTreeOf([flag](MenuPopUp* m) {
        m->grabInput = m->bar ? 0 : flag;
        m->stayOpen = flag;
    });
}

// These colour setters reach the submenus attached at the time of the call. AddItem does not copy
// colours, so a submenu added later keeps its own.
void MenuPopUp::SetFrameColor(uint32_t c) { ForEachInTreeOf([c](MenuPopUp* m) { m->frameColour = c; }); }
void MenuPopUp::SetTextColor(uint32_t c) { ForEachInTreeOf([c](MenuPopUp* m) { m->textColour = c; }); }
void MenuPopUp::SetTextShadowColor(uint32_t c) { ForEachInTreeOf([c](MenuPopUp* m) { m->textShadowColour = c; }); }
void MenuPopUp::SetHighlightTextColor(uint32_t c) { ForEachInTreeOf([c](MenuPopUp* m) { m->highlightTextColour = c; }); }
void MenuPopUp::SetHighlightShadowColor(uint32_t c) { ForEachInTreeOf([c](MenuPopUp* m) { m->highlightShadowColour = c; }); }
void MenuPopUp::SetHighlightBarColor(uint32_t c) { ForEachInTreeOf([c](MenuPopUp* m) { m->highlightBarColour = c; }); }

void MenuPopUp::SetBackgroundImage(GxImage3* image)
{
    ForEachInTreeOf([image](MenuPopUp* m) {
        m->backgroundImage = image;
        // The image is then drawn from the reference window's origin, so it runs on across the
        // menus instead of starting afresh in each.
        m->tileBackground = 0;
    });
}

void MenuPopUp::SetTabStop(int32_t index, int32_t px)
{
    // Stops are numbered from 1 for the caller and from 0 in the array: 1 fills tabStops[0] and 10
    // fills tabStops[9]. Other numbers are ignored.
    if (index >= 1 && index <= 10)
        tabStops[index - 1] = px;
}

// The menu's own items are tried before those of its submenus, so among duplicates the one here
// wins. The result points into items, so it must not be kept across an AddItem, which may move
// them.
MenuItem* MenuPopUp::FindItem(const std::function<bool(const MenuItem&)>& match)
{
    for (MenuItem& item : items)
        if (match(item))
            return &item;
    for (MenuItem& item : items)
        if (item.submenu)
            if (MenuItem* found = item.submenu->FindItem(match))
                return found;
    return nullptr;
}

MenuItem* MenuPopUp::FindItemByText(const char* text)
{
    // The comparison is exact, and null matches nothing. Stored texts are cut at 255 bytes, so a
    // longer text never matches.
    return FindItem([text](const MenuItem& i) { return text && i.text == text; });
}

MenuItem* MenuPopUp::FindItemById(int32_t itemId)
{
    return FindItem([itemId](const MenuItem& i) { return i.id == itemId; });
}

namespace {
// 1 when the item exists and took the value, else 0.
int32_t Store(MenuItem* item, int32_t MenuItem::*field, int32_t value)
{
    if (!item)
        return 0;
    item->*field = value;
    return 1;
}
// The -1 tells a missing item from a stored 0, and the bar's search through its titles depends on
// it.
int32_t Read(const MenuItem* item, int32_t MenuItem::*field) { return item ? item->*field : -1; }
} // namespace

int32_t MenuPopUp::EnableItemByText(const char* text, int32_t flag) { return Store(FindItemByText(text), &MenuItem::enabled, flag); }
int32_t MenuPopUp::EnableItemById(int32_t itemId, int32_t flag) { return Store(FindItemById(itemId), &MenuItem::enabled, flag); }
int32_t MenuPopUp::GetItemEnabledByText(const char* text) { return Read(FindItemByText(text), &MenuItem::enabled); }
int32_t MenuPopUp::GetItemEnabledById(int32_t itemId) { return Read(FindItemById(itemId), &MenuItem::enabled); }
int32_t MenuPopUp::GetItemCheckById(int32_t itemId) { return Read(FindItemById(itemId), &MenuItem::checked); }
int32_t MenuPopUp::SetItemCheckByText(const char* text, int32_t flag) { return Store(FindItemByText(text), &MenuItem::checked, flag); }
int32_t MenuPopUp::SetItemCheckById(int32_t itemId, int32_t flag) { return Store(FindItemById(itemId), &MenuItem::checked, flag); }

void MenuPopUp::CheckOnly(int32_t itemId)
{
    // Clears the marks of this menu's own items only; those in submenus stay. The lookup that
    // follows does reach into submenus, and with an unknown id nothing here remains checked.
    for (MenuItem& item : items)
        item.checked = 0;
    SetItemCheckById(itemId, 1);
}
