// The side command: the side's platforms and reserve, the periodic side update (ranking,
// salvo planning, attack and defence tactics, reconnaissance) and its save record.
#include "engine/platforms/SideCommand.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "engine/core/DoctrineScript.h"
#include "engine/core/EngineUtilities.h"
#include "engine/core/SimEngine.h"
#include "engine/core/SimWorld.h"
#include "engine/platforms/AirOperations.h"
#include "engine/platforms/ListSnapshot.h"
#include "engine/platforms/PlatformMotion.h"
#include "engine/platforms/SideTracks.h"
#include "engine/platforms/SimPlatform.h"
#include "engine/platforms/TacticKinds.h"
#include "engine/platforms/Track.h"
#include "engine/platforms/TrackEngagement.h"
#include "platform/ByteIO.h"
#include "simshared/EngineServices.h"
#include "simshared/GameDatabaseRecords.h"

namespace {

constexpr int32_t kMaxSideSavedItems = 100000; // more tracks or platforms than a side can hold

// Counts the airstrip slots holding zero or more; a negative slot does not count, and a platform
// without an object record gives 0.
int SideAirstripCount(const SimPlatform& p)
{
    int n = 0;
    if (p.objectRecord)
        for (int16_t a : p.objectRecord->airstrips)
            n += a >= 0;
    return n;
}

// Aboard a host and still short of its readiness: it takes no orders until it is launched.
bool WaitingAboard(const SimPlatform& p)
{
    return (p.flags & SimPlatform::kCarried) && p.alertRecord && p.alertRecord->ReadinessTime() != 0;
}

// The side wants it: its role for the contact, and one step nearer to launch.
void Ready(SimPlatform& p, int role)
{
    p.SetMissionRole(role, false);
    p.UpgradeAlert();
}

// An empty writer succeeds without touching the stream; otherwise success means Write returned
// exactly 1.
bool SideWriteAll(SaveStreamInterface& stream, const platform::ByteWriter& w)
{
    return w.Size() == 0 || stream.Write(w.Bytes().data(), static_cast<uint32_t>(w.Size())) == 1;
}

bool SideReadBytes(SaveStreamInterface& stream, void* out, uint32_t n)
{
    return stream.Read(out, n) == 1;
}

// Builds the value low byte first whatever the host's byte order: bytes 10 27 00 00 give 0x2710,
// which is 10000. The shifts are done unsigned so that a high top byte does not shift into a sign
// bit. On a failed read v keeps its old value.
bool SideReadI32(SaveStreamInterface& stream, int32_t& v)
{
    uint8_t b[4];
    if (!SideReadBytes(stream, b, 4))
        return false;
    v = static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                             static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
    return true;
}

// A tag works as a checkpoint between sections: a short read and a different value both give
// false, so Restore stops where reader and writer disagree.
bool SideReadTag(SaveStreamInterface& stream, uint16_t tag)
{
    uint8_t b[2];
    return SideReadBytes(stream, b, 2) && static_cast<uint16_t>(b[0] | b[1] << 8) == tag;
}

bool SideWriteTag(SaveStreamInterface& stream, uint16_t tag)
{
    platform::ByteWriter w;
    w.U16(tag);
    return SideWriteAll(stream, w);
}

// Searches the target list of each platform in the world and returns the first track with this id,
// or null. The cursor is pushed and popped around the search so that a walk already under way on
// the same list keeps its place; that is why a hit breaks out instead of returning at once.
Track* FindTrackInPlatforms(SimWorld& world, int32_t trackId)
{
    for (auto& entry : world.platformsById) {
        CursorList<Track>& targets = entry.second->targets;
        targets.PushCursor();
        targets.Rewind();
        Track* found = nullptr;
        while (Track* t = targets.Next())
            if (t->trackId == trackId) {
                found = t;
                break;
            }
        targets.PopCursor();
        if (found)
            return found;
    }
    return nullptr;
}

void TraceSide(SimWorld& w, int side, int tracks, int ranked, int handled)
{
    if (!w.trace)
        return;
    // Four ints of at most 11 characters plus 33 fixed ones make 77, so the line fits with its
    // terminator.
    char line[96];
    std::snprintf(line, sizeof line, "Side id=%d tracks=%d ranked=%d handled=%d", side, tracks, ranked, handled);
    w.trace(line);
}

} // namespace

