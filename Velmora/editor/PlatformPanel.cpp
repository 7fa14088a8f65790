// The platform panel.
#include "Velmora/editor/PlatformPanel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "Pravel/BButton.h"
#include "Pravel/ComboBox.h"
#include "Pravel/ControlBitmap.h"
#include "Pravel/EditControl.h"
#include "Pravel/Font.h"
#include "Pravel/ListBox.h"
#include "Pravel/SimpleButton.h"
#include "Pravel/StaticText.h"
#include "Pravel/TabGroup.h"
#include "Pravel/Toolkit.h"
#include "Velmora/editor/AddAircraftDialog.h"
#include "Velmora/editor/EditorAirOps.h"
#include "Velmora/editor/EditorDialogFrame.h"
#include "Velmora/editor/EditorDocument.h"
#include "Velmora/editor/EditorMap.h"
#include "Velmora/editor/EditorPlatform.h"
#include "Velmora/editor/EditorWaypoint.h"
#include "Velmora/editor/MissionEditor.h"
#include "Velmora/editor/ThreeDPreview.h"
#include "Velmora/missions/EntityLookups.h"
#include "Velmora/missions/MissionText.h"
#include "Velmora/shell/GameShell.h"
#include "Velmora/shell/TextLookup.h"
#include "Velmora/db/GameDatabase.h"

namespace {

// What a number box writes: its whole number, 0 for anything else.
int32_t BoxNumber(const EditBox* box)
{
    int32_t value = 0;
    return ReadWholeNumber(box, &value) ? value : 0;
}

// A depth as the box shows it; the most negative number has no magnitude of its own.
int32_t DepthMagnitude(int32_t depth) { return depth == INT32_MIN ? INT32_MAX : depth < 0 ? -depth : depth; }

// A check box reads 1 when ticked and 2 when not.
int32_t TickState(bool ticked) { return ticked ? BButton::kPressed : BButton::kReleased; }

bool Ticked(SimpleButton* check) { return check->GetState() == BButton::kPressed; }

std::string ChosenText(const ComboBox* combo)
{
    // One byte more than the longest choice, for the closing zero. With nothing written the zeroed
    // buffer gives an empty string, which the callers take as no choice.
    char text[ComboBox::kMaxChoiceText + 1] = {};
    combo->GetText(text, sizeof text);
    return text;
}

// The design position each control was made at: "in place" means there.
std::map<const BaseWindow*, std::pair<int32_t, int32_t>>& PanelDesignPlaces()
{
    // One map for all panels, keyed by the control's address. Entries must go when a panel goes,
    // since a later control may be given the same address and would inherit a wrong place.
    static std::map<const BaseWindow*, std::pair<int32_t, int32_t>> places;
    return places;
}

// Gives a control's recorded place as an entry for PlaceControls. A control that was never
// recorded gets -1, 0, the same entry PlaceAll uses for hiding, so a new control has to be entered
// in the map to be seen.
PlacementEntry InPlace(BaseWindow* control)
{
    const auto it = PanelDesignPlaces().find(control);
    return it == PanelDesignPlaces().end() ? PlacementEntry{control, -1, 0} : PlacementEntry{control, it->second.first, it->second.second};
}

bool FliesCategory(int32_t category) { return category == kCategoryAir || category == kCategoryHelo; }

// The categories for which the panel has pages. kCategoryHelo is not among them, although
// FliesCategory counts it as flying, so Show leaves the panel empty for such a platform.
bool CategoryHasPages(int32_t category)
{
    return category == kCategorySub || category == kCategorySurf || category == kCategoryAir || category == kCategoryLand ||
           category == kCategoryMine;
}

// At least one of the hull's aircraft entries names an airstrip.
bool HullCarriesAircraft(const EditorPlatform& p)
{
    const ObjectRecord* r = p.GetObjectRecord();
    return r && std::any_of(std::begin(r->airstrips), std::end(r->airstrips), [](int16_t v) { return v >= 0; });
}

// The shell's fonts may not be loaded, in which case the default font serves for both sizes.
Font* PlatformPanelFont(bool small)
{
    Font* font = small ? Shell().smallFont : Shell().plainFont;
    return font ? font : GetDefaultFont();
}

// Wide enough for "00:00:00" in the panel's font.
constexpr int32_t kPlatformTimeFieldWidth = 64;

} // namespace

