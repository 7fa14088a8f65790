// The side panel of an air corridor: its width, second value, direction and altitude band on the
// first page, the aircraft that fly it on the second.
#pragma once
#include <cstdint>
#include <functional>

#include "Velmora/editor/EditorPanel.h"

class EditControl;
class EditorAirCorridor;
class EditorDocument;
class FramedDialog;
class SimpleButton;
class listbox;

// Runs a modal dialog under its name and answers its result (3 OK, 4 Cancel).
using PanelDialogRunner = std::function<int32_t(FramedDialog& dialog, const char* name)>;

class AirCorridorPanel : public EditorPanel {
public:
    enum : int32_t {
        kDirection = 2000, kAdd = 2050, kRemove = 2100, kAircraftList = 2150, kNextPage = 2200, kPreviousPage = 2250,
        kLowAltitude = 2300, kHighAltitude = 2350,
    };

    AirCorridorPanel(BaseWindow* parent, EditorDocument& document, PanelDialogRunner runDialog);

    void Hide() override;
    // Width and second value when their boxes read as whole numbers (empty is 0), the band from
    // the spin controls (0 for what is no number).
    int32_t Apply(EditorMapObject* object) override;
    void Show(EditorMapObject* object) override;
    int32_t HandleCommand(int32_t command, int32_t value) override;
    int32_t PageIndex() const override { return m_page; }
    int32_t PageCount() const override { return 2; }

    EditBox* WidthBox() const { return m_width; }
    EditBox* SecondBox() const { return m_second; }
    listbox* AircraftList() const { return m_list; }
    SimpleButton* DirectionButton() const { return m_direction; }

private:
    EditorAirCorridor* Selected() const;
    void PlaceAll(bool show);

    EditorDocument& m_document;
    PanelDialogRunner m_runDialog;
    int32_t m_page = 0;
    StaticText* m_title = nullptr;
    StaticText* m_pageTitle = nullptr;
    StaticText* m_labels[5] = {};
    StaticText* m_listLabel = nullptr;
    StaticText* m_addCaption = nullptr;
    StaticText* m_removeCaption = nullptr;
    EditBox* m_width = nullptr;
    EditBox* m_second = nullptr;
    SimpleButton* m_direction = nullptr;
    EditControl* m_low = nullptr;
    EditControl* m_high = nullptr;
    listbox* m_list = nullptr;
    SimpleButton* m_add = nullptr;
    SimpleButton* m_remove = nullptr;
    SimpleButton* m_next = nullptr;
    SimpleButton* m_previous = nullptr;
};

// The list emptied and filled with one item per aircraft type of the platform or corridor: text
// "COUNT NAME" (560), item data the type's Entity record number.
void FillAirStationAircraftList(const GameDatabase& db, listbox* list, EditorMapObject* object);
// Asks 518 about the chosen item; on Yes the type of that item leaves the object's list.
// False when nothing was removed.
bool ConfirmRemoveListEntry(EditorDocument& document, listbox* list, EditorMapObject* object);
