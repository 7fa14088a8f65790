// The classify dialog and the platform lists that own it.
#include "Velmora/command/ClassifyDialog.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "Pravel/BButton.h"
#include "Pravel/ComboBox.h"
#include "Pravel/ControlBitmap.h"
#include "Pravel/ImageBox.h"
#include "Pravel/ListBox.h"
#include "Pravel/SimpleButton.h"
#include "Pravel/StaticText.h"
#include "Pravel/TextBox.h"
#include "Pravel/Toolkit.h"
#include "Velmora/command/GameContainer.h"
#include "Velmora/db/GameDatabase.h"
#include "Velmora/shell/TextLookup.h"
#include "Velmora/simclient/ContactTrack.h"
#include "Velmora/graphics/GxLayer3Base.h"

namespace {

// Lets the player classify a contact: a category fills the list, the selected row picks a record,
// and that record drives the reference text and the photo. The dialog only reads the contact;
// confidence and alliance stay in its own fields and the record is taken in Validate, so Choice
// gives the full answer once OK has been accepted. PlatformLists pauses the game, runs the dialog
// modally and passes the choice on to be written. The lookup and the photo loader are shared by
// the dialogs and are already used in the constructor, so they have to be set before a dialog is
// made.
ClassifyReferenceLookup g_referenceLookup;
// While this is empty, photos come through the 2D layer instead.
ClassifyPhotoLoader g_photoLoader;

constexpr uint32_t kFrameColour = 209;

// A text id without a text gives an empty string, so the controls below are handed a valid
// pointer.
const char* TextOr(int32_t id)
{
    const char* text = GetText(id);
    return text ? text : "";
}

// The cast to unsigned char keeps tolower defined for bytes above 127. An empty text gives '\0',
// which sorts before the letters, so type-ahead passes over it.
char FoldedFirst(const std::string& text) { return text.empty() ? '\0' : static_cast<char>(std::tolower(static_cast<unsigned char>(text[0]))); }

} // namespace

// Works in two passes: the first only collects the conversion letters, the second fills them in
// once they are known to be exactly "cd". With 'S' and 3, "%c-%d (100%%)" collects "cd" and
// becomes "S-3 (100%)". A null format gives an empty title.
std::string ClassifyTitle(const char* format, uint8_t letter, int32_t number)
{
    if (!format)
        return {};
    const std::string text = format;
    // The conversions present, "%%" aside: exactly "%c" then "%d" may be filled in.
    std::string conversions;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%')
            continue;
        // Both signs of "%%" are stepped over, so the second one is not taken for the start of a
        // conversion.
        if (i + 1 < text.size() && text[i + 1] == '%') {
            ++i;
            continue;
        }
        // A lone % at the end counts as '?', so "Contact %c%d %" collects "cd?" and is refused. A
        // width is refused too: "%c%02d" collects "c0".
        conversions += i + 1 < text.size() ? text[i + 1] : '?';
        ++i;
    }
    // A refused text is returned untouched, with any "%%" in it still doubled.
    if (conversions != "cd")
        return text;
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // The step past the % stays inside the text, because the first pass refused a text ending
        // in a lone %.
        const char c = text[++i];
        if (c == '%')
            out += '%';
        else if (c == 'c')
            out += static_cast<char>(letter);
        else
            out += std::to_string(number);
    }
    return out;
}

void SetClassifyReferenceLookup(ClassifyReferenceLookup lookup) { g_referenceLookup = std::move(lookup); }
void SetClassifyPhotoLoader(ClassifyPhotoLoader loader) { g_photoLoader = std::move(loader); }

