// The reference book screen: index and contents columns, the entry's page, photo and model tabs,
// arrow paging through a contents column, and the entry points other screens open it by.
#include "Velmora/frontend/ReferenceScreen.h"

#include <cstring>

#include "Pravel/AnchoredBitmap.h"
#include "Pravel/ControlBitmap.h"
#include "Pravel/SimpleButton.h"
#include "Pravel/StaticText.h"
#include "Pravel/TextBox.h"
#include "Pravel/Toolkit.h"
#include "Velmora/db/GameDatabase.h"
#include "Velmora/frontend/FrontEndScreens.h"
#include "Velmora/frontend/ModelViewer.h"
#include "Velmora/frontend/ReferenceData.h"
#include "Velmora/frontend/SharedSkin.h"
#include "Velmora/graphics/GxLayer3Base.h"
#include "Velmora/shell/DebugPrint.h"
#include "Velmora/shell/MainWindow.h"
#include "Velmora/shell/ScreenTable.h"
#include "Velmora/shell/TextLookup.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "platform/window/WindowMessages.h"

namespace {

// Runs the reference book as one window with two faces: an index column beside a contents column,
// or the page, photo or model of one entry. A click in the index loads a contents file, a click in
// the contents hands the link to the shared reader, which fills the three entry panes, and the
// tabs then only change which pane is visible. Loading a contents file also clears the reader, so
// it must come before an entry is shown. The free functions at the end find or create the book and
// translate an entity into the category and name it is filed under.
struct ReferenceRect {
    int32_t x, y, w, h;
};

ReferenceRect ScaledRect(int32_t x, int32_t y, int32_t w, int32_t h)
{
    // Position and size are scaled as two separate points, so the width and height follow the same
    // screen factors as x and y.
    ScaleToScreen(&x, &y, nullptr);
    ScaleToScreen(&w, &h, nullptr);
    return {x, y, w, h};
}

// A reference column: white mark-up with the toolkit's plain scroll buttons, over the screen.
TextBox* MakeReferenceBox(BaseWindow* parent, int32_t id, ReferenceRect r)
{
    TextBoxScrollBar bar;
    bar.up = "simpleu.bmp";
    bar.down = "simpled.bmp";
    auto* box = new SharedSkinTextBox(parent, id, r.x, r.y, r.w, r.h, nullptr, GetDefaultFont(), 1, bar);
    box->SetTextColor(0xFFFFFF);
    box->border = 0;
    return box;
}

std::string TextOf(int32_t id)
{
    const char* t = GetText(id);
    return t ? t : "";
}

void LayOut(TextBox* box, const std::string& text)
{
    if (!box)
        return;
    box->Clear();
    // An empty text leaves the box cleared. The cast is there because SetMarkupText takes a
    // non-const pointer.
    if (!text.empty())
        box->SetMarkupText(const_cast<char*>(text.data()), static_cast<int32_t>(text.size()), 0);
    box->InvalidateThisWin();
}

struct ReferenceTab {
    int32_t id, x, y;
    const char* bitmap;
};
// The row order is also the order in which the buttons join the radio group. PressedTab turns the
// group's selected index back into an id through this table, so the two orders must stay the same.
constexpr ReferenceTab kReferenceTabs[4] = {
    {ReferenceScreen::kPageTab, 30, 115, "x030y115.bmp"},
    {ReferenceScreen::kPhotoTab, 30, 170, "x030y170.bmp"},
    {ReferenceScreen::kModelTab, 30, 225, "x030y225.bmp"},
    {ReferenceScreen::kIndexTab, 30, 335, "x030y335.bmp"},
};

} // namespace