// Makes the controls of all pages at once, as children of the parent window, and keeps them for
// the panel's whole life. Many share a place, such as 495, 140, because they belong to different
// pages. Showing a page is therefore a matter of hiding everything and revealing a few controls.
// Each control needs an entry in m_all, so that it can be hidden, and one in PanelDesignPlaces, so
// that it can be put back.
PlatformPanel::PlatformPanel(BaseWindow* parent, EditorDocument& document, PanelDialogRunner runDialog)
    : EditorPanel(parent), m_document(document), m_runDialog(std::move(runDialog))
{
    ArchiveScope editor("missioneditor");
    m_title = Label(635, 110, 490);
    m_title->alignment = StaticText::kAlignCentre;
    m_sideLabel = Label(495, 125, 470);
    m_side = PanelComboBox(parent, kSide, 495, 145, 110, 150, true);
    m_countryLabel = Label(495, 170, 461);
    m_country = PanelComboBox(parent, kCountry, 495, 190, 200, 150, true);
    m_classLabel = Label(495, 220, 491);
    m_class = PanelComboBox(parent, kClass, 495, 240, 200, 150, true);
    m_hullLabel = Label(495, 270, 492);
    m_hull = PanelComboBox(parent, kHull, 495, 290, 200, 160, true);
    m_tacticLabel = Label(495, 320, 493);
    m_tactic = PanelComboBox(parent, kTactic, 495, 340, 200, 150, true);
    // The number boxes and their labels, in the order the panel makes them.
    const struct {
        StaticText** label;
        int32_t textId, labelX, labelY;
        EditBox** box;
        int32_t id, x, y, w;
    } numberBoxes[] = {
        {&m_speedLabel, 494, 495, 370, &m_speed, kSpeed, 495, 390, 70},
        {&m_depthLabel, 471, 630, 370, &m_depth, kDepth, 630, 390, 70},
        {&m_courseLabel, 495, 495, 350, &m_course, kCourse, 595, 350, 50},
    };
    for (const auto& n : numberBoxes) {
        *n.label = Label(n.labelX, n.labelY, n.textId);
        *n.box = Box(n.id, n.x, n.y, n.w, 20, true);
    }
    m_arrival = Label(495, 170, 418);
    m_next = new SimpleButton(parent, kNextPage, 725, 500, "rightpanel.bmp", 2, SimpleButton::kPush);
    m_previous = new SimpleButton(parent, kPreviousPage, 495, 500, "leftpanel.bmp", 2, SimpleButton::kPush);
    m_probabilityLabel = Label(495, 140, 496);
    m_probability = SpinControl(parent, kProbability, 685, 140, 0, 100, 100, 0x636363);
    const struct {
        StaticText** label;
        int32_t textId, labelY;
        EditBox** box;
        int32_t id;
    } commonBoxes[] = {
        {&m_latitudeLabel, 497, 175, &m_latitude, kLatitude},
        {&m_longitudeLabel, 498, 210, &m_longitude, kLongitude},
        {&m_pointsLabel, 499, 245, &m_points, kPoints},
    };
    for (const auto& n : commonBoxes) {
        *n.label = Label(495, n.labelY, n.textId);
        *n.box = Box(n.id, 685, n.labelY, 80);
    }
    m_points->SetMaxLength(6);
    m_hostLabel = Label(495, 140, 501);
    m_hostName = Label(495, 160, 501);
    m_aircraftLabel = Label(495, 140, 506);
    m_aircraft = new listbox(parent, kAircraftList, 495, 160, 210, 100, nullptr, GetDefaultFont(), 1, 1, 0, 1);
    m_inFlight = new SimpleButton(parent, kInFlight, 495, 190, "check.bmp", 2, SimpleButton::kLatch);
    m_inFlightLabel = Label(520, 190, 502);
    m_launch = new SimpleButton(parent, kLaunch, 495, 210, "check.bmp", 2, SimpleButton::kLatch);
    m_launchLabel = Label(520, 210, 503);
    m_launchTimeLabel = Label(495, 230, 504);
    m_launchTime = new TimeField(parent, kLaunchTime, 615, 230, kPlatformTimeFieldWidth, 20, nullptr, GetDefaultFont(), 0, 0);
    m_refresh = new SimpleButton(parent, kRefresh, 495, 250, "check.bmp", 2, SimpleButton::kLatch);
    m_refreshLabel = Label(520, 250, 505);
    m_add = Push(kAddAircraft, 495, 300, 507, &m_addCaption);
    m_remove = Push(kRemoveAircraft, 615, 300, 508, &m_removeCaption);
    m_newHosted = Push(kNewHostedAircraft, 495, 350, 509, &m_newHostedCaption);
    m_newCorridor = Push(kNewCorridor, 615, 350, 510, &m_newCorridorCaption);
    m_newStation = Push(kNewStation, 645, 350, 511, &m_newStationCaption);
    m_pageTitle = Label(635, 510, 418);
    m_pageTitle->alignment = StaticText::kAlignCentre;
    m_entityFlagLabel = Label(495, 270, 646);
    // This check box and m_autoDetect have the same command id and the same first place. The
    // identity page of a land platform gives them rows of their own, 315 and 355, so neither may
    // be revealed with InPlace.
    m_entityFlag = Check(kBuildingFlags, 725, 500);
    m_autoDetectLabel = Label(495, 320, 664);
    m_autoDetect = Check(kBuildingFlags, 725, 500);
    m_driveableLabel = Label(495, 305, 990);
    m_driveable = Check(kDriveable, 685, 305);
    m_deepRescueLabel = Label(495, 335, 1340);
    m_deepRescue = Check(kDeepRescue, 685, 335);
    m_loadoutLabel = Label(495, 330, 683);
    m_loadout = PanelComboBox(parent, kLoadout, 495, 350, 150, 150, true);
    m_playerChoiceLabel = Label(495, 320, 938);
    m_playerChoice = Check(kPlayerChoice, 495, 340);
    m_intelLabel = Label(495, 120, 364);
    m_intel = Box(kIntel, 495, 140, 210, 60);
    m_taskingLabel = Label(495, 130, 365);
    m_tasking = Box(kTasking, 495, 150, 210, 150);
    m_waypointTimeLabel = Label(495, 370, 993);
    m_waypointTime = new TimeField(parent, kWaypointTime, 495, 390, kPlatformTimeFieldWidth, 20, nullptr, GetDefaultFont(), 0, 0);
    m_keyPlayerLabel = Label(495, 335, 994);
    m_keyPlayer = Check(kKeyPlayer, 685, 335);
    m_noPreview = Label(495, 140, 1039, true);
    m_towedLabel = Label(495, 370, 1269);
    m_towed = Check(kTowedArray, 495, 390);
    m_targetKindLabel = Label(495, 410, 1274);
    m_targetKind = PanelComboBox(parent, kTargetKind, 495, 430, 150, 150, true);
    m_targetLabel = Label(495, 460, 1275);
    m_target = PanelComboBox(parent, kTarget, 495, 480, 150, 150, true);
    m_emissionLabel = Label(495, 245, 1466);
    m_emission = Check(kEmissionControl, 685, 245);
    for (TimeField* field : {m_launchTime, m_waypointTime}) {
        StylePanelBox(field);
        field->SetText("00:00:00");
    }
    // Label, Box, Check and Push enter their controls in m_all themselves. The ones here were made
    // directly and are entered now, with their place turned back from screen to design pixels. A
    // control left out of this list would stay on the screen when the page changes.
    for (BaseWindow* c : {static_cast<BaseWindow*>(m_side), static_cast<BaseWindow*>(m_country), static_cast<BaseWindow*>(m_class),
                          static_cast<BaseWindow*>(m_hull), static_cast<BaseWindow*>(m_tactic), static_cast<BaseWindow*>(m_loadout),
                          static_cast<BaseWindow*>(m_targetKind), static_cast<BaseWindow*>(m_target),
                          static_cast<BaseWindow*>(m_probability), static_cast<BaseWindow*>(m_aircraft),
                          static_cast<BaseWindow*>(m_next), static_cast<BaseWindow*>(m_previous), static_cast<BaseWindow*>(m_inFlight),
                          static_cast<BaseWindow*>(m_launch), static_cast<BaseWindow*>(m_refresh),
                          static_cast<BaseWindow*>(m_launchTime), static_cast<BaseWindow*>(m_waypointTime)}) {
        m_all.push_back(c);
        int32_t designX = c->x, designY = c->y;
        ScreenToDesign(&designX, &designY);
        PanelDesignPlaces()[c] = {designX, designY};
    }

    // Side n is added as entry n, and "all sides" as entry 8. LoadValues and ApplySide use the
    // index as the side number, so the order must not change.
    for (int32_t n = 0; n < 8; ++n) {
        char text[256], bitmap[32];
        std::snprintf(text, sizeof text, "%s %d", EditorText(317), n);
        std::snprintf(bitmap, sizeof bitmap, "side%d.bmp", n);
        m_side->AddItem(text, bitmap, 0, 0, 0, n);
    }
    m_side->AddItem(EditorText(513), "side8.bmp", 0, 0, 0, 8);

    // The sizes fit what is added: five combo boxes and three number boxes make 8, the probability
    // and three more boxes make 4.
    m_tabs = std::make_unique<TabGroup>(8);
    for (ComboBox* combo : {m_side, m_country, m_class, m_hull, m_tactic})
        m_tabs->AddCompound(combo, combo);
    for (EditBox* box : {m_speed, m_depth, m_course})
        m_tabs->Add(box);
    m_commonTabs = std::make_unique<TabGroup>(4);
    m_commonTabs->Add(m_probability->edit);
    for (EditBox* box : {m_latitude, m_longitude, m_points})
        m_commonTabs->Add(box);
    // The order in the group gives the index that ApplyPlatform reads: 0 in flight, 1 launch, 2
    // refresh, which become the launch modes 0, 2 and 3.
    m_source = std::make_unique<RadioGroup>(3, 1);
    for (SimpleButton* b : {m_inFlight, m_launch, m_refresh}) {
        m_source->Add(b);
        b->SetGroup(m_source.get());
    }
    // All controls start hidden, and the first Show brings out those of its page.
    PlaceAll(false);
}

// Takes this panel's controls out of the shared map, so that no address of a dead control is left
// as a key.
PlatformPanel::~PlatformPanel()
{
    for (BaseWindow* c : m_all)
        PanelDesignPlaces().erase(c);
}

// Makes a white label and enters it for hiding and for InPlace, as Box, Check and Push do. The
// place recorded is the design position given, not the label's screen position.
StaticText* PlatformPanel::Label(int32_t x, int32_t y, int32_t textId, bool small)
{
    StaticText* label = PanelLabel(m_parent, x, y, EditorText(textId), 0xFFFFFF);
    if (small)
        label->SetFont(PlatformPanelFont(true));
    m_all.push_back(label);
    PanelDesignPlaces()[label] = {x, y};
    return label;
}

// Makes an edit box or, with number set, a number box, and enters it. The intelligence box is 60
// high and takes one line setting, the tasking box with its 150 takes the other.
EditBox* PlatformPanel::Box(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h, bool number)
{
    // Boxes 100 pixels high or more take several lines.
    EditBox* box = StylePanelBox(number ? NewNumberBox(m_parent, id, x, y, w, h)
                                        : new EditBox(m_parent, id, x, y, w, h, nullptr, GetDefaultFont(), 0, h >= 100 ? 4 : 0));
    m_all.push_back(box);
    PanelDesignPlaces()[box] = {x, y};
    return box;
}

SimpleButton* PlatformPanel::Check(int32_t id, int32_t x, int32_t y)
{
    auto* check = new SimpleButton(m_parent, id, x, y, "check.bmp", 2, SimpleButton::kToggle);
    m_all.push_back(check);
    PanelDesignPlaces()[check] = {x, y};
    return check;
}