SideUpdateEvent::SideUpdateEvent(EventTree& tree, double time, SideCommand& side)
    : ScheduledEvent(tree, kType, time), m_side(side)
{
}

// Clears the side's pointer whoever deletes the event, so the side does not keep a dangling one.
// The test leaves the pointer alone when it already names another event.
SideUpdateEvent::~SideUpdateEvent()
{
    if (m_side.updateEvent == this)
        m_side.updateEvent = nullptr;
}

void SideUpdateEvent::Execute()
{
    // The next time counts from this event's own due time, not from when it ran, so the interval
    // does not drift.
    SetTime(Time() + kInterval);
    m_side.Update();
    // The update may have ended the side (its last platform gone): then the event is deleted.
    if (m_side.updateEvent == this)
        Insert();
}

bool SideUpdateEvent::Save(SaveStreamInterface& stream, uint16_t tag)
{
    // Sized for exactly the one 32-bit side index written below; another field needs a larger
    // array, as the copy takes whatever the writer holds.
    uint8_t fields[4];
    platform::ByteWriter w;
    w.I32(m_side.sideIndex);
    std::copy(w.Bytes().begin(), w.Bytes().end(), fields);
    return SaveRecord(stream, true, fields, sizeof fields, tag);
}

SideCommand::SideCommand(SimWorld& w, int index) : world(w), sideIndex(index)
{
    m_kind = kKind;
}

SideCommand::~SideCommand()
{
    // The world's interpreter goes before its sides, taking the compiled scripts with it.
    if (world.destroying && m_classifyScript)
        m_classifyScript->ForgetScript();
    // The event's destructor writes to updateEvent through its reference to this side, so it has
    // to go while the side's members still exist.
    delete updateEvent;
    updateEvent = nullptr;
    // The links are undone before the lists are cleared, because the lists are what tells us which
    // platforms to unlink.
    for (SimPlatform* p : SnapshotOf(sidePlatforms))
        Unlink(p);
    for (SimPlatform* p : SnapshotOf(reservePool))
        Unlink(p);
    sidePlatforms.Clear();
    reservePool.Clear();
}

DoctrineScript* SideCommand::ClassifyScript()
{
    // The database folder arrives in the start-up messages, after the sides are made: the
    // doctrine is looked for at its first use.
    if (!m_classifyLooked && !world.databaseFolder.empty()) {
        // Set before the search, so a database without the script is searched once and not at each
        // call. While the folder is still unknown the flag stays false and the call returns null,
        // leaving a later call free to look.
        m_classifyLooked = true;
        auto script = std::make_unique<DoctrineScript>(world, "AutoClassify");
        if (script->Found())
            m_classifyScript = std::move(script);
    }
    return m_classifyScript.get();
}

CursorList<Track>& SideCommand::Tracks()
{
    return world.sideTracks[sideIndex].tracks;
}

// The byte drives Update: 0 is a track not yet ranked, which gets reconnaissance; 1 is one Rank
// set aside, which gets neither treatment; 2 and up is a ranked track, larger meaning more
// important.
uint8_t SideCommand::Priority(const Track& track) const
{
    return track.sideFlags[sideIndex];
}

// Does nothing if an event exists, so it may be called for each platform added. The first update
// is staggered by side: side 0 starts at the current clock time, side 3 starts 0.6 later, so the
// sides do not all update at the same moment.
void SideCommand::StartUpdate()
{
    // A restore brings the update event back with the other events.
    if (!updateEvent && !world.engine.Restoring())
        updateEvent = new SideUpdateEvent(world.engine.Events(), world.clockTime + sideIndex * 0.2, *this);
}

void SideCommand::AddPlatform(SimPlatform& platform)
{
    // A platform that is not engine-controlled, or one on a side without a computer player, is
    // listed and linked but does not wake the side; Update returns at once while active is 0.
    if (computerPlayer && platform.EngineControlled()) {
        active = 1;
        StartUpdate();
    }
    sidePlatforms.Append(&platform);
    Link(&platform, 1);
    // Reinforcements, arrivals and launched aircraft take up the contacts already ranked; a
    // restore brings the engagements back with the tracks.
    if (!world.engine.Restoring())
        platform.RegisterThreats();
}