// Builds the controls first and fills them last, since ShowCategory writes to the list, the
// reference box and the photo box. At 550 by 500 the list covers x 15 to 265 and the right column
// x 275 to 535.
ClassifyDialog::ClassifyDialog(BaseWindow* parentWindow, int32_t grabInput, int32_t dialogId, int32_t x, int32_t y, int32_t width,
                               int32_t height, ContactTrack* subject, const NavPlatformLists& platformLists, const GameDatabase* db)
    : FramedDialog(parentWindow, grabInput, dialogId, x, y, width, height), contact(subject), lists(platformLists), database(db)
{
    UseDefaultFrame();
    ArchiveScope shared("shared");
    Font* font = GetDefaultFont();
    const int32_t W = width, H = height;
    // Without a contact the title is filled with a space and 0.
    const std::string title = ClassifyTitle(GetText(1148), contact ? contact->Letter() : ' ', contact ? contact->Number() : 0);
    auto* titleText = new StaticText(this, kTitle, W / 2, 12, title.c_str(), font, nullptr, 0, 0, StaticText::kAlignCentre);
    titleText->textColour = 0xFFFFFF;

    ListBoxScrollBars bars;
    bars.vTrack = "red_track_vert.bmp";
    bars.vUp = "red_up_vert.bmp";
    bars.vDown = "red_down_vert.bmp";
    bars.vThumb = "red_thumb_vert.bmp";
    bars.hTrack = "red_track_horz.bmp";
    bars.hLeft = "red_left_horz.bmp";
    bars.hRight = "red_right_horz.bmp";
    bars.hThumb = "red_thumb_horz.bmp";
    // At height 500 the list is 313 high and ends at y 348, five pixels above the combo box at
    // 353.
    list = new listbox(this, kList, 15, 35, W / 2 - 25, H - 187, nullptr, font, 0, 1, 0, 1, bars);
    list->textColour = 0xFFFFFF;
    list->selectedTextColour = 0xFFFFFF;
    list->backColour = 855309;
    list->highlightColour = 65942;
    list->SetBorderColor(kFrameColour);

    categories = new ComboBox(this, kCategory, ComboBox::kDropDownList, 15, H - 147, W / 2 - 25, 20, 100, nullptr, font, "cbbutton.bmp", 20, 0);
    categories->SetBorderColor(kFrameColour);
    categories->SetListBorderColor(kFrameColour);
    categories->SetCursorBitmap("hand.bmp");
    // The order is the category numbering: the combo's index goes straight to ShowCategory, so a
    // text moved here would open another category's items.
    for (int32_t text : {1149, 1150, 1151, 1154})
        categories->AddItem(TextOr(text));
    // The strips load now, while the archive "shared" is the current one.
    categories->loadMemObjects();
    list->loadMemObjects();

    TextBoxScrollBar textBar;
    textBar.up = "simpleu.bmp";
    textBar.down = "simpled.bmp";
    reference = new TextBox(this, kReference, W / 2, 35, W / 2 - 15, (H - 162) / 2 - 5, nullptr, font, 1, textBar);
    reference->SetTextColor(0xFFFFFF);
    if (layer)
        reference->SetFontFolder(layer->Services().graphicsFolder.c_str());
    reference->borderColour = kFrameColour;
    // At height 500 the reference box ends at y 199 and the photo runs from 209 to 373, above the
    // group frame at 383.
    photo = new ImageBox(this, kPhoto, W / 2, (H - 162) / 2 + 40, W / 2 - 15, H - (H - 162) / 2 - 167, 0);

    auto* confidenceLabel = new StaticText(this, kConfidenceLabel, W / 4, H - 109, TextOr(1147), font, nullptr, 0, 0, StaticText::kAlignCentre);
    confidenceLabel->textColour = 0xFFFFFF;
    confidenceGroup = std::make_unique<RadioGroup>(3, 1);
    const char* confidenceBitmaps[3] = {"classify_low.bmp", "classify_med.bmp", "classify_high.bmp"};
    const int32_t confidenceX[3] = {W / 4 - 68, W / 4 - 22, W / 4 + 23};
    for (int32_t i = 0; i < 3; ++i) {
        // The ids run on from kLow in the order of the values, so handleCommand gets the
        // confidence back as id less kLow. The alliance buttons below work the same way from
        // kAllied.
        confidenceButtons[i] = new BButton(this, kLow + i, confidenceBitmaps[i], 2, confidenceX[i], H - 90, 0);
        confidenceButtons[i]->loadMemObjects();
        confidenceGroup->Add(confidenceButtons[i]);
    }
    // The middle of the right column: 275 + 130 = 405 at width 550. The four buttons then start at
    // 285, 345, 405 and 465.
    const int32_t K = W / 2 + (W / 2 - 15) / 2;
    auto* allianceLabel = new StaticText(this, kAllianceLabel, K, H - 109, TextOr(1382), font, nullptr, 0, 0, StaticText::kAlignCentre);
    allianceLabel->textColour = 0xFFFFFF;
    allianceGroup = std::make_unique<RadioGroup>(4, 1);
    const char* allianceBitmaps[4] = {"classify_allied.bmp", "classify_threat.bmp", "classify_neutral.bmp", "classify_unknown.bmp"};
    for (int32_t i = 0; i < 4; ++i) {
        allianceButtons[i] = new BButton(this, kAllied + i, allianceBitmaps[i], 2, K - 120 + 60 * i, H - 90, 0);
        allianceButtons[i]->loadMemObjects();
        allianceGroup->Add(allianceButtons[i]);
    }

    // OK and Cancel take their strips' size: a 35-pixel square would show both frames of a wider
    // strip at once. Each keeps the right edge the square would have, inside the frame.
    auto* ok = new SimpleButton(this, kDialogOK, W - 66, H - 45, "gen_dlg_ok_lg.bmp", 2, SimpleButton::kPush);
    auto* cancel = new SimpleButton(this, kDialogCancel, W - 171, H - 45, "gen_dlg_cancel_lg.bmp", 2, SimpleButton::kPush);
    // At width 550 the right edges are 519 and 414, so an 80-pixel OK moves to x 439. OK stays
    // clear of Cancel up to a width of 105.
    for (const auto& [button, right] : {std::pair{ok, W - 31}, std::pair{cancel, W - 136}})
        if (button->w > 35)
            button->SetPosition(right - button->w, H - 45, -1, -1);
    cancel->SetCursorBitmap("hand.bmp");
    ok->loadMemObjects();
    cancel->loadMemObjects();

    const int32_t category = NavPlatformLists::CategoryOfType(contact ? contact->platformType : 0);
    categories->SelectItem(category);
    ShowCategory(category);
    // Values outside 0 to 2 are not trusted as button indices: a confidence of 5 opens as 0, and
    // an alliance of -1 or 3 opens as 3, the unknown button.
    confidence = contact && contact->confidence >= 0 && contact->confidence <= 2 ? contact->confidence : 0;
    alliance = contact && contact->alliance >= 0 && contact->alliance <= 2 ? contact->alliance : 3;
    confidenceGroup->SelectIndex(confidence);
    allianceGroup->SelectIndex(alliance);
}

