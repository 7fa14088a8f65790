// The motion-analysis model: contact and merge lists, host messages, propagation of the worked
// solution, the timer tick and the track operations (enter, merge, split, drop).
#include "stations/Vantrel/ContactSolutionModel.h"

#include <cstdio>

#include "stations/frame/Designation.h"

using tma::Point;

namespace {

// Widget ids: the host's messages about a list arrive under the same id, and host.listChoice is
// asked for the chosen row by it.
constexpr int32_t kContactList = 13429, kMergeList = 13428;
constexpr int32_t kMainPage = 13439, kTracksPage = 13441, kTimePage = 13443;

struct SourceRow {
    const char* text;
    uint32_t colour;
};
// Indexed by sensor list number. A null text means the list has no name to show, and SendLabels
// then leaves the previous source text standing.
constexpr SourceRow kSources[kSensorLists] = {
    {"MF ACT SONAR", 0x00F800}, {"ACTIVE INTCPT", 0x00F8F8}, {"SPHERE", 0xF8F8F8}, {"SURFACE ESM", 0x0000F8},
    {"VISUAL", 0x0000F8},       {"RADAR", 0x00F8F8},         {"HF ACT SONAR", 0x00F800}, {"HULL", 0xF80000},
    {"TOWED", 0xF800F8},        {"NINE", 0x0000F8},          {"TOWED", 0xF800F8},        {nullptr, 0x808080},
    {nullptr, 0x808080},        {nullptr, 0x808080},         {nullptr, 0x808080},
};

// "%c%d" above 9, else "%c0%d": the same text as the list label.
std::string ShortLabel(const ContactTrackInterface* t) { return t ? ContactDesignation(t->Letter(), t->Number()) : "---"; }

// Cuts toward zero, so 359.9 gives 359. NaN and infinity give 0, because converting them to an
// integer is undefined.
int32_t Trunc(double v) { return std::isfinite(v) ? static_cast<int32_t>(v) : 0; }

} // namespace

const char* SourceText(int32_t list) { return list >= 0 && list < kSensorLists ? kSources[list].text : nullptr; }
uint32_t SourceColour(int32_t list) { return list >= 0 && list < kSensorLists ? kSources[list].colour : 0x808080; }

// Either coordinate counts as 0 while the block has no pointer for it.
Point ContactSolutionModel::Own() const
{
    return {block.ownX ? *block.ownX : 0.0, block.ownY ? *block.ownY : 0.0};
}

// Pointers travel as plain integers and nothing is copied, so whatever an action points to has to
// stay in place until the host has read it. That is why the callers pass members or static text,
// not locals.
void ContactSolutionModel::Append(std::vector<_Action>& out, int32_t code, int32_t target, intptr_t value, intptr_t data,
                                  intptr_t pointer, int32_t operation, int32_t count)
{
    _Action a{};
    a.code = code;
    a.target = target;
    a.value = value;
    a.data = data;
    a.pointer = pointer;
    a.operation = operation;
    a.count = count;
    out.push_back(a);
}

// ---- Lists ----------------------------------------------------------------------------------

void ContactSolutionModel::RebuildContactList()
{
    // The three vectors run in parallel. Excluded tracks are skipped, so a row here need not match
    // the host's index: with contacts A, B (excluded) and C, row 1 is C.
    labels.clear();
    tracks.clear();
    listData.clear();
    ContactListInterface* list = block.contacts;
    const int32_t n = list ? list->ContactCount() : 0;
    for (int32_t i = 0; i < n; ++i) {
        ContactTrackInterface* t = list->ContactAt(i);
        if (!t || t->ExclusionWord() != 0)
            continue;
        listData.push_back(static_cast<int32_t>(tracks.size()));
        tracks.push_back(t);
        labels.push_back(ContactDesignation(t->Letter(), t->Number()));
    }
    // With no tracks left no selection can stand. Otherwise the flags and the indexes are kept,
    // even where an index now lies past the end.
    if (tracks.empty())
        contactSelected = mergeSelected = 0;
}

// An index outside the list falls back to the previous choice: with three tracks, selected -1 and
// previousSelected 2, the result is tracks[2]. Null when nothing is selected or both indexes are
// out of range.
ContactTrackInterface* ContactSolutionModel::SelectedTrack() const
{
    if (!contactSelected)
        return nullptr;
    const auto n = static_cast<int32_t>(tracks.size());
    int32_t i = selected;
    if (i < 0 || i >= n)
        i = previousSelected;
    return i >= 0 && i < n ? tracks[static_cast<size_t>(i)] : nullptr;
}

