// Stadimeter, the rangefinder station (id 9070): the periscope's photograph split in two halves
// to line up, the silhouette of the chosen class to compare it with, the range, angle on the bow
// and course estimate read-outs, and the identification sent to the contact plot. Its tables, the
// handlers it gives the frame and its saved block.
#include <cstring>
#include <vector>

#include "simshared/EngineServices.h"
#include "stations/Stadimeter/StadimeterSaved.h"
#include "stations/Stadimeter/StadimeterWindows.h"
#include "stations/frame/StationFrame.h"

namespace {

// Lays out the station's controls and answers the frame's calls, working on the one
// StadimeterState behind S() and a few flags kept here. The start event creates the windows and
// reads the saved block into g_restored; the first FinishLoadMemObjects after that hands it to the
// renderer and the windows. Host messages become state changes or queued actions, and
// HandleActionReplies takes in the database and the contact that come back. OnExit clears the
// state so that a new start event is accepted.
constexpr int32_t kPhoto = 13900, kSilhouette = 13903, kGoToPeriscope = 13911, kThisStation = 13912, kStationGroup = 13925;
const char kSoftSound[] = "BTNSOFT2.WAV";

// The kStationGroup entry in g_widgets points at this array, so it has to live as long as the
// table.
int32_t g_stationMembers[] = {kThisStation, kGoToPeriscope};

// Fills WidgetDefinition by position, so the values must follow that type's field order. The
// parameters run differently: type is the second argument here but goes in after the tip.
WidgetDefinition Element(int32_t id, int32_t type, int32_t x, int32_t y, int32_t w, int32_t h, int32_t style, const char* bitmap,
                         int32_t tip = 0, const char* sound = nullptr, uint32_t colour = 0)
{
    return {nullptr, id, x, y, w, h, style, bitmap, tip, type, colour, 0, 0, sound, 0, 0, {}};
}

WidgetDefinition Arrow(int32_t id, int32_t x, int32_t y, const char* bitmap) { return Element(id, 5, x, y, 0, 2, 0, bitmap); }

// The starting text travels in the slot that other controls use for their bitmap name.
WidgetDefinition ReadOut(int32_t id, int32_t x, int32_t y, int32_t style, const char* text, int32_t tip)
{
    return Element(id, 1, x, y, 0, 0, style, text, tip, nullptr, 0x00FF00);
}

// The lists' look: drop button, scroll-bar parts and their sizes.
intptr_t g_listLook[17] = {
    0, reinterpret_cast<intptr_t>("LargeButton.bmp"), 20, 20, 0,
    reinterpret_cast<intptr_t>("o_VertTracker.bmp"), reinterpret_cast<intptr_t>("o_SmallArrowUp.bmp"),
    reinterpret_cast<intptr_t>("o_SmallArrowDown.bmp"), reinterpret_cast<intptr_t>("o_VertCaret.bmp"), 15, 15,
    reinterpret_cast<intptr_t>("o_HorizTracker.bmp"), reinterpret_cast<intptr_t>("o_SmallArrowLeft.bmp"),
    reinterpret_cast<intptr_t>("o_SmallArrowRight.bmp"), reinterpret_cast<intptr_t>("o_HorizCaret.bmp"), 15, 15,
};

// Both lists share the left edge, width, colours and g_listLook, whose address is passed as an
// integer; only id, top and height vary.
WidgetDefinition List(int32_t id, int32_t y, int32_t h)
{
    return {nullptr, id, 594, y, 136, h, 0x50200103, nullptr, 0, 3, 0x007DFF, 0x080000,
            reinterpret_cast<intptr_t>(g_listLook), nullptr, 0, 0, {}};
}

WidgetDefinition g_widgets[] = {
    Element(kPhoto, 17, 53, 57, 290, 260, 0, nullptr),
    Element(kGoToPeriscope, 5, 40, 450, 0, 2, 1, "X040Y450.bmp", 372, kSoftSound),
    Element(kSilhouette, 17, 457, 57, 290, 260, 0, nullptr),
    List(kCountryList, 354, 170),
    Arrow(13909, 578, 354, "leftArrow.bmp"),
    Arrow(13908, 731, 354, "rightArrow.bmp"),
    List(kClassList, 435, 120),
    Arrow(13917, 578, 435, "leftArrow.bmp"),
    Arrow(13918, 731, 435, "rightArrow.bmp"),
    Arrow(13919, 454, 354, "leftArrow.bmp"),
    Arrow(13920, 537, 354, "rightArrow.bmp"),
    ReadOut(kAngleReadOut, 504, 354, 6, "090", 460),
    ReadOut(kCourseReadOut, 108, 354, 0, "000", 369),
    ReadOut(kRangeReadOut, 260, 354, 0, "000", 371),
    ReadOut(kSizeReadOut, 504, 436, 6, "000", 377),
    Element(kIdentifyButton, 5, 245, 410, 0, 2, 0, "x245y410.bmp", 374, "BTN_DP4.WAV"),
    Element(kThisStation, 5, 120, 450, 0, 2, 1, "X120Y450.bmp", 373, kSoftSound),
    {g_stationMembers, kStationGroup, 2, 1, 0, 0, 0, nullptr, 0, 10, 0, 0, 0, nullptr, 0, 0, {}},
    Arrow(13926, 454, 435, "leftArrow.bmp"),
    Arrow(13927, 537, 435, "rightArrow.bmp"),
    // Hints that share an id with a control come after it, so lookups by id find the control.
    HintArea(13930, 150, 15, 240, 30, 386),
    HintArea(13920, 85, 385, 150, 405, 368),
    HintArea(13921, 250, 385, 300, 405, 370),
    HintArea(13922, 480, 390, 525, 405, 375),
    HintArea(13923, 670, 390, 700, 405, 376),
    HintArea(13924, 485, 470, 525, 490, 377),
    HintArea(13925, 640, 470, 690, 490, 378),
    HintArea(13928, 460, 65, 540, 75, 453),
};

IDDefinition g_ids[] = {
    {"DLLACTION_STAD_VIDEOCAPTUREWIN", kPhoto, kPhoto, "Video Capture Window"},
    {"DLLACTION_STAD_GOTOPERISCOPE", kGoToPeriscope, kGoToPeriscope, "Select Periscope Screen"},
    {"DLLACTION_STAD_3DSILHOUETTE", kSilhouette, kSilhouette, "Silhouette Window"},
};

// Has to stay below g_widgets and g_ids: file-scope objects that need run-time initialisation are
// set up in the order they are defined.
const StationConstants g_station = StationTable(g_widgets, g_ids, kStadimeterStationId, "stadimeter", "stadimeter.bmp");

// The identify button's request: the photograph's bearing and the measured range.
ContactQuery* g_query = nullptr;
// Makes a repeated start event do nothing until OnExit clears it.
bool g_started = false;
// Set the first time the station is loaded for display and kept until exit. While it is false, the
// saved block is a single byte.
bool g_wasActive = false;
// Holds the block read at the start event until the station is first displayed.
StadimeterSaved g_restored;
bool g_restorePending = false;

StadimeterState& S() { return TheStadimeter(); }

// Refreshes the host callbacks and the renderer. It runs at start, on each host message and on
// each load, and has to follow any reset of the state, which wipes what it set. An empty service
// slot leaves the renderer as it was.
void BindHost()
{
    StadimeterHost& h = S().host;
    h.setWidget = &SetWidgetNow;
    h.listChoice = &ListChoiceNow;
    h.sendActions = HostSendActions();
    h.subText = HostSubText();
    if (auto get = reinterpret_cast<DLLServiceViewRenderer>(HostServiceSlot(DLLSERVICE_VIEWRENDERER)))
        S().renderer = get();
}

// The saved photograph goes back into the renderer, as its current one.
void RestorePhotograph(const StadimeterSaved& r)
{
    // Without a renderer nothing is put back, the halves' offsets and the range included.
    ViewRenderer* renderer = S().renderer;
    if (!renderer)
        return;
    if (r.hasPhoto) {
        renderer->CreateSurface(r.photo.width, r.photo.height, r.photo.bits, r.photo.kind);
        // The surface is looked up again after CreateSurface and its size, depth and pitch are
        // compared with the saved ones, so the copy cannot run past either buffer if the renderer
        // made something else or nothing.
        GxImage3* p = renderer->capturedImage;
        // Saved rows are packed without padding, while the surface may pad each row up to its
        // pitch. At 290 pixels and 24 bits a row is 870 bytes; with a pitch of 872 the last 2 are
        // left alone. Hence the copy goes row by row.
        const size_t row = static_cast<size_t>(r.photo.width) * static_cast<size_t>(r.photo.bits / 8);
        if (p && p->pixels && p->width == r.photo.width && p->height == r.photo.height && p->bitsPerPixel == r.photo.bits &&
            p->pitch >= row && r.photo.rows.size() >= row * static_cast<size_t>(r.photo.height))
            for (int32_t y = 0; y < r.photo.height; ++y)
                std::memcpy(p->pixels + static_cast<size_t>(y) * p->pitch, r.photo.rows.data() + static_cast<size_t>(y) * row, row);
    }
    // Put back even when no image was saved, as CurrentBlock records these three independently of
    // the image.
    renderer->capturedPlatform = r.photoPlatform;
    renderer->bearing = r.photoBearing;
    renderer->fieldOfView = r.photoFieldOfView;
    if (PhotoWindow* photo = S().photo) {
        photo->leftOffset = r.leftOffset;
        photo->rightOffset = r.rightOffset;
        photo->range = r.range;
        photo->targetHeight = r.targetHeight;
        photo->placedFor = renderer->capturedImage;
        photo->centred = true;
    }
}

// Takes a snapshot for saving. Whatever belongs to a missing window or renderer keeps
// StadimeterSaved's defaults, so this works at any point after start.
StadimeterSaved CurrentBlock()
{
    StadimeterSaved s;
    s.wasActive = g_wasActive;
    const PhotoWindow* photo = S().photo;
    const ViewRenderer* r = S().renderer;
    if (photo) {
        s.leftOffset = photo->leftOffset;
        s.rightOffset = photo->rightOffset;
        s.range = photo->range;
        s.targetHeight = photo->targetHeight;
    }
    const GxImage3* p = r ? r->capturedImage : nullptr;
    const int32_t bits = p ? p->bitsPerPixel : 0;
    // The same limits as the block's reader applies. A photograph outside them would make the
    // reader give up on everything after it, so it is left out here.
    if (p && p->pixels && p->width > 0 && p->height > 0 && p->width <= kMaxPhotoSide && p->height <= kMaxPhotoSide &&
        (bits == 8 || bits == 16 || bits == 24 || bits == 32)) {
        s.hasPhoto = true;
        s.photo.width = p->width;
        s.photo.height = p->height;
        s.photo.bits = bits;
        s.photo.kind = p->kind;
        const size_t row = static_cast<size_t>(p->width) * static_cast<size_t>(bits / 8);
        s.photo.rows.resize(row * static_cast<size_t>(p->height));
        for (int32_t y = 0; y < p->height; ++y)
            std::memcpy(s.photo.rows.data() + static_cast<size_t>(y) * row, p->pixels + static_cast<size_t>(y) * p->pitch, row);
    }
    if (r) {
        s.photoPlatform = r->capturedPlatform;
        s.photoBearing = r->bearing;
        s.photoFieldOfView = r->fieldOfView;
    }
    s.country = S().country;
    s.classPosition = S().classPosition;
    s.size = S().size;
    // The angle is kept by the silhouette window, not by the state; 90 matches the read-out's
    // starting text.
    s.angle = S().silhouette ? S().silhouette->angle : 90.0;
    return s;
}

} // namespace

