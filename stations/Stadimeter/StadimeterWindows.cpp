// The stadimeter's windows and choices.
#include "stations/Stadimeter/StadimeterWindows.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "simshared/GameDatabaseRecords.h"
#include "stations/Stadimeter/StadimeterMath.h"

namespace {

// Keeps the station's choices in one shared state and draws the split photograph and the class
// model from it. Choosing a country rebuilds the class list, showing a class loads its model, and
// the object record found on the way gives the photograph its target height, from which the offset
// between the halves becomes a range. The windows reach each other, the renderer and the database
// through TheStadimeter(), where a pointer may be null. The first drawing of the top window fills
// the lists, so a saved choice is applied there and not earlier.
constexpr uint32_t kPhotoBackground = 0x200700;
// BuildClassList compares this with platformType; classes of another category stay off the list.
constexpr int32_t kClassCategorySurface = 2;

// The model name of a 3D record: its third name when set, else its first model.
const char* ModelNameOf(const Model3DRecord& r)
{
    // The result points into the record and may lack a terminator when the name fills its field,
    // so LoadClass copies it into a bounded buffer.
    if (r.thirdModel[0])
        return r.thirdModel;
    return r.model[0] ? r.model : nullptr;
}

// The library's height format is used only when its one conversion is a number.
void FormatHeightLabel(const char* format, int32_t metres, char* out, size_t size)
{
    // The text becomes a printf format with one int behind it. "Height %d m" passes, while "%s",
    // "%d %d" or a text without a conversion falls back to plain "%d m".
    const char* first = format ? std::strchr(format, '%') : nullptr;
    if (first && first[1] == 'd' && !std::strchr(first + 2, '%'))
        std::snprintf(out, size, format, metres);
    else
        std::snprintf(out, size, "%d m", metres);
}

} // namespace

StadimeterState& TheStadimeter()
{
    // One instance for the whole process, made at the first call; the tests reset it by assigning
    // a fresh state.
    static StadimeterState state;
    return state;
}

void StadimeterState::SetWidget(int32_t id, int32_t kind, intptr_t value, intptr_t pointer, int32_t count) const
{
    // Without the hook the choices still change, they are just not shown.
    if (host.setWidget)
        host.setWidget(id, kind, value, pointer, count);
}

void StadimeterState::TakeCountries()
{
    countryTexts.clear();
    countryNames.clear();
    const int32_t n = database ? database->Count(303) : 0;
    for (int32_t i = 0; i < n; ++i) {
        const CountryRecord* c = database->Country(i);
        // A missing record still takes an empty row, because a row's position is the country index
        // that SelectCountry stores and classes link to.
        countryTexts.push_back(c ? RecordText(c->name) : std::string());
    }
    // The pointers are taken after the last string is in place; growing countryTexts could move
    // the strings and leave earlier pointers dangling.
    for (const std::string& t : countryTexts)
        countryNames.push_back(t.c_str());
}

int32_t StadimeterState::CurrentClass() const
{
    // With an empty list position 0 is already outside it, so the answer is -1.
    return classPosition >= 0 && classPosition < static_cast<int32_t>(classIndexes.size()) ? classIndexes[static_cast<size_t>(classPosition)]
                                                                                          : -1;
}

double StadimeterState::PhotographedLength() const
{
    if (!renderer || !database || renderer->capturedPlatform < 0)
        return 0.0;
    // capturedPlatform is an entity's record number, not its table position, so it is looked up
    // first.
    const EntityRecord* e = database->Entity(database->FindEntity(renderer->capturedPlatform));
    const ObjectRecord* o = e ? database->Object(e->objectIndex) : nullptr;
    // An infinite length would pass the test for > 0 in BuildClassList, so it counts as unknown.
    return o && std::isfinite(o->length) ? o->length : 0.0;
}

void StadimeterState::SelectCountry(int32_t index, bool rebuild)
{
    // Stepping below 0 or past the end does nothing, which lets the keys pass country - 1 or + 1
    // unchecked. Rebuild is for a list that must change under the same country, as at the first
    // drawing.
    if (index < 0 || index >= static_cast<int32_t>(countryNames.size()) || (index == country && !rebuild))
        return;
    country = index;
    // The host is handed an address, so the value lives in a static that is still there after the
    // return.
    static int32_t shown;
    shown = index;
    SetWidget(kCountryList, 4, 0, reinterpret_cast<intptr_t>(&shown), 0);
    // Reset before the rebuild, since BuildClassList ends in ShowClass, which reads the position,
    // and the old one may lie beyond the new list.
    classPosition = 0;
    BuildClassList();
    // Sent after the rebuild so that it carries the new country's first class, or -1 when there is
    // none.
    SendIdentification();
}