// Reserve platforms do not wake the side. Aircraft and helicopters go in front, others behind:
// adding a ship S, then planes P and Q, leaves the order Q, P, S.
void SideCommand::AddToPool(SimPlatform& platform)
{
    Link(&platform);
    platform.flags |= 0x20000000;
    const int c = platform.Category();
    if (c == kCategoryAir || c == kCategoryHelo)
        reservePool.Prepend(&platform);
    else
        reservePool.Append(&platform);
}

void SideCommand::AddTrack(Track& track)
{
    SimPlatform* t = track.tracked;
    if (!computerPlayer || !t || (t->flags & SimPlatform::kDead) || (track.flags & Track::kLost))
        return;
    // A countermeasure is kept out of the side's picture, yet one in the weapon category still
    // goes on to the test below and can set off a search.
    if (t->Type() != kTypeCountermeasure)
        world.sideTracks[sideIndex].AddTrack(&track);
    if (t->Type() == kTypeSub || t->Type() == kTypeTorpedo || (t->Type() == kTypeCountermeasure && t->Category() == kCategoryWeapon))
        DispatchSearch(track);
}

// Sends one platform to search around the contact: of those with a weight against submarines and a
// usable speed, the one that would arrive first, from the active list or the reserve.
void SideCommand::DispatchSearch(Track& track)
{
    SimPlatform* t = track.tracked;
    if (!t)
        return;
    // Something launched by a submarine the side already tracks gets no search of its own, as the
    // track on its host is already in the picture.
    if (t->host && t->host->Type() == kTypeSub) {
        for (Track* k : SnapshotOf(Tracks()))
            if (k->tracked == t->host)
                return;
    }
    if (t->Type() == kTypeSub && track.identity > 2)
        return;
    SimPlatform* winner = nullptr;
    double best = 0;
    // Active platforms come before the reserve, and the comparison below is strict, so on equal
    // times an active platform wins.
    std::vector<SimPlatform*> candidates = SnapshotOf(sidePlatforms);
    for (SimPlatform* p : SnapshotOf(reservePool))
        candidates.push_back(p);
    for (SimPlatform* p : candidates) {
        if (GroupWeight(*p, PlatformTypeGroup(kCategorySub)) == 0 || !p->objectRecord)
            continue;
        // Converts knots to metres per second, taking a nautical mile as 2000 yards of 0.9144 m:
        // 30 knots gives 15.24.
        const double speed = p->objectRecord->maxSpeed * 2000 * 0.9144 / 3600;
        // Written as a negated test so that a NaN is refused as well as zero, which would
        // otherwise be divided by below.
        if (!(speed > 0))
            continue;
        const double time = RangeBetween(*t, *p) / speed;
        // Time decides, not distance: 20000 m at 30 knots takes about 1312 s and beats 10000 m at
        // 10 knots, about 1969 s. A platform at zero range is not considered.
        if (time > 0 && (!winner || time < best)) {
            winner = p;
            best = time;
        }
    }
    if (!winner)
        return;
    // Set ahead of Ready, so that the mark is already in place when Ready calls UpgradeAlert.
    if (winner->alertRecord)
        winner->alertRecord->upgradePending = true;
    Ready(*winner, 0);
    MotionState s;
    track.GetState(s);
    // Bounds used when the world has no terrain to supply its own.
    double maxX = 1e7, maxY = 1e7;
    if (world.terrain)
        world.terrain->GetGridBounds(&maxX, &maxY);
    // A box reaching 6000 each way from the contact, cut off at the edges of the grid: a contact
    // at x = 2000 gives 0 to 8000.
    const double x1 = std::max(0.0, s.x - 6000), y1 = std::max(0.0, s.y - 6000);
    const double x2 = std::min(maxX, s.x + 6000), y2 = std::min(maxY, s.y + 6000);
    const double speed = winner->Motion() ? winner->Motion()->speedBandHigh : 0;
    if (winner->buoysLeft > 0)
        winner->StartSearchPattern(8, x1, y1, x2, y2, &winner->userOrders, speed, 100.0);
    else
        winner->StartSearchPattern(2, x1, y1, x2, y2, &winner->userOrders, speed, 0.0);
}