const StationConstants& GetStationConstants() { return g_station; }

DLLBaseWindow* GetStationTopWindow() { return S().top; }

// Creates the windows once per session and returns how many actions it added, as the other
// action-generating handlers here do, apart from hiding and exit.
int32_t GenerateActionsForDLLStartEvent(intptr_t a, intptr_t b, _Action** actions, int32_t* count, StationSaveRecord* saved)
{
    const int32_t before = *count;
    if (g_started)
        return 0;
    g_started = true;
    // The reset comes before BindHost, which fills in the host callbacks and renderer again.
    S() = StadimeterState{};
    BindHost();
    // Each argument packs two 16-bit numbers: b = (550 << 16) | 800 means 800 wide and 550 high.
    const int32_t x = LowWord(a), y = HighWord(a);
    const int32_t w = LowWord(b), h = HighWord(b);
    S().top = new StadimeterWindow(x, y, w, h, HostLayer());
    // The top window must exist first, as it is the parent. Element rectangles are relative to the
    // station, so its origin is added. Without a rectangle the pointer stays unset, which is why
    // other code tests photo and silhouette before use.
    if (const auto d = ScaledElementRect(kPhoto))
        S().photo = new PhotoWindow(S().top, x + d->x, y + d->y, d->width, d->height, HostLayer());
    if (const auto d = ScaledElementRect(kSilhouette))
        S().silhouette = new SilhouetteWindow(S().top, x + d->x, y + d->y, d->width, d->height, HostLayer());
    g_restorePending = false;
    g_restored = StadimeterSaved{};
    if (saved && saved->stream) {
        // The result is not tested on purpose of partial use: a block that ends early still yields
        // the fields read before the end, with defaults for the rest.
        ReadStadimeterBlock(*saved->stream, g_restored);
        g_restorePending = g_restored.wasActive;
    }
    for (int32_t list : {kCountryList, kClassList}) {
        AddAction(actions, count, DLLACTION_WIDGETSETTING, list, 0, 0x007DFF, 1, 12);
        AddAction(actions, count, DLLACTION_WIDGETSETTING, list, 0, 0x00CD00, 0, 2);
    }
    return *count - before;
}