void StadimeterState::BuildClassList()
{
    classTexts.clear();
    classNames.clear();
    classIndexes.clear();
    std::vector<ClassLengths> candidates;
    const int32_t classes = database ? database->Count(302) : 0;
    for (int32_t i = 0; i < classes; ++i) {
        const ClassRecord* c = database->Class(i);
        if (c && c->countryLink == country && c->platformType == kClassCategorySurface)
            candidates.push_back({i, {}});
    }
    const double photographed = PhotographedLength();
    // A length above 0 also proves that database is set, since PhotographedLength gives 0 without
    // one. At 0 the candidates go on with no lengths collected.
    if (photographed > 0) {
        // Only the entities of the candidate classes are looked at.
        const int32_t entities = database->Count(304);
        for (int32_t i = 0; i < entities; ++i) {
            const EntityRecord* e = database->Entity(i);
            const ObjectRecord* o = e ? database->Object(e->objectIndex) : nullptr;
            if (!o)
                continue;
            // A class gathers the length of each of its entities, so one with hulls of 100 and 110
            // m is judged by both.
            for (ClassLengths& c : candidates)
                if (c.classIndex == e->classLink)
                    c.lengths.push_back(o->length);
        }
    }
    // classIndexes and classTexts grow together: a list position names the same class in both.
    for (int32_t k : ClassesFittingLength(candidates, photographed)) {
        classIndexes.push_back(k);
        classTexts.push_back(RecordText(database->Class(k)->name));
    }
    for (const std::string& t : classTexts)
        classNames.push_back(t.c_str());
    SetWidget(kClassList, 6, 0, 0, 0);
    // An empty list sends no names, just the kind 6 setting above.
    if (!classNames.empty())
        SetWidget(kClassList, 10, 0, reinterpret_cast<intptr_t>(classNames.data()), static_cast<int32_t>(classNames.size()));
    // Called for an empty list too, where it clears the model of the previous country.
    ShowClass();
}

void StadimeterState::SelectClass(int32_t position)
{
    // Keeps the arrow keys within the list; in an empty list no position is accepted.
    if (position < 0 || position >= static_cast<int32_t>(classIndexes.size()))
        return;
    classPosition = position;
    ShowClass();
    SendIdentification();
}

void StadimeterState::ShowClass()
{
    if (classIndexes.empty()) {
        if (silhouette)
            silhouette->Clear();
        return;
    }
    static int32_t shown;
    shown = classPosition;
    SetWidget(kClassList, 4, 0, reinterpret_cast<intptr_t>(&shown), 0);
    if (silhouette)
        silhouette->LoadClass();
}

void StadimeterState::SetSize(double value)
{
    size = ClampSilhouetteSize(value);
    // Adding 0.5 before the cut rounds to the nearest percent: 0.75 gives 75.5 and shows 75.
    std::snprintf(sizeText, sizeof sizeText, "%d %%", static_cast<int32_t>(size * 100.0 + 0.5));
    SetWidget(kSizeReadOut, 1, 0, reinterpret_cast<intptr_t>(sizeText), static_cast<int32_t>(std::strlen(sizeText)));
}

void StadimeterState::SendIdentification()
{
    // Both parts of the contact must be known; until then class changes stay local.
    if (contactNumber == -1 || contactLetter == -1 || !host.sendActions)
        return;
    _Action a{};
    a.code = 15628;
    a.target = contactNumber;
    a.value = contactLetter;
    // The class index travels in the count field and is -1 when the list is empty.
    a.count = CurrentClass();
    host.sendActions(kStadimeterStationId, &a, 1);
}

void StadimeterState::ShowRange(double range)
{
    FormatStadimeterRange(range, rangeText);
    SetWidget(kRangeReadOut, 1, 0, reinterpret_cast<intptr_t>(rangeText), 6);
}

void StadimeterState::ShowCourse()
{
    // Without a silhouette window the angle is 90, the same value that window starts with.
    const double angle = silhouette ? silhouette->angle : 90.0;
    FormatCourseEstimate(angle, renderer ? renderer->bearing : 0.0, courseText);
    SetWidget(kCourseReadOut, 1, 0, reinterpret_cast<intptr_t>(courseText), 3);
}