// Lists every track but the selected one, so merge rows and contact rows differ: with four tracks
// and row 1 selected, merge row 1 is contact row 2. Reads tracks and labels, so the contact list
// has to be rebuilt first.
void ContactSolutionModel::RebuildMergeList()
{
    mergeLabels.clear();
    mergeTracks.clear();
    mergeData.clear();
    const ContactTrackInterface* chosenTrack = SelectedTrack();
    // A lone track has no partner, so the merge list stays empty even when that track is not
    // selected.
    if (tracks.size() > 1) {
        for (size_t i = 0; i < tracks.size(); ++i) {
            if (tracks[i] == chosenTrack)
                continue;
            mergeData.push_back(static_cast<int32_t>(mergeTracks.size()));
            mergeTracks.push_back(tracks[i]);
            mergeLabels.push_back(labels[i]);
        }
    }
    if (mergeTracks.empty())
        mergeSelected = 0;
}

ContactTrackInterface* ContactSolutionModel::MergeCandidate() const
{
    if (!mergeSelected || mergeTracks.empty())
        return nullptr;
    // Only a negative index falls back to the previous choice. One past the end gives null.
    int32_t i = mergeIndex < 0 ? previousMerge : mergeIndex;
    return i >= 0 && i < static_cast<int32_t>(mergeTracks.size()) ? mergeTracks[static_cast<size_t>(i)] : nullptr;
}

// The actions point into names, pointers and data, so none of the three may change before the host
// has read them. The row texts go with value 0 and the row data with value 1, both counted by n.
void ContactSolutionModel::SendList(std::vector<_Action>& out, int32_t id, const std::vector<std::string>& names,
                                    std::vector<const char*>& pointers, const std::vector<int32_t>& data)
{
    pointers.clear();
    for (const std::string& s : names)
        pointers.push_back(s.c_str());
    const auto n = static_cast<int32_t>(names.size());
    Append(out, DLLACTION_WIDGETSETTING, id, 0, 0, 0, 6);
    Append(out, DLLACTION_WIDGETSETTING, id, 0, 0, reinterpret_cast<intptr_t>(pointers.data()), 10, n);
    Append(out, DLLACTION_WIDGETSETTING, id, 1, 0, reinterpret_cast<intptr_t>(data.data()), 10, n);
}

void ContactSolutionModel::SendMergeList(std::vector<_Action>& out)
{
    RebuildMergeList();
    // Without a selected contact or a possible partner nothing is sent, and the list widget keeps
    // what it shows.
    if (contactSelected && !mergeTracks.empty())
        SendList(out, kMergeList, mergeLabels, mergePointers, mergeData);
}

void ContactSolutionModel::SendLists(std::vector<_Action>& out)
{
    RebuildContactList();
    if (!tracks.empty()) {
        SendList(out, kContactList, labels, labelPointers, listData);
        Append(out, DLLACTION_SELECTPANEL, kTracksPage);
        if (contactSelected) {
            // The action carries the address of this copy, so it is a member and not a local.
            chosen = selected;
            Append(out, DLLACTION_WIDGETSETTING, kContactList, 0, 0, reinterpret_cast<intptr_t>(&chosen), 4);
        }
    } else {
        Append(out, DLLACTION_SELECTPANEL, kMainPage);
    }
    // Runs on an empty contact list too: the rebuild inside it then clears the old merge rows.
    SendMergeList(out);
}

// ---- Host messages --------------------------------------------------------------------------

void ContactSolutionModel::SetReadout(std::vector<_Action>& out, int32_t id, int slot, double value)
{
    // Each readout has its own slot, because the action holds an address: with one shared slot,
    // four readouts sent together would all show the last value.
    readouts[slot] = value;
    Append(out, DLLACTION_WIDGETSETTING, id, 0, 0, reinterpret_cast<intptr_t>(&readouts[slot]), 3);
}