// Drops a destroyed platform from both lists, stops the side when nothing is left, and otherwise
// may hand its tracks to a sister aboard its host. Other reasons and other kinds of sender go no
// further than the base class, which also makes the cast below valid.
void SideCommand::OnLinkNotify(SimObject* sender, int senderKind, int reason)
{
    SimObject::OnLinkNotify(sender, senderKind, reason);
    if (reason != kReasonDestroyed || senderKind != SimPlatform::kKind)
        return;
    auto* p = static_cast<SimPlatform*>(sender);
    sidePlatforms.PushCursor();
    sidePlatforms.Remove(p);
    sidePlatforms.PopCursor();
    reservePool.PushCursor();
    reservePool.Remove(p);
    reservePool.PopCursor();
    // A platform in the reserve is enough to keep the side going. Once stopped, it is woken again
    // by AddPlatform.
    if (sidePlatforms.Count() == 0 && reservePool.Count() == 0) {
        active = 0;
        delete updateEvent;
        updateEvent = nullptr;
    }
    // A sister aboard the same host takes over the tracks the lost one covered.
    SimPlatform* host = p->host;
    if (!computerPlayer || !host || world.destroying)
        return;
    // The first platform aboard of the same entity type that is neither the lost one nor marked
    // removed; without one the tracks are not handed on.
    SimPlatform* heir = nullptr;
    host->embarked.PushCursor();
    host->embarked.Rewind();
    while (SimPlatform* e = host->embarked.Next())
        if (e != p && e->entityIndex == p->entityIndex && !(e->flags & SimPlatform::kRemoved)) {
            heir = e;
            break;
        }
    host->embarked.PopCursor();
    if (!heir)
        return;
    // The lost platform's own weights decide which tracks the heir gets, so it must still be
    // readable during this notification.
    for (Track* k : SnapshotOf(Tracks()))
        if (!(k->flags & Track::kLost) && GroupWeight(*p, PlatformTypeGroup(k->category)) != 0)
            k->RegisterEngagement(*heir, 1, 0, -1);
}

// Gives a track its priority once and signs up the platforms able to engage it. A nonzero byte
// means that is done, so repeated calls are harmless. Below identity 3 the byte stays 0, and the
// track is tried again each time the update window reaches it. Identity 5 gets 1, which sets it
// aside without engagements.
void SideCommand::Rank(Track& k)
{
    uint8_t& b = k.sideFlags[sideIndex];
    if (b != 0)
        return;
    if (k.identity == 5) {
        b = 1;
        return;
    }
    if (k.identity < 3)
        return;
    SimPlatform* T = k.tracked;
    if (!T)
        return;
    int value = 0;
    if (T->groupWeights[5] != 0 || (T->flags & 0x40000))
        value = 90;
    // Assigns instead of taking the larger: a target with two airstrips goes to 82 even if the
    // line above gave it 90.
    if (const int airstrips = SideAirstripCount(*T); airstrips > 0)
        value = 80 + airstrips;
    // Significance is capped at 5000 and scaled in whole numbers to at most 95, plus 2: 2500 gives
    // 47 + 2 = 49, and 5000 or more gives 97. The higher of this and the value so far is kept.
    value = std::max(value, static_cast<int>(std::min<int32_t>(T->significance, 5000) * 95 / 5000) + 2);
    // The floor of 2 keeps a ranked track apart from the 0 and 1 that have their own meaning; the
    // ceiling is what the byte can hold.
    b = static_cast<uint8_t>(std::clamp(value, 2, 255));
    const int g = PlatformTypeGroup(k.category);
    for (SimPlatform* p : SnapshotOf(sidePlatforms)) {
        if (GroupWeight(*p, g) == 0)
            continue;
        k.RegisterEngagement(*p, 1, 0, -1);
        // Aboard: at most two in a row of the same entity type.
        int16_t lastType = -1;
        // With A, A, A, B, A aboard, the third A is passed over and the last one counts again,
        // since B broke the row. A platform without weight for the group still counts towards the
        // row.
        int row = 0;
        p->embarked.PushCursor();
        p->embarked.Rewind();
        while (SimPlatform* e = p->embarked.Next()) {
            row = e->entityIndex == lastType ? row + 1 : 1;
            lastType = e->entityIndex;
            if (row <= 2 && GroupWeight(*e, g) != 0)
                k.RegisterEngagement(*e, 1, 0, -1);
        }
        p->embarked.PopCursor();
    }
}