// The return screen is stored twice: returnScreen may be redirected to a running mission by
// loadMemObjects, and menuReturnScreen keeps the original so that unloadMemObjects can put it
// back.
ReferenceScreen::ReferenceScreen(BaseWindow* parentWindow, const char* screenName, int32_t px, int32_t py, int32_t width, int32_t height,
                                 int32_t, int32_t screenId, int32_t returnTo, BaseWindow* ownerWindow)
    : BaseWindow(parentWindow, screenName, px, py, width, height, screenId),
      reader(kArchive, kIndexFile, "none.bmp", 0, GetGraphicsContext()), returnScreen(returnTo), menuReturnScreen(returnTo), owner(ownerWindow)
{
    reader.message = [this](int32_t text, int32_t caption, uint32_t type) { Message(text, caption, type); };
    // The centred title sits at the middle of the page box: it starts at 157 and is 590 wide, and
    // 157 + 295 = 452.
    int32_t tx = 452, ty = 90;
    ScaleToScreen(&tx, &ty, nullptr);
    title = new StaticText(this, 0, tx, ty, "Title", GetDefaultFont(), nullptr, 0, 1, StaticText::kAlignCentre);
    title->textColour = 0xFFFFFF;
    title->Conceal();
    int32_t ax = 450, ay = 300;
    ScaleToScreen(&ax, &ay, nullptr);
    const ReferenceRect photoArea = ScaledRect(0, 0, 590, 431);
    photo = new AnchoredBitmap(this, 0, ax, ay, photoArea.w, photoArea.h, AnchoredBitmap::kCentre, 1);
    photo->SetArchive(kArchive);
    photo->Conceal();
    const ReferenceRect v = ScaledRect(157, 110, 590, 411);
    viewer = new ModelViewer(this, 0, v.x, v.y, v.w, v.h);
    viewer->Conceal();
    pageText = MakeReferenceBox(this, kPageText, ScaledRect(157, 86, 590, 431));
    pageText->SetFontFolder(GetGraphicsContext() ? GetGraphicsContext()->Services().graphicsFolder.c_str() : "");
    pageText->Conceal();
    // The two columns share the area of the page box: the index runs from 157 to 452 and the
    // contents from 452 to 747, each 295 wide. One face must therefore be concealed while the
    // other is revealed.
    indexColumn = MakeReferenceBox(this, kIndexColumn, ScaledRect(157, 86, 295, 431));
    contentsColumn = MakeReferenceBox(this, kContentsColumn, ScaledRect(452, 86, 295, 431));
    // The reader borrows these three windows. It skips a null one, so they are handed over only
    // once they exist.
    reader.pageText = pageText;
    reader.photo = photo;
    reader.viewer = viewer;
}

ReferenceScreen::~ReferenceScreen()
{
    // The group goes before its buttons, which forget it.
    tabs.reset();
}

void ReferenceScreen::Message(int32_t text, int32_t caption, uint32_t type) { ShowMessageBox(TextOf(text), TextOf(caption), type); }

void ReferenceScreen::SetCursorNamed(const char* cursor)
{
    if (layer)
        layer->SetCursor(cursor, false);
}

void ReferenceScreen::loadMemObjects()
{
    if (layer) {
        GxArchiveReader& archive = *layer->Services().archive;
        archive.SetArchiveDirectory(layer->Services().graphicsFolder.c_str());
        archive.SelectArchive("kellarnref");
        if (!background)
            background = LoadScaledBitmap("kellarnref6.bmp", -1);
        // The first tab button stands for the whole set. Unloading frees the background but leaves
        // the buttons, so a later load makes a new background and must not add a second set of
        // buttons.
        if (!tabButtons[0]) {
            new SimpleButton(this, kExit, 640, 550, "x640y550.bmp", 2, SimpleButton::kPush);
            tabs = std::make_unique<RadioGroup>(4, 0);
            for (size_t i = 0; i < 4; ++i) {
                tabButtons[i] = new SimpleButton(this, kReferenceTabs[i].id, kReferenceTabs[i].x, kReferenceTabs[i].y, kReferenceTabs[i].bitmap, 2,
                                                 SimpleButton::kLatch);
                tabs->Add(tabButtons[i]);
                tabButtons[i]->SetGroup(tabs.get());
            }
        }
    }
    BaseWindow::loadMemObjects();
    // Opened while a mission runs, the book goes back to it.
    if (GetScreen(kScreenGameContainer))
        returnScreen = kScreenGameContainer;
    // A concealed book (the editor's own) is set to its view when it is opened on an entry.
    if (!openedByShowEntry && !IsConcealed()) {
        ShowIndexView();
        if (photo)
            photo->SetBitmap("nophoto.jpg");
        if (viewer)
            viewer->SetModel(nullptr);
        PressTab(kIndexTab);
    }
    // The flag serves a single load. Left set, it would keep the next ordinary opening from
    // starting at the index.
    openedByShowEntry = false;
    InvalidateTree();
}