// The caption stands 20 design pixels above the button and is returned through caption, because it
// has to be placed together with the button.
SimpleButton* PlatformPanel::Push(int32_t id, int32_t x, int32_t y, int32_t captionId, StaticText** caption)
{
    *caption = Label(x, y - 20, captionId, true);
    auto* button = new SimpleButton(m_parent, id, x, y, "genericbutton.bmp", 2, SimpleButton::kPush);
    m_all.push_back(button);
    PanelDesignPlaces()[button] = {x, y};
    return button;
}

// Moves the controls one at a time. With show false each is given -1, 0 in place of its recorded
// position and is hidden.
void PlatformPanel::PlaceAll(bool show)
{
    for (BaseWindow* c : m_all) {
        const PlacementEntry entry = show ? InPlace(c) : PlacementEntry{c, -1, 0};
        PlaceControls(&entry, 1, show);
    }
}

void PlatformPanel::Reveal(std::initializer_list<PlacementEntry> entries)
{
    PlaceControls(entries.begin(), static_cast<int32_t>(entries.size()), true);
}

// Clears the panel before another page or object is shown. Besides the controls, the preview
// window and the model loaded for it have to go. The model is that of the platform selected in the
// document at the time of the call, and a waypoint or an empty selection has none.
void PlatformPanel::Hide()
{
    PlaceAll(false);
    if (m_document.preview)
        m_document.preview->Conceal();
    if (auto* p = dynamic_cast<EditorPlatform*>(m_document.selection))
        m_document.ReleasePreviewModel(p);
}

// Null when nothing is selected and also when the selection is a waypoint or another kind, so
// callers have to test it.
EditorPlatform* PlatformPanel::SelectedPlatform() const { return dynamic_cast<EditorPlatform*>(m_document.selection); }

void PlatformPanel::Error(int32_t textId) { m_document.ShowMessage(textId, 359, kEditorIconError); }

// The number of pages shown in the page title. A submarine that the player cannot drive lacks the
// player page. A ship gets an aircraft page only if its hull carries aircraft, and a land platform
// must in addition be flagged as an entity.
int32_t PlatformPanel::CountPages(const EditorPlatform& p)
{
    switch (p.category) {
    case kCategorySub: return p.driveable ? 4 : 3;
    case kCategorySurf: return HullCarriesAircraft(p) ? 4 : 3;
    case kCategoryAir: return 4;
    case kCategoryLand: return HullCarriesAircraft(p) && p.isEntity ? 4 : 3;
    case kCategoryMine: return 3;
    default: return 0;
    }
}

// Shows the page of a platform or waypoint and leaves the panel empty for null, other kinds and
// categories without pages. The tactic list is filled before ShowPlatform, since LoadValues
// selects the platform's tactic in it.
void PlatformPanel::Show(EditorMapObject* object)
{
    if (auto* waypoint = dynamic_cast<EditorWaypoint*>(object)) {
        ShowWaypoint(waypoint);
        return;
    }
    auto* p = dynamic_cast<EditorPlatform*>(object);
    Hide();
    m_pageCount = m_pageNumber = m_page = 0;
    if (!p || !CategoryHasPages(p->category))
        return;
    FillTacticList(p);
    ShowPlatform(*p);
}

// Works out the page from the platform's own panelCounter, so each platform reopens where it was
// left. The counter may be out of range after a turn or after a change of hull, and it is clamped
// and written back here.
void PlatformPanel::ShowPlatform(EditorPlatform& p)
{
    m_pageCount = CountPages(p);
    // A submarine without player settings has no page 2: it is passed over in the way last moved.
    const bool skipsPlayerPage = p.category == kCategorySub && !p.driveable;
    // Without the player page the pages are 0, 1 and 3, so the last is 3 although the count is 3.
    // Going on from page 1 makes the counter 2, which becomes 3 and is titled as page 3 of 3.
    // Going back from 3 also gives 2, which becomes 1.
    const int32_t last = skipsPlayerPage ? 3 : m_pageCount - 1;
    int32_t page = std::clamp(p.panelCounter, 0, last);
    if (skipsPlayerPage && page == 2)
        page = m_forward ? 3 : 1;
    m_page = p.panelCounter = page;
    m_pageNumber = skipsPlayerPage && page == 3 ? 3 : page + 1;
    SetPageTitle(m_pageTitle, m_pageNumber, m_pageCount);
    // Land platforms and mines have no country and class lists. Their hulls are listed directly by
    // category, before LoadValues looks for the current one.
    if ((p.category == kCategoryLand || p.category == kCategoryMine) && m_document.Services().database) {
        ComboItemSink hulls(m_hull);
        FillEntityListByClassType(*m_document.Services().database, hulls, p.category);
    }
    const bool lastPage = page == m_pageCount - 1 || (skipsPlayerPage && page == 3);
    if (page == 0)
        ShowIdentityPage(p);
    else if (page == 1)
        ShowCommonPage(p);
    else if (lastPage)
        ShowPreviewPage();
    else if (p.category == kCategorySub)
        Reveal({InPlace(m_taskingLabel), InPlace(m_tasking), InPlace(m_playerChoiceLabel), InPlace(m_playerChoice),
                InPlace(m_towedLabel), InPlace(m_towed), InPlace(m_previous), InPlace(m_next)});
    else if (p.category == kCategoryAir)
        ShowHostPage(p);
    else
        ShowAircraftPage(p);
    // Loads the controls of every page for this category, not just the visible ones. Apply writes
    // them all back whichever page is open, so a hidden control with another platform's value
    // would end up in this one.
    LoadValues(p);
}

// Places the first page by category. A platform with a leader is a member of a formation and does
// not show what the leader decides: no tactic, and for ships and submarines no speed or target
// either. The rows then move up to fill the gap, and so many controls are given explicit places
// here instead of InPlace.
void PlatformPanel::ShowIdentityPage(EditorPlatform& p)
{
    const bool member = p.leader != nullptr;
    const PlacementEntry choosers[] = {InPlace(m_countryLabel), InPlace(m_country), InPlace(m_classLabel),
                                       InPlace(m_class),        InPlace(m_hullLabel), InPlace(m_hull)};
    const PlacementEntry target[] = {InPlace(m_targetKindLabel), InPlace(m_targetKind), InPlace(m_targetLabel), InPlace(m_target)};
    const PlacementEntry tactic[] = {{m_tacticLabel, 495, 320}, {m_tactic, 495, 340}};
    switch (p.category) {
    case kCategorySub:
    case kCategorySurf:
        Reveal({InPlace(m_next), InPlace(m_title)});
        if (!(member && p.category == kCategorySurf))
            Reveal({{m_sideLabel, 495, 125}, {m_side, 495, 145}});
        PlaceControls(choosers, 6, true);
        // The depth row stands beside the speed at 370. For a member there is no speed and no
        // tactic, and the depth moves up to 320.
        if (p.category == kCategorySub)
            Reveal({{m_depthLabel, 630, member ? 320 : 370}, {m_depth, 630, member ? 340 : 390}});
        if (!member) {
            Reveal({{m_speedLabel, 495, 370}, {m_speed, 495, 390}});
            PlaceControls(tactic, 2, true);
            PlaceControls(target, 4, true);
        }
        break;
    case kCategoryAir:
        Reveal({InPlace(m_title), InPlace(m_next), InPlace(m_loadoutLabel), InPlace(m_loadout)});
        if (member) {
            Reveal({{m_hullLabel, 495, 140}, {m_hull, 495, 160}, {m_speedLabel, 495, 195}, {m_speed, 495, 215},
                    {m_depthLabel, 620, 195}, {m_depth, 620, 215}});
        } else {
            Reveal({{m_hullLabel, 495, 180}, {m_hull, 495, 200}, {m_tacticLabel, 495, 230}, {m_tactic, 495, 250},
                    {m_speedLabel, 495, 280}, {m_speed, 495, 300}, {m_depthLabel, 620, 280}, {m_depth, 620, 300}});
        }
        break;
    case kCategoryLand: {
        // Each label stands 5 design pixels right of its check box.
        const auto rightOf = [](const BaseWindow* check) {
            int32_t width = check->w;
            // The width is in screen pixels while places are in design pixels, so it is converted
            // first. A box 16 design pixels wide puts its label at 495 + 16 + 5 = 516.
            ScreenToDesign(&width, nullptr);
            return 500 + width;
        };
        Reveal({InPlace(m_title), InPlace(m_sideLabel), InPlace(m_side), {m_hullLabel, 495, 190}, {m_hull, 495, 210},
                {m_courseLabel, 495, 255}, {m_course, 495, 275}, InPlace(m_next), {m_entityFlag, 495, 315},
                {m_entityFlagLabel, rightOf(m_entityFlag), 315}, {m_autoDetect, 495, 355}, {m_autoDetectLabel, rightOf(m_autoDetect), 355}});
        break;
    }
    case kCategoryMine:
        Reveal({InPlace(m_title), {m_hullLabel, 495, 190}, {m_hull, 495, 210}, {m_depthLabel, 495, 285}, {m_depth, 495, 305},
                InPlace(m_next), InPlace(m_sideLabel), InPlace(m_side)});
        break;
    default: break;
    }
    // The same label serves depth and altitude. It is set on each showing, because the platform
    // shown before may have left the other text.
    m_depthLabel->SetText(EditorText(FliesCategory(p.category) ? 515 : 471));
}

