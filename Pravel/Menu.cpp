// The menu bar: titles in a row, switching between their drop-downs, and the bar's frame.
#include "Pravel/Menu.h"

#include <algorithm>

#include "Pravel/Bevel.h"
#include "Pravel/Toolkit.h"

// Lays out a row of titles and keeps at most one drop-down open among them when it switches. Which
// one is open is not stored: it is read from the drop-downs' visibility each time, so code that
// opens or closes one has to work on the menus themselves. AddMenu builds a title and hangs the
// drop-down on its item 0, which the rest of the bar relies on. The titles are root windows of
// their own, so showing, hiding, moving and repainting the bar has to be passed on to them by
// hand.
Menu::Menu(BaseWindow* parentWindow, int32_t barId, int32_t px, int32_t py, int32_t pw, int32_t ph)
    : BaseWidget(parentWindow, barId, px, py, pw, ph, 0)
{
    SetWidgetName("Menu");
    nextX = x + 10;
}

Menu::~Menu()
{
    // The list is read afresh on each pass because the title's destructor shortens it. That
    // happens only while the title still has both bar and titleMenu set; without them the loop
    // would not end.
    while (!titles.empty())
        delete titles.back(); // leaves the list through ForgetTitle
}

void Menu::ForgetTitle(MenuPopUp* title) { titles.erase(std::remove(titles.begin(), titles.end(), title), titles.end()); }

MenuPopUp* Menu::AddMenu(const char* titleText, int32_t titleId, MenuPopUp* dropDown)
{
    auto* title = new MenuPopUp(this, titleText, titleId, nextX, y + 2, font);
    title->titleMenu = 1;
    // The bar must be set before AddItem, which hands it on to the drop-down and its submenus.
    title->bar = this;
    title->AddItem(titleText, titleId, dropDown, nullptr, 1, 0, 0);
    title->backgroundImage = backgroundImage;
    // Layout gives the title its width and height, which the drop-down's position and nextX need
    // below.
    title->Layout();
    if (dropDown) {
        dropDown->ForEachInTreeOf([this](MenuPopUp* m) {
            m->bar = this;
            m->grabInput = 0;
            m->backgroundImage = backgroundImage;
        });
        dropDown->Place(nextX, y + 2 + title->GetHeight());
    }
    // With the bar at x 0 the first title starts at 10; if it is 68 wide and spacing is 10, the
    // next one starts at 88.
    nextX += title->w + spacing;
    titles.push_back(title);
    if (visible)
        title->Show();
    return title;
}

MenuPopUp* Menu::DropDownOf(MenuPopUp* title) { return title && title->ItemCount() > 0 ? title->Item(0).submenu : nullptr; }

MenuPopUp* Menu::OpenTitle()
{
    for (MenuPopUp* title : titles)
        if (MenuPopUp* drop = DropDownOf(title); drop && drop->visible)
            return title;
    return nullptr;
}

// A null window fails the cast and counts as not held.
bool Menu::HoldsMenu(const BaseWindow* window)
{
    const auto* menu = dynamic_cast<const MenuPopUp*>(window);
    return menu && menu->bar == this;
}

void Menu::SwitchTo(MenuPopUp* title, int32_t direction)
{
    MenuPopUp* open = OpenTitle();
    if (!open || (open == title && direction == 0))
        return;
    // A title that is not in the list leaves index at titles.size(), and both neighbour tests
    // below then refuse it.
    size_t index = 0;
    while (index < titles.size() && titles[index] != title)
        ++index;
    MenuPopUp* wanted = nullptr;
    if (direction == 0)
        wanted = title;
    else if (direction == 1 && index + 1 < titles.size())
        wanted = titles[index + 1];
    else if (direction == 2 && index > 0 && index < titles.size())
        wanted = titles[index - 1];
    if (!wanted)
        return;
    // The old drop-down closes first, so two are not open together. A wanted title without a
    // drop-down leaves the bar closed.
    CloseOpenMenu();
    if (MenuPopUp* drop = DropDownOf(wanted)) {
        drop->Show();
        drop->hoverIndex = -1;
        wanted->openSubIndex = 0;
    }
}

void Menu::CloseOpenMenu()
{
    if (MenuPopUp* open = OpenTitle()) {
        DropDownOf(open)->Hide();
        // Reset here because the drop-down's Hide clears only its own openSubIndex, not the
        // title's.
        open->openSubIndex = -1;
    }
    InvalidateWin(this);
}

void Menu::Show()
{
    BaseWindow::Show();
    for (MenuPopUp* title : titles)
        title->Show();
}

// Hiding a title also hides its drop-down, through HideSubmenus.
void Menu::Hide()
{
    BaseWindow::Hide();
    for (MenuPopUp* title : titles)
        title->Hide();
}

