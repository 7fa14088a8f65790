// What the editor's property panels share: the panel interface, controls placed on the design
// screen, page titles, edit texts to and from text buffers, the role list, the dd:hh:mm time field
// and the lock of the editor's menu bar that its dialogs hold while they exist.
#pragma once
#include <cstdint>

#include "Pravel/EditBox.h"
#include "Velmora/missions/EntityLookups.h"

class BaseWindow;
class ComboBox;
class EditControl;
class EditorMapObject;
class Font;
class GameDatabase;
class Menu;
class StaticText;
class TextBuffer;
struct WidgetDefinition;

// A control and where it goes on the 800 x 600 design screen; x -1 reveals it where it stands.
struct PlacementEntry {
    BaseWindow* control;
    int32_t x, y;
};

// Shown: each control moved to its design position scaled to the screen (integer arithmetic),
// then revealed. Not shown: each control concealed.
void PlaceControls(const PlacementEntry* entries, int32_t count, bool show);
// A place or size on the screen back in design coordinates: the smallest design value the screen's
// scale makes into it, so PlaceControls puts a control there back where it stood.
void ScreenToDesign(int32_t* x, int32_t* y);

// A side panel: a set of controls created in the editor screen's window, shown for one map object.
class EditorPanel {
public:
    explicit EditorPanel(BaseWindow* parent) : m_parent(parent) {}
    virtual ~EditorPanel() = default;
    EditorPanel(const EditorPanel&) = delete;
    EditorPanel& operator=(const EditorPanel&) = delete;

    virtual void Hide() = 0;
    // Copies what the controls show into the object; always 1.
    virtual int32_t Apply(EditorMapObject* object) = 0;
    virtual void Show(EditorMapObject* object) = 0;
    virtual int32_t HandleCommand(int32_t command, int32_t value)
    {
        (void)command;
        (void)value;
        return 0;
    }
    // The page shown (0 first) and the object's page count; 0 0 for a panel without pages.
    virtual int32_t PageIndex() const { return 0; }
    virtual int32_t PageCount() const { return 0; }
    // The number the page title shows (a panel that skips pages counts only those it has).
    virtual int32_t PageNumber() const { return PageIndex() + 1; }

protected:
    BaseWindow* m_parent;
    uint8_t m_forward = 1;
};

// "Page N of M" (N from 1) into the title, revealed. A language text whose conversions are not
// two numbers leaves the title empty.
void SetPageTitle(StaticText* title, int32_t pageNumber, int32_t pageCount);
// A panel title wider than 218 pixels in the plain font is drawn in the small one.
void FitPanelTitle(StaticText* title, Font* plain, Font* small);
// The box's whole text into the buffer; an empty box leaves the buffer empty (no text).
void CopyEditText(EditBox* box, TextBuffer& buffer);
void SetEditText(EditBox* box, const TextBuffer& buffer);
// The mission role texts (921-924) of the roles the entity's weapons can fly, item data the role;
// all four without an entity (record 0 or less).
void FillRoleList(const GameDatabase& db, int32_t entityRecord, ComboBox* combo);
// After CreateWidgetsFromDefinitions: the widget of definition i into *targets[i].
void BindDefinitionWidgets(WidgetDefinition* definitions, int32_t count, BaseWindow** const* targets);
// The grounds of the editor's boxes: the side panels' and the property dialogs'.
constexpr uint32_t kPanelGround = 0x636363, kDialogGround = 0x808080;