void ReferenceScreen::unloadMemObjects()
{
    if (layer && background) {
        layer->FreeImage(background);
        background = nullptr;
    }
    FreeIndex();
    // A null name empties the contents column and, through the reader, also the page, the photo's
    // name and the links.
    LoadContents(nullptr);
    entryShown = false;
    openedByShowEntry = false;
    // Undoes the redirection to the mission. The next load decides again, so a book opened later
    // from the menu does not try to return to a game that has ended.
    if (returnScreen == kScreenGameContainer)
        returnScreen = menuReturnScreen;
    BaseWindow::unloadMemObjects();
}

void ReferenceScreen::PressTab(int32_t tabId)
{
    for (size_t i = 0; i < 4; ++i)
        if (kReferenceTabs[i].id == tabId && tabButtons[i] && tabs)
            tabs->Select(tabButtons[i]);
}

int32_t ReferenceScreen::PressedTab() const
{
    // No group or no selection gives 0 in place of a tab id.
    const int32_t i = tabs ? tabs->GetSelectedIndex() : -1;
    return i >= 0 && i < 4 ? kReferenceTabs[i].id : 0;
}

void ReferenceScreen::LoadIndex()
{
    FreeIndex();
    // After a failed read indexText is still empty from FreeIndex, and the column is laid out
    // blank.
    if (reader.ReadMember(kIndexFile))
        indexText.assign(reader.Text(), reader.TextSize());
    // The reader's buffer only carries the file across. The column is laid out from the screen's
    // own copy, so later reads cannot change that text.
    reader.FreeText();
    LayOut(indexColumn, indexText);
}

void ReferenceScreen::FreeIndex()
{
    if (indexColumn)
        indexColumn->Clear();
    indexText.clear();
}

void ReferenceScreen::LoadContents(const char* fileName)
{
    if (contentsColumn)
        contentsColumn->Clear();
    // This drops the entry on display as well, so a caller that wants both must load the contents
    // first and call ShowLink afterwards. fileName must not point into contentsText or the
    // reader's text, which are emptied before it is used.
    reader.Clear();
    if (title)
        title->ClearText();
    contentsText.clear();
    if (fileName) {
        if (reader.ReadMember(fileName)) {
            contentsText.assign(reader.Text(), reader.TextSize());
            DebugPrint("File %s %d\n", platform::PrintableName(fileName).c_str(), static_cast<int32_t>(contentsText.size()));
        }
        reader.FreeText();
        LayOut(contentsColumn, contentsText);
    }
    if (contentsColumn)
        contentsColumn->InvalidateThisWin();
}

// Starts the index view afresh: the index is read again and the contents column is emptied. The
// index tab in handleCommand only switches visibility and keeps both columns as they are.
void ReferenceScreen::ShowIndexView()
{
    indexColumn->Reveal();
    contentsColumn->Reveal();
    pageText->Conceal();
    photo->Conceal();
    viewer->Conceal();
    title->Conceal();
    LoadIndex();
    LoadContents(nullptr);
    PressTab(kIndexTab);
}

void ReferenceScreen::ShowPageView(bool titleShown)
{
    indexColumn->Conceal();
    contentsColumn->Conceal();
    pageText->Reveal();
    photo->Conceal();
    viewer->Conceal();
    if (titleShown)
        title->Reveal();
    else
        title->Conceal();
    PressTab(kPageTab);
    InvalidateTree();
}

