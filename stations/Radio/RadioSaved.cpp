// Writing and checked reading of the radio station's saved record.
#include "stations/Radio/RadioSaved.h"

#include "simshared/EngineServices.h"
#include "simshared/motion/MemorySaveStream.h"
#include "stations/frame/SavedFields.h"

// Turns the radio station's fields into a flat record and back. Writer and reader must keep the
// same order and widths, because the record carries no tags or lengths: 30 bytes with the mast
// down, 26 with it up. The reader fills a local copy and hands it over only once every check has
// passed, and the byte overload wraps its input in a stream to share that path.
std::vector<uint8_t> WriteRadioRecord(const RadioSaved& s)
{
    std::vector<uint8_t> out;
    PutSavedField(out, static_cast<uint32_t>(s.sweepParameter), 4);
    PutSavedField(out, static_cast<uint32_t>(s.cursor), 4);
    PutSavedField(out, static_cast<uint32_t>(s.contactNumber), 4);
    PutSavedField(out, s.contactLetter, 1);
    PutSavedField(out, static_cast<uint32_t>(s.readyPending), 4);
    PutSavedField(out, s.radioMastDown ? 1 : 0, 1);
    if (s.radioMastDown)
        PutSavedField(out, static_cast<uint32_t>(s.shown), 4);
    PutSavedField(out, static_cast<uint32_t>(s.wireState), 4);
    PutSavedField(out, static_cast<uint32_t>(s.wireMotion), 4);
    return out;
}

bool ReadRadioRecord(SaveStreamInterface& stream, RadioSaved& out)
{
    SavedFieldReader in(stream);
    RadioSaved s;
    s.sweepParameter = in.I32();
    s.cursor = in.I32();
    s.contactNumber = in.I32();
    s.contactLetter = static_cast<uint8_t>(in.Take(1));
    s.readyPending = in.I32();
    const uint32_t down = in.Take(1);
    s.radioMastDown = down == 1;
    // A mast byte of 3 counts as up here and is refused below.
    s.shown = s.radioMastDown ? in.I32() : 0;
    s.wireState = in.I32();
    s.wireMotion = in.I32();
    // sweepParameter and contactLetter are accepted with any value.
    if (!in.ok || down > 1 || s.cursor < 0 || s.cursor > 359 || s.contactNumber < 0 || s.shown < 0 || s.readyPending < 0 ||
        s.readyPending > 1 || s.wireState < 0 || s.wireState > 4 || s.wireMotion < 0 || s.wireMotion > 2)
        return false;
    out = s;
    return true;
}

bool ReadRadioRecord(const uint8_t* bytes, size_t size, RadioSaved& out)
{
    MemorySaveStream stream(bytes, size);
    return ReadRadioRecord(stream, out);
}
