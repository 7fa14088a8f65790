// What each control of the active sonar orders, and the channel requests behind its picture.
#include "stations/Pinnark/ActiveSonar.h"

#include <cmath>
#include <cstdio>

#include "stations/Pinnark/ActiveDisplayWindow.h"

namespace {

// Turns a pressed control into records appended to the caller's list and updates the model on the
// way. Command picks the handler. Channel changes go through AskForChannel, whose 13219 request is
// answered through TakeChannel, so a channel pointer stays null between a rebuild and its answer.
// Records carry raw pointers into the model's requests, removals, shownNumbers and shownTexts, so
// the model must stay alive and those slots unchanged until the records are handled. Ranges are
// held in yards and become metres for the display channels' requests, Mark and Designate.
_Action ActiveRecord(int32_t code, intptr_t value = 0, intptr_t data = 0)
{
    _Action a{};
    a.code = code;
    a.value = value;
    a.data = data;
    return a;
}

// Review passes over entries with id 0 or without a positive range.
bool ContactShown(const SensorContact& c) { return c.ContactId != 0 && c.Range > 0; }

} // namespace

_Action ActiveSetting(int32_t target, int32_t operation, intptr_t value, intptr_t data, intptr_t pointer)
{
    _Action a{};
    a.code = DLLACTION_WIDGETSETTING;
    a.target = target;
    a.value = value;
    a.data = data;
    a.pointer = pointer;
    a.operation = operation;
    return a;
}

// The high-frequency channel's clock comes first, then that of display channel 0. With neither, as
// in the middle of a rebuild, the time reads 0.
double ActiveSonarModel::Now() const
{
    if (highChannel && highChannel->gameTime)
        return *highChannel->gameTime;
    return channels[0] && channels[0]->gameTime ? *channels[0]->gameTime : 0.0;
}

// Null while the mode's channel is being rebuilt, so callers must check the result.
SensorContactList* ActiveSonarModel::ModeContacts() const
{
    const PingDisplayReply* c = frequencyMode == kHighMount ? highChannel : channels[0];
    return c ? c->contacts : nullptr;
}

void ActiveSonarModel::AskForChannel(int32_t k, double range, double speed, std::vector<_Action>& out)
{
    const bool high = k == 4;
    // Each k has one request slot, so asking twice for the same channel within a command would
    // overwrite the record the first request points to.
    PingSweepRecord& r = requests[k];
    // A saved id of 0 also falls back to this value, which is why savedChannels is kept beside the
    // ids to tell that the save had the display.
    const int32_t fresh = high ? 0 : 4;
    r = PingSweepRecord{high ? kHighMount : 0, savedIds[k] != 0 ? savedIds[k] : fresh, high ? 0 : k, 0, range, plotWidth,
                        high ? 1 : plotRows, speed, static_cast<uint8_t>(restored ? 1 : 0)};
    // Moves the saved mark to the pending request. TakeChannel reads it there, and a later rebuild
    // of the same channel counts as new.
    reconnecting[k] = savedChannels[k];
    savedChannels[k] = false;
    savedIds[k] = 0; // a saved id reconnects once
    out.push_back(ActiveRecord(13219, 0, reinterpret_cast<intptr_t>(&r)));
}

void ActiveSonarModel::AskForChannels(std::vector<_Action>& out)
{
    // The host keeps echo ranges in metres; the station's ranges are yards.
    for (int32_t k = 0; k < 4; ++k)
        AskForChannel(k, displayRange * kMetresPerYard, 1548.0, out);
    AskForChannel(4, kHighRange, 400.0, out);
}

void ActiveSonarModel::RebuildDisplayChannels(std::vector<_Action>& out)
{
    // displayRange must follow rangeScale before the requests below are built from it. It may
    // still hold the high-frequency range.
    displayRange = rangeScale;
    for (int32_t k = 0; k < 4; ++k) {
        // The removal needs the old channel's rows, so it is filled before the pointer is dropped.
        // A channel that has not been answered gives null rows.
        removals[k] = SweepRemoveRecord{0, 0, channels[k] ? channels[k]->rows : nullptr};
        out.push_back(ActiveRecord(13220, 0, reinterpret_cast<intptr_t>(&removals[k])));
        channels[k] = nullptr;
    }
    // The requests follow all four removals, so a caller finds them at positions 4 to 7 of this
    // group of eight.
    for (int32_t k = 0; k < 4; ++k)
        AskForChannel(k, displayRange * kMetresPerYard, 1548.0, out);
    Redraw();
    transmitting = false;
}