void Menu::loadMemObjects()
{
    BaseWindow::loadMemObjects();
    for (MenuPopUp* title : titles)
        title->Show();
}

void Menu::unloadMemObjects()
{
    BaseWindow::unloadMemObjects();
    for (MenuPopUp* title : titles)
        title->Hide();
}

void Menu::WMMouseMove(int32_t px, int32_t py)
{
    BaseWidget::WMMouseMove(px, py);
    // The outermost pixel on each side counts as outside: in a bar 24 high, py 23 already closes
    // the menu.
    if (px <= 0 || py <= 0 || px >= w - 1 || py >= h - 1)
        CloseOpenMenu();
}

void Menu::WMMouseLeave(BaseWindow* next)
{
    BaseWidget::WMMouseLeave(next);
    // Moving onto one of the bar's own menus keeps the drop-down open, and with nothing open the
    // parent gets no closing command.
    if (HoldsMenu(next) || !OpenTitle())
        return;
    CloseOpenMenu();
    SetMenuHelpLineText("");
    SendWindowCommand(parent, kMenuClosedCommand, -1);
}

void Menu::InvalidateThisWin()
{
    BaseWindow::InvalidateThisWin();
    for (MenuPopUp* title : titles)
        title->InvalidateThisWin();
}

void Menu::MoveWindow(int32_t px, int32_t py, int32_t pw, int32_t ph)
{
    // Taken before the base call so that the shift can be worked out. A bar going from x 0 to 30
    // takes a title from 10 to 40 and nextX from 88 to 118.
    const int32_t oldX = x, oldY = y;
    BaseWindow::MoveWindow(px, py, pw, ph);
    for (MenuPopUp* title : titles) {
        title->Place(title->x + x - oldX, title->y + y - oldY);
        if (MenuPopUp* drop = DropDownOf(title))
            drop->Place(drop->x + x - oldX, drop->y + y - oldY);
    }
    nextX += x - oldX;
}

void Menu::Enable(int32_t flag)
{
    BaseWidget::Enable(flag);
    SetMenusTakeClicks(flag);
}

void Menu::DrawBody(GxImage3* target)
{
    if (backgroundImage)
        TileBitmap(target, backgroundImage, 0, 0, w, h, 0, 10);
    if (frame)
        DrawBevel(target, frameColour, 0, 0, 0, w - 1, h - 1, 3, kBevelRaised);
}

// SetBackgroundImage only stores the image; this call hands it to the titles and menus already
// added.
void Menu::ApplyBackgroundImage()
{
    for (MenuPopUp* title : titles)
        title->ForEachInTreeOf([this](MenuPopUp* m) { m->backgroundImage = backgroundImage; });
}

void Menu::SetTextColor(uint32_t colour)
{
    for (MenuPopUp* title : titles)
        title->SetTextColor(colour);
}

void Menu::SetTextShadowColor(uint32_t colour)
{
    for (MenuPopUp* title : titles)
        title->SetTextShadowColor(colour);
}

namespace {
// Asks the titles in order and stops at the first whose answer differs from none. Setters use 0
// for none and getters -1, so a getter that finds an item with flag 0 stops there.
template <typename Query>
int32_t FirstAnswer(std::vector<MenuPopUp*>& titles, int32_t none, Query query)
{
    for (MenuPopUp* title : titles)
        if (const int32_t answer = query(title); answer != none)
            return answer;
    return none;
}
} // namespace

int32_t Menu::EnableItemByText(const char* text, int32_t flag) { return FirstAnswer(titles, 0, [&](MenuPopUp* t) { return t->EnableItemByText(text, flag); }); }
int32_t Menu::EnableItemById(int32_t itemId, int32_t flag) { return FirstAnswer(titles, 0, [&](MenuPopUp* t) { return t->EnableItemById(itemId, flag); }); }
int32_t Menu::GetItemEnabledByText(const char* text) { return FirstAnswer(titles, -1, [&](MenuPopUp* t) { return t->GetItemEnabledByText(text); }); }
int32_t Menu::GetItemEnabledById(int32_t itemId) { return FirstAnswer(titles, -1, [&](MenuPopUp* t) { return t->GetItemEnabledById(itemId); }); }
int32_t Menu::GetItemCheckById(int32_t itemId) { return FirstAnswer(titles, -1, [&](MenuPopUp* t) { return t->GetItemCheckById(itemId); }); }
int32_t Menu::SetItemCheckByText(const char* text, int32_t flag) { return FirstAnswer(titles, 0, [&](MenuPopUp* t) { return t->SetItemCheckByText(text, flag); }); }
int32_t Menu::SetItemCheckById(int32_t itemId, int32_t flag) { return FirstAnswer(titles, 0, [&](MenuPopUp* t) { return t->SetItemCheckById(itemId, flag); }); }
