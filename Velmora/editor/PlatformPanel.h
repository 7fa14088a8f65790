// The side panel of a platform and of its waypoints: identity, common values, driveable and
// player settings, aircraft and their source, page by page as the platform's category has them.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "Velmora/editor/AirCorridorPanel.h"

class ComboBox;
class EditControl;
class EditorDocument;
class EditorPlatform;
class EditorTacticArea;
class EditorWaypoint;
class RadioGroup;
class SimpleButton;
class TabGroup;
class listbox;

class PlatformPanel : public EditorPanel {
public:
    enum : int32_t {
        kTactic = 100, kHull = 150, kSpeed = 350, kDepth = 400, kSide = 550, kCourse = 650, kNextPage = 700, kPreviousPage = 750,
        kProbability = 800, kLatitude = 850, kLongitude = 900, kAircraftList = 1100, kLaunch = 1200, kLaunchTime = 1300,
        kAddAircraft = 1350, kInFlight = 1400, kNewStation = 1450, kRemoveAircraft = 1500, kPoints = 1550,
        kNewHostedAircraft = 1600, kNewCorridor = 1650, kRefresh = 1850, kCountry = 1900, kClass = 1950, kBuildingFlags = 3050,
        kLoadout = 4051, kPlayerChoice = 4052, kIntel = 4053, kTasking = 4054, kDriveable = 4055, kWaypointTime = 4056,
        kKeyPlayer = 4057, kTowedArray = 4058, kTarget = 4059, kTargetKind = 4060, kDeepRescue = 4061, kEmissionControl = 4062,
    };

    PlatformPanel(BaseWindow* parent, EditorDocument& document, PanelDialogRunner runDialog);
    ~PlatformPanel() override;

    void Hide() override;
    // A waypoint's or a platform's values by its category; other objects are left alone.
    int32_t Apply(EditorMapObject* object) override;
    // A platform on its stored page, or a waypoint.
    void Show(EditorMapObject* object) override;
    int32_t HandleCommand(int32_t command, int32_t value) override;
    int32_t PageIndex() const override { return m_page; }
    int32_t PageCount() const override { return m_pageCount; }
    // The number the page title shows (a submarine without driveable settings skips a page).
    int32_t PageNumber() const override { return m_pageNumber; }

    void ShowWaypoint(EditorWaypoint* waypoint);
    // Speed, depth or altitude and points of the platform's hull into the platform and the boxes.
    void ApplyHullDefaults(EditorPlatform& platform);

    // Pages a platform has: 4 or 3 by its category and what it carries; 0 for a category without pages.
    static int32_t CountPages(const EditorPlatform& platform);

private:
    EditorPlatform* SelectedPlatform() const;
    // Conceals everything; the preview is not shown either.
    void PlaceAll(bool show);
    void Reveal(std::initializer_list<PlacementEntry> entries);
    StaticText* Label(int32_t x, int32_t y, int32_t textId, bool small = false);
    EditBox* Box(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h = 20, bool number = false);
    SimpleButton* Check(int32_t id, int32_t x, int32_t y);
    SimpleButton* Push(int32_t id, int32_t x, int32_t y, int32_t captionId, StaticText** caption);

    void ShowPlatform(EditorPlatform& p);
    void ShowIdentityPage(EditorPlatform& p);
    void ShowCommonPage(EditorPlatform& p);
    void ShowAircraftPage(EditorPlatform& p);
    void ShowHostPage(EditorPlatform& p);
    void ShowPreviewPage();
    void LoadValues(EditorPlatform& p);
    void LoadCommonValues(EditorPlatform& p);
    void UpdateTitle(EditorPlatform& p);
    void FillTacticList(EditorMapObject* object);
    void ShowTactic(int32_t code);
    void FillTargetLists(EditorTacticArea& object);
    void FillAircraftHulls(EditorPlatform& aircraft);
    void SelectHullChoosers(int32_t entity);
    void FillCountries();
    // The classes of the chosen country and the platform's category; the hulls emptied.
    void RefillClasses(int32_t category);
    void RefillHulls();

    void ApplyPlatform(EditorPlatform& p);
    void ApplyWaypoint(EditorWaypoint& w);
    void ApplyTacticChoice(EditorPlatform& p);
    void ApplySide(EditorPlatform& p);
    void ApplyCommonValues(EditorPlatform& p);
    void ApplyTarget(EditorTacticArea& object);
    void ApplyHullChoice(EditorPlatform& p);
    void ApplyChosenBuildingHull(EditorPlatform& p);
    void TakeHostAircraftType(EditorPlatform& aircraft);

    void TurnPage(int32_t step);
    void OnTacticChanged();
    void OnHullChanged();
    void NewHostedAircraft(EditorPlatform& host);
    // Text id as an error box (caption 359).
    void Error(int32_t textId);

    EditorDocument& m_document;
    PanelDialogRunner m_runDialog;
    int32_t m_page = 0, m_pageCount = 0, m_pageNumber = 0;
    bool m_loadingPosition = false;
    std::vector<BaseWindow*> m_all;
    std::unique_ptr<TabGroup> m_tabs, m_commonTabs;
    std::unique_ptr<RadioGroup> m_source;

    StaticText *m_title, *m_sideLabel, *m_countryLabel, *m_classLabel, *m_hullLabel, *m_tacticLabel, *m_speedLabel, *m_depthLabel,
        *m_courseLabel, *m_arrival, *m_probabilityLabel, *m_latitudeLabel, *m_longitudeLabel, *m_pointsLabel, *m_hostLabel,
        *m_hostName, *m_aircraftLabel, *m_inFlightLabel, *m_launchLabel, *m_launchTimeLabel, *m_refreshLabel, *m_addCaption,
        *m_removeCaption, *m_newHostedCaption, *m_newCorridorCaption, *m_newStationCaption, *m_pageTitle, *m_entityFlagLabel,
        *m_autoDetectLabel, *m_driveableLabel, *m_deepRescueLabel, *m_loadoutLabel, *m_playerChoiceLabel, *m_intelLabel,
        *m_taskingLabel, *m_waypointTimeLabel, *m_keyPlayerLabel, *m_noPreview, *m_towedLabel, *m_targetKindLabel, *m_targetLabel,
        *m_emissionLabel;
    ComboBox *m_side, *m_country, *m_class, *m_hull, *m_tactic, *m_loadout, *m_targetKind, *m_target;
    EditBox *m_speed, *m_depth, *m_course, *m_latitude, *m_longitude, *m_points, *m_intel, *m_tasking;
    EditControl* m_probability;
    TimeField *m_launchTime, *m_waypointTime;
    listbox* m_aircraft;
    SimpleButton *m_next, *m_previous, *m_inFlight, *m_launch, *m_refresh, *m_add, *m_remove, *m_newHosted, *m_newCorridor,
        *m_newStation, *m_entityFlag, *m_autoDetect, *m_driveable, *m_deepRescue, *m_playerChoice, *m_keyPlayer, *m_towed,
        *m_emission;
};