void ContactSolutionModel::SendReadouts(std::vector<_Action>& out, bool bearing, bool range, bool course, bool speed)
{
    if (bearing)
        SetReadout(out, 13414, 0, plot.bearing);
    if (range)
        SetReadout(out, 13417, 1, plot.range);
    if (course)
        SetReadout(out, 13415, 2, plot.course);
    if (speed)
        SetReadout(out, 13416, 3, plot.speed);
}

// Acts on one widget message. Where echo is set, the message's id is sent back as both code and
// target after the actions the handler added.
void ContactSolutionModel::HandleMessage(int32_t id, intptr_t value, std::vector<_Action>& out)
{
    const bool crew = CrewOn();
    bool echo = false;
    // The game may have dropped tracks since the lists were last built.
    RebuildContactList();
    // Comes after the contact rebuild because it is built from those rows. The cases below can
    // then use the selection indexes against the current tracks.
    RebuildMergeList();
    switch (id) {
    case 13403: CentreOnRuler(); echo = true; break;
    // With the crew on, the short circuit keeps EnterSolution from running at all. With it off,
    // the echo goes out only if a track was there to take the solution. Merge follows the same
    // pattern.
    case 13404: echo = !crew && EnterSolution(out); break;
    case 13405: echo = !crew && Merge(out); break;
    case 13406:
        if (!crew)
            Split(out);
        break;
    case 13408: ZoomIn(); echo = true; break;
    case 13409: ZoomOut(true); echo = true; break;
    case 13410: plot.lockBearing = !plot.lockBearing; echo = true; break;
    case 13413: plot.lockRange = !plot.lockRange; echo = true; break;
    case 13411: plot.lockCourse = !plot.lockCourse; echo = true; break;
    case 13412: plot.lockSpeed = !plot.lockSpeed; echo = true; break;
    // A value from the operator goes into the plot only. The reference position stays where it is
    // until Propagate or a new track solution moves it.
    case 13414: plot.bearing = static_cast<double>(value); break;
    case 13415: plot.course = static_cast<double>(value); break;
    case 13417: plot.range = static_cast<double>(value); break;
    case 13416: plot.speed = static_cast<double>(value); break;
    case 13422: Pan(1, 0); break;
    case 13424: Pan(-1, 0); break;
    case 13425: Pan(0, 1); break;
    case 13423: Pan(0, -1); break;
    case 13428:
        // Of the list's messages only value 5 is taken as a choice; others are ignored.
        if (value == 5)
            MergeChoice();
        break;
    case 13429:
        if (value == 5)
            ContactChoice(out);
        break;
    case 13430: SendLists(out); echo = true; break;
    case 13436: CentreOnOwnShip(); break;
    case 13438: Drop(out); break;
    case 13442: Append(out, DLLACTION_SELECTPANEL, kTimePage); break;
    case 13444: case 13445: case 13446: case 13447: {
        // The four ids are consecutive, so the id picks the entry: 13446 - 13444 = 2 gives 3600
        // seconds, one hour.
        constexpr int32_t kSeconds[4] = {600, 1200, 3600, 14400};
        SetWindow(kSeconds[id - 13444]);
        Append(out, DLLACTION_WIDGETSETTING, 13461, 4, id);
        break;
    }
    case 246:
        Append(out, DLLACTION_SELECTPANEL, kMainPage);
        // Clearing the flag leaves MergeCandidate with nothing to return until a new merge choice
        // is made.
        mergeSelected = 0;
        break;
    default: break;
    }
    if (echo)
        Append(out, id, id, 0);
}

void ContactSolutionModel::SetWindow(int32_t seconds) { window = seconds; }

void ContactSolutionModel::ContactChoice(std::vector<_Action>& out)
{
    RebuildContactList();
    if (tracks.empty())
        return;
    // Saved before the host is asked, so that SelectedTrack can fall back to it if the answer is
    // outside the list.
    previousSelected = selected;
    selected = host.listChoice ? host.listChoice(kContactList) : selected;
    contactSelected = 1;
    if (ContactTrackInterface* t = SelectedTrack()) {
        // The partners depend on the selected contact, so the merge list is rebuilt and sent again
        // with each choice.
        SendMergeList(out);
        crewRecompute = 1;
        TakeTrackSolution(*t, out);
    }
}

