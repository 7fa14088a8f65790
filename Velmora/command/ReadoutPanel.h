// The navigation screen's data read-out: a scrollable panel of coloured text rows in the chart's
// upper left corner that shows the selected map object (own ship, platform, contact, user mark)
// or, with nothing selected, the one under the pointer.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Pravel/BaseWindow.h"

class Font;
class TacticalObject;

// One row: up to ten columns of text, each with its colour and x (pixels from the panel's left).
struct ReadoutRow {
    static constexpr int32_t kColumns = 10;
    static constexpr size_t kTextSize = 200;
    char text[kColumns][kTextSize] = {};
    uint32_t colour[kColumns] = {};
    int32_t x[kColumns] = {};
    int32_t line = 0;
    int32_t count = 0;
    // Appends a column (nothing past the tenth); the text is cut to fit its field.
    void Add(int32_t columnX, uint32_t columnColour, const char* format, ...) __attribute__((format(printf, 4, 5)));
};

// Colour words of the rows (0x00BBGGRR).
enum : uint32_t {
    kReadoutTitle = 0xFC7903, kReadoutLabel = 0xB4B5BA, kReadoutValue = 0x04F7F9,
    kReadoutBlue = 0xFFFF00, kReadoutRed = 0x0000FF, kReadoutGreen = 0x00FF00,
};

// A value and the text id of its unit.
struct ReadoutValue {
    std::string text;
    int32_t unitText = 0;
};
// A contact's range: metres below 10,000 m, else kilometres; imperial yards below 10,000, else
// thousands of yards.
ReadoutValue FormatReadoutRange(double metres, bool metric);
// A route's length in nautical miles: whole miles from 1 on, else metres or yards.
ReadoutValue FormatRouteLength(double nauticalMiles, bool metric);
// Time to go in seconds: -1 "--:--"; a day or more "DD:HH:MM"; else "HH:MM".
std::string FormatTimeToGo(double seconds);
// The own ship's depth in metres from its height and length, as the read-out shows it.
std::string FormatOwnDepthMetres(double z, double length);
// A position line of the map's formatter split at its first "/" into latitude and longitude.
void SplitReadoutPosition(const char* line, std::string* latitude, std::string* longitude);

// What the entity rows show, taken from the map object.
struct EntityReadout {
    std::string name;
    std::string className; // empty: unknown
    int32_t platformType = 0;
    bool ownShip = false;
    double course = 0, speedMetresPerSecond = 0, z = 0, length = 0;
    int32_t ownCourse = 0, ownSpeed = 0, ownDepthFeet = 0; // the own ship's displayed figures
    int32_t damage = 0;
};
// What the contact rows show.
struct ContactReadout {
    std::string label, platformName, sensors;
    int32_t alliance = 3, platformType = 0, confidence = 0;
    bool fixed = true; // false: no position fix, every value reads "---"
    double bearing = 0, range = 0, course = 0, speed = 0;
    int32_t solutionError = 0;
    double bearingRate = 0; // degrees per minute
    double secondsSinceUpdate = 0;
};

// What the rows of a user mark show.
struct MarkReadout {
    int32_t kind = 4;     // 4 a text mark, 5 a range ring, 6 a route waypoint
    std::string position; // the chart's latitude/longitude text of the mark; empty: none
    double ringRadius = 0; // in the ring's units (nautical miles of 1.8288 km)
    double routeMiles = 0;
    double secondsToGo = -1; // -1: the own ship makes no way
};
// The latitude and longitude of a chart position text: its first line split at its first "/",
// or, for a text without one, its first two lines.
void SplitMarkPosition(const std::string& text, std::string* latitude, std::string* longitude);

// The texts the rows use, loaded once by id, and the value columns measured from them.
struct ReadoutTexts {
    bool metric = false;
    std::string Text(int32_t id) const;
    // Measures the labels of each group in the font (widths 0 without one).
    void Measure(Font* font);
    int32_t entityValueX = 60, contactUpperX = 60, contactPairX = 60, contactSecondX = 60, contactAgeX = 60;
    // The value column of a text mark, a range ring and a route waypoint.
    int32_t markValueX[3] = {60, 60, 60};
    int32_t Width(int32_t id) const;
    Font* font = nullptr;
};