// Clears out lost tracks and ranks the others within one window of the list. It walks a snapshot
// because releasing a track changes the list itself.
void SideCommand::Maintain(int from)
{
    std::vector<Track*> tracks = SnapshotOf(Tracks());
    const int end = std::min<int>(from + kWindow, static_cast<int>(tracks.size()));
    for (int i = from; i < end; ++i) {
        Track* k = tracks[static_cast<size_t>(i)];
        if (k->flags & Track::kLost) {
            // Released before deletion, so the side's list does not hold a pointer to a dead
            // track.
            world.sideTracks[sideIndex].Release(k);
            delete k;
            continue;
        }
        Rank(*k);
    }
}

// One bubble pass from the back, not a full sort: the highest priority reaches the front at once
// and the rest settle over later updates. Priorities 5, 90, 3, 97 become 97, 5, 90, 3, and the
// next pass gives 97, 90, 5, 3. Equal ones keep their order.
void SideCommand::SortPass()
{
    std::vector<Track*> tracks = SnapshotOf(Tracks());
    if (tracks.size() < 2)
        return;
    for (size_t i = tracks.size() - 1; i > 0; --i)
        if (Priority(*tracks[i]) > Priority(*tracks[i - 1]))
            std::swap(tracks[i], tracks[i - 1]);
    CursorList<Track>& list = Tracks();
    list.Clear();
    for (Track* t : tracks)
        list.Append(t);
}