void PlatformPanel::ShowCommonPage(EditorPlatform& p)
{
    Reveal({InPlace(m_probabilityLabel), InPlace(m_probability), InPlace(m_latitudeLabel), InPlace(m_latitude),
            InPlace(m_longitudeLabel), InPlace(m_longitude), InPlace(m_previous)});
    // The key player matters only in a campaign, on the player's side.
    bool keyPlayer = false;
    // The option appears if this platform is driveable itself or is on the side of the first
    // driveable platform in the document. The walk ends at that first one. Outside a campaign
    // mission, or on another kind of map, both controls are hidden.
    auto* map = dynamic_cast<EditorMap*>(m_document.GetMap());
    if (map && map->campaignMission) {
        keyPlayer = p.driveable != nullptr;
        m_document.objects.PushCursor();
        m_document.objects.Rewind();
        while (EditorMapObject* o = m_document.objects.Next())
            if (auto* q = dynamic_cast<EditorPlatform*>(o); q && q->driveable) {
                keyPlayer |= q->side == p.side;
                break;
            }
        m_document.objects.PopCursor();
    }
    const PlacementEntry key[] = {InPlace(m_keyPlayerLabel), InPlace(m_keyPlayer)};
    PlaceControls(key, 2, keyPlayer);
    const PlacementEntry emission[] = {InPlace(m_emissionLabel), InPlace(m_emission)};
    // The flag is loaded and applied for ships too, but they are not offered the check box.
    PlaceControls(emission, 2, p.category != kCategorySurf);
    Reveal({InPlace(m_next)});
    if (p.category == kCategorySub && p.driveableClass)
        Reveal({InPlace(m_driveableLabel), InPlace(m_driveable)});
    if (p.category == kCategorySub && p.driveable)
        Reveal({InPlace(m_deepRescueLabel), InPlace(m_deepRescue)});
}

// Lists the aircraft a ship or land platform carries. A ship can have a hosted aircraft or a
// station made from here. A land platform can also have aircraft added and removed, and gets the
// corridor instead of the station. The heading is set in both branches because the label is
// shared.
void PlatformPanel::ShowAircraftPage(EditorPlatform& p)
{
    Reveal({InPlace(m_aircraftLabel), InPlace(m_aircraft), InPlace(m_previous)});
    if (const GameDatabase* db = m_document.Services().database)
        FillAirStationAircraftList(*db, m_aircraft, &p);
    if (p.category == kCategorySurf) {
        m_aircraftLabel->SetText(EditorText(506));
        Reveal({InPlace(m_newHostedCaption), InPlace(m_newHosted), InPlace(m_newStationCaption), InPlace(m_newStation)});
    } else {
        m_aircraftLabel->SetText(EditorText(512));
        Reveal({{m_aircraftLabel, 495, 140}, InPlace(m_addCaption), InPlace(m_add), InPlace(m_removeCaption), InPlace(m_remove),
                InPlace(m_newHostedCaption), InPlace(m_newHosted), InPlace(m_newCorridorCaption), InPlace(m_newCorridor)});
    }
    Reveal({InPlace(m_next)});
}

// Shows where an aircraft comes from. With a source hull of -1 there is no host to launch from,
// and the three launch choices stay hidden. The launch time appears for launch mode 2 alone, as it
// has no use in the others.
void PlatformPanel::ShowHostPage(EditorPlatform& p)
{
    Reveal({InPlace(m_hostLabel), InPlace(m_hostName), InPlace(m_previous)});
    if (p.sourceHullId != -1) {
        Reveal({InPlace(m_inFlight), InPlace(m_inFlightLabel), InPlace(m_launch), InPlace(m_launchLabel), InPlace(m_refresh),
                InPlace(m_refreshLabel)});
        if (p.launchMode == 2)
            Reveal({InPlace(m_launchTimeLabel), InPlace(m_launchTime)});
    }
    Reveal({InPlace(m_next)});
}

void PlatformPanel::ShowPreviewPage()
{
    // The hull's model in the preview window over the page; the notice only where it cannot load.
    EditorPlatform* p = SelectedPlatform();
    if (!p || !m_document.LoadPreviewModel(p)) {
        if (m_document.preview)
            m_document.preview->Conceal();
        Reveal({InPlace(m_noPreview)});
    }
    Reveal({InPlace(m_previous)});
}

void PlatformPanel::UpdateTitle(EditorPlatform& p)
{
    // The category text may be null, which would be fatal for std::string, so an empty text
    // replaces it. The title then reads " : " and the name.
    const char* kind = GetEntityKindText(p.category);
    const std::string title = std::string(kind ? kind : "") + " : " + p.GetName();
    m_title->SetText(title.c_str());
    FitPanelTitle(m_title, PlatformPanelFont(false), PlatformPanelFont(true));
}

void PlatformPanel::LoadCommonValues(EditorPlatform& p)
{
    m_probability->edit->SetInt(p.probability);
    std::string latitude, longitude;
    p.GetLatLongText(latitude, longitude);
    // Changes of these two boxes come back through HandleCommand as typed positions. The flag
    // keeps them from moving the platform while one box holds the new value and the other still
    // that of the platform shown before.
    m_loadingPosition = true;
    m_latitude->SetText(latitude.c_str());
    m_longitude->SetText(longitude.c_str());
    m_loadingPosition = false;
    m_points->SetInt(p.points);
    m_keyPlayer->SetState(TickState(p.keyPlayer != 0));
    m_emission->SetState(TickState(p.emissionControl != 0));
}

