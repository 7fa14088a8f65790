// The classify dialog: the player names the platform a contact is believed to be from the
// database's platform lists, reads its reference entry and photo, and sets the confidence and the
// alliance. PlatformLists owns the lists and the one open dialog of a navigation window.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Pravel/FramedDialog.h"
#include "Velmora/command/NavPlatformLists.h"

class BButton;
class ComboBox;
class ContactTrack;
class GameDatabase;
class ImageBox;
class RadioGroup;
class TacticalObject;
class TextBox;
class listbox;
struct EntityRecord;
struct GxImage3;

// The dialog's title from its text: only "%c" (the contact's letter) and then "%d" (its number)
// are filled in; a text with any other conversion is shown as it stands.
std::string ClassifyTitle(const char* format, uint8_t letter, int32_t number);

// The reference book's entry of a record: its text and its photo's file name (empty: none);
// false without an entry. Set by the front end, which owns the book.
using ClassifyReferenceLookup = std::function<bool(const EntityRecord& record, std::string& text, std::string& photo)>;
void SetClassifyReferenceLookup(ClassifyReferenceLookup lookup);
// Loads a photo at its own size (the caller frees it); null when it does not load. By default
// through the 2D layer from the archive "kellarndata"; tests serve their own.
using ClassifyPhotoLoader = std::function<GxImage3*(const std::string& file)>;
void SetClassifyPhotoLoader(ClassifyPhotoLoader loader);

class ClassifyDialog : public FramedDialog {
public:
    enum : int32_t {
        kDialogId = 3999, kList = 4000, kTitle = 4001, kReference = 4002, kCategory = 4003, kLow = 4004, kMedium = 4005, kHigh = 4006,
        kConfidenceLabel = 4007, kAllied = 4008, kThreat = 4009, kNeutral = 4010, kUnknown = 4011, kAllianceLabel = 4012, kPhoto = 4013,
    };
    static constexpr int32_t kWidth = 550, kHeight = 500;

    ClassifyDialog(BaseWindow* parent, int32_t grab, int32_t id, int32_t x, int32_t y, int32_t w, int32_t h, ContactTrack* contact,
                   const NavPlatformLists& lists, const GameDatabase* database);
    ~ClassifyDialog() override;

    int32_t WMChar(int32_t code, int32_t kind) override;
    int32_t WMKeyDown(int32_t virtualKey, intptr_t keyData) override;
    int32_t WMKeyUp(int32_t virtualKey, intptr_t keyData) override;
    int32_t WMSysKeyDown(int32_t, intptr_t) override { return 1; }
    int32_t handleCommand(int32_t command, intptr_t value) override;
    void DrawBody(GxImage3* surface) override;
    int32_t Validate() override;
    void OnOK() override;
    void OnCancel() override;

    // Fills the list when the category differs from the shown one, and chooses the initial item.
    void ShowCategory(int32_t category);
    // Scrolls the first item at or after the letter (case folded) to the top; the selection stays.
    void TypeAhead(char letter);
    void SelectRow(int32_t row);
    int32_t SelectedRow() const;
    int32_t TopRow() const;
    // A confidence (4004-4006) or alliance (4008-4011) button pressed as a click presses it: its
    // group shows it and the dialog takes its value.
    void PressButton(int32_t buttonId);
    // The pressed button's index in each group (-1: none).
    int32_t PressedConfidence() const;
    int32_t PressedAlliance() const;
    int32_t Category() const { return shownCategory; }
    const std::vector<NavPlatformLists::Item>& Items() const { return items; }
    // The record whose reference entry is shown (null: none), its photo's file name, and whether
    // an entry was found.
    const EntityRecord* ShownRecord() const { return shownRecord; }
    const std::string& ShownPhoto() const { return shownPhoto; }
    bool ShownEntry() const { return shownEntry; }
    ImageBox* Photo() const { return photo; }
    ContactTrack* ShownContact() const { return contact; }
    listbox* List() const { return list; }
    ComboBox* Categories() const { return categories; }
    TextBox* Reference() const { return reference; }
    ClassifyChoice Choice() const;

    int32_t confidence = 0;
    int32_t alliance = 3;
    const EntityRecord* chosen = nullptr;

private:
    void ChooseInitialItem();
    void ShowReferenceOf(const EntityRecord* record);

    ContactTrack* contact;
    const NavPlatformLists& lists;
    const GameDatabase* database;
    int32_t shownCategory = -1;
    std::vector<NavPlatformLists::Item> items;
    const EntityRecord* shownRecord = nullptr;
    std::string shownPhoto;
    bool shownEntry = false;
    listbox* list = nullptr;
    ComboBox* categories = nullptr;
    TextBox* reference = nullptr;
    ImageBox* photo = nullptr;
    GxImage3* photoImage = nullptr; // a photo already of the box's size, shown as it is
    std::unique_ptr<RadioGroup> confidenceGroup, allianceGroup;
    BButton* confidenceButtons[3] = {};
    BButton* allianceButtons[4] = {};
};

// One per navigation window: the platform lists and the dialog open over them.
class PlatformLists {
public:
    // Runs the open dialog modally and answers its result; tests drive the dialog instead.
    using ModalRunner = std::function<int32_t(ClassifyDialog& dialog)>;

    PlatformLists(BaseWindow* owner, const GameDatabase* database);
    ~PlatformLists();

    // The whole sequence: pause, the dialog, its choice written on OK, resume. Nothing while a
    // dialog is open, or without a contact.
    void ClassifyContact(ContactTrack* contact);
    bool IsShowing(const TacticalObject* object) const;
    // Closes the open dialog as its Cancel does; the contact is then left as it was.
    void CancelDialog();
    const NavPlatformLists& Lists() const { return lists; }
    void SetModalRunner(ModalRunner runner) { modalRunner = std::move(runner); }
    // Where the dialog opens: 20 pixels above the centre of a screen of that size.
    void SetScreenSize(int32_t w, int32_t h);

private:
    BaseWindow* owner;
    const GameDatabase* database;
    NavPlatformLists lists;
    ClassifyDialog* dialog = nullptr;
    bool cancelled = false;
    ModalRunner modalRunner;
    int32_t screenW = 800, screenH = 600;
};