// ---- The photograph --------------------------------------------------------------------------

PhotoWindow::PhotoWindow(DLLBaseWindow* parent, int32_t x, int32_t y, int32_t width, int32_t height, GxLayer3Base* layer)
    : DLLBaseWindow(parent, "photowin", x, y, width, height, layer, 0)
{
}

GxImage3* PhotoWindow::Photograph() const
{
    // Asked of the renderer at each use, so a new photograph is seen at once; the window does not
    // own it.
    const ViewRenderer* r = TheStadimeter().renderer;
    return r ? r->capturedImage : nullptr;
}

void PhotoWindow::ClampOffsets()
{
    const GxImage3* p = Photograph();
    if (!p)
        return;
    // For a photograph 206 high in a window of 260 the offsets run from -186 to 240, which leaves
    // 20 rows in view at either end.
    const int32_t low = 20 - p->height, high = height - 20;
    // std::clamp needs low <= high. When the two heights add up to less than 40, low exceeds high,
    // and min makes both ends equal.
    leftOffset = std::clamp(leftOffset, std::min(low, high), high);
    rightOffset = std::clamp(rightOffset, std::min(low, high), high);
}

void PhotoWindow::DrawWindow(GxImage3* image)
{
    DLLBaseWindow::DrawWindow(image);
    GxImage3* p = Photograph();
    if (!p || !image || !layer)
        return;
    if (p != placedFor)
        centred = false;
    placedFor = p;
    if (!centred) {
        // Both halves start centred: (260 - 206) / 2 puts them at 27.
        leftOffset = rightOffset = (height - p->height) / 2;
        centred = true;
    }
    // The colour belongs to the layer, which others draw with, so the previous one is put back
    // after the fill.
    const uint32_t previous = layer->SetBackgroundColor(kPhotoBackground);
    layer->FillRectangle(image, x, y, x + width - 1, y + height - 1);
    layer->SetBackgroundColor(previous);
    ClampOffsets();
    // A photograph 304 wide in a window of 290 gives x0 = 7 and halves of 145 columns; a narrower
    // one makes x0 negative.
    const int32_t x0 = (p->width - width) / 2, half = width / 2;
    // Each half is cut to the window and to the photograph.
    auto drawHalf = [&](int32_t sourceX, int32_t destX, int32_t offset) {
        int32_t sx = sourceX, dx = destX, w = half;
        // With a photograph 200 wide x0 is -45: the left half moves 45 to the right and keeps 100
        // columns. The right half starts at column 100 and is cut to 100 below.
        if (sx < 0) {
            dx -= sx;
            w += sx;
            sx = 0;
        }
        w = std::min(w, p->width - sx);
        int32_t sy = 0, dy = offset, h = p->height;
        // A half pushed above the window skips its hidden rows: offset -50 starts at row 50 and
        // draws 156 of 206.
        if (dy < 0) {
            sy = -dy;
            h += dy;
            dy = 0;
        }
        h = std::min(h, height - dy);
        if (w > 0 && h > 0)
            layer->DrawImage(p, sx, sy, w, h, image, x + dx, y + dy, false, 1.0f);
    };
    drawHalf(x0, 0, leftOffset);
    // Starts at the column where the left half stops, so with equal offsets the picture joins
    // without a gap.
    drawHalf(x0 + half, half, rightOffset);
}

void PhotoWindow::loadMemObjects()
{
    DLLBaseWindow::loadMemObjects();
    // A photograph taken since the last visit starts with its halves level.
    if (Photograph() != placedFor)
        centred = false;
}

int32_t PhotoWindow::WMLButtonDown(GxPoint p, _Action**, int32_t*)
{
    dragging = true;
    lastX = p.x;
    lastY = p.y;
    // Decided at the press and kept for the whole drag, even when the pointer crosses the middle.
    leftGrabbed = p.x < width / 2;
    return 0;
}

int32_t PhotoWindow::WMLButtonUp(GxPoint, _Action**, int32_t*)
{
    dragging = false;
    return 0;
}

int32_t PhotoWindow::WMMouseLeave(DLLBaseWindow*, _Action**, int32_t*)
{
    // Leaving ends the drag; a pointer that comes back moves nothing until the button is pressed
    // again.
    dragging = false;
    return 0;
}