void ContactSolutionModel::MergeChoice()
{
    // A partner means nothing without a selected contact. The choice is not taken, and the next
    // timer tick sends the lists again.
    if (!contactSelected) {
        listsStale = 1;
        return;
    }
    previousMerge = mergeIndex;
    mergeIndex = host.listChoice ? host.listChoice(kMergeList) : -1;
    // A negative answer restores the old index and leaves mergeSelected as it was, so an earlier
    // partner stays chosen.
    if (mergeIndex < 0)
        mergeIndex = previousMerge;
    else
        mergeSelected = 1;
}

// Collects the detections of all sensor lists whose middle time is not before start, in list order
// and not sorted by time.
std::vector<ContactSolutionModel::Shown> ContactSolutionModel::ShownDetections(const ContactTrackInterface& track, double start) const
{
    std::vector<Shown> shown;
    std::vector<ContactDetection> records;
    for (int32_t list = 0; list < kSensorLists; ++list) {
        // The call without a buffer gives the count that sizes the records.
        const int32_t n = track.Detections(list, nullptr, 0);
        if (n <= 0)
            continue;
        records.resize(static_cast<size_t>(n));
        // Capped at n so that the loop stays inside the records, whatever the second call returns.
        const int32_t got = std::min(n, track.Detections(list, records.data(), n));
        // A flagged first record is skipped unless it is the only one: of four records with the
        // flag set, 1 to 3 are used.
        const int32_t first = records[0].flag != 0 && got > 1 ? 1 : 0;
        for (int32_t i = first; i < got; ++i) {
            const ContactDetection& d = records[static_cast<size_t>(i)];
            // A detection running from 100 to 140 has its middle at 120, so it is shown for a
            // start of 120 but not for 121.
            const double mid = (d.latest + d.first) * 0.5;
            if (mid >= start)
                shown.push_back({mid, d.bearing, d.range, {d.ownX, d.ownY}, list, d.course});
        }
    }
    return shown;
}

std::vector<ContactSolutionModel::BearingLine> ContactSolutionModel::BearingLines(const ContactTrackInterface& track,
                                                                                  double start) const
{
    // Without a range the line is drawn 500 km out along the bearing. With one it ends at the
    // measured range, and the ranged flag tells the two apart.
    constexpr double kBareBearingMetres = 500000.0;
    std::vector<BearingLine> lines;
    for (const Shown& s : ShownDetections(track, start)) {
        const bool ranged = s.range > 0;
        lines.push_back({s.own, tma::Polar(s.own, s.bearing, ranged ? s.range : kBareBearingMetres), s.list, ranged});
    }
    return lines;
}

// Loads the plot from the track's own solution or, failing that, from an estimate based on one
// detection. Then sends all four readouts and centres the plot on the reference.
void ContactSolutionModel::TakeTrackSolution(ContactTrackInterface& track, std::vector<_Action>& out)
{
    const double now = Now();
    const ContactSolutionRecord s = track.Solution();
    // A time of 1 or less counts as no solution. A solution from time 1000 taken at 1060 is moved
    // on by 60 seconds, while the bearing and range readouts are the stored ones.
    if (s.time > 1) {
        plot.reference = tma::Advance({s.x, s.y}, s.course, s.speed, now - s.time);
        plot.course = s.course;
        plot.speed = s.speed;
        plot.bearing = s.bearing;
        plot.range = s.range * tma::kYardsPerMetre;
    } else {
        // The earliest detection in the window stands for the track until a solution exists.
        const double start = tma::WindowStart(now, window);
        const ContactDetection* best = nullptr;
        // The records buffer is reused for each list, so the best detection is copied into keep; a
        // pointer into records would end up at another list's data.
        std::vector<ContactDetection> records, keep(1);
        for (int32_t list = 0; list < kSensorLists; ++list) {
            const int32_t n = track.Detections(list, nullptr, 0);
            if (n <= 0)
                continue;
            records.resize(static_cast<size_t>(n));
            const int32_t got = std::min(n, track.Detections(list, records.data(), n));
            for (int32_t i = records[0].flag != 0 && got > 1 ? 1 : 0; i < got; ++i) {
                const ContactDetection& d = records[static_cast<size_t>(i)];
                // Compares the latest time, not the middle. On a tie the detection found first
                // stays, which is the one from the lower list number.
                if (d.latest >= start && d.latest < now && (!best || d.latest < best->latest)) {
                    keep[0] = d;
                    best = keep.data();
                }
            }
        }
        // Nothing usable in the window: the plot stays as it was and no readouts go out.
        if (!best)
            return;
        const double bearing = best->bearing;
        // The estimate has the contact heading back down its bearing at speed 10: bearing 30 gives
        // course 210. A detection without a range is placed 10000 metres out.
        const double course = tma::Wrap360(bearing + 180);
        const double range = best->range > 0 ? best->range : 10000.0;
        const Point position = tma::Polar({best->ownX, best->ownY}, bearing, range);
        plot.reference = tma::Advance(position, course, 10.0, now - best->latest);
        plot.course = course;
        plot.speed = 10;
        plot.bearing = bearing;
        plot.range = range * tma::kYardsPerMetre;
        // Starts from the track's record so that fields not set here keep their values. The
        // position written is the one at the detection, whereas plot.reference has been moved on
        // to now.
        ContactSolutionRecord written = s;
        written.x = position.x;
        written.y = position.y;
        written.bearing = bearing;
        written.range = range;
        written.course = course;
        written.speed = 10;
        track.SetSolutionValues(written);
    }
    // Propagate advances from this time, so it has to match the moment the reference position is
    // valid for.
    plot.referenceTime = now;
    SendReadouts(out, true, true, true, true);
    plot.centre = plot.reference;
}

