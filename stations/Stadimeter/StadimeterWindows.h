// The stadimeter station's windows and choices: the split photograph whose halves the player
// lines up to read the range, the silhouette of the chosen class turned to its angle on the bow,
// the country and class lists and the identification sent to the contact plot. What they need of
// the host comes in one record, so the tests run them with fakes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "stations/GameObjects.h"
#include "stations/Wexbase/DLLBaseWindow.h"

struct StadimeterHost {
    // Widget settings straight to an element: action 140 with kind, value, pointer and count.
    void (*setWidget)(int32_t id, int32_t kind, intptr_t value, intptr_t pointer, int32_t count) = nullptr;
    // The chosen row of a list element (-1 none).
    int32_t (*listChoice)(int32_t id) = nullptr;
    DLLServiceSendActions sendActions = nullptr;
    DLLServiceSubText subText = nullptr;
};

class PhotoWindow;
class SilhouetteWindow;
class StadimeterWindow;

// The station's state that outlives its windows: what the host answered and what is chosen.
struct StadimeterState {
    StadimeterHost host;
    ViewRenderer* renderer = nullptr;
    const GameDatabaseInterface* database = nullptr;
    StadimeterWindow* top = nullptr;
    PhotoWindow* photo = nullptr;
    SilhouetteWindow* silhouette = nullptr;

    // Names bounded to their fields; the host's lists take the pointers.
    std::vector<std::string> countryTexts, classTexts;
    std::vector<const char*> countryNames;
    int32_t country = 0;
    // The class list of the current country: names and class indexes, in table order.
    std::vector<const char*> classNames;
    std::vector<int32_t> classIndexes;
    int32_t classPosition = 0;
    double size = 0.75;
    int32_t contactNumber = -1, contactLetter = -1;
    char rangeText[8] = "000000", courseText[8] = "000", angleText[24] = "", sizeText[16] = "";

    // Country names from the database (its order is the list's).
    void TakeCountries();
    // Ignored outside the table or when already current, unless rebuild is set.
    void SelectCountry(int32_t index, bool rebuild = false);
    void BuildClassList();
    void SelectClass(int32_t position);
    void ShowClass();
    // Into 0.01..1, with its read-out.
    void SetSize(double size);
    // The class at the list position, or -1.
    int32_t CurrentClass() const;
    // Length of the photographed platform's hull, 0 when the photograph names none.
    double PhotographedLength() const;
    // The contact the identify button found gets the chosen class.
    void SendIdentification();
    void ShowRange(double range);
    void ShowCourse();
    void SetWidget(int32_t id, int32_t kind, intptr_t value, intptr_t pointer, int32_t count) const;
};
StadimeterState& TheStadimeter();

// The periscope's photograph cut in two halves side by side; dragging a half up or down lines the
// masthead of one up with the waterline of the other, and the offset gives the range.
class PhotoWindow : public DLLBaseWindow {
public:
    PhotoWindow(DLLBaseWindow* parent, int32_t x, int32_t y, int32_t width, int32_t height, GxLayer3Base* layer);
    void DrawWindow(GxImage3* image) override;
    void loadMemObjects() override;
    int32_t WMLButtonDown(GxPoint point, _Action** actions, int32_t* count) override;
    int32_t WMLButtonUp(GxPoint point, _Action** actions, int32_t* count) override;
    int32_t WMMouseMove(GxPoint point, _Action** actions, int32_t* count) override;
    int32_t WMMouseLeave(DLLBaseWindow* entered, _Action** actions, int32_t* count) override;

    void SetHeight(double height);
    void ComputeRange();
    // The renderer's photograph (also where a saved game's goes back).
    GxImage3* Photograph() const;
    // Each offset into [20 - photograph height, window height - 20].
    void ClampOffsets();

    // The photograph the halves were placed for: another one starts them level again.
    const GxImage3* placedFor = nullptr;
    bool centred = false;
    int32_t leftOffset = 0, rightOffset = 0;
    bool dragging = false, leftGrabbed = false;
    int32_t lastX = 0, lastY = 0;
    double range = 0, targetHeight = 0;
};

// The 3D model of the chosen class, turned to the angle on the bow.
class SilhouetteWindow : public DLLBaseWindow {
public:
    SilhouetteWindow(DLLBaseWindow* parent, int32_t x, int32_t y, int32_t width, int32_t height, GxLayer3Base* layer);
    ~SilhouetteWindow() override;
    void Draw(int32_t force, GxImage3* image) override;
    void loadMemObjects() override;
    void unloadMemObjects() override;
    int32_t WMLButtonDown(GxPoint, _Action**, int32_t*) override { return 0; }

    void AddAngle(double step);
    void LoadClass();
    void Clear();

    bool reloadPending = false;
    double angle = 90.0;
    J3dModel* model = nullptr;
    // The chosen class's half length and height above water, metres.
    double halfLength = 0, shipHeight = 0;
};

class StadimeterWindow : public DLLBaseWindow {
public:
    StadimeterWindow(int32_t x, int32_t y, int32_t width, int32_t height, GxLayer3Base* layer);
    void DrawWindow(GxImage3* image) override;
    int32_t WMKeyDown(int32_t key, int32_t keyData, _Action** actions, int32_t* count) override;

    // The lists are filled at the first drawing after a start.
    bool firstDraw = true;
    bool restorePending = false;
    int32_t restoredCountry = 0, restoredClass = 0;
    double restoredSize = 0.75, restoredAngle = 90.0;
};

constexpr int32_t kStadimeterStationId = 9070;
constexpr int32_t kCountryList = 13915, kClassList = 13916, kAngleReadOut = 13921, kCourseReadOut = 13922, kRangeReadOut = 13923,
                  kSizeReadOut = 13924, kIdentifyButton = 13910;
