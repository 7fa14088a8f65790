/*
 * Packs a set of weapon ids into a count byte and the ids after it, and reads such a block back,
 * filling the caller's set only when the whole list has passed its checks.
 */
#include "stations/firecontrol/HeldOffWeapons.h"

#include <vector>

#include "simshared/EngineServices.h"
#include "stations/firecontrol/RecordFields.h"

bool WriteHeldOffWeapons(SaveStreamInterface& stream, const std::set<int32_t>& weapons)
{
    std::vector<uint8_t> out;
    FieldWriter w(out);
    // Above the limit the lowest ids are kept, since the set iterates in ascending order, and the
    // count byte still matches what follows.
    const size_t n = weapons.size() < kMaxHeldOffWeapons ? weapons.size() : kMaxHeldOffWeapons;
    w.U8(static_cast<uint8_t>(n));
    size_t written = 0;
    for (int32_t id : weapons) {
        if (written++ == n)
            break;
        w.I32(id);
    }
    return stream.Write(out.data(), static_cast<uint32_t>(out.size())) == 1;
}

bool ReadHeldOffWeapons(SaveStreamInterface& stream, std::set<int32_t>& weapons)
{
    weapons.clear();
    uint8_t count = 0;
    if (stream.Read(&count, 1) != 1 || count > kMaxHeldOffWeapons)
        return false;
    if (count == 0)
        return true;
    std::vector<uint8_t> bytes(size_t{count} * 4);
    if (stream.Read(bytes.data(), static_cast<uint32_t>(bytes.size())) != 1)
        return false;
    FieldReader in(bytes.data(), bytes.size());
    // Gathers in a local set, so a bad id halfway leaves the caller's set empty, not half filled.
    // Repeated ids merge.
    std::set<int32_t> read;
    for (uint8_t i = 0; i < count; ++i) {
        const int32_t id = in.I32();
        if (id < 1 || id > 0xFFFF)
            return false;
        read.insert(id);
    }
    weapons = std::move(read);
    return true;
}
