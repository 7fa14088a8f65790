// Writing and checked reading of the radio station's saved record.
#include "stations/Radio/RadioSaved.h"

#include "simshared/EngineServices.h"
#include "simshared/motion/MemorySaveStream.h"

namespace {

void PutRadio(std::vector<uint8_t>& out, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

class RadioRecordReader {
public:
    explicit RadioRecordReader(SaveStreamInterface& in) : m_in(in) {}
    bool ok = true;
    uint32_t Take(int bytes)
    {
        uint8_t b[4] = {};
        if (!ok || m_in.Read(b, static_cast<uint32_t>(bytes)) != 1) {
            ok = false;
            return 0;
        }
        uint32_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v |= static_cast<uint32_t>(b[i]) << (8 * i);
        return v;
    }
    int32_t I32() { return static_cast<int32_t>(Take(4)); }

private:
    SaveStreamInterface& m_in;
};

} // namespace

std::vector<uint8_t> WriteRadioRecord(const RadioSaved& s)
{
    std::vector<uint8_t> out;
    PutRadio(out, static_cast<uint32_t>(s.sweepParameter), 4);
    PutRadio(out, static_cast<uint32_t>(s.cursor), 4);
    PutRadio(out, static_cast<uint32_t>(s.contactNumber), 4);
    PutRadio(out, s.contactLetter, 1);
    PutRadio(out, static_cast<uint32_t>(s.readyPending), 4);
    PutRadio(out, s.radioMastDown ? 1 : 0, 1);
    if (s.radioMastDown)
        PutRadio(out, static_cast<uint32_t>(s.shown), 4);
    PutRadio(out, static_cast<uint32_t>(s.wireState), 4);
    PutRadio(out, static_cast<uint32_t>(s.wireMotion), 4);
    return out;
}

bool ReadRadioRecord(SaveStreamInterface& stream, RadioSaved& out)
{
    RadioRecordReader in(stream);
    RadioSaved s;
    s.sweepParameter = in.I32();
    s.cursor = in.I32();
    s.contactNumber = in.I32();
    s.contactLetter = static_cast<uint8_t>(in.Take(1));
    s.readyPending = in.I32();
    const uint32_t down = in.Take(1);
    s.radioMastDown = down == 1;
    s.shown = s.radioMastDown ? in.I32() : 0;
    s.wireState = in.I32();
    s.wireMotion = in.I32();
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