// The rows of an entity (refresh: the name and class rows stay as they are).
std::vector<ReadoutRow> BuildEntityRows(const EntityReadout& e, const ReadoutTexts& t, bool refresh);
// The rows of a contact; sensors that do not fit in the width continue on the following lines
// after their commas, never past the panel's last line.
std::vector<ReadoutRow> BuildContactRows(const ContactReadout& c, const ReadoutTexts& t, int32_t panelWidth);
// The rows of a user mark: its title, latitude and longitude, and a ring's radius or a route's
// length and time to go.
std::vector<ReadoutRow> BuildMarkRows(const MarkReadout& m, const ReadoutTexts& t);

// A scrollable window of coloured text rows.
class TextRowsPanel : public BaseWindow {
public:
    static constexpr int32_t kRows = 50;
    TextRowsPanel(BaseWindow* parent, const char* name, int32_t x, int32_t y, int32_t w, int32_t h, int32_t id, Font* font);
    ~TextRowsPanel() override;

    int32_t DrawWindow(GxImage3* target) override;
    void unloadMemObjects() override;
    void WMTimer(TimerEvent* event, uintptr_t userData) override;
    void WMLButtonDown(int32_t x, int32_t y) override;
    void WMLButtonUp(int32_t x, int32_t y) override;
    void WMMouseEnter(BaseWindow* previous, int32_t x, int32_t y) override;
    void WMMouseLeave(BaseWindow* next) override;
    virtual void ClearRows();
    // Draws the rows inside (left, top) with the panel's size on another window's image.
    void DrawRowsAt(GxImage3* target, int32_t left, int32_t top);

    void AddRow(const ReadoutRow& row);
    const ReadoutRow* Row(int32_t line) const;
    int32_t LastLine() const { return lastLine; }
    bool HasRows() const { return lastLine >= 0; }
    bool VerticalArrows() const { return vertArrows; }
    bool HorizontalArrows() const { return horzArrows; }
    int32_t FirstLine() const { return firstLine; }
    int32_t XScroll() const { return xScroll; }
    // Which arrow (1 up, 2 down, 3 left, 4 right) lies at a panel point; 0 none.
    int32_t ArrowAt(int32_t px, int32_t py) const;
    void StepScroll(int32_t arrow);

protected:
    void StopRepeat();
    std::array<std::unique_ptr<ReadoutRow>, kRows> rows;
    int32_t lastLine = -1, firstLine = 0, xScroll = 0, textRight = 0;
    int32_t pressedArrow = 0;
    bool vertArrows = false, horzArrows = false;
    Font* font = nullptr;
    TimerEvent* repeatTimer = nullptr;
};

// The read-out of the navigation window ("DDI").
class ReadoutPanel : public TextRowsPanel {
public:
    ReadoutPanel(BaseWindow* parent, const char* name, int32_t x, int32_t y, int32_t w, int32_t h, int32_t id, Font* font);
    ~ReadoutPanel() override;

    void ClearRows() override;
    // Shows the given object, or the selection, or the object under the pointer.
    void ShowObject(TacticalObject* given);
    void FillRows(TacticalObject& object, bool refresh);
    TacticalObject* ShownObject() const { return shownObject; }
    ReadoutTexts texts;
    // The chart's latitude/longitude text of a position (metres); the marks' rows read it.
    std::function<std::string(double x, double y)> markPosition;

    void WMMouseMove(int32_t x, int32_t y) override;
    void WMRButtonDown(int32_t x, int32_t y) override;
    void WMRButtonUp(int32_t x, int32_t y) override;

private:
    int32_t shownCount = 0;
    TacticalObject* shownObject = nullptr;
    TacticalObject* followed = nullptr; // what the 3D view was last told to follow
};

ReadoutPanel* GetReadoutPanel();
// Where the read-out tells the navigation 3D view which object to follow (null: none). The
// 3D view's own by default; tests record.
using ReadoutFollower = void (*)(TacticalObject* object);
void SetReadoutFollower(ReadoutFollower follower);
// The values of a map object as the rows show them.
EntityReadout ReadEntity(TacticalObject& object);
ContactReadout ReadContact(TacticalObject& object);
// A mark's values; its position text comes from the chart that shows it (none: "Unknown").
MarkReadout ReadMark(TacticalObject& object, const std::function<std::string(double x, double y)>& position);