bool ReferenceScreen::IndexViewShown() const { return indexColumn && !indexColumn->IsConcealed(); }
std::string ReferenceScreen::TitleText() const { return title ? title->GetText() : ""; }
std::string ReferenceScreen::PhotoName() const { return photo ? photo->bitmapName : ""; }
std::string ReferenceScreen::ModelName() const { return viewer ? viewer->modelName : ""; }
bool ReferenceScreen::NoModelShown() const { return viewer && viewer->NoModelShown(); }

int32_t ReferenceScreen::handleCommand(int32_t command, intptr_t value)
{
    // For the three text boxes the value is a pointer to the clicked link; the tab and exit
    // commands do not look at it. A result of 0 means the command was not handled.
    const auto* link = reinterpret_cast<const MarkupLink*>(value);
    switch (command) {
    case kIndexColumn:
        if (!link)
            return 1;
        SetCursorNamed("hourglass.bmp");
        contentsName.assign(link->arguments[0], strnlen(link->arguments[0], sizeof link->arguments[0]));
        LoadContents(contentsName.c_str());
        SetCursorNamed("arrow.bmp");
        return 1;
    case kContentsColumn: {
        if (!link)
            return 1;
        SetCursorNamed("hourglass.bmp");
        // A copy is taken because the values are needed again for the title after ShowLink has
        // run. The original pointer still serves below to find the link's line.
        const ReferenceLink chosen = *link;
        // The arrows page on from the entry shown, however it was chosen.
        const std::vector<MarkupLine>& lines = contentsColumn->MarkupLines();
        // Lines are matched by the link's address, and only by their first run. The loop does not
        // stop at a match, so a link that opens several lines leaves linkLine at the last of them.
        for (size_t i = 0; i < lines.size(); ++i)
            if (!lines[i].runs.empty() && lines[i].runs.front().link == link)
                contentsColumn->linkLine = static_cast<int32_t>(i);
        reader.ShowLink(chosen);
        // The flag is set only while WMChar is moving the selection, which tells an arrow key from
        // a click. A click goes to the page view, while an arrow key keeps the current pane.
        if (arrowBrowsing) {
            arrowBrowsing = false;
            // The view stays; a visible photo or model shows the new entry's.
            if (!photo->IsConcealed() || !viewer->IsConcealed())
                title->Reveal();
        } else {
            ShowPageView(false);
        }
        title->SetText(chosen.text[0] ? chosen.text : " ");
        entryShown = true;
        SetCursorNamed("arrow.bmp");
        InvalidateTree();
        return 1;
    }
    case kPageText:
        // A link inside a page changes neither the title nor the contents column's linkLine, so
        // the arrows go on from the entry last chosen in the contents.
        if (link) {
            const ReferenceLink chosen = *link;
            reader.ShowLink(chosen);
        }
        return 1;
    case kPageTab:
    case kPhotoTab:
    case kModelTab:
        // Until an entry has been shown the panes hold nothing to look at, so the view is left
        // alone and a message is given. The command still counts as handled.
        if (!entryShown) {
            reader.message(kNoEntryText, ReferencePageReader::kCaptionText, platform::MB_OK);
            return 1;
        }
        indexColumn->Conceal();
        contentsColumn->Conceal();
        if (command == kPageTab) {
            pageText->Reveal();
            photo->Conceal();
            viewer->Conceal();
            title->Conceal();
        } else {
            pageText->Conceal();
            if (command == kPhotoTab) {
                photo->Reveal();
                viewer->Conceal();
            } else {
                photo->Conceal();
                viewer->Reveal();
            }
            title->Reveal();
        }
        PressTab(command);
        InvalidateTree();
        return 1;
    // Only visibility changes here. The loaded columns and the current entry stay, so the other
    // tabs can return to that entry without reading it again.
    case kIndexTab:
        indexColumn->Reveal();
        contentsColumn->Reveal();
        pageText->Conceal();
        photo->Conceal();
        viewer->Conceal();
        title->Conceal();
        PressTab(kIndexTab);
        InvalidateTree();
        return 1;
    case kExit:
    case kExitOther:
        // Without a return screen the command is reported as unhandled, and WMChar then passes it
        // to the parent window.
        if (returnScreen > 0) {
            ShowScreen(returnScreen, true);
            return 1;
        }
        return 0;
    default: return 0;
    }
}