// Runs the attack tactics for up to two engagers of a ranked track, then the defence of the side's
// platforms against it. The protected list is filled across the tracks of one update, so the order
// of the calls affects who is in it.
void SideCommand::EvaluateRanked(Track& K, uint8_t b, bool firstTrack, SimPlatform* protectedList[4], int& protectedCount)
{
    std::vector<EngagementCandidate> candidates;
    K.Evaluate(candidates, sideIndex);
    // Each track adds at most one platform, its first candidate not already listed, until four are
    // held.
    for (const EngagementCandidate& c : candidates)
        if (protectedCount < 4 && c.platform &&
            std::find(protectedList, protectedList + protectedCount, c.platform) == protectedList + protectedCount) {
            protectedList[protectedCount++] = c.platform;
            break;
        }
    // Engagers: the platforms of the first candidates, at most two, each with its first weapon.
    struct Engager {
        SimPlatform* platform;
        const ObjectRecord* weapon;
    };
    std::vector<Engager> engagers;
    for (const EngagementCandidate& c : candidates) {
        if (engagers.size() >= 2)
            break;
        bool known = false;
        for (const Engager& e : engagers)
            known |= e.platform == c.platform;
        if (!known && c.platform)
            engagers.push_back({c.platform, c.weapon});
    }
    // These tactic objects are shared by the whole world. Set a priority just before evaluating
    // and read activePriority before the same tactic is evaluated for another platform, or the
    // value belongs to someone else.
    auto& table = world.tactics;
    for (const Engager& en : engagers) {
        SimPlatform& E = *en.platform;
        // A candidate still waiting in its host is only moved nearer to launch; it gets no tactics
        // for this track now.
        if (WaitingAboard(E)) {
            Ready(E, K.targetGroup);
            continue;
        }
        if (!E.EngineControlled() || !(E.flags & SimPlatform::kOnDataLink))
            continue;
        Tactic& closest = *table[kTacticTargetClosest];
        EvaluateTargetClosest(closest, E, K);
        NoteSideOrder(E, K, kTacticTargetClosest);
        const uint8_t a = closest.activePriority;
        // With no result from the first tactic the engager is skipped entirely, including the
        // stay-outside step at the end of the loop.
        if (a == 0)
            continue;
        // The attack tactics run at the stronger of the two priorities: 30 from the tactic and 49
        // from the track give 49.
        const uint8_t m = std::max(a, b);
        Tactic& strike = *table[kTacticStrikeRangeClosest];
        strike.priority = m;
        EvaluateStrikeRangeClosest(strike, E, K, 0, false);
        NoteSideOrder(E, K, kTacticStrikeRangeClosest);
        // A strike result above 10 leads to closing in; 10 or less falls back to a plain attack,
        // with air pursuit added for a plane whose candidate named a weapon.
        if (strike.activePriority > 10) {
            EvaluateClosing(E, K, m);
        } else {
            table[kTacticAttack]->priority = m;
            EvaluateAttack(*table[kTacticAttack], E, K, -1);
            NoteSideOrder(E, K, kTacticAttack);
            if (E.Type() == kTypePlane && en.weapon) {
                table[kTacticAirPursuit]->priority = m;
                EvaluateAirPursuit(*table[kTacticAirPursuit], E, K,
                                   E.EngagementRange(K.targetGroup, en.weapon->maxRange, en.weapon->category),
                                   en.weapon->maxSpeed);
                NoteSideOrder(E, K, kTacticAirPursuit);
            }
        }
        table[kTacticStayOutside]->priority = 25;
        EvaluateStayOutside(*table[kTacticStayOutside], E, K, 0);
        NoteSideOrder(E, K, kTacticStayOutside);
    }
    // Defence.
    for (SimPlatform* P : SnapshotOf(sidePlatforms)) {
        if (WaitingAboard(*P) || (P->flags & SimPlatform::kRemoved))
            continue;
        if (P->formationGuide != 0) {
            // Members of a formation are handled for the first ranked track of an update and
            // skipped for the rest.
            if (!firstTrack)
                continue;
            // The head of the chain; a chain that loops or a guide that is gone ends it.
            SimPlatform* head = P;
            std::vector<SimPlatform*> visited{P};
            bool broken = false;
            while (head->formationGuide != 0) {
                SimPlatform* guide = world.FindPlatform(head->formationGuide);
                if (!guide) {
                    // The stale guide is forgotten, so from the next track on this platform is
                    // treated as one outside a formation.
                    P->formationGuide = 0;
                    broken = true;
                    break;
                }
                // Without the visited list a loop would never end. For P following A, A following
                // B and B following A, the walk stops with B as head.
                if (std::find(visited.begin(), visited.end(), guide) != visited.end())
                    break;
                visited.push_back(guide);
                head = guide;
            }
            if (broken || head == P)
                continue;
            // The threat is measured against the head of the formation, but the reaction is
            // evaluated for this member.
            if (K.RangeTo(*head) < TrackReach(K, PlatformTypeGroup(head->Category())))
                EvaluateThreat(*P, K, 100, b);
            continue;
        }
        const bool isProtected = std::find(protectedList, protectedList + protectedCount, P) != protectedList + protectedCount;
        // A platform outside the protected list looks after its first two entries, and does so
        // once the list is full; the indexes 0 and 1 are therefore filled.
        if (!isProtected && protectedCount == 4)
            for (int q = 0; q < 2; ++q) {
                SimPlatform& Q = *protectedList[q];
                if (K.RangeTo(Q) < TrackReach(K, PlatformTypeGroup(Q.Category())))
                    EvaluateThreat(*P, K, 50, b);
            }
        bool engager = false;
        for (const Engager& e : engagers)
            engager |= e.platform == P;
        // Engagers already had their stay-outside step above, and weapons and missiles are not
        // something to keep a distance from here.
        if (engager || K.category == kCategoryWeapon || K.category == kCategoryMissile)
            continue;
        if (P->Category() == kCategoryAir || P->Category() == kCategoryHelo) {
            table[kTacticStayOutside]->priority = 25;
            EvaluateStayOutside(*table[kTacticStayOutside], *P, K, 0);
            NoteSideOrder(*P, K, kTacticStayOutside);
        }
    }
}

// Tries the reconnaissance tactic on the side's platforms and those aboard them, and remembers the
// strongest result. If that platform is still waiting aboard, it is moved a step nearer to launch.
void SideCommand::Reconnoitre(Track& K)
{
    Tactic& recon = *world.tactics[kTacticRecon];
    SimPlatform* best = nullptr;
    int bestPriority = 0;
    auto consider = [&](SimPlatform& p) {
        if (GroupWeight(p, recon.group) == 0)
            return;
        EvaluateRecon(recon, p, K);
        NoteSideOrder(p, K, kTacticRecon);
        // Read straight after the evaluation, since the next platform reuses the same tactic
        // object. A result of 0 does not win, and a tie stays with the earlier platform.
        if (recon.activePriority > bestPriority) {
            best = &p;
            bestPriority = recon.activePriority;
        }
    };
    for (SimPlatform* P : SnapshotOf(sidePlatforms)) {
        consider(*P);
        int16_t lastType = -1;
        for (SimPlatform* e : SnapshotOf(P->embarked)) {
            // One platform per run of the same type is tried: from A, A, B, A the first, third and
            // fourth.
            if (e->entityIndex != lastType)
                consider(*e);
            lastType = e->entityIndex;
        }
    }
    if (best && WaitingAboard(*best))
        Ready(*best, K.targetGroup);
}