bool ContactSolutionModel::EnterSolution(std::vector<_Action>& out)
{
    ContactTrackInterface* t = SelectedTrack();
    if (!t)
        return false;
    // The cut numbers are both shown and entered, so the track gets exactly what the operator
    // reads: bearing 45.9 and range 8200.7 give "045" and "08200".
    const int32_t b = Trunc(plot.bearing), r = Trunc(plot.range), c = Trunc(plot.course), s = Trunc(plot.speed);
    char text[32];
    std::snprintf(text, sizeof text, "%03d", b);
    firing[0] = text;
    std::snprintf(text, sizeof text, "%05d", r);
    firing[1] = text;
    std::snprintf(text, sizeof text, "%03d", c);
    firing[2] = text;
    std::snprintf(text, sizeof text, "%02d", s);
    firing[3] = text;
    // In the order of the texts: bearing, range, course, speed. The ids are not in rising order.
    constexpr int32_t kIds[4] = {13418, 13421, 13419, 13420};
    for (int i = 0; i < 4; ++i) {
        firingPointers[i] = firing[i].c_str();
        Append(out, DLLACTION_WIDGETSETTING, kIds[i], 0, 0, reinterpret_cast<intptr_t>(firingPointers[i]), 1);
    }
    const Point p = tma::PolarYards(Own(), b, r);
    // A position that is not finite is not passed to the track. The range goes in as metres,
    // though the plot holds yards.
    if (tma::Finite(p))
        t->SetSolution(Now(), p.x, p.y, 0, b, r * tma::kMetresPerYard, c, s);
    return true;
}

// An already merged track lends its number to the result, the selected one before the candidate.
// If neither is merged the pair is parked, the host is asked for a free number, and OnFreeNumber
// finishes the merge.
bool ContactSolutionModel::Merge(std::vector<_Action>& out)
{
    ContactTrackInterface* sel = SelectedTrack();
    ContactTrackInterface* cand = MergeCandidate();
    if (!sel || !cand || sel == cand)
        return false;
    int32_t number = cand->MergedCount() > 0 ? cand->Number() : 0;
    if (sel->MergedCount() > 0)
        number = sel->Number();
    if (number != 0) {
        FinishMerge(sel, cand, number);
        return true;
    }
    pendingSelected = sel;
    pendingCandidate = cand;
    Append(out, 13402, 0);
    return true;
}

void ContactSolutionModel::OnFreeNumber(int32_t number)
{
    ContactTrackInterface* sel = pendingSelected;
    ContactTrackInterface* cand = pendingCandidate;
    // Cleared first, so each answer is used once. Without a pending merge both pointers are null
    // and FinishMerge finds neither in the list; a number of 0 abandons the merge.
    pendingSelected = pendingCandidate = nullptr;
    if (number != 0)
        FinishMerge(sel, cand, number);
}