// Copies the platform's values into the controls, the reverse of ApplyPlatform. What one writes to
// a control the other must be able to read back, since turning a page runs Apply and then this
// again.
void PlatformPanel::LoadValues(EditorPlatform& p)
{
    const GameDatabase* db = m_document.Services().database;
    UpdateTitle(p);
    // A side without an entry leaves the list's selection as it is.
    if (p.side >= 0 && p.side < m_side->GetItemCount())
        m_side->SelectItem(p.side);
    LoadCommonValues(p);
    m_speed->SetInt(p.speed);
    // Boxes show a depth without its sign: -300 appears as 300, and ApplyPlatform turns it back to
    // -300 for a submarine.
    m_depth->SetInt(DepthMagnitude(p.depth));
    switch (p.category) {
    case kCategorySub:
        m_driveable->SetState(TickState(p.driveable != nullptr));
        m_deepRescue->SetState(TickState(p.driveable && p.driveable->loadoutDSRV));
        ShowTactic(p.tacticCode);
        // On every page, as for a ship: a later page's apply reads the hull from these lists, which
        // must hold this platform's hull, never the one another platform left in them.
        SelectHullChoosers(p.entity);
        FillTargetLists(p);
        if (p.driveable) {
            SetEditText(m_intel, p.driveable->intel);
            SetEditText(m_tasking, p.driveable->tasking);
            m_playerChoice->SetState(TickState(p.driveable->playerChoice != 0));
            m_towed->SetState(TickState(p.driveable->streamTA != 0));
        }
        break;
    case kCategorySurf:
        ShowTactic(p.tacticCode);
        SelectHullChoosers(p.entity);
        FillTargetLists(p);
        break;
    case kCategoryAir: {
        if (db)
            FillRoleList(*db, p.entity, m_loadout);
        FillAircraftHulls(p);
        const char* name = db && p.entity > 0 ? GetEntityDisplayName(*db, p.entity) : nullptr;
        if (name)
            m_hull->SelectByText(name);
        ShowTactic(p.tacticCode);
        m_hostName->SetText(p.host ? p.host->GetName() : "");
        // Role 9 is replaced by the default role of the aircraft's type. Only roles 0 to 3 have an
        // entry to select, and others leave the list alone.
        int32_t role = p.loadoutRole;
        if (role == 9 && p.entity > 0 && db)
            role = GetEntityDefaultRole(*db, p.entity);
        if (role >= 0 && role <= 3)
            m_loadout->SelectByText(GetMissionRoleText(role));
        // Modes 0 and 2 have their own buttons and any other value shows as refresh, which
        // ApplyPlatform stores as 3.
        if (p.launchMode == 0) {
            m_source->Select(m_inFlight);
        } else if (p.launchMode == 2) {
            m_source->Select(m_launch);
            m_launchTime->SetText(FormatDayHourMinute(p.launchTime).c_str());
        } else {
            m_source->Select(m_refresh);
        }
        break;
    }
    case kCategoryLand:
    case kCategoryMine: {
        const char* name = db && p.entity > 0 ? GetEntityDisplayName(*db, p.entity) : nullptr;
        if (name)
            m_hull->SelectByText(name);
        m_course->SetInt(p.course);
        m_entityFlag->SetState(TickState(p.isEntity != 0));
        m_autoDetect->SetState(TickState(p.autoDetect != 0));
        break;
    }
    default: break;
    }
}

// Fills the tactics the object may be given. A formation leader has just the codes 9 and 10,
// unsorted and with none selected. The others have 0 to 7, with 8 added for an aircraft that
// carries buoys. A waypoint is no platform and gets 0 to 7.
void PlatformPanel::FillTacticList(EditorMapObject* object)
{
    m_tactic->RemoveAllItems();
    auto* p = dynamic_cast<EditorPlatform*>(object);
    if (p && p->IsFormationLeader()) {
        for (int32_t code : {9, 10})
            m_tactic->AddItem(GetCategoryText(code), nullptr, 0, 0, 0, code);
        return;
    }
    int32_t last = 7;
    // Aircraft that carry sonobuoys can search with them.
    if (p && p->category == kCategoryAir)
        if (const ObjectRecord* r = p->GetObjectRecord(); r && r->buoysOrSensorMask > 0)
            last = 8;
    for (int32_t code = 0; code <= last; ++code)
        m_tactic->AddItem(GetCategoryText(code), nullptr, 0, 0, 0, code);
    // After sorting, an entry's index no longer equals its code. That is why ShowTactic and the
    // apply methods go by the text.
    ComboItemSink(m_tactic).SortByText();
    m_tactic->SelectItem(0);
}

// Selects the entry with the text of code. A code without a text is looked up as an empty string.
void PlatformPanel::ShowTactic(int32_t code)
{
    const char* text = GetCategoryText(code);
    m_tactic->SelectByText(text ? text : "");
}

// Fills the kind and target lists for a platform or a waypoint and selects what it holds. The
// kinds are entered with the data 1, 2 and 0, so kind 0 stands at index 2 and must be found by its
// data, not by index.
void PlatformPanel::FillTargetLists(EditorTacticArea& object)
{
    m_targetKind->RemoveAllItems();
    m_targetKind->AddItem(EditorText(1271), nullptr, 0, 0, 0, 1);
    m_targetKind->AddItem(EditorText(1272), nullptr, 0, 0, 0, 2);
    m_targetKind->AddItem(EditorText(514), nullptr, 0, 0, 0, 0);
    const int32_t kind = m_targetKind->FindItemByData(object.targetKind, 0);
    if (kind >= 0)
        m_targetKind->SelectItem(kind);
    // Platforms by their serial: one gone meanwhile is simply not found on apply.
    m_target->RemoveAllItems();
    m_document.objects.PushCursor();
    m_document.objects.Rewind();
    while (EditorMapObject* o = m_document.objects.Next())
        if (o->GetKind() == kEditorPlatform)
            m_target->AddItem(o->GetName(), nullptr, 0, 0, 0, o->serial);
    m_document.objects.PopCursor();
    if (object.tacticTarget) {
        const int32_t item = m_target->FindItemByData(object.tacticTarget->serial, 0);
        if (item >= 0)
            m_target->SelectItem(item);
    }
}

// Lists the aircraft types still left in the host's pool, for the hull list of an aircraft.
// Without a host or a database the list stays empty, and then no type can be chosen.
void PlatformPanel::FillAircraftHulls(EditorPlatform& aircraft)
{
    FillCountries();
    m_hull->RemoveAllItems();
    const GameDatabase* db = m_document.Services().database;
    EditorPlatform* host = aircraft.host;
    if (!db || !host)
        return;
    // An allotment is listed by its Entity record and found again in the host's pool when taken.
    host->aircraft.PushCursor();
    host->aircraft.Rewind();
    while (AircraftAllotment* a = host->aircraft.Next())
        if (a->count > 0) {
            const char* name = GetEntityDisplayName(*db, a->entity);
            m_hull->AddItem(name ? name : "", nullptr, 0, 0, 0, a->entity);
        }
    host->aircraft.PopCursor();
}

// Starts the chain of country, class and hull again. The two dependent lists are emptied first,
// since their entries belonged to a country that may no longer be selected.
void PlatformPanel::FillCountries()
{
    m_class->RemoveAllItems();
    m_hull->RemoveAllItems();
    if (const GameDatabase* db = m_document.Services().database) {
        ComboItemSink countries(m_country);
        FillCountryList(*db, countries, nullptr, nullptr, false);
    }
}

// Refills the classes for the chosen country and category. The hulls are emptied with them and
// wait for a class. With no country chosen both lists stay empty.
void PlatformPanel::RefillClasses(int32_t category)
{
    m_class->RemoveAllItems();
    m_hull->RemoveAllItems();
    const int32_t country = m_country->GetSelectedIndex();
    if (const GameDatabase* db = m_document.Services().database; db && country >= 0) {
        ComboItemSink classes(m_class);
        FillClassList(*db, classes, m_country->GetItemData(country), category, false);
    }
}

void PlatformPanel::RefillHulls()
{
    if (const GameDatabase* db = m_document.Services().database) {
        ComboItemSink classes(m_class), hulls(m_hull);
        FillEntityListForClass(*db, classes, hulls, false);
    }
}

// Brings the three lists to the given hull. The order is fixed: the country must be selected
// before the classes can be filled, and the class before the hulls. If the hull is not in the
// database, the countries are listed but no hull is, and ApplyHullChoice then finds nothing to
// change.
void PlatformPanel::SelectHullChoosers(int32_t entity)
{
    FillCountries();
    const GameDatabase* db = m_document.Services().database;
    const EntityRecord* e = db ? db->FindEntityRecord(entity) : nullptr;
    if (!e)
        return;
    // The class is looked up by its index in the database, which the list carries as data.
    const int32_t classIndex = GetEntityClassIndex(*db, entity);
    const int32_t country = m_country->FindItemByData(GetEntityCountryIndex(*db, entity), 0);
    if (country >= 0)
        m_country->SelectItem(country);
    const EditorPlatform* p = SelectedPlatform();
    RefillClasses(p ? p->category : 0);
    const int32_t cls = m_class->FindItemByData(classIndex, 0);
    if (cls >= 0)
        m_class->SelectItem(cls);
    RefillHulls();
    const int32_t hull = m_hull->FindItemByData(entity, 0);
    if (hull >= 0)
        m_hull->SelectItem(hull);
}