ClassifyDialog::~ClassifyDialog()
{
    Hide();
    // The box lets go of the image before it is freed, so it is not left pointing at freed memory.
    if (photo)
        photo->SetImage(nullptr);
    if (photoImage && layer)
        layer->FreeImage(photoImage);
}

// Does nothing for the category already shown, which keeps the selection when the same one is
// chosen again. The first call gets through because shownCategory starts at -1.
void ClassifyDialog::ShowCategory(int32_t category)
{
    if (category < 0 || category >= NavPlatformLists::kCategories || category == shownCategory)
        return;
    shownCategory = category;
    list->RemoveAllItems();
    // The rows and this vector have to stay in step, because the row number is what leads back to
    // the record. Both are replaced together here.
    items = lists.Items(category);
    // The row is the item's data: a record's address never travels in the list's 32-bit word.
    for (size_t i = 0; i < items.size(); ++i)
        list->AddItem(items[i].text.c_str(), nullptr, 0, 0, 0, static_cast<int32_t>(i));
    ChooseInitialItem();
}

// Selects the row that fits the contact's present classification and shows its entry. With an
// empty category or no contact no row is selected, and the no-entry text appears.
void ClassifyDialog::ChooseInitialItem()
{
    if (items.empty() || !contact) {
        ShowReferenceOf(nullptr);
        return;
    }
    // The result is used as an index without a further check, which is why the empty list has
    // returned above.
    const auto row = static_cast<int32_t>(NavPlatformLists::InitialItem(items, *contact));
    list->SelectItem(row);
    list->SetTopIndex(row);
    ShowReferenceOf(items[static_cast<size_t>(row)].record);
}