// The side panels' look: labels in the colour given, edit boxes and combo boxes with white text on
// the 0x636363 ground (combos with the "arrows.bmp" drop button, a white list frame when asked).
StaticText* PanelLabel(BaseWindow* parent, int32_t x, int32_t y, const char* text, uint32_t colour, int32_t alignment = 0);
EditBox* PanelEditBox(BaseWindow* parent, int32_t x, int32_t y, int32_t w);
// A box for a number takes digits and a minus sign (and a point when fraction) as they are typed,
// and refuses letters; the panel's one with the panel's look.
EditBox* NewNumberBox(BaseWindow* parent, int32_t id, int32_t x, int32_t y, int32_t w, int32_t h, bool fraction = false);
EditBox* PanelNumberBox(BaseWindow* parent, int32_t x, int32_t y, int32_t w, bool fraction = false);
// The look of every box of the editor's panels and dialogs: white text on a ground it fills
// itself, so that what it showed before never stays under what it shows now.
EditBox* StylePanelBox(EditBox* box, uint32_t ground = kPanelGround);
ComboBox* PanelComboBox(BaseWindow* parent, int32_t id, int32_t x, int32_t y, int32_t w, int32_t openHeight, bool listBorder);
// A spin control ("spinup.bmp", "spindown.bmp", edit part 55 x 20) with white text on ground,
// its range and value.
EditControl* SpinControl(BaseWindow* parent, int32_t id, int32_t x, int32_t y, int32_t minimum, int32_t maximum, int32_t value,
                         uint32_t ground);

// The property dialogs' look: white labels (alignment as StaticText's), edit boxes with white text
// on grey framed in white, combo boxes with the grey ground, white frame, text and list frame.
EditBox* StyleDialogBox(EditBox* box);
StaticText* DialogLabel(BaseWindow* dialog, int32_t x, int32_t y, int32_t textId, int32_t alignment = 0);
EditBox* DialogEditBox(BaseWindow* dialog, int32_t id, int32_t x, int32_t y, int32_t w, int32_t h, int32_t style = 0);
ComboBox* DialogComboBox(BaseWindow* dialog, int32_t id, int32_t style, int32_t x, int32_t y, int32_t w, int32_t openHeight);

// A combo box as the database lists' fillers see it.
class ComboItemSink : public ListItemSink {
public:
    explicit ComboItemSink(ComboBox* combo) : m_combo(combo) {}
    void Clear() override;
    void AddItem(const std::string& text, int32_t value) override;
    void SortByText() override;
    bool GetSelectedValue(int32_t& value) const override;

private:
    ComboBox* m_combo;
};

// A latitude or longitude typed into a panel's pair of boxes moves the object there: the box typed
// into is drawn white, or red (the toolkit's 0x0000FF) when the place is refused and the object
// stays where it was. sender is the box whose text changed.
void OnPositionTextChanged(EditorMapObject* object, EditBox* latitude, EditBox* longitude, EditBox* sender);

// The box's text as a whole number (an optional sign, digits, nothing else; "12abc" is none); an
// empty box reads as 0. False when the text is no whole number or does not fit 32 bits.
bool ReadWholeNumber(const EditBox* box, int32_t* out);
// Whether a typed name may go into the mission file: no double quote, no control character.
bool IsWritableName(const char* name);

// A dd:hh:mm time span: drawn white when it is two digits, ':', two digits, ':', two digits, else
// red; takes digits, '.' and at most two colons up to 8 characters, then only a digit that
// replaces selected text. Its changes reach nobody: panels read it when they apply.
class TimeField : public EditBox {
public:
    static constexpr uint32_t kValidColour = 0xFFFFFF;
    static constexpr uint32_t kInvalidColour = 0x0000FF;

    using EditBox::EditBox;
    void OnTextChanged() override;
    bool AcceptChar(int32_t character) override;
};

// The editor screen's menu bar disabled while the holder exists; nested holders enable it only
// when the last one goes. Without an editor screen above owner it does nothing.
class EditorMenuBarLock {
public:
    explicit EditorMenuBarLock(BaseWindow* owner);
    ~EditorMenuBarLock();
    EditorMenuBarLock(const EditorMenuBarLock&) = delete;
    EditorMenuBarLock& operator=(const EditorMenuBarLock&) = delete;

private:
    Menu* m_bar = nullptr;
};