// The low word of a names the control or the host itself, the high word the message. Ids without a
// case add no actions.
int32_t GenerateActionsForHostMessage(intptr_t a, intptr_t b, _Action** actions, int32_t* count)
{
    const int32_t before = *count;
    BindHost();
    const int32_t id = LowWord(a);
    const int32_t message = HighWord(a);
    StadimeterState& s = S();
    switch (id) {
    case kHostMessage:
        if (message == kHostMessageSave) {
            if (StationSaveRecord* record = SaveRequest(b)) {
                WriteSavedBlock(*record, WriteStadimeterBlock(CurrentBlock()));
            }
        }
        break;
    case kCountryList:
        if (b == 5)
            s.SelectCountry(ListChoiceNow(kCountryList));
        break;
    case kClassList:
        if (b == 5)
            s.SelectClass(ListChoiceNow(kClassList));
        break;
    // Steps to the neighbouring entry with no range check here: from position 0 the left arrow
    // passes -1.
    case 13908: s.SelectCountry(s.country + 1); break;
    case 13909: s.SelectCountry(s.country - 1); break;
    case 13917: s.SelectClass(s.classPosition - 1); break;
    case 13918: s.SelectClass(s.classPosition + 1); break;
    case 13919:
    case 13920:
        if (s.silhouette)
            s.silhouette->AddAngle(id == 13919 ? -5.0 : 5.0);
        break;
    // The two factors undo each other to within rounding: 0.8 shrinks to 0.6 and grows back to
    // 0.79999998.
    case 13926: s.SetSize(s.size * 0.75); break;
    case 13927: s.SetSize(s.size * 1.3333333); break;
    case kIdentifyButton:
        // Allocated on the first press and reused until OnExit frees it. The queued action carries
        // its address, so it must outlive this call; a local variable would not do.
        if (!g_query)
            g_query = static_cast<ContactQuery*>(HostAlloc(sizeof(ContactQuery)));
        // A missing renderer or photograph window is sent as bearing or range 0. If the allocation
        // failed, no query goes out, but the button's own setting below is still queued.
        if (g_query) {
            *g_query = ContactQuery{0, s.renderer ? s.renderer->bearing : 0.0, s.photo ? s.photo->range : 0.0, {}};
            AddAction(actions, count, 13910, 0, 0, reinterpret_cast<intptr_t>(g_query));
        }
        AddAction(actions, count, DLLACTION_WIDGETSETTING, kIdentifyButton, 0, 0, 0, 2);
        break;
    case kGoToPeriscope: AddAction(actions, count, DLLACTION_SHOWSTATION, 0, 0, 9080); break;
    default: break;
    }
    return *count - before;
}

