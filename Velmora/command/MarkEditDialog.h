// The edit dialogs of the chart's marks (id 9000): a text mark's text, a range ring's radius and name, a route waypoint's
// latitude and longitude. Each runs modally with the game paused, and is cancelled when its mark goes while it is open.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "Pravel/FramedDialog.h"
#include "stations/StationPublic.h"

class EditBox;
class ComboBox;
class MapMark;
class NtdsMapView;
class RangeRingMark;
class TextMark;
class TextReadOut;

class TextMarkDialog final : public FramedDialog {
public:
    TextMarkDialog(BaseWindow* owner, TextMark& mark);
    // The mark takes the box's text; the placeholder left untouched stores an empty text.
    int32_t Validate() override;
    EditBox* Box() const { return m_box; }

private:
    TextMark& m_mark;
    EditBox* m_box = nullptr;
    std::string m_placeholder;
};

// A range ring's radius (whole part and tenths) and name.
class RangeRingDialog final : public FramedDialog {
public:
    RangeRingDialog(BaseWindow* owner, RangeRingMark& mark);
    // The whole part keeps the fraction; the tenths replace it.
    int32_t handleCommand(int32_t commandId, intptr_t value) override;
    int32_t Validate() override;
    TextReadOut* Whole() const { return m_whole; }
    TextReadOut* Tenths() const { return m_tenths; }
    EditBox* Box() const { return m_box; }

private:
    RangeRingMark& m_mark;
    double m_radius;
    TextReadOut* m_whole = nullptr;
    TextReadOut* m_tenths = nullptr;
    EditBox* m_box = nullptr;
    std::string m_placeholder;
};

// A route waypoint's position as degrees and minutes north or south and east or west.
class WaypointDialog final : public FramedDialog {
public:
    // place: moves the waypoint to the entry and answers 0, or the text id of its refusal.
    using Place = std::function<int32_t(const NavPlotLatLong& entry)>;
    WaypointDialog(BaseWindow* owner, const NavPlotLatLong& shown, Place place);
    // A refused position is named in an error box and the dialog stays open.
    int32_t Validate() override;
    NavPlotLatLong Entry() const;
    TextReadOut* Field(int32_t i) const { return m_fields[i]; } // latitude degrees, minutes, longitude degrees, minutes
    ComboBox* Hemisphere(int32_t i) const { return m_hemispheres[i]; } // north/south, east/west
    // The error box; empty: the game's message box.
    std::function<void(int32_t textId)> showError;

private:
    Place m_place;
    TextReadOut* m_fields[4] = {};
    ComboBox* m_hemispheres[2] = {};
};

// Opens the mark's edit and waits for it; false for a mark that has none. A route waypoint's
// position entry needs the chart it stands on.
bool EditMarkModally(MapMark& mark, BaseWindow* owner, NtdsMapView* map = nullptr);
// Ends the open mark's edit as its Cancel does; nothing when none is open.
void CancelMarkEdit();