void ActiveSonarModel::RebuildHighChannel(double range, std::vector<_Action>& out)
{
    // This overwrites the range of the display channels too. Whichever rebuild runs last decides
    // displayRange, and SelectMedium and SelectHigh order their calls by that.
    displayRange = static_cast<int32_t>(range);
    removals[4] = SweepRemoveRecord{kHighMount, 0, highChannel ? highChannel->rows : nullptr};
    out.push_back(ActiveRecord(13220, 0, reinterpret_cast<intptr_t>(&removals[4])));
    highChannel = nullptr;
    AskForChannel(4, range, range, out);
    Redraw();
    transmitting = false;
}

void ActiveSonarModel::TakeChannel(const PingSweepRecord& request, PingDisplayReply* view)
{
    // High-frequency requests are sent with channel 0, so the mount has to be tested first or they
    // would land in display channel 0.
    const int32_t k = request.mount != 0 ? 4 : request.channel;
    if (k == 4)
        highChannel = view;
    else if (k >= 0 && k < 4)
        channels[k] = view;
    else
        return;
    // The unit's last ping may be one the saved station let pass (single pings): the saved time
    // stands, as it did in the run that was never saved.
    const bool reconnected = reconnecting[k];
    // Cleared even when the view is null: a failed reconnection does not shield the next answer
    // from setting the transmit time.
    reconnecting[k] = false;
    if (view && view->lastPingTime && !reconnected)
        lastTransmitTime = *view->lastPingTime;
}

void ActiveSonarModel::Redraw()
{
    if (display)
        display->RequestRedraw();
}

void ActiveSonarModel::Select(int32_t group, int32_t member, std::vector<_Action>& out)
{
    out.push_back(ActiveSetting(group, 0, host.widgetOf ? host.widgetOf(member) : 0));
}

// The five buttons have consecutive ids in the order of kActiveScales, so 20000 at index 2 gives
// 13230. A scale outside the table selects the last button.
int32_t ActiveSonarModel::ScaleButton() const
{
    for (int32_t i = 0; i < 5; ++i)
        if (kActiveScales[i] == rangeScale)
            return kActiveScale5 + i;
    return kActiveScale5 + 4;
}

void ActiveSonarModel::TransmitButton(int32_t frame, std::vector<_Action>& out)
{
    out.push_back(ActiveSetting(kActiveTransmit, 2, frame));
}

// The record points to the slot, not to the value passed in. Read-outs sent in one command need
// different slots, or the later number would show in both: the cursor uses 0 and 1, Review 2 and
// 3.
void ActiveSonarModel::NumberReadout(int32_t id, int32_t slot, int32_t value, std::vector<_Action>& out)
{
    shownNumbers[slot] = value;
    out.push_back(ActiveSetting(id, 2, 0, 0, reinterpret_cast<intptr_t>(&shownNumbers[slot])));
}

// Only the pointer is kept, so the text must outlive the record. Callers pass literals or
// shownTexts, not local buffers.
void ActiveSonarModel::TextReadout(int32_t id, const char* text, std::vector<_Action>& out)
{
    out.push_back(ActiveSetting(id, 1, 0, 0, reinterpret_cast<intptr_t>(text)));
}

void ActiveSonarModel::CursorReadouts(std::vector<_Action>& out)
{
    NumberReadout(kActiveBearingReadOut, 0, cursorBearing, out);
    NumberReadout(kActiveRangeReadOut, 1, cursorRange, out);
}