int32_t ReferenceScreen::WMChar(int32_t code, int32_t kind)
{
    // Enter and Escape take the same way out as the exit button. When handleCommand returns 0, the
    // exit command is sent to the parent, if there is one.
    if ((code == 13 || code == 27) && kind == 0) {
        if (!handleCommand(kExit, 0) && parent)
            SendWindowCommand(parent, kExit, 0);
        return 1;
    }
    if (code == 39 || code == 37) {
        // Must be set before the selection moves, because the contents command that reads it
        // arrives during that call.
        arrowBrowsing = true;
        if (code == 39)
            contentsColumn->SelectNextLink();
        else
            contentsColumn->SelectPrevLink();
        // A column without links sends nothing: browsing ends with the key.
        arrowBrowsing = false;
        return 1;
    }
    // Only Enter with a nonzero kind gives 0 here; other codes give 1 although nothing was done
    // with them.
    return code == 13 && kind != 0 ? 0 : 1;
}

void ReferenceScreen::ShowEntry(int16_t category, const char* name)
{
    // Set before anything else, on the paths that find no entry too, so that the load which
    // follows does not replace the view chosen here with a fresh index.
    openedByShowEntry = true;
    // This one name skips the category and the contents search: a link is filled in by hand and
    // shown like a clicked one. Its flag of 1 makes ShowLink pass the name to the model viewer as
    // well.
    if (name && platform::EqualsNoCase(name, kMakerName)) {
        ReferenceLink hidden;
        CopyLinkField(hidden.arguments[0], sizeof hidden.arguments[0], "dunmere.txt");
        CopyLinkField(hidden.arguments[1], sizeof hidden.arguments[1], "dunmere.bmp");
        CopyLinkField(hidden.arguments[2], sizeof hidden.arguments[2], name);
        hidden.flag = 1;
        reader.ShowLink(hidden);
        entryShown = true;
        ShowPageView(true);
        return;
    }
    const std::string file = ReferenceContentsFile(category, FrontEndDatabase());
    ReferenceLink found;
    // The search runs in the reader's private box. An unknown category, a null name or a missing
    // entry ends at the index rather than at an empty page.
    if (file.empty() || !name || !reader.FindEntry(file.c_str(), name, &found)) {
        ShowIndexView();
        return;
    }
    LoadIndex();
    contentsName = file;
    // Has to come before ShowLink, since it clears the reader and would wipe the entry. The link
    // in found is a copy and survives the clearing.
    LoadContents(file.c_str());
    reader.ShowLink(found);
    title->SetText(found.text[0] ? found.text : " ");
    entryShown = true;
    ShowPageView(true);
}

// Returns the raw page of an entry without showing it. The result belongs to the screen and stays
// valid until the next call that succeeds; length leaves out the closing NUL and is 0 whenever
// null is returned. photoOut must have room for kNameSize bytes, and it is left untouched for
// kMakerName or when no entry is found.
const char* ReferenceScreen::GetEntryText(int16_t category, const char* name, int32_t* length, char* photoOut)
{
    if (length)
        *length = 0;
    std::string member;
    if (name && platform::EqualsNoCase(name, kMakerName)) {
        member = "dunmere.txt";
    } else {
        const std::string file = ReferenceContentsFile(category, FrontEndDatabase());
        ReferenceLink found;
        if (file.empty() || !name || !reader.FindEntry(file.c_str(), name, &found))
            return nullptr;
        member.assign(found.arguments[0], strnlen(found.arguments[0], sizeof found.arguments[0]));
        if (photoOut)
            CopyLinkField(photoOut, ReferencePageReader::kNameSize, found.arguments[1]);
    }
    // The page box keeps what it shows: the member is read beside it.
    std::vector<uint8_t> bytes;
    // The source is called directly because ReadMember would replace the reader's text and show a
    // message for a missing page. The bare name and size checks are therefore repeated here.
    // Unlike ReadMember, an empty member counts as a failure.
    if (!platform::IsBareName(member) || !reader.source || !reader.source(reader.archive, member, bytes) || bytes.empty() ||
        bytes.size() > ReferencePageReader::kMaxMemberBytes)
        return nullptr;
    std::vector<char> next(bytes.begin(), bytes.end());
    next.push_back(0);
    // The swap comes after the last test, so a failed call leaves the earlier result in place.
    entryText.swap(next); // the previous result goes with next
    if (length)
        *length = static_cast<int32_t>(bytes.size());
    return entryText.data();
}

