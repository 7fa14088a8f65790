// Side relations: eight friendly rows and eight neutral-pair rows of one bit per side.
#include "simshared/SideRelation.h"

#include "simshared/EngineServices.h"

namespace {
// Guards each row index and bit shift below. Setters ignore a side outside the range, and row
// getters return 0 for it.
bool IsSide(int s) { return s >= 0 && s < SideRelationTable::kSides; }
} // namespace

SideRelationTable::SideRelationTable()
{
    for (int i = 0; i < kSides; ++i) {
        // Each side starts friendly to itself alone: side 2 gets row 0x04.
        m_friendly[i] = static_cast<uint8_t>(1u << i);
        m_second[i] = 0;
    }
}

int SideRelationTable::GetRelation(int a, int b, bool useSecond) const
{
    // Tested before the range check, so the neutral side stays neutral even against an invalid
    // number.
    if (a == kNeutralSide || b == kNeutralSide)
        return kRelationNeutral;
    if (!IsSide(a) || !IsSide(b))
        return kRelationUnknown;
    // Only row a is read, so the answer can depend on the order of the sides. Friendly wins over
    // the second table.
    if (m_friendly[a] & (1u << b))
        return kRelationFriendly;
    if (useSecond && (m_second[a] & (1u << b)))
        return kRelationNeutral;
    return kRelationHostile;
}

// Sets both directions, unlike SetRow, which leaves the other side's row alone.
void SideRelationTable::SetFriendly(int i, int j)
{
    if (!IsSide(i) || !IsSide(j))
        return;
    m_friendly[i] |= static_cast<uint8_t>(1u << j);
    m_friendly[j] |= static_cast<uint8_t>(1u << i);
}

// With i equal to j this removes a side's friendship with itself.
void SideRelationTable::ClearFriendly(int i, int j)
{
    if (!IsSide(i) || !IsSide(j))
        return;
    m_friendly[i] &= static_cast<uint8_t>(~(1u << j));
    m_friendly[j] &= static_cast<uint8_t>(~(1u << i));
}

void SideRelationTable::SetRow(int i, uint8_t row)
{
    if (IsSide(i))
        m_friendly[i] = row;
}

uint8_t SideRelationTable::Row(int i) const { return IsSide(i) ? m_friendly[i] : 0; }

// Empties the second table only; friendships stay.
void SideRelationTable::Clear()
{
    for (uint8_t& row : m_second)
        row = 0;
}

void SideRelationTable::SetAllSecond(int i)
{
    if (IsSide(i))
        m_second[i] = 0xFF;
}

// Clears one direction; the bit for i in row j remains.
void SideRelationTable::ClearSecond(int i, int j)
{
    if (IsSide(i) && IsSide(j))
        m_second[i] &= static_cast<uint8_t>(~(1u << j));
}

bool SideRelationTable::TestSecond(int i, int j) const
{
    return IsSide(i) && IsSide(j) && (m_second[i] & (1u << j)) != 0;
}

void SideRelationTable::SetSecondRow(int i, uint8_t row)
{
    if (IsSide(i))
        m_second[i] = row;
}

uint8_t SideRelationTable::SecondRow(int i) const { return IsSide(i) ? m_second[i] : 0; }

bool SideRelationTable::Save(SaveStreamInterface& stream) const
{
    // Restore reads the tables in this same order.
    return stream.Write(m_friendly, sizeof m_friendly) == 1 && stream.Write(m_second, sizeof m_second) == 1;
}

bool SideRelationTable::Restore(SaveStreamInterface& stream)
{
    // Both tables are read into locals first, so a stream that ends early leaves the relations
    // unchanged.
    uint8_t friendly[kSides];
    uint8_t second[kSides];
    if (stream.Read(friendly, sizeof friendly) != 1 || stream.Read(second, sizeof second) != 1)
        return false;
    for (int i = 0; i < kSides; ++i) {
        m_friendly[i] = friendly[i];
        m_second[i] = second[i];
    }
    return true;
}