int32_t PhotoWindow::WMMouseMove(GxPoint p, _Action**, int32_t*)
{
    if (!dragging || p.y == lastY)
        return 0;
    // Measured from the last move, not from the press, so after a stop at the limit the way back
    // counts at once.
    const int32_t dy = p.y - lastY;
    lastX = p.x;
    lastY = p.y;
    (leftGrabbed ? leftOffset : rightOffset) += dy;
    // Clamped before ComputeRange, so the range belongs to the offsets that are drawn.
    ClampOffsets();
    InvalidateThisWin();
    ComputeRange();
    return 0;
}

void PhotoWindow::SetHeight(double h)
{
    targetHeight = h;
    // Another class changes the range even though the halves have not moved.
    ComputeRange();
}

void PhotoWindow::ComputeRange()
{
    const ViewRenderer* r = TheStadimeter().renderer;
    // Offsets 53 and 27 in a window of 260 under a 9 degree field span 0.9 degrees; a height of 12
    // then gives about 764.
    range = StadimeterRange(leftOffset, rightOffset, height, r ? r->fieldOfView : 0.0, targetHeight);
    TheStadimeter().ShowRange(range);
}

// ---- The silhouette --------------------------------------------------------------------------

SilhouetteWindow::SilhouetteWindow(DLLBaseWindow* parent, int32_t x, int32_t y, int32_t width, int32_t height, GxLayer3Base* layer)
    : DLLBaseWindow(parent, "silhouettewin", x, y, width, height, layer, 0)
{
}

SilhouetteWindow::~SilhouetteWindow()
{
    // unloadMemObjects and Clear null the model after releasing it, so it is not released twice.
    if (model && TheStadimeter().renderer)
        TheStadimeter().renderer->ReleaseModel(model);
}

void SilhouetteWindow::AddAngle(double step)
{
    // A step of 0 leaves the angle as it is and just renews both read-outs.
    angle = NormaliseBowAngle(angle + step);
    StadimeterState& s = TheStadimeter();
    bool port = false;
    const int32_t shown = ShownBowAngle(angle, &port);
    // Sub text 4 names port and 3 starboard: 270 degrees reads as PORT 090.
    const char* side = s.host.subText ? s.host.subText(port ? 4 : 3) : nullptr;
    std::snprintf(s.angleText, sizeof s.angleText, "%s %03d", side ? side : "", shown);
    s.SetWidget(kAngleReadOut, 1, 0, reinterpret_cast<intptr_t>(s.angleText), 3);
    s.ShowCourse();
}

void SilhouetteWindow::LoadClass()
{
    StadimeterState& s = TheStadimeter();
    if (model && s.renderer)
        s.renderer->ReleaseModel(model);
    // Nulled before the lookups, so an early return leaves no pointer to the released model.
    model = nullptr;
    const int32_t chosen = s.CurrentClass();
    const GameDatabaseInterface* db = s.database;
    if (!db || chosen < 0)
        return;
    const int32_t entities = db->Count(304);
    for (int32_t i = 0; i < entities; ++i) {
        const EntityRecord* e = db->Entity(i);
        // The first entity of the class that has an object record stands for the whole class. If
        // none has one, the model stays null and the former length and height remain.
        const ObjectRecord* o = e && e->classLink == chosen ? db->Object(e->objectIndex) : nullptr;
        if (!o)
            continue;
        const Model3DRecord* m = db->Model(o->model3d);
        const char* name = m ? ModelNameOf(*m) : nullptr;
        if (!name)
            return;
        // One byte longer than the field and zeroed, so a name that fills the field still ends in
        // a terminator.
        char bounded[sizeof m->thirdModel + 1] = {};
        std::memcpy(bounded, name, strnlen(name, sizeof m->thirdModel));
        model = s.renderer ? s.renderer->LoadModel(bounded) : nullptr;
        halfLength = std::isfinite(o->length) ? o->length * 0.5 : 0.0;
        shipHeight = std::isfinite(o->heightAboveWater) ? o->heightAboveWater : 0.0;
        // Passing the height on recomputes and shows the range.
        if (s.photo)
            s.photo->SetHeight(shipHeight);
        return;
    }
}

void SilhouetteWindow::Clear()
{
    StadimeterState& s = TheStadimeter();
    if (model && s.renderer)
        s.renderer->ReleaseModel(model);
    model = nullptr;
    halfLength = shipHeight = 0;
    // Height 0 brings the range read-out back to 000000.
    if (s.photo)
        s.photo->SetHeight(0);
}