void ContactSolutionModel::FinishMerge(ContactTrackInterface* sel, ContactTrackInterface* cand, int32_t number)
{
    // Both must still be listed: the game may have dropped one since the merge was asked for.
    RebuildContactList();
    int32_t selIndex = -1, candIndex = -1;
    for (size_t i = 0; i < tracks.size(); ++i) {
        if (tracks[i] == sel)
            selIndex = static_cast<int32_t>(i);
        if (tracks[i] == cand)
            candIndex = static_cast<int32_t>(i);
    }
    // Up to here the pointers have only been compared, not followed, so a track dropped while the
    // number was awaited does no harm.
    if (selIndex < 0 || candIndex < 0 || sel == cand)
        return;
    sel->MergeContact(*cand);
    sel->Rekey('M', sel->Number());
    cand->Drop(Now(), true);
    selected = selIndex;
    // The candidate leaves the list, so rows after it move up: selected at 3 with the candidate at
    // 1 becomes 2.
    if (candIndex < selIndex)
        --selected;
    RebuildContactList();
    mergeLabels.clear();
    mergeTracks.clear();
    mergeData.clear();
    mergeSelected = 0;
    sel->Rekey('M', static_cast<uint8_t>(number));
    // The final number is set after the rebuild above, so the labels still hold the earlier one.
    // The next timer tick rebuilds and sends them.
    listsStale = 1;
}

void ContactSolutionModel::Split(std::vector<_Action>& out)
{
    ContactTrackInterface* t = SelectedTrack();
    if (!t)
        return;
    // Cleared only after the track was fetched, since SelectedTrack returns null from here on. The
    // track itself goes to the host in the action's value.
    contactSelected = mergeSelected = 0;
    Append(out, 13406, 0, reinterpret_cast<intptr_t>(t));
}

void ContactSolutionModel::Drop(std::vector<_Action>& out)
{
    ContactTrackInterface* t = SelectedTrack();
    if (!t)
        return;
    t->ReleaseChannels();
    t->Drop(Now(), false);
    if (mergeIndex >= selected && mergeIndex != 0)
        --mergeIndex;
    // The contactSelected flag stays set, so SendLists selects the first remaining track. If none
    // remains, the rebuild inside it clears the flag.
    selected = 0;
    mergeLabels.clear();
    mergeTracks.clear();
    mergeData.clear();
    SendLists(out);
    mergeSelected = 0;
}

// ---- Timer ----------------------------------------------------------------------------------

void ContactSolutionModel::SendLabels(std::vector<_Action>& out)
{
    const ContactTrackInterface* sel = SelectedTrack();
    const ContactTrackInterface* cand = MergeCandidate();
    selectedText = ShortLabel(sel);
    mergeText = ShortLabel(cand);
    // No track gives dashes and a merged one gives MERGED. Otherwise the lowest-numbered list with
    // a detection names the source; if that list has no name, the text is left unchanged.
    auto source = [](const ContactTrackInterface* t, std::string& text) {
        if (!t) {
            text = "------";
            return;
        }
        if (t->MergedCount() > 0) {
            text = "MERGED";
            return;
        }
        for (int32_t list = 0; list < kSensorLists; ++list) {
            if (t->Detections(list, nullptr, 0) > 0) {
                if (const char* name = SourceText(list))
                    text = name;
                return;
            }
        }
    };
    source(sel, selectedSource);
    source(cand, mergeSource);
    const std::string* texts[4] = {&selectedText, &mergeText, &selectedSource, &mergeSource};
    for (int i = 0; i < 4; ++i) {
        textPointers[i] = texts[i]->c_str();
        Append(out, DLLACTION_WIDGETSETTING, 13448 + i, 0, 0, reinterpret_cast<intptr_t>(textPointers[i]), 1);
    }
}

// Shows the solution entered on the selected track, moved on to now and measured from own ship,
// not the one being worked on the plot. Without a solution the fields read 000, 00000, 000 and 00.
void ContactSolutionModel::SendFiringSolution(std::vector<_Action>& out)
{
    int32_t values[4] = {};
    if (const ContactTrackInterface* t = SelectedTrack()) {
        const ContactSolutionRecord s = t->Solution();
        if (s.time > 1) {
            const Point p = tma::Advance({s.x, s.y}, s.course, s.speed, Now() - s.time);
            values[0] = Trunc(tma::Bearing(Own(), p));
            values[1] = Trunc(tma::Distance(Own(), p) * tma::kYardsPerMetre);
            values[2] = Trunc(s.course);
            values[3] = Trunc(s.speed);
        }
    }
    constexpr const char* kForms[4] = {"%03d", "%05d", "%03d", "%02d"};
    constexpr int32_t kIds[4] = {13418, 13421, 13419, 13420};
    for (int i = 0; i < 4; ++i) {
        char text[32];
        std::snprintf(text, sizeof text, kForms[i], values[i]);
        firing[i] = text;
        firingPointers[i] = firing[i].c_str();
        Append(out, DLLACTION_WIDGETSETTING, kIds[i], 0, 0, reinterpret_cast<intptr_t>(firingPointers[i]), 1);
    }
}