// Shows a waypoint on a single page without page buttons. It uses the platform's controls at other
// places, so the depth label and the tactic list have to be set again. A waypoint has one more
// tactic than a platform, the entry for none, added after sorting and therefore last.
void PlatformPanel::ShowWaypoint(EditorWaypoint* waypoint)
{
    Hide();
    m_page = m_pageCount = m_pageNumber = 0;
    if (!waypoint)
        return;
    FillTacticList(waypoint);
    m_tactic->AddItem(EditorText(514), nullptr, 0, 0, 0, kTacticNone);
    EditorPlatform* owner = waypoint->GetOwnerPlatform();
    // A waypoint without an owning platform is treated like a ship's and shows no depth.
    const bool surface = !owner || owner->category == kCategorySurf;
    if (owner && owner->category == kCategorySub)
        m_depthLabel->SetText(EditorText(471));
    else if (owner && FliesCategory(owner->category))
        m_depthLabel->SetText(EditorText(515));
    FillTargetLists(*waypoint);
    Reveal({InPlace(m_title), {m_speedLabel, 495, 220}, {m_speed, 495, 240}, InPlace(m_arrival), {m_tacticLabel, 495, 320},
            {m_tactic, 495, 340}, InPlace(m_waypointTimeLabel), InPlace(m_waypointTime), InPlace(m_targetKindLabel),
            InPlace(m_targetKind), InPlace(m_targetLabel), InPlace(m_target)});
    // The speed was just placed at 220 for a ship. For other owners the depth takes that row and
    // the speed is placed again, 50 lower.
    if (!surface)
        Reveal({{m_depthLabel, 495, 220}, {m_depth, 495, 240}, {m_speedLabel, 495, 270}, {m_speed, 495, 290}});
    // Set only when the waypoint hangs directly on a platform. It gives the title its name and the
    // arrival its launch time, whereas GetOwnerPlatform above is what decides about the depth.
    auto* direct = dynamic_cast<EditorPlatform*>(waypoint->owner);
    if (direct) {
        DeclareTextFormat(516, "s");
        char title[256];
        FormatText(title, sizeof title, 516, "s", direct->GetName());
        m_title->SetText(title);
        FitPanelTitle(m_title, PlatformPanelFont(false), PlatformPanelFont(true));
    }
    m_speed->SetInt(waypoint->speed);
    m_depth->SetInt(DepthMagnitude(waypoint->depth));
    m_waypointTime->SetText(FormatDayHourMinute(waypoint->duration).c_str());
    // The route time counts from the launch, so a later launch is added: 1800 seconds of route and
    // a launch at 3600 give an arrival at 5400. Other launch modes add nothing.
    const double launch = direct && direct->launchMode == 2 ? direct->launchTime : 0;
    DeclareTextFormat(517, "s");
    char arrival[256];
    FormatText(arrival, sizeof arrival, 517, "s", FormatDayHourMinute(waypoint->GetRouteTime() + launch).c_str());
    m_arrival->SetText(arrival);
    ShowTactic(waypoint->tacticCode);
}

int32_t PlatformPanel::Apply(EditorMapObject* object)
{
    if (auto* waypoint = dynamic_cast<EditorWaypoint*>(object))
        ApplyWaypoint(*waypoint);
    else if (auto* p = dynamic_cast<EditorPlatform*>(object))
        ApplyPlatform(*p);
    return 1;
}

// A member of a formation keeps its tactic code, as its page shows no tactic. An empty choice
// changes nothing either.
void PlatformPanel::ApplyTacticChoice(EditorPlatform& p)
{
    const std::string text = ChosenText(m_tactic);
    if (!p.leader && !text.empty())
        p.tacticCode = CategoryFromText(text.c_str());
}

void PlatformPanel::ApplySide(EditorPlatform& p)
{
    const int32_t side = m_side->GetSelectedIndex();
    if (side >= 0)
        p.SetAlliance(side);
}

// Writes the controls of all pages for the platform's category back to it, whichever page is
// visible. This works because LoadValues filled them for this very platform, so Apply must not run
// on a platform that has not been shown.
void PlatformPanel::ApplyPlatform(EditorPlatform& p)
{
    switch (p.category) {
    case kCategorySub:
        p.speed = BoxNumber(m_speed);
        // The smallest number has no positive counterpart, and turning its sign would overflow. It
        // is left out and the depth stays as it was.
        if (const int32_t typed = BoxNumber(m_depth); typed != INT32_MIN)
            p.SetDepth(-typed);
        ApplyTacticChoice(p);
        ApplyHullChoice(p);
        ApplySide(p);
        ApplyCommonValues(p);
        ApplyTarget(p);
        // Texts and choices are stored before SetDriveable, which may give or take away the
        // driveable record. For the same reason the pointer is tested again afterwards.
        if (p.driveable) {
            CopyEditText(m_intel, p.driveable->intel);
            CopyEditText(m_tasking, p.driveable->tasking);
            p.driveable->playerChoice = Ticked(m_playerChoice) ? 1 : 0;
            p.driveable->streamTA = Ticked(m_towed) ? 1 : 0;
        }
        p.SetDriveable(m_driveable->GetState() != BButton::kReleased);
        if (p.driveable)
            p.driveable->loadoutDSRV = m_deepRescue->GetState() != BButton::kReleased;
        break;
    case kCategorySurf:
        p.speed = BoxNumber(m_speed);
        ApplyTacticChoice(p);
        ApplyHullChoice(p);
        ApplySide(p);
        ApplyCommonValues(p);
        ApplyTarget(p);
        break;
    case kCategoryAir: {
        p.speed = BoxNumber(m_speed);
        p.SetDepth(BoxNumber(m_depth));
        ApplyTacticChoice(p);
        // The type is settled before the role is read from the loadout list.
        TakeHostAircraftType(p);
        ApplySide(p);
        if (m_loadout->GetSelectedIndex() >= 0)
            p.loadoutRole = MissionRoleFromText(ChosenText(m_loadout).c_str());
        ApplyCommonValues(p);
        const int32_t source = m_source->GetSelectedIndex();
        double seconds = 0;
        if (source == 0) {
            p.launchMode = 0;
        } else if (source == 1) {
            p.launchMode = 2;
            // The range is checked before the conversion, since a double outside int32_t must not
            // be cast. Unreadable or negative times leave the launch time as it was, while the
            // mode has already changed.
            if (ParseDayHourMinute(m_launchTime->GetText().c_str(), seconds) && seconds >= 0 && seconds <= INT32_MAX)
                p.launchTime = static_cast<int32_t>(seconds);
        } else {
            p.launchMode = 3;
        }
        break;
    }
    case kCategoryLand: {
        ApplyChosenBuildingHull(p);
        const int32_t course = BoxNumber(m_course);
        // The pose is renewed only for a changed course, so turning pages does not touch it.
        if (course != p.course) {
            p.course = course;
            p.UpdatePose();
        }
        ApplySide(p);
        ApplyCommonValues(p);
        p.isEntity = Ticked(m_entityFlag) ? 1 : 0;
        p.autoDetect = Ticked(m_autoDetect) ? 1 : 0;
        break;
    }
    case kCategoryMine: {
        ApplyChosenBuildingHull(p);
        const int32_t depth = BoxNumber(m_depth);
        // A depth typed without a sign is meant downwards: 50 is stored as -50, and a typed -50
        // stays.
        p.SetDepth(depth > 0 ? -depth : depth);
        ApplySide(p);
        ApplyCommonValues(p);
        break;
    }
    default: break;
    }
}

// Stores what the pages have in common. Unlike BoxNumber, text that is no whole number keeps the
// old value here and does not become 0. The position is absent because HandleCommand passes it on
// while it is being typed.
void PlatformPanel::ApplyCommonValues(EditorPlatform& p)
{
    int32_t value = 0;
    if (ReadWholeNumber(m_probability->edit, &value))
        p.probability = value;
    if (ReadWholeNumber(m_points, &value))
        p.points = value;
    p.keyPlayer = m_keyPlayer->GetState() != BButton::kReleased;
    p.emissionControl = m_emission->GetState() != BButton::kReleased;
}

