// Formations and order lists of a platform: joining a guide with the present station, leaving
// (closing the chain or handing the lead and its orders on), and cancelling and purging orders.
#pragma once
#include <cstdint>

#include "Utils/CursorList.h"

class OrderRecord;
class SimPlatform;

// p and every member that follows it take guide as their guide, each with its present station.
// A chain that leads back to a member already met (bad mission data) ends there.
void JoinFormationOn(SimPlatform& p, SimPlatform& guide);
// p takes the leader's heading and speed now, as open-ended commands of its motion model.
void TakeLeadersHeadingAndSpeed(SimPlatform& p, SimPlatform& leader);
// Takes p out of its formation: a member's guide takes p's follower; a leader hands on its lead.
void LeaveFormation(SimPlatform& p);
// On the follower of a leader that leaves: the leader's orders that are not relative to the
// guide move, in their order, to the follower, which leads the members behind it.
void HandOverLead(SimPlatform& follower, SimPlatform& leader);

// One motion step's station keeping offer on the guide, and fuel from a tanker guide to the
// aircraft that follows it within 2000 m; a follower that the tanker can no longer feed, or that is
// full, leaves the formation.
void KeepStation(SimPlatform& p, uint16_t guideId, double stepTime);

// Marks the order (or, without one, the first live order of list) dead and sets the list's flag;
// the order stays in its list until PurgeDeadOrders. Answers the order, or null.
OrderRecord* CancelOrder(SimPlatform& p, CursorList<OrderRecord>& list, OrderRecord* order);
void CancelAllOrders(SimPlatform& p, CursorList<OrderRecord>& list);
// Removes and deletes the dead orders of list and clears its flag.
void PurgeDeadOrders(SimPlatform& p, CursorList<OrderRecord>& list);