void SilhouetteWindow::loadMemObjects()
{
    DLLBaseWindow::loadMemObjects();
    AddAngle(0);
    // unloadMemObjects released the model, so the next visible Draw loads it again.
    reloadPending = true;
}

void SilhouetteWindow::unloadMemObjects()
{
    StadimeterState& s = TheStadimeter();
    if (model && s.renderer)
        s.renderer->ReleaseModel(model);
    model = nullptr;
    DLLBaseWindow::unloadMemObjects();
}

void SilhouetteWindow::Draw(int32_t force, GxImage3* image)
{
    DLLBaseWindow::Draw(force, image);
    // Returning here keeps reloadPending set, so a concealed window loads nothing until it is
    // seen.
    if (IsConcealed())
        return;
    StadimeterState& s = TheStadimeter();
    if (reloadPending) {
        LoadClass();
        reloadPending = false;
    }
    ViewRenderer* r = s.renderer;
    if (!r)
        return;
    r->Begin3D();
    // The model stands off by its length and the chosen size, a little below the eye.
    const double distance = halfLength * 1.5 / std::max(s.size, 0.01);
    // A 100 m hull at size 0.75 stands 50 * 1.5 / 0.75 = 100 away and 10 below the eye, and angle
    // 90 turns it to 270. The floor of 0.01 on the size keeps the division from zero.
    r->DrawModelView(x, y, width, height, model, 0.0, -0.2 * halfLength, distance, angle + 180.0);
    char label[64];
    FormatHeightLabel(s.host.subText ? s.host.subText(5) : nullptr, static_cast<int32_t>(shipHeight + 0.5), label, sizeof label);
    r->DrawText(x + 5, y + 5, label, 0x404000, 255);
    r->End3D();
}

// ---- The top window ----------------------------------------------------------------------------

StadimeterWindow::StadimeterWindow(int32_t x, int32_t y, int32_t width, int32_t height, GxLayer3Base* layer)
    : DLLBaseWindow(nullptr, "stadimeter", x, y, width, height, layer, 0)
{
}

void StadimeterWindow::DrawWindow(GxImage3* image)
{
    StadimeterState& s = TheStadimeter();
    if (firstDraw) {
        firstDraw = false;
        s.SetWidget(kCountryList, 6, 0, 0, 0);
        if (!s.countryNames.empty())
            s.SetWidget(kCountryList, 10, 0, reinterpret_cast<intptr_t>(s.countryNames.data()), static_cast<int32_t>(s.countryNames.size()));
        static int32_t shown;
        shown = s.country;
        s.SetWidget(kCountryList, 4, 0, reinterpret_cast<intptr_t>(&shown), 0);
        s.ShowCourse();
        // The first country, from the top, that has ships to choose from.
        for (int32_t i = 0; i < static_cast<int32_t>(s.countryNames.size()); ++i) {
            // Rebuild is set because country 0 may already be current while its list is still
            // empty. If no country has ships, the last one stays chosen.
            s.SelectCountry(i, true);
            if (!s.classIndexes.empty())
                break;
        }
        s.SetSize(s.size);
        if (restorePending) {
            // The country goes first: SelectCountry resets the class position and builds the list
            // that the restored class is checked against.
            s.SelectCountry(restoredCountry);
            s.SelectClass(restoredClass);
            s.SetSize(restoredSize);
            if (s.silhouette) {
                s.silhouette->angle = NormaliseBowAngle(restoredAngle);
                s.silhouette->AddAngle(0);
            }
            restorePending = false;
            if (s.photo)
                s.ShowRange(s.photo->range);
        }
    }
    DLLBaseWindow::DrawWindow(image);
}

int32_t StadimeterWindow::WMKeyDown(int32_t key, int32_t, _Action**, int32_t*)
{
    StadimeterState& s = TheStadimeter();
    // Windows virtual key codes: Page Up and Page Down step the country, the up and down arrows
    // the class. A step that stops at an end still returns 1.
    switch (key) {
    case 0x21: s.SelectCountry(s.country - 1); return 1;
    case 0x22: s.SelectCountry(s.country + 1); return 1;
    case 0x26: s.SelectClass(s.classPosition - 1); return 1;
    case 0x28: s.SelectClass(s.classPosition + 1); return 1;
    default: return 0;
    }
}
