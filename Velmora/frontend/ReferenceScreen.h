// Screen 22, the naval reference book: a two-column index (countries and weapon classes, then the
// entries of the chosen one), and for an entry its page, photo and turning model on four tabs.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Pravel/BaseWindow.h"
#include "Velmora/frontend/ReferencePageReader.h"

class GameDatabase;
struct EntityRecord;
class AnchoredBitmap;
class ModelViewer;
class RadioGroup;
class SimpleButton;
class StaticText;
class TextBox;

class ReferenceScreen : public BaseWindow {
public:
    enum : int32_t {
        kPageText = 300, kExit = 401, kExitOther = 402, kPageTab = 403, kPhotoTab = 404, kModelTab = 405, kIndexTab = 406,
        kIndexColumn = 900, kContentsColumn = 1000,
    };
    static constexpr int32_t kNoEntryText = 1617;
    static constexpr const char* kArchive = "kellarndata";
    static constexpr const char* kIndexFile = "Country_Weapons_TOC.txt";
    // The maker's hidden page, shown for this name in any case.
    static constexpr const char* kMakerName = "Corvanth";

    ReferenceScreen(BaseWindow* parent, const char* name, int32_t x, int32_t y, int32_t width, int32_t height, int32_t scale, int32_t id,
                    int32_t returnScreen, BaseWindow* owner);
    ~ReferenceScreen() override;
    void loadMemObjects() override;
    void unloadMemObjects() override;
    int32_t WMChar(int32_t code, int32_t kind) override;
    int32_t handleCommand(int32_t id, intptr_t value) override;

    // Sets the screen up on an entry; the caller then shows the screen.
    void ShowEntry(int16_t category, const char* name);
    // The same on the entry the book files an entity's class under.
    void ShowEntryOf(const GameDatabase& database, const EntityRecord& entity);
    // The page text of an entry, NUL-terminated, held until the next call; null when none. photo
    // (kNameSize bytes) gets the photo member when given.
    const char* GetEntryText(int16_t category, const char* name, int32_t* length, char* photo);

    void LoadIndex();
    void FreeIndex();
    void LoadContents(const char* fileName);
    void ShowIndexView();
    void SetReturnScreen(int32_t number) { returnScreen = number; }

    // What the player sees, for the tools.
    bool IndexViewShown() const;
    int32_t PressedTab() const;
    std::string TitleText() const;
    std::string PhotoName() const;
    std::string ModelName() const;
    bool NoModelShown() const;

    ReferencePageReader reader;
    TextBox* pageText = nullptr;
    TextBox* indexColumn = nullptr;
    TextBox* contentsColumn = nullptr;
    AnchoredBitmap* photo = nullptr;
    ModelViewer* viewer = nullptr;
    StaticText* title = nullptr;
    SimpleButton* tabButtons[4] = {};
    std::unique_ptr<RadioGroup> tabs;
    std::string indexText, contentsText;
    std::string contentsName = "ARG_TOC.txt";
    bool entryShown = false;
    bool openedByShowEntry = false;
    bool arrowBrowsing = false;
    int32_t returnScreen = 0;
    // Where the book goes back to outside a mission.
    int32_t menuReturnScreen = 0;
    BaseWindow* owner = nullptr;

private:
    void Message(int32_t text, int32_t caption, uint32_t type);
    void ShowPageView(bool titleShown);
    void PressTab(int32_t id);
    void SetCursorNamed(const char* name);
    std::vector<char> entryText;
};

// Opens the reference screen on an entry (the classify dialog and the contents screens' way in).
void ShowReferenceEntry(int16_t category, const char* name);
// Makes the book (once) and opens it at the page of an entity's class, for a caller that shows
// it; false without a database or a book.
bool PrepareReferenceEntryOf(const EntityRecord& entity);
// The page (mark-up) and photo member of the entry filed for an entity's class, from the front
// end's book (made when missing); false without a database, a book or an entry. The classify
// dialog and the stations' description requests read a class's page through it.
bool ReferenceEntryTextOf(const EntityRecord& entity, std::string& text, std::string* photo);