void ActiveSonarModel::Transmit(std::vector<_Action>& out)
{
    // Stopping is done by dropping and asking again for the channels of the current mode. The
    // rebuild clears transmitting itself.
    if (transmitting) {
        if (frequencyMode == kHighMount)
            RebuildHighChannel(kHighRange, out);
        else
            RebuildDisplayChannels(out);
        TransmitButton(0, out);
        return;
    }
    singlePingRequested = true;
    // The type order precedes the transmit order, and both name the mount of the current mode.
    out.push_back(ActiveRecord(transmitType == 0 ? kActiveSingle : kActiveContinuous, Mount()));
    out.push_back(ActiveRecord(kActiveTransmit, Mount()));
    TransmitButton(1, out);
    transmitting = true;
}

void ActiveSonarModel::SelectMedium(std::vector<_Action>& out)
{
    // The display channels are rebuilt second so that displayRange ends at rangeScale, not at
    // 2000.
    RebuildHighChannel(kHighRange, out);
    RebuildDisplayChannels(out);
    frequencyMode = 0;
    transmitType = savedTransmitType;
    reviewIndex = 0;
    if (display)
        display->ForgetLastDrawn();
    // Shown at once: the command's records are the ten channel orders.
    if (host.applyNow) {
        // These records are applied before the function returns, so a local list is enough.
        // Without applyNow the read-outs are left as they were.
        std::vector<_Action> now;
        TextReadout(kActiveFrequencyReadOut, FrequencyName(0), now);
        Select(84, ScaleButton(), now);
        TransmitButton(0, now);
        TextReadout(kActiveTransmitReadOut, TransmitName(transmitType), now);
        for (const _Action& a : now)
            host.applyNow(a);
    }
}

void ActiveSonarModel::SelectHigh(std::vector<_Action>& out)
{
    // The reverse of SelectMedium's order: the high-frequency rebuild comes last and leaves
    // displayRange at 2000.
    RebuildDisplayChannels(out);
    RebuildHighChannel(kHighRange, out);
    savedTransmitType = transmitType;
    frequencyMode = kHighMount;
    transmitType = 1;
    reviewIndex = 0;
    if (display)
        display->ForgetLastDrawn();
    if (host.applyNow) {
        std::vector<_Action> now;
        TextReadout(kActiveFrequencyReadOut, FrequencyName(kHighMount), now);
        TextReadout(kActiveTransmitReadOut, TransmitName(1), now);
        TransmitButton(0, now);
        for (const _Action& a : now)
            host.applyNow(a);
    }
}

void ActiveSonarModel::SelectScale(int32_t scale, std::vector<_Action>& out)
{
    if (frequencyMode == kHighMount)
        return;
    // Set before the rebuild, which copies it into displayRange and the requests: 5000 yards asks
    // for 4572 metres.
    rangeScale = scale;
    RebuildDisplayChannels(out);
    TransmitButton(0, out);
    // The cursor may not lie beyond the picture: at 7000 yards it is pulled in to 5000 on the
    // smallest scale, while a cursor exactly on the limit stays and sends no read-out.
    if (cursorRange > scale) {
        cursorRange = scale;
        NumberReadout(kActiveRangeReadOut, 1, cursorRange, out);
    }
}

void ActiveSonarModel::SelectTransmitType(int32_t type, std::vector<_Action>& out)
{
    if (frequencyMode == kHighMount)
        return;
    transmitType = type;
    out.push_back(ActiveRecord(type == 0 ? kActiveSingle : kActiveContinuous, 0));
    TextReadout(kActiveTransmitReadOut, TransmitName(type), out);
}

void ActiveSonarModel::FlipReference()
{
    if (!own)
        return;
    // Swaps 0 and 180. The picture is shifted by half in the same step so that the history already
    // drawn agrees with the new reference. Without an own ship neither changes.
    own->StationWord160 = 180 - own->StationWord160;
    if (display)
        display->HalfShift();
}

void ActiveSonarModel::Mark(std::vector<_Action>& out)
{
    SensorContactList* contacts = ModeContacts();
    if (!contacts)
        return;
    const int32_t id = contacts->GetContactId(cursorBearing, cursorRange * kMetresPerYard, 0, 0, 3, -1);
    if (id == 0)
        return;
    out.push_back(ActiveRecord(13312, Mount(), id));
    if (frequencyMode == kHighMount && host.viewRenderer)
        if (ViewRenderer* view = host.viewRenderer())
            view->PlotVisibleObjectsOnMap(4572.0);
}