void ClassifyDialog::ShowReferenceOf(const EntityRecord* record)
{
    reference->Clear();
    photo->SetImage(nullptr);
    if (photoImage && layer)
        layer->FreeImage(photoImage);
    photoImage = nullptr;
    shownRecord = record;
    std::string text, file;
    // The order of the tests matters: a null record is not dereferenced and an unset lookup, which
    // would throw, is not called.
    shownEntry = record && g_referenceLookup && g_referenceLookup(*record, text, file);
    if (!shownEntry) {
        text = TextOr(1155);
        // A lookup that answers false may still have written a name, so it is dropped here.
        file.clear();
    }
    shownPhoto = file;
    // The book's pages are mark-up (fonts, colours, links): the box lays them out as the book
    // does rather than showing the tags. A plain text is mark-up of one run.
    if (!text.empty())
        reference->SetMarkupText(text.data(), static_cast<int32_t>(text.size()), 0);
    // A missing photo file shows the book's stand-in picture.
    const std::string name = file.empty() ? "nophoto.jpg" : file;
    GxImage3* full = nullptr;
    // A loader that is set replaces the layer completely; when it answers null the layer is not
    // tried.
    if (g_photoLoader) {
        full = g_photoLoader(name);
    } else if (layer) {
        ArchiveScope book("kellarndata");
        full = layer->LoadImage(name.c_str(), 1, nullptr);
    }
    if (!full)
        return;
    // The box shows a Lanczos3-filtered copy at exactly its size; the full-size photo goes.
    photo->SetImage(full);
    // If the box shows this very image, it must live until the next record or the destructor, so
    // photoImage keeps it. Otherwise the box shows its own scaled copy and the original can go
    // now.
    if (photo->Shown() == full)
        photoImage = full;
    else if (layer)
        layer->FreeImage(full);
}

// Takes the first row whose initial is not below the letter, which relies on the list being in
// alphabetical order. With initials A, C, C, F a 'd' brings row 3 to the top, and a 'z' changes
// nothing.
void ClassifyDialog::TypeAhead(char letter)
{
    const char folded = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
    for (size_t i = 0; i < items.size(); ++i)
        if (static_cast<unsigned char>(FoldedFirst(items[i].text)) >= static_cast<unsigned char>(folded)) {
            list->SetTopIndex(static_cast<int32_t>(i));
            return;
        }
}

// Sends the same notification as a selection in the list, so the reference and photo follow. A row
// of -1 is ignored, so this cannot clear the selection.
void ClassifyDialog::SelectRow(int32_t row)
{
    if (row < 0 || row >= static_cast<int32_t>(items.size()))
        return;
    list->SelectItem(row);
    handleCommand(listbox::kSelectionChanged, kList);
}

// 4009 selects index 1 of the alliance group, then goes through handleCommand, which stores
// alliance 1. Id 4007, the label between the two ranges, falls through and does nothing.
void ClassifyDialog::PressButton(int32_t buttonId)
{
    if (buttonId >= kLow && buttonId <= kHigh)
        confidenceGroup->SelectIndex(buttonId - kLow);
    else if (buttonId >= kAllied && buttonId <= kUnknown)
        allianceGroup->SelectIndex(buttonId - kAllied);
    else
        return;
    handleCommand(buttonId, 0);
}

int32_t ClassifyDialog::PressedConfidence() const { return confidenceGroup->GetSelectedIndex(); }
int32_t ClassifyDialog::PressedAlliance() const { return allianceGroup->GetSelectedIndex(); }

int32_t ClassifyDialog::SelectedRow() const { return list->GetSelectedIndex(); }
int32_t ClassifyDialog::TopRow() const { return list->GetTopIndex(); }

int32_t ClassifyDialog::WMChar(int32_t code, int32_t kind)
{
    // Repeats (kind != 0) are ignored.
    if (kind == 0 && code > 0 && code < 128 && std::isalpha(code))
        TypeAhead(static_cast<char>(code));
    return 1;
}

// The base still acts on the key, but its answer is dropped: 1 is returned even for a key it does
// not use.
int32_t ClassifyDialog::WMKeyDown(int32_t virtualKey, intptr_t keyData)
{
    FramedDialog::WMKeyDown(virtualKey, keyData);
    return 1;
}

int32_t ClassifyDialog::WMKeyUp(int32_t virtualKey, intptr_t keyData)
{
    FramedDialog::WMKeyUp(virtualKey, keyData);
    return 1;
}

// The list and the combo box report in opposite ways: the list sends its notification as the
// command and its id as the value, the combo its id as the command. Buttons send their id, and
// their value is not looked at. OK, Cancel and the rest go to the base.
int32_t ClassifyDialog::handleCommand(int32_t command, intptr_t value)
{
    if (command == listbox::kSelectionChanged && value == kList) {
        const int32_t row = list->GetSelectedIndex();
        ShowReferenceOf(row >= 0 && row < static_cast<int32_t>(items.size()) ? items[static_cast<size_t>(row)].record : nullptr);
        return 1;
    }
    if (command == kCategory && value == ComboBox::kItemChosen) {
        const int32_t chosenCategory = categories->GetSelectedIndex();
        if (chosenCategory >= 0)
            ShowCategory(chosenCategory);
        return 1;
    }
    if (command >= kLow && command <= kHigh) {
        confidence = command - kLow;
        return 1;
    }
    if (command >= kAllied && command <= kUnknown) {
        alliance = command - kAllied;
        return 1;
    }
    return FramedDialog::handleCommand(command, value);
}