// Stores the target kind and the target for a platform or a waypoint. Kind 0 clears the target and
// its hull id together. For other kinds no choice in the list keeps the present target, and
// tacticTarget and targetHullId are otherwise set as a pair.
void PlatformPanel::ApplyTarget(EditorTacticArea& object)
{
    if (const int32_t kind = m_targetKind->GetSelectedIndex(); kind >= 0)
        object.targetKind = m_targetKind->GetItemData(kind);
    if (object.targetKind == 0) {
        object.tacticTarget = nullptr;
        object.targetHullId = -1;
        return;
    }
    const int32_t chosen = m_target->GetSelectedIndex();
    if (chosen < 0)
        return;
    const int32_t serial = m_target->GetItemData(chosen);
    EditorPlatform* target = nullptr;
    m_document.objects.PushCursor();
    m_document.objects.Rewind();
    while (EditorMapObject* o = m_document.objects.Next())
        if (o->serial == serial && o->GetKind() == kEditorPlatform)
            target = static_cast<EditorPlatform*>(o);
    m_document.objects.PopCursor();
    object.tacticTarget = target;
    object.targetHullId = target ? target->hullId : -1;
}

// Gives a ship or submarine the chosen hull. Nothing happens when the hull is the same, which
// matters because every page turn comes through here: the name would be reset from the database
// and the hosted aircraft sent back each time.
void PlatformPanel::ApplyHullChoice(EditorPlatform& p)
{
    const int32_t chosen = m_hull->GetSelectedIndex();
    if (chosen < 0)
        return;
    const int32_t entity = m_hull->GetItemData(chosen);
    if (entity == p.entity)
        return;
    p.SetEntity(entity);
    p.SetNameFromDatabase(entity);
    p.ReturnHostedAircraft();
}

// The version for land platforms and mines, whose list holds names directly. The name is made from
// the entry's text, and an unchanged hull keeps the name it has.
void PlatformPanel::ApplyChosenBuildingHull(EditorPlatform& p)
{
    const int32_t chosen = m_hull->GetSelectedIndex();
    if (chosen < 0 || m_hull->GetItemData(chosen) == p.entity)
        return;
    char text[256] = {};
    m_hull->GetItemText(chosen, text, sizeof text);
    p.SetNameFromBase(text);
    p.SetEntity(m_hull->GetItemData(chosen));
}

// Exchanges an aircraft's type within its host's pool. Nothing changes without a host, with the
// same type, or when the host has none of the new type left.
void PlatformPanel::TakeHostAircraftType(EditorPlatform& aircraft)
{
    const int32_t chosen = m_hull->GetSelectedIndex();
    EditorPlatform* host = aircraft.host;
    const GameDatabase* db = m_document.Services().database;
    if (chosen < 0 || !host || !db)
        return;
    const int32_t entity = m_hull->GetItemData(chosen);
    if (entity == aircraft.entity || !host->HasAircraftOfEntity(entity))
        return;
    // The counts of the old and the new type are moved in opposite directions, so the pool stays
    // in balance. An aircraft just made by NewHostedAircraft has no type yet, and there is no old
    // one to count.
    if (aircraft.entity > 0)
        host->ChangeAircraftCount(aircraft.entity, false);
    aircraft.SetEntity(entity);
    const char* name = GetEntityDisplayName(*db, entity);
    aircraft.SetNameFromBase(name ? name : "");
    host->ChangeAircraftCount(entity, true);
}

// Stores speed, depth, duration and target of a waypoint. The tactic is missing on purpose of the
// order of calls: OnTacticChanged sets it itself after Apply.
void PlatformPanel::ApplyWaypoint(EditorWaypoint& w)
{
    w.speed = BoxNumber(m_speed);
    EditorPlatform* owner = w.GetOwnerPlatform();
    if (owner && owner->category != kCategorySurf) {
        const int32_t depth = BoxNumber(m_depth);
        // Only a submarine's positive number is turned: 200 becomes -200 for it, while an
        // aircraft's 200 remains an altitude.
        w.SetDepth(depth > 0 && owner->category == kCategorySub ? -depth : depth);
    }
    double seconds = 0;
    // Durations are whole seconds, with a fraction cut off. A text that cannot be read keeps the
    // old duration.
    if (ParseDayHourMinute(m_waypointTime->GetText().c_str(), seconds))
        w.duration = std::trunc(seconds);
    ApplyTarget(w);
}

// Sets depth, speed and points that suit a newly chosen hull and shows them in the boxes. It needs
// both the entity and its object record and otherwise changes nothing.
void PlatformPanel::ApplyHullDefaults(EditorPlatform& p)
{
    const GameDatabase* db = m_document.Services().database;
    const ObjectRecord* r = db && p.entity > 0 ? GetEntityObjectRecord(*db, p.entity) : nullptr;
    if (!r || !db->FindEntityRecord(p.entity))
        return;
    int32_t a = 0;
    switch (p.category) {
    case kCategorySub: {
        const double g = m_document.GroundHeight(p.GridX(), p.GridY());
        const int32_t k = p.ClampDepth(0);
        // Three quarters of the hull's lowest height: -800 gives -600. The product is taken in 64
        // bits so that it cannot overflow. A result above the limit ClampDepth gives for 0 is put
        // just below that limit.
        a = static_cast<int32_t>(static_cast<int64_t>(r->minHeight) * 3 / 4);
        if (a > k)
            a = k - 1;
        // Never below the sea floor: a shallow bottom lifts the default depth.
        if (g * 1.0936 * 3 > a) {
            // The ground height is scaled by 1.0936 * 3 = 3.2808 to compare with the depth. With g
            // = -100 and k = 0 the floor lies at about -328, above -600, so the default becomes
            // (-100 + 5) * 3.2808, cut to -311. The clamp keeps the cast within range.
            const double lifted = (g - k + 5) * 1.0936 * 3;
            a = std::isfinite(lifted) ? static_cast<int32_t>(std::clamp(lifted, -2147483647.0, 2147483647.0)) : a;
        }
        break;
    }
    case kCategoryAir:
    case kCategoryHelo: a = static_cast<int32_t>(r->maxHeight * 0.2); break;
    case kCategorySurf:
    case kCategoryLand: a = 0; break;
    default: a = static_cast<int32_t>((static_cast<int64_t>(r->minHeight) + r->maxHeight) / 2); break;
    }
    // One and a half times the slow speed if the hull has one. Otherwise a part of the top speed,
    // with the fraction cut off: 30 gives 4 for a submarine and 9 for the rest.
    int32_t s = r->slowSpeed != 0 ? static_cast<int32_t>(r->slowSpeed * 1.5)
                                  : static_cast<int32_t>(r->maxSpeed * (p.category == kCategorySub ? 0.165 : 0.33));
    const char* tag = GetEntityObjectTagName(*db, p.entity);
    if (tag && std::strcmp(tag, "DownedPilot") == 0)
        a = s = 0;
    p.SetDepth(a);
    p.speed = s;
    p.points = r->significance;
    // The boxes must show the new values as well, or the next Apply would write the old ones back.
    m_depth->SetInt(DepthMagnitude(a));
    m_speed->SetInt(s);
    m_points->SetInt(p.points);
}

// Moves one page on or back. The values are applied before Show loads the controls again, which
// would discard what was typed. The counter may leave the range here, as ShowPlatform brings it
// back, and m_forward tells it which way to pass over a missing page.
void PlatformPanel::TurnPage(int32_t step)
{
    EditorPlatform* p = SelectedPlatform();
    if (!p)
        return;
    m_forward = step > 0;
    m_page += step;
    p->panelCounter += step;
    Apply(p);
    Show(p);
}

