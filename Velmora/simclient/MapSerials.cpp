// The map's mirrors' serials across a saved game.
#include "Velmora/simclient/MapSerials.h"

#include <algorithm>

#include "Velmora/simclient/EntityMirror.h"
#include "Velmora/simclient/SaveFields.h"
#include "Velmora/simclient/TacticalObject.h"
#include "simshared/motion/MemorySaveStream.h"

namespace {

// Takes down each live mirror's serial and display phase by entity id, writes them as two tagged
// sections and puts them back once a load has made its mirrors. The read functions only fill an
// optional struct; the game changes when the Apply functions run. Those look each saved id up and
// count the ones not found. Every change of serial goes through Move, so that an object and its
// motion agree, and the serial counter is set last.
constexpr int32_t kMapSerialsTag = 0x4C524553;
constexpr int32_t kDisplayPhasesTag = 0x53485050;
constexpr int32_t kMaxSavedMirrors = 65536;

void Move(TacticalObject& object, EntityMirror* mirror, int32_t serial)
{
    object.ChangeSerial(serial);
    if (mirror && mirror->motion)
        mirror->motion->ownerSerial = serial; // the replay's orders name the mirror by it
}

} // namespace

SavedMapSerials CurrentMapSerials()
{
    SavedMapSerials s;
    s.counter = TacticalSerialCounter();
    for (const auto& [id, e] : EntityTable())
        if (e)
            s.mirrors.emplace_back(id, e->Serial());
    return s;
}

int32_t MoveToFreshSerial(TacticalObject& object)
{
    // Raising the counter along with the serial keeps two objects moved in turn apart: from a
    // counter of 7 the first takes 8 and the second 9.
    const int32_t fresh = TacticalSerialCounter() + 1;
    SetTacticalSerialCounter(fresh);
    // The cast gives null for an object that is no mirror, and Move then changes the object's
    // serial alone.
    Move(object, dynamic_cast<EntityMirror*>(&object), fresh);
    return fresh;
}

int32_t ApplyMapSerials(const SavedMapSerials& serials)
{
    int32_t missing = 0;
    for (const auto& [id, serial] : serials.mirrors) {
        EntityMirror* e = FindEntity(id);
        if (!e) {
            ++missing;
            continue;
        }
        if (e->Serial() == serial || serial <= 0)
            continue;
        // The holder has to leave first, or two objects would stand under one serial. It may
        // itself be a mirror further down the list. With 900 on 1, 901 on 2, a counter of 2 and
        // the saved serials swapped, 901 steps aside to 3, 900 takes 2, and 901 then takes the
        // freed 1.
        if (TacticalObject* holder = FindTacticalObject(serial))
            MoveToFreshSerial(*holder);
        Move(*e, e, serial);
    }
    // This comes after the loop because each move aside raised the counter.
    RestoreSerialCounter(serials.counter);
    return missing;
}

void RestoreSerialCounter(int32_t saved)
{
    SetTacticalSerialCounter(std::max(saved, HighestTacticalSerial()));
}

bool WriteMapSerials(SaveStreamInterface& stream, const SavedMapSerials& serials)
{
    // The reader takes no larger count, so a section it would refuse is not written.
    if (serials.mirrors.size() > size_t(kMaxSavedMirrors))
        return false;
    SaveOut o(stream);
    o.I32(kMapSerialsTag);
    o.I32(serials.counter);
    o.I32(static_cast<int32_t>(serials.mirrors.size()));
    for (const auto& [id, serial] : serials.mirrors) {
        o.I32(id);
        o.I32(serial);
    }
    o.Marker();
    return o.ok;
}

bool ReadMapSerials(MemorySaveStream& stream, std::optional<SavedMapSerials>& out, std::string* why)
{
    out.reset();
    if (!TagAt(stream.Bytes(), stream.Position(), kMapSerialsTag))
        return true;
    SaveIn in(stream);
    // TagAt only looked at the tag, so it is read past here.
    in.I32();
    SavedMapSerials s;
    s.counter = in.I32();
    const int32_t count = in.Count(kMaxSavedMirrors);
    for (int32_t i = 0; i < count && in.ok; ++i) {
        const int32_t id = in.I32();
        const int32_t serial = in.I32();
        // A serial above the counter could not have been given out in the saved run: with a
        // counter of 9, serial 10 ends the loop and fails the section.
        in.ok = in.ok && serial > 0 && serial <= s.counter;
        s.mirrors.emplace_back(id, serial);
    }
    if (!in.Marker() || s.counter < 0 || s.counter > kMaxTacticalSerial) {
        if (why)
            *why = "the map's serials are cut short, out of range or have no marker after them";
        return false;
    }
    // Filled only after every check, so a failed read leaves out empty.
    out = std::move(s);
    return true;
}

SavedDisplayPhases CurrentDisplayPhases()
{
    SavedDisplayPhases p;
    p.generator = TacticalPhaseGenerator();
    for (const auto& [id, e] : EntityTable())
        if (e)
            p.mirrors.emplace_back(id, e->displayPhase);
    return p;
}

int32_t ApplyDisplayPhases(const SavedDisplayPhases& phases)
{
    // Set even when some saved mirrors are missing, since objects made later draw their first
    // phase from it.
    SetTacticalPhaseGenerator(phases.generator);
    int32_t missing = 0;
    for (const auto& [id, phase] : phases.mirrors) {
        if (EntityMirror* e = FindEntity(id))
            e->displayPhase = phase;
        else
            ++missing;
    }
    return missing;
}

bool WriteDisplayPhases(SaveStreamInterface& stream, const SavedDisplayPhases& phases)
{
    if (phases.mirrors.size() > size_t(kMaxSavedMirrors))
        return false;
    SaveOut o(stream);
    o.I32(kDisplayPhasesTag);
    o.Le(phases.generator);
    o.I32(static_cast<int32_t>(phases.mirrors.size()));
    for (const auto& [id, phase] : phases.mirrors) {
        o.I32(id);
        o.F64(phase);
    }
    o.Marker();
    return o.ok;
}

bool ReadDisplayPhases(MemorySaveStream& stream, std::optional<SavedDisplayPhases>& out, std::string* why)
{
    out.reset();
    if (!TagAt(stream.Bytes(), stream.Position(), kDisplayPhasesTag))
        return true;
    SaveIn in(stream);
    in.I32();
    SavedDisplayPhases p;
    p.generator = in.Le<uint32_t>();
    const int32_t count = in.Count(kMaxSavedMirrors);
    for (int32_t i = 0; i < count && in.ok; ++i) {
        const int32_t id = in.I32();
        const double phase = in.Finite();
        p.mirrors.emplace_back(id, phase);
    }
    if (!in.Marker()) {
        if (why)
            *why = "the display phases are cut short, not finite or have no marker after them";
        return false;
    }
    out = std::move(p);
    return true;
}