void ShowReferenceEntry(int16_t category, const char* name)
{
    if (!GetScreen(kScreenReference) && !CreateScreen(kScreenReference, nullptr))
        return;
    // The entry is set before the screen is shown, because loading looks at the flag that
    // ShowEntry sets. If the screen is of another type, it is shown without an entry.
    if (auto* screen = dynamic_cast<ReferenceScreen*>(GetScreen(kScreenReference)))
        screen->ShowEntry(category, name);
    ShowScreen(kScreenReference, true);
}

namespace {

// Where the book files an entity's class: the category and the tag name of the class's first
// entity.
struct ReferenceFiling {
    int16_t category = 0;
    std::string name;
};

ReferenceFiling FilingOf(const GameDatabase& database, const EntityRecord& entity)
{
    // The category is taken from the first entity of the class, not from the one asked about. If
    // entity 1341 shares its class with an earlier record 1340, the special case for 1341 does not
    // apply and both lead to the same page.
    const EntityRecord& filed = ReferenceEntityOf(database, entity);
    return {GetReferenceCategory(database, &filed), std::string(filed.tagName, strnlen(filed.tagName, sizeof filed.tagName))};
}

// The front end's book, made when missing.
ReferenceScreen* FrontEndBook()
{
    // The book is only created here, not shown, so callers can prepare it or read from it in the
    // background.
    if (!GetScreen(kScreenReference) && !CreateScreen(kScreenReference, nullptr))
        return nullptr;
    return dynamic_cast<ReferenceScreen*>(GetScreen(kScreenReference));
}

} // namespace

void ReferenceScreen::ShowEntryOf(const GameDatabase& database, const EntityRecord& entity)
{
    const ReferenceFiling filing = FilingOf(database, entity);
    ShowEntry(filing.category, filing.name.c_str());
}

// Sets the book to the entity's entry and leaves showing it to the caller. True means that a book
// was there to prepare: when the entry is not found the result is still true and the book stands
// at its index.
bool PrepareReferenceEntryOf(const EntityRecord& entity)
{
    const GameDatabase* database = FrontEndDatabase();
    ReferenceScreen* book = database ? FrontEndBook() : nullptr;
    if (!book)
        return false;
    book->ShowEntryOf(*database, entity);
    return true;
}

bool ReferenceEntryTextOf(const EntityRecord& entity, std::string& text, std::string* photo)
{
    const GameDatabase* database = FrontEndDatabase();
    ReferenceScreen* book = database ? FrontEndBook() : nullptr;
    if (!book)
        return false;
    const ReferenceFiling filing = FilingOf(*database, entity);
    // Zeroed at the start because GetEntryText does not always write it; an untouched buffer then
    // gives an empty photo name.
    char photoName[ReferencePageReader::kNameSize] = {};
    int32_t length = 0;
    const char* page = book->GetEntryText(filing.category, filing.name.c_str(), &length, photoName);
    if (!page)
        return false;
    // The page belongs to the book and the next successful read replaces it, so it is copied at
    // once. Using the length keeps bytes that follow a NUL inside the member. On the failures
    // above, text and photo keep their old values.
    text.assign(page, static_cast<size_t>(length));
    if (photo)
        photo->assign(photoName, strnlen(photoName, sizeof photoName));
    return true;
}
