// The motion-analysis station's model: the game's contact tracks as a list, the merge list, the
// solution being worked on (bearing, range, course, speed, locks, reference point), the plot's
// view, the timer tick and the crew that solves every track by itself. Host services come in as
// plain function pointers and widget updates go out as action records, so it runs without a host.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "stations/GameObjects.h"
#include "stations/StationPublic.h"
#include "stations/Vantrel/TmaMath.h"

enum : int32_t { kVantrelStationId = 9130, kVantrelTimerId = 1200 };

constexpr int kSensorLists = 15;

// The host services the model calls; any may be null.
struct VantrelHost {
    // The choice of a list element (13428, 13429), -1 when none.
    int32_t (*listChoice)(int32_t id) = nullptr;
    GetEntityIdFieldFunction entityField = nullptr;
};

// The solution being worked on and the plot's view of it.
struct PlotState {
    double bearing = 0, course = 0, range = 0, speed = 10; // degrees, yards, knots
    tma::Point reference;
    double referenceTime = 0;
    tma::Point head, tail;
    double earliest = -1, latest = -1; // detection mid times shown, -1 none
    double present = 0;                // the clock at the last timer tick
    uint8_t lockBearing = 0, lockRange = 0, lockCourse = 0, lockSpeed = 0;
    uint8_t centredOnce = 0;
    int32_t cursorBearing = 0, cursorRange = 0;
    double zoom = 2.5;
    tma::Point centre;
    int32_t tailSx = 0, tailSy = 0, headSx = 0, headSy = 0;
    int32_t dragMode = 0; // 0 none, 1 tail, 2 whole line, 3 head
    uint8_t somethingDrawn = 0;
    int32_t width = 385, height = 300; // plot window pixels
};

// One residual dot of the time-bearing strip and the strip's frame.
struct StripDot {
    int32_t x, y;
};
struct StripFrame {
    int32_t x0, y0, w, h, halfRange;
};

class ContactSolutionModel {
public:
    VantrelHost host;
    HostContactBlock block{};
    GameSettingsInterface* config = nullptr;
    int32_t window = 600; // seconds: 600, 1200, 3600 or 14400

    std::vector<std::string> labels;
    std::vector<ContactTrackInterface*> tracks;
    std::vector<int32_t> listData; // the list's data words: track indexes
    int32_t selected = 0, previousSelected = 0, mergeIndex = 0, previousMerge = 0;
    uint8_t contactSelected = 0, mergeSelected = 0, listsStale = 0, crewRecompute = 0;
    std::vector<std::string> mergeLabels;
    std::vector<ContactTrackInterface*> mergeTracks;
    std::vector<int32_t> mergeData;
    PlotState plot;
    int32_t ticksSinceUpdate = 0;
    double lastClock = -1;
    bool visible = false;
    tma::CrewRandom random;
    // A merge waiting for the game's free number (action 13402).
    ContactTrackInterface* pendingSelected = nullptr;
    ContactTrackInterface* pendingCandidate = nullptr;

    // Buffers the records point into; they live until the next command.
    std::string selectedText = "---", mergeText = "---", selectedSource = "------", mergeSource = "------";
    const char* textPointers[4] = {};
    std::string firing[4];
    const char* firingPointers[4] = {};
    double readouts[4] = {};
    int32_t chosen = 0;
    std::vector<const char*> labelPointers, mergePointers;

    // Game state through the block.
    double Now() const { return block.gameClock ? *block.gameClock : 0.0; }
    tma::Point Own() const;
    int32_t OwnHeading() const { return block.ownHeading ? *block.ownHeading : 0; }
    bool CrewOn() const { return config && config->VantrelCrewOn(); }
    int32_t CrewParam() const { return config ? config->VantrelCrewParam() : 10; }

    // Lists.
    void RebuildContactList();
    void RebuildMergeList();
    ContactTrackInterface* SelectedTrack() const;
    ContactTrackInterface* MergeCandidate() const;
    void SendLists(std::vector<_Action>& out);
    void SendMergeList(std::vector<_Action>& out);
    void SendList(std::vector<_Action>& out, int32_t id, const std::vector<std::string>& names, std::vector<const char*>& pointers,
                  const std::vector<int32_t>& data);

