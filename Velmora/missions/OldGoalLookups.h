// The target of a version-1 goal, named by text: its country, class and ship are looked up in
// the game database as the goal block gives them, and each name not found leaves a note on the map.
#pragma once
#include <cstdint>
#include <string>

class Scenario;

class OldGoalLookups {
public:
    // Notes go into owner's map at the goal's position (x, y).
    OldGoalLookups(Scenario* owner, double x, double y) : m_owner(owner), m_x(x), m_y(y) {}

    // The Country record so named (without regard to case), else -1 and the note text 1300 with
    // the name in its place, at the goal.
    int32_t Country(const std::string& name);
    // The Class record so named, else -1 and the note text 1301, 5 below the goal.
    int32_t Class(const std::string& name);
    // The Entity record of that name under the country and class given before, else 0 and the
    // note text 1302, 10 below the goal.
    int32_t Ship(const std::string& name);

private:
    void Note(const std::string& text, double below);

    Scenario* m_owner;
    double m_x, m_y;
    std::string m_country, m_class;
};
