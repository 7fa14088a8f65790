// A contact's designation as every station shows it: its letter and a number of at least two
// digits ("S07", "M123"), and the designation of the contact a sonar tracker follows.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "stations/GameObjects.h"

inline std::string ContactDesignation(int32_t letter, int32_t number)
{
    char text[16];
    std::snprintf(text, sizeof text, "%c%02d", static_cast<char>(letter), number);
    return text;
}

// A sonar tracker's own letter, A to Z by its number (of any sign).
inline char TrackerLetter(const SensorTracker& t) { return static_cast<char>('A' + ((t.TrackerNumber % 26) + 26) % 26); }

// The contact track's designation when the contacts know it, else the tracker's key, else the
// tracker's own letter (A to Z by its number) and number.
inline std::string TrackerDesignation(const SensorTracker& t, ContactListInterface* contacts)
{
    if (t.TrackSlot != 0 && contacts)
        if (ContactTrackInterface* c = contacts->FindContact(t.TrackSlot, t.TrackNumber))
            return ContactDesignation(c->Letter(), c->Number());
    if (t.TrackSlot != 0)
        return ContactDesignation(t.TrackSlot, t.TrackNumber);
    return ContactDesignation(TrackerLetter(t), t.TrackerNumber);
}