    // Host messages (command 1); answers the records it added.
    void HandleMessage(int32_t id, intptr_t value, std::vector<_Action>& out);
    void ContactChoice(std::vector<_Action>& out);
    void MergeChoice();
    void TakeTrackSolution(ContactTrackInterface& track, std::vector<_Action>& out);
    bool EnterSolution(std::vector<_Action>& out);
    // The merge; false when it waits for a number (action 13402 appended).
    bool Merge(std::vector<_Action>& out);
    void FinishMerge(ContactTrackInterface* selectedTrack, ContactTrackInterface* candidate, int32_t number);
    void OnFreeNumber(int32_t number);
    void Split(std::vector<_Action>& out);
    void Drop(std::vector<_Action>& out);
    void SetWindow(int32_t seconds);
    void OnSplitReply() { listsStale = 1; }

    // Timer tick; the crew pass runs inside it with the crew on.
    void TimerTick(std::vector<_Action>& out);
    void SendLabels(std::vector<_Action>& out);
    void SendFiringSolution(std::vector<_Action>& out);
    void SendReadouts(std::vector<_Action>& out, bool bearing, bool range, bool course, bool speed);
    void CrewPass(std::vector<_Action>& out);

    // The solution moved along for the time since its reference time (before each drawing).
    void Propagate();

    // Plot view.
    tma::Point ToWorld(int32_t sx, int32_t sy) const;
    void ToScreen(tma::Point p, int32_t* sx, int32_t* sy) const;
    void ZoomIn();
    void ZoomOut(bool button);
    // dx, dy: -1, 0 or 1 (right and up positive).
    void Pan(int dx, int dy);
    void CentreOnOwnShip() { plot.centre = Own(); }
    void CentreOnRuler();
    StripFrame Strip() const;

    // Mouse on the plot (window pixels); records go to out; ctrl and shift come with the command.
    void LeftDown(int32_t x, int32_t y, bool ctrl, bool shift, std::vector<_Action>& out);
    void LeftUp();
    // True when the menu record was appended (the host opens the menu).
    bool RightDown(int32_t x, int32_t y, bool ctrl, bool shift, int32_t windowX, int32_t windowY, std::vector<_Action>& out);
    void RightUp();
    void Move(int32_t x, int32_t y, std::vector<_Action>& out);

    // The detections of a track in the window, mid time order as stored; flagged first records skipped.
    struct Shown {
        double mid, bearing, range;
        tma::Point own;
        int32_t list;
        double course = 0; // of the detected platform, -1 when the sensor measures none
    };
    std::vector<Shown> ShownDetections(const ContactTrackInterface& track, double start) const;
    // The crew pass's buffers, kept between passes: a pass over every track allocates nothing.
    std::vector<ContactDetection> crewRecords;
    std::vector<Shown> crewShown;
    // A shown detection's line on the plot, in world metres: from the own-ship point along the
    // bearing to the measured range (marked with a triangle), or 500 km out without one.
    struct BearingLine {
        tma::Point from, to;
        int32_t list;
        bool ranged;
    };
    std::vector<BearingLine> BearingLines(const ContactTrackInterface& track, double start) const;
    // The solution line and residual dots for the selected track's shown detections (latest and
    // earliest set from them); empty without any.
    std::vector<StripDot> Residuals(const std::vector<Shown>& shown);

private:
    void Append(std::vector<_Action>& out, int32_t code, int32_t target, intptr_t value = 0, intptr_t data = 0,
                intptr_t pointer = 0, int32_t operation = 0, int32_t count = 0);
    void SetReadout(std::vector<_Action>& out, int32_t id, int slot, double value);
    void ApplyMoveResult(std::vector<_Action>& out, bool bearing, bool range, bool course, bool speed);
};

// Sensor source texts and bearing-line colours by list index.
const char* SourceText(int32_t list);
uint32_t SourceColour(int32_t list);