// Handles one window of tracks per call and moves the cursor on, so a long list is spread over
// several updates. The steps depend on their order: lost tracks are removed, the rest re-ordered,
// and then the list is copied and acted on.
void SideCommand::Update()
{
    if (!active)
        return;
    CursorList<Track>& list = Tracks();
    if (list.Count() == 0) {
        TraceSide(world, sideIndex, 0, 0, 0);
        return;
    }
    // The list may have shrunk since the last call, and a restored cursor may lie past its end.
    if (updateCursor >= list.Count())
        updateCursor = 0;
    Maintain(updateCursor);
    SortPass();
    // Copied after Maintain, which deletes lost tracks; an earlier copy could still point at them.
    std::vector<Track*> tracks = SnapshotOf(list);
    SimPlatform* protectedList[4] = {};
    int protectedCount = 0;
    bool firstTrack = true;
    // Maintain may have shortened the list below the cursor; the limit keeps the window from
    // running backwards, so end - from is never negative.
    const int from = std::min<int>(updateCursor, static_cast<int>(tracks.size()));
    const int end = std::min<int>(from + kWindow, static_cast<int>(tracks.size()));
    int ranked = 0;
    // Counts over the whole list, while the handled figure in the trace covers this window alone.
    for (Track* k : tracks)
        ranked += Priority(*k) > 1;
    // Marks which side is giving orders while the tactics run, and goes back to -1 straight after
    // the loop.
    world.sideUpdating = sideIndex;
    for (int i = from; i < end; ++i) {
        Track& K = *tracks[static_cast<size_t>(i)];
        const uint8_t b = Priority(K);
        if (b > 1) {
            EvaluateRanked(K, b, firstTrack, protectedList, protectedCount);
            firstTrack = false;
        } else if (b == 0) {
            Reconnoitre(K);
        }
    }
    world.sideUpdating = -1;
    TraceSide(world, sideIndex, static_cast<int>(tracks.size()), ranked, end - from);
    updateCursor += end - from;
    if (updateCursor >= list.Count())
        updateCursor = 0;
}

// Writes a fixed block, the tracks, the two platform lists by id and the script state, with a tag
// after each section. Restore reads them in the same order, so a change here needs its match
// there.
bool SideCommand::Save(SaveStreamInterface& stream, uint16_t tag) const
{
    auto& self = const_cast<SideCommand&>(*this);
    platform::ByteWriter block;
    block.U8(computerPlayer);
    // The zero runs hold the fields at their places: 1 + 41 + 1 + 1 + 4 + 16 + 4 + 4 = 72 bytes,
    // with active at offset 42, the side index at 44 and the cursor at 64.
    block.Zeros(41);
    block.U8(active);
    block.Zeros(1);
    block.I32(sideIndex);
    block.Zeros(16);
    block.I32(updateCursor);
    block.Zeros(4);
    static_assert(kBlockBytes == 72);
    if (block.Size() != kBlockBytes || !SideWriteAll(stream, block) || !SideWriteTag(stream, tag))
        return false;
    std::vector<Track*> tracks = SnapshotOf(self.Tracks());
    platform::ByteWriter count;
    count.I32(static_cast<int32_t>(tracks.size()));
    if (!SideWriteAll(stream, count))
        return false;
    for (Track* t : tracks) {
        // Marker 1 says the whole track follows. Restore also takes -1, followed by the id of a
        // track held by a platform.
        platform::ByteWriter marker;
        marker.I32(1);
        if (!SideWriteAll(stream, marker) || !t->SaveState(stream, tag))
            return false;
    }
    if (!SideWriteTag(stream, tag))
        return false;
    for (ListedPlatforms* list : {&self.sidePlatforms, &self.reservePool}) {
        std::vector<SimPlatform*> platforms = SnapshotOf(*list);
        platform::ByteWriter w;
        w.I32(static_cast<int32_t>(platforms.size()));
        for (SimPlatform* p : platforms)
            w.I32(p->engineId);
        if (!SideWriteAll(stream, w) || !SideWriteTag(stream, tag))
            return false;
    }
    platform::ByteWriter script;
    // The script's variables follow when this is 1; after -1 comes the closing tag.
    script.I32(m_classifyScript ? 1 : -1);
    if (!SideWriteAll(stream, script) || (m_classifyScript && !m_classifyScript->SaveVariables(stream)))
        return false;
    return SideWriteTag(stream, tag);
}