int32_t GenerateActionsForLoadMemObjects(intptr_t, intptr_t, _Action** actions, int32_t* count)
{
    const int32_t before = *count;
    BindHost();
    // From here on a save writes the full block.
    g_wasActive = true;
    if (S().top) {
        S().top->Show();
        for (DLLBaseWindow* child : S().top->Children())
            child->loadMemObjects();
    }
    // Of these four requests only 312 has its reply picked up in HandleActionReplies, where it
    // supplies the database.
    AddAction(actions, count, 304);
    AddAction(actions, count, 303);
    AddAction(actions, count, 302);
    AddAction(actions, count, 312);
    if (const WidgetDefinition* own = GetWidgetDefinition(kThisStation, 0, nullptr))
        AddAction(actions, count, DLLACTION_WIDGETSETTING, kStationGroup, reinterpret_cast<intptr_t>(own->widget));
    return *count - before;
}

void FinishLoadMemObjects()
{
    // The angle buttons repeat while held.
    for (int32_t id : {13919, 13920})
        SetWidgetNow(id, 11, 0, 50, 0);
    S().TakeCountries();
    // Happens once per start: the flag is cleared at the end, so showing the station again does
    // not overwrite what the player has since changed.
    if (g_restorePending && S().top) {
        StadimeterWindow& top = *S().top;
        RestorePhotograph(g_restored);
        // Country, class, size and angle are only left with the top window here, while the
        // photograph goes straight into the renderer.
        top.restorePending = true;
        top.restoredCountry = g_restored.country;
        top.restoredClass = g_restored.classPosition;
        top.restoredSize = g_restored.size;
        top.restoredAngle = g_restored.angle;
        g_restorePending = false;
    }
}

