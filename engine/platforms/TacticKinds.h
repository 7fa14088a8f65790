// The doctrine tactic kinds: each evaluation re-arms one of the world's descriptors for a
// platform and a contact, decides whether the kind applies, computes its priority and values and
// offers them. The side command and the user commands run them.
#pragma once
#include <cstdint>

class SimPlatform;
class SimWorld;
class Tactic;
class Track;

// Places of the kinds in the world's tactic table (enginerun's --help lists them).
enum WorldTactic : int {
    kTacticAirstripCommand = 1,
    kTacticUserCommand = 2,
    kTacticStrikeRangeClosest = 6,
    kTacticCloseLowestThreat = 8,
    kTacticCloseToNeutrals = 9,
    kTacticCloseOnBearing = 10,
    kTacticAirPursuit = 11,
    kTacticStayOutside = 12,
    kTacticAttack = 13,
    kTacticTargetClosest = 16,
    kTacticRecon = 19,
};

// The weight of a group in a platform's groupWeights; groups past the table (8, 9) weigh 0.
int GroupWeight(const SimPlatform& p, int group);
// A track's reach against a group; groups past the table (4 and up) reach 0.
double TrackReach(const Track& k, int group);

// Each leaves the descriptor's activePriority 0 when it offers nothing.
void EvaluateRecon(Tactic& t, SimPlatform& p, Track& k);
// True when the target lies inside the weapon's range.
bool EvaluateAirPursuit(Tactic& t, SimPlatform& p, Track& k, double weaponRange, double weaponSpeed);
void EvaluateTargetClosest(Tactic& t, SimPlatform& p, Track& k);
void EvaluateAttack(Tactic& t, SimPlatform& p, Track& k, int32_t weaponChoice);
void EvaluateCloseOnBearing(Tactic& t, SimPlatform& p, Track& k);
void EvaluateStayOutside(Tactic& t, SimPlatform& p, Track& k, double minimumRange);
void EvaluateCloseLowestThreat(Tactic& t, SimPlatform& p, Track& k);
void EvaluateCloseToNeutrals(Tactic& t, SimPlatform& p, Track& k);
void EvaluateStrikeRangeClosest(Tactic& t, SimPlatform& p, Track& k, double standoff, bool commanded);
// The height of an approach to identify the contact, offered on t: an aircraft keeps within
// 1524 m of its height, a submarine comes to periscope depth near it and below 150 m far from it.
void OfferIdentifyHeight(Tactic& t, SimPlatform& p, Track& k);
// Shadowing a contact (the user's TRACK order).
void EvaluateSurveillance(Tactic& t, SimPlatform& p, Track& k);
// During a side update with a trace: "SideOrder" when the kind at index just offered.
void NoteSideOrder(SimPlatform& p, Track& k, int index);
// Still out of strike range: the approach on the weakest bearing, on the bearing, and toward
// neutral shipping, at the priority given.
void EvaluateClosing(SimPlatform& p, Track& k, uint8_t priority);
// The standard sequence of evaluations of one platform against one contact; bonus is added to
// the closing kind's priority.
void EvaluateThreat(SimPlatform& p, Track& k, int bonus, int sidePriority);