// Reads the record written by Save and gives up at the first short read, wrong tag or value out of
// range. What was taken in before that point stays in the side. The platforms must already exist,
// as they are found by id.
bool SideCommand::Restore(SaveStreamInterface& stream, uint16_t tag)
{
    uint8_t block[kBlockBytes];
    if (!SideReadBytes(stream, block, kBlockBytes) || !SideReadTag(stream, tag))
        return false;
    platform::ByteReader r(block, sizeof block);
    const uint8_t player = r.U8();
    r.Skip(41);
    const uint8_t isActive = r.U8();
    r.Skip(1);
    const int32_t index = r.I32();
    r.Skip(16);
    const int32_t cursor = r.I32();
    // A record saved for another side is refused before anything in this one is changed.
    if (!r.Ok() || index != sideIndex)
        return false;
    // Set before the lists are read, because AddPlatform and the reserve branch below both depend
    // on it.
    computerPlayer = player ? 1 : 0;
    updateCursor = cursor < 0 ? 0 : cursor;
    int32_t n = 0;
    // The count comes from the stream, so it is bounded before it drives the loop.
    if (!SideReadI32(stream, n) || n < 0 || n > kMaxSideSavedItems)
        return false;
    for (int32_t i = 0; i < n; ++i) {
        int32_t marker = 0;
        if (!SideReadI32(stream, marker))
            return false;
        if (marker == 1) {
            auto* t = new Track(nullptr, world.now);
            if (!t->RestoreState(stream, tag, world)) {
                // Not yet handed to the side's picture, so the track is still ours to delete.
                delete t;
                return false;
            }
            // Back in the picture as it was saved, lost ones too (contacts may still name them);
            // taking a track in anew would dispatch searches a second time.
            world.sideTracks[sideIndex].AddTrack(t);
        } else if (marker == -1) {
            int32_t id = 0;
            if (!SideReadI32(stream, id))
                return false;
            // An id no platform holds is passed over without failing the restore.
            if (Track* t = FindTrackInPlatforms(world, id))
                world.sideTracks[sideIndex].AddTrack(t);
        } else {
            return false;
        }
    }
    if (!SideReadTag(stream, tag))
        return false;
    for (int list = 0; list < 2; ++list) {
        if (!SideReadI32(stream, n) || n < 0 || n > kMaxSideSavedItems)
            return false;
        for (int32_t i = 0; i < n; ++i) {
            int32_t id = 0;
            if (!SideReadI32(stream, id))
                return false;
            // A saved id with no platform in the world is skipped, and the rest of the list is
            // still read.
            SimPlatform* p = world.FindPlatform(id);
            if (!p)
                continue;
            if (list == 0) {
                AddPlatform(*p);
            } else if (computerPlayer && reservePool.Append(p)) {
                // In the saved order: adding would put aircraft in front again, reversing them.
                Link(p);
                // The same flag AddToPool sets, needed here because this path does not go through
                // it.
                p->flags |= 0x20000000;
            }
        }
        if (!SideReadTag(stream, tag))
            return false;
    }
    int32_t marker = 0;
    if (!SideReadI32(stream, marker) || (marker != 1 && marker != -1))
        return false;
    // Saved with its variables: the database must still hold it. Saved before it was first
    // needed: it is read from the database when it is, as in the run that saved.
    if (marker == 1 && (!ClassifyScript() || !m_classifyScript->RestoreVariables(stream)))
        return false;
    if (marker == -1) {
        m_classifyScript.reset();
        m_classifyLooked = false;
    }
    if (!SideReadTag(stream, tag))
        return false;
    // Left until last because AddPlatform may have set active to 1 while the list was read; the
    // saved value has to win.
    active = isActive ? 1 : 0;
    return true;
}