// Frames the two button groups after the base has drawn, at 15 to 265 and 275 to 535 across and
// 383 to 442 down for a 550 by 500 dialog. The layer's pen and colour are put back because other
// drawing shares them.
void ClassifyDialog::DrawBody(GxImage3* surface)
{
    FramedDialog::DrawBody(surface);
    if (!layer || !surface)
        return;
    const int32_t oldPen = layer->SetPenWidth(1);
    const uint32_t oldColour = layer->GetForegroundColor();
    layer->SetColor(kFrameColour);
    layer->DrawRectangle(surface, 15, h - 117, w / 2 - 10, h - 58);
    layer->DrawRectangle(surface, w / 2, h - 117, w - 15, h - 58);
    layer->SetColor(oldColour);
    layer->SetPenWidth(oldPen);
}

// Reads the row at the moment of acceptance. With no row selected chosen becomes null, and the
// dialog is accepted all the same.
int32_t ClassifyDialog::Validate()
{
    const int32_t row = list->GetSelectedIndex();
    chosen = row >= 0 && row < static_cast<int32_t>(items.size()) ? items[static_cast<size_t>(row)].record : nullptr;
    return 1;
}

// Only the box lets go here; photoImage is kept and freed in the destructor.
void ClassifyDialog::OnOK() { photo->SetImage(nullptr); }
void ClassifyDialog::OnCancel() { photo->SetImage(nullptr); }

// The platform is null until Validate has run, while confidence and alliance follow the buttons at
// once.
ClassifyChoice ClassifyDialog::Choice() const
{
    ClassifyChoice choice;
    choice.confidence = confidence;
    choice.alliance = alliance;
    choice.platform = chosen;
    return choice;
}

PlatformLists::PlatformLists(BaseWindow* ownerWindow, const GameDatabase* db) : owner(ownerWindow), database(db), lists(db) {}

// The dialog holds a reference to lists, so it is deleted here, before the members go.
PlatformLists::~PlatformLists() { delete dialog; }

// Used when the next dialog is made; one already open stays where it is.
void PlatformLists::SetScreenSize(int32_t w, int32_t h)
{
    screenW = w;
    screenH = h;
}

// The dialog pointer is also the guard: it stays set while the modal loop runs, so a second
// request arriving from inside that loop returns at once.
void PlatformLists::ClassifyContact(ContactTrack* contact)
{
    if (dialog || !contact)
        return;
    // Asked once and kept, so the resume at the end matches the pause even if the container
    // changes while the dialog is open.
    const bool container = GetGameContainer() != nullptr;
    if (container)
        PauseSinglePlayer(true);
    // Clears what an earlier cancelled run left behind, or the next OK would be thrown away.
    cancelled = false;
    // On 800 by 600 this gives x = (800 - 550) / 2 = 125 and y = (600 - 500 - 40) / 2 = 30.
    dialog = new ClassifyDialog(owner, 1, ClassifyDialog::kDialogId, (screenW - ClassifyDialog::kWidth) / 2,
                                (screenH - ClassifyDialog::kHeight - 40) / 2, ClassifyDialog::kWidth, ClassifyDialog::kHeight, contact, lists,
                                database);
    // Modal from the start: a closed modal dialog is deleted here, never by its own timer.
    dialog->modal = 1;
    const int32_t result = modalRunner ? modalRunner(*dialog) : dialog->DoModal();
    // A contact dropped meanwhile cancelled the dialog; its pointer is never written through.
    if (result == kDialogOK && !cancelled)
        ApplyClassification(*contact, dialog->Choice(), database);
    delete dialog;
    dialog = nullptr;
    if (container)
        PauseSinglePlayer(false);
}

// Compares addresses only, so the object's contents are not read.
bool PlatformLists::IsShowing(const TacticalObject* object) const
{
    if (!dialog || !object || !dialog->ShownContact())
        return false;
    return static_cast<const TacticalObject*>(dialog->ShownContact()) == object;
}

// Only marks and ends the dialog. The object stays alive until ClassifyContact, still waiting on
// the modal run, deletes it.
void PlatformLists::CancelDialog()
{
    if (!dialog)
        return;
    cancelled = true;
    dialog->Cancel();
}