void ActiveSonarModel::Designate(std::vector<_Action>& out)
{
    // The order comes from the host's allocator and is not freed here, since the record hands its
    // pointer on. No memory means no order.
    auto* order = static_cast<TrackerAssignRecord*>(host.alloc ? host.alloc(sizeof(TrackerAssignRecord)) : nullptr);
    if (!order)
        return;
    // The game's trackers take metres.
    *order = TrackerAssignRecord{-1, 0, cursorBearing, static_cast<int32_t>(std::lround(cursorRange * kMetresPerYard)), -1, 0};
    out.push_back(ActiveRecord(2000, 0, reinterpret_cast<intptr_t>(order)));
}

void ActiveSonarModel::Review(std::vector<_Action>& out)
{
    SensorContactList* contacts = ModeContacts();
    const int32_t n = contacts ? contacts->ContactCount() : 0;
    SensorContact* found = nullptr;
    // Starts after the contact shown last and tries each entry once. With no contacts the loop
    // does not run, so the remainder by n is not taken with zero.
    for (int32_t i = 0; i < n && !found; ++i) {
        const int32_t at = ((reviewIndex < 0 ? 0 : reviewIndex) + i) % n;
        SensorContact* c = contacts->ContactAt(at);
        if (c && ContactShown(*c)) {
            found = c;
            // May equal n after the last entry. The remainder brings the next search back to the
            // start.
            reviewIndex = at + 1;
        }
    }
    if (!found) {
        for (int32_t id : {kActiveTrackerReadOut, kActiveContactReadOut, kActiveTrackerRange, kActiveTrackerBearing})
            TextReadout(id, "---", out);
        return;
    }
    // Whole degrees in 0 to 359: the fraction is cut first, then a turn is added for negative
    // bearings, so -10.5 becomes -10 and then 350.
    cursorBearing = static_cast<int32_t>(std::fmod(std::fmod(std::trunc(found->Bearing), 360.0) + 360.0, 360.0));
    cursorRange = static_cast<int32_t>(std::lround(found->Range * kYardsPerMetre));
    CursorReadouts(out);
    // A slot outside A to Z is shown as S.
    const char letter = found->TrackSlot >= 'A' && found->TrackSlot <= 'Z' ? static_cast<char>(found->TrackSlot) : 'S';
    std::snprintf(shownTexts[0], sizeof shownTexts[0], "%c", letter);
    // Numbers below 10 get a leading zero: 1 gives S01 and 12 gives S12.
    std::snprintf(shownTexts[1], sizeof shownTexts[1], found->TrackNumber < 10 ? "%c0%d" : "%c%d", letter, found->TrackNumber);
    TextReadout(kActiveTrackerReadOut, shownTexts[0], out);
    TextReadout(kActiveContactReadOut, shownTexts[1], out);
    NumberReadout(kActiveTrackerRange, 2, cursorRange, out);
    NumberReadout(kActiveTrackerBearing, 3, cursorBearing, out);
    reviewing = true;
    if (display)
        display->ClearReadoutsCleared();
}

// True means the id belongs to the model, even if the handler ordered nothing, such as a scale
// button in high frequency.
bool ActiveSonarModel::Command(int32_t id, std::vector<_Action>& out)
{
    switch (id) {
    case kActiveNorth:
    case kActiveSouth: FlipReference(); return true;
    case kActiveMedium: SelectMedium(out); return true;
    case kActiveHigh: SelectHigh(out); return true;
    case kActiveSingle:
    case kActiveContinuous: SelectTransmitType(id == kActiveSingle ? 0 : 1, out); return true;
    case kActiveTransmit: Transmit(out); return true;
    case kActiveMark: Mark(out); return true;
    case kActiveDesignate: Designate(out); return true;
    case kActiveReview: Review(out); return true;
    default:
        if (id >= kActiveScale5 && id < kActiveScale5 + 5) {
            SelectScale(kActiveScales[id - kActiveScale5], out);
            return true;
        }
        return false;
    }
}