// Gives the selected platform or waypoint another tactic. An old tactic is cleared only after the
// user agrees, and on any other answer the list returns to the old entry and nothing is stored.
void PlatformPanel::OnTacticChanged()
{
    auto* object = dynamic_cast<EditorTacticArea*>(m_document.selection);
    if (!object)
        return;
    const int32_t old = object->tacticCode;
    // The chosen text is read at the start and used at the end, independent of what the calls
    // between do to the list.
    const std::string chosen = ChosenText(m_tactic);
    if (old == kTacticNone || old == kTacticNoneFixed) {
        Apply(object);
        m_document.modified = 1;
        object->ClearTactic();
    } else {
        if (m_document.ShowMessage(519, 919, kEditorIconQuestion) != 1) {
            ShowTactic(old);
            return;
        }
        object->ClearTactic();
        Apply(object);
        m_document.modified = 1;
    }
    const int32_t code = CategoryFromText(chosen.c_str());
    ShowTactic(code);
    // Stored last, after ClearTactic and Apply. Apply would not do it for a waypoint or a
    // formation member.
    object->tacticCode = code;
    if (auto* editor = dynamic_cast<MissionEditor*>(m_parent)) {
        editor->Map()->SetEditMode(2);
        editor->SetStatusText(EditorText(379));
    }
}

// Takes over a hull picked in the list, by the route that fits the category, and then sets that
// hull's defaults.
void PlatformPanel::OnHullChanged()
{
    EditorPlatform* p = SelectedPlatform();
    if (!p)
        return;
    const GameDatabase* db = m_document.Services().database;
    if (p->category == kCategoryAir) {
        TakeHostAircraftType(*p);
        if (db) {
            // The role list follows the new type. It must be refilled and set to the default role
            // before ApplyPlatform, which reads the role from it.
            FillRoleList(*db, p->entity, m_loadout);
            const int32_t role = GetEntityDefaultRole(*db, p->entity);
            if (role >= 0 && role <= 3)
                m_loadout->SelectByText(GetMissionRoleText(role));
        }
        ApplyPlatform(*p);
        FillTacticList(p);
        Show(p);
    } else if (p->category == kCategoryLand || p->category == kCategoryMine) {
        ApplyChosenBuildingHull(*p);
    } else {
        ApplyHullChoice(*p);
    }
    // Runs after the branches, because ApplyPlatform and Show still work with the speed and depth
    // of the previous type. The defaults then replace them in the platform and in the boxes.
    ApplyHullDefaults(*p);
    // The title names the hull now chosen, and the page count takes the pages it brings (a deck's
    // aircraft page).
    UpdateTitle(*p);
    m_pageCount = CountPages(*p);
    SetPageTitle(m_pageTitle, m_pageNumber, m_pageCount);
}

// Makes an aircraft without a type at the host's position. The type is chosen afterwards from the
// host's pool in the hull list. It is selected last, when host, side and document entry are in
// place for the panel to show.
void PlatformPanel::NewHostedAircraft(EditorPlatform& host)
{
    auto* editor = dynamic_cast<MissionEditor*>(m_parent);
    if (!editor)
        return;
    // Made beside its host, which it takes as its source and whose side it takes.
    auto* aircraft = new EditorPlatform(host.GetMap(), host.GridX(), host.GridY(), kCategoryAir, 0, 0, 250, 500);
    aircraft->SetHost(&host);
    aircraft->SetAlliance(host.side);
    m_document.AddObject(aircraft);
    aircraft->SetVisibleAll(1, m_document.tacticDisplay);
    m_document.modified = 1;
    editor->Map()->Select(aircraft);
}

// Handles the commands of the panel's controls and returns 1 for those it has dealt with. With
// neither a platform nor a waypoint selected it takes none. As a waypoint leaves p null, the cases
// that need a platform test it.
int32_t PlatformPanel::HandleCommand(int32_t command, int32_t value)
{
    EditorMapObject* selected = m_document.selection;
    if (!selected || (selected->GetKind() != kEditorPlatform && selected->GetKind() != kEditorWaypoint))
        return 0;
    EditorPlatform* p = SelectedPlatform();
    const int32_t high = command >> 16;
    // An edit box reports a change with 768 in the low word and its id in the high word. Such
    // commands are told apart before the switch, which compares whole ids. A change made while
    // LoadCommonValues fills the boxes is taken but not acted on.
    if ((command & 0xFFFF) == 768 && (high == kLatitude || high == kLongitude)) {
        if (!m_loadingPosition)
            OnPositionTextChanged(m_document.selection, m_latitude, m_longitude, high == kLatitude ? m_latitude : m_longitude);
        return 1;
    }
    const bool picked = value == ComboBox::kItemChosen;
    switch (command) {
    case kNextPage: TurnPage(1); return 1;
    case kPreviousPage: TurnPage(-1); return 1;
    // Shows the time and fills it from the platform. The launch mode itself is stored only when
    // the panel is applied.
    case kLaunch:
        Reveal({InPlace(m_launchTimeLabel), InPlace(m_launchTime)});
        if (p)
            m_launchTime->SetText(FormatDayHourMinute(p->launchTime).c_str());
        return 1;
    case kInFlight:
    case kRefresh: {
        const PlacementEntry launch[] = {InPlace(m_launchTimeLabel), InPlace(m_launchTime)};
        PlaceControls(launch, 2, false);
        return 1;
    }
    case kAddAircraft:
        if (!p)
            return 0;
        // A host with 200 aircraft or more gets a message, and the dialog does not open.
        if (p->GetTotalAircraft() >= 200) {
            Error(682);
        } else if (const GameDatabase* db = m_document.Services().database) {
            AddAircraftDialog dialog(m_parent, *db, p);
            if (m_runDialog)
                m_runDialog(dialog, "addaircraft");
            FillAirStationAircraftList(*db, m_aircraft, p);
            // Show loads all controls again, so the values typed so far are stored first.
            Apply(p);
            Show(p);
        }
        return 1;
    case kRemoveAircraft:
        if (p && ConfirmRemoveListEntry(m_document, m_aircraft, p) && m_document.Services().database)
            FillAirStationAircraftList(*m_document.Services().database, m_aircraft, p);
        return 1;
    case kNewStation:
        if (!p)
            return 0;
        if (!p->HasAircraftAvailable())
            Error(606);
        else if (auto* editor = dynamic_cast<MissionEditor*>(m_parent))
            editor->Map()->SetEditMode(13);
        return 1;
    case kNewHostedAircraft:
        if (!p)
            return 0;
        if (p->HasAircraftAvailable())
            NewHostedAircraft(*p);
        else
            Error(606);
        return 1;
    case kNewCorridor:
        if (!p)
            return 0;
        if (auto* editor = dynamic_cast<MissionEditor*>(m_parent); editor && editor->Map()->StartPlatformCorridor(*p))
            editor->Map()->Select(nullptr);
        return 1;
    case kDriveable: {
        const PlacementEntry rescue[] = {InPlace(m_deepRescueLabel), InPlace(m_deepRescue)};
        // For this button value is its new state, not a notice from a combo box. The rescue option
        // follows it at once, though the platform becomes driveable only on Apply.
        PlaceControls(rescue, 2, value != BButton::kReleased);
        return 1;
    }
    case kTactic:
        if (!picked)
            return 0;
        OnTacticChanged();
        return 1;
    case kSide:
        if (!picked || !p)
            return 0;
        // The side takes effect at once, without waiting for Apply. With a waypoint selected p is
        // null and the choice is not taken.
        if (const int32_t side = m_side->GetSelectedIndex(); side >= 0)
            p->SetAlliance(side);
        return 1;
    case kHull:
        if (!picked)
            return 0;
        OnHullChanged();
        return 1;
    case kCountry:
        if (!picked)
            return 0;
        // A waypoint has no category, and 0 is passed in its place.
        RefillClasses(p ? p->category : 0);
        return 1;
    case kClass:
        if (!picked)
            return 0;
        RefillHulls();
        return 1;
    case kTargetKind:
        if (!picked)
            return 0;
        // The kind with data 0 has no target, so the shown target is blanked. ApplyTarget later
        // clears the stored one.
        if (const int32_t kind = m_targetKind->GetSelectedIndex(); kind >= 0 && m_targetKind->GetItemData(kind) == 0)
            m_target->SelectByText("");
        return 1;
    default: return 0;
    }
}
