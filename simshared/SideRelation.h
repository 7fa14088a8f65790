// Which of the eight sides are friendly to each other, plus pair bits that turn a non-friendly
// pair into a neutral one. The engine and the game each keep one table.
#pragma once
#include <cstdint>

class SaveStreamInterface;

enum SideRelationValue : int {
    kRelationFriendly = 0,
    kRelationHostile = 1,
    kRelationNeutral = 2,
    kRelationUnknown = 3,
};

class SideRelationTable {
public:
    static constexpr int kSides = 8;
    static constexpr int kNeutralSide = 8; // stands for the neutral side
    static constexpr int kNoSide = -1;

    // Every side friendly only to itself, no neutral pairs.
    SideRelationTable();

    // 2 when a or b is the neutral side; 3 when either is no side (or any other value outside
    // 0-7); 0 when b is friendly to a; 2 when useSecond and the pair is marked neutral; else 1.
    int GetRelation(int a, int b, bool useSecond) const;

    // Calls with a side outside 0-7 change nothing (and tests answer false).
    void SetFriendly(int i, int j); // both ways
    void ClearFriendly(int i, int j); // both ways
    void SetRow(int i, uint8_t row);
    uint8_t Row(int i) const;
    // Zeroes the second table; the friendly rows stay.
    void Clear();
    void SetAllSecond(int i);
    void ClearSecond(int i, int j); // one way only
    bool TestSecond(int i, int j) const;
    void SetSecondRow(int i, uint8_t row);
    uint8_t SecondRow(int i) const;

    // The friendly table (8 bytes) then the second table (8 bytes). False when the stream fails;
    // a failed restore leaves the table as it was.
    bool Save(SaveStreamInterface& stream) const;
    bool Restore(SaveStreamInterface& stream);

private:
    uint8_t m_friendly[kSides];
    uint8_t m_second[kSides];
};