// Sends stale lists at once, but refreshes readouts and labels only every third tick at most.
void ContactSolutionModel::TimerTick(std::vector<_Action>& out)
{
    const double now = Now();
    plot.present = now;
    ++ticksSinceUpdate;
    if (listsStale) {
        listsStale = 0;
        RebuildContactList();
        // Indexes from a saved game or from before the game dropped tracks may point past the list.
        const auto n = static_cast<int32_t>(tracks.size());
        for (int32_t* index : {&selected, &previousSelected})
            if (*index < 0 || *index >= n)
                *index = 0;
        if (n == 0)
            contactSelected = 0;
        // The merge list lacks the selected track and so is one shorter: with three contacts only
        // 0 and 1 are valid.
        for (int32_t* index : {&mergeIndex, &previousMerge})
            if (*index < 0 || *index >= n - 1)
                *index = 0;
        if (!tracks.empty()) {
            SendList(out, kContactList, labels, labelPointers, listData);
            Append(out, DLLACTION_SELECTPANEL, kTracksPage);
            if (contactSelected) {
                chosen = selected;
                Append(out, DLLACTION_WIDGETSETTING, kContactList, 0, 0, reinterpret_cast<intptr_t>(&chosen), 4);
            }
            mergeSelected = 0;
            RebuildMergeList();
            if (contactSelected && !mergeTracks.empty())
                SendList(out, kMergeList, mergeLabels, mergePointers, mergeData);
            else
                Append(out, DLLACTION_WIDGETSETTING, kMergeList, 0, 0, 0, 6);
        } else {
            Append(out, DLLACTION_SELECTPANEL, kMainPage);
        }
    }
    // While the game clock stands still the count goes on rising, so the first tick after it moves
    // again can refresh at once.
    if (ticksSinceUpdate >= 3 && now != lastClock) {
        const Point own = Own();
        if (!plot.lockRange)
            plot.range = tma::Distance(own, plot.reference) * tma::kYardsPerMetre;
        if (!plot.lockBearing)
            plot.bearing = tma::Bearing(own, plot.reference);
        SendReadouts(out, true, true, false, false);
        RebuildContactList();
        RebuildMergeList();
        SendLabels(out);
        if (CrewOn()) {
            CrewPass(out);
        } else {
            static const char kBlank[] = " ";
            // Static text, because the action keeps its address after this function returns.
            Append(out, DLLACTION_WIDGETSETTING, 13454, 0, 0, reinterpret_cast<intptr_t>(kBlank), 1);
        }
        SendFiringSolution(out);
        ticksSinceUpdate = 0;
    }
    lastClock = now;
}

// Moves the worked solution up to now; does nothing if the reference already belongs to the time
// of the last tick.
void ContactSolutionModel::Propagate()
{
    if (plot.referenceTime == plot.present)
        return;
    const double now = Now();
    // Without a selected track the reference stays put, but its bearing and range still change as
    // own ship moves.
    if (SelectedTrack())
        plot.reference = tma::Advance(plot.reference, plot.course, plot.speed, now - plot.referenceTime);
    const Point own = Own();
    if (!plot.lockRange)
        plot.range = tma::Distance(own, plot.reference) * tma::kYardsPerMetre;
    if (!plot.lockBearing)
        plot.bearing = tma::Bearing(own, plot.reference);
    // A locked value wins over the moved position. With bearing locked at 90 and the free range
    // coming out at 5000 yards, the reference is put 5000 yards from own ship on bearing 90. The
    // free value has to be computed before this step.
    if (plot.lockBearing || plot.lockRange)
        plot.reference = tma::PolarYards(own, plot.bearing, plot.range);
    plot.referenceTime = now;
}