// g_wasActive stays set, so saving while the station is hidden still writes the full block.
int32_t GenerateActionsForUnLoadMemObjects(intptr_t, intptr_t, _Action**, int32_t*)
{
    return HideStation(S().top, true);
}

// The top window is deleted before the reset because the state holds the only pointer used to
// reach it here. Clearing g_query makes the next identify press allocate afresh.
int32_t OnExit(_Action**, int32_t*)
{
    delete S().top;
    S() = StadimeterState{};
    HostFree(g_query);
    g_query = nullptr;
    g_started = false;
    g_wasActive = false;
    return 0;
}

// Takes the answers to the actions queued above, matched by code; a null array is treated as
// empty.
void HandleActionReplies(_Action* actions, int32_t count)
{
    for (int32_t i = 0; actions && i < count; ++i) {
        const _Action& r = actions[i];
        switch (r.code) {
        case 312: S().database = reinterpret_cast<const GameDatabaseInterface*>(r.data); break;
        case 13910:
            // The contact on the photograph's bearing, or -1 in both words when there is none.
            if (r.target != -1 && r.value != -1) {
                // The contact has to be stored first, since SendIdentification is given no
                // arguments. With -1 in either word the previous contact stays and nothing is
                // sent.
                S().contactNumber = r.target;
                S().contactLetter = static_cast<int32_t>(r.value);
                S().SendIdentification();
            }
            break;
        default: break;
        }
    }
}
