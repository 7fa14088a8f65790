// Writing and checked reading of the stadimeter's saved block.
#include "stations/Stadimeter/StadimeterSaved.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "simshared/EngineServices.h"
#include "simshared/motion/MemorySaveStream.h"
#include "stations/frame/SavedFields.h"

namespace {

// A restored real that is not a number keeps the default.
bool TakeReal(SavedFieldReader& in, double& d)
{
    double v = 0;
    if (!in.F64(v))
        return false;
    // The eight bytes are consumed either way, so the fields after a rejected number still line
    // up. False means only that the read itself failed.
    if (std::isfinite(v))
        d = v;
    return true;
}

// Call only once PhotoShapeHolds is true; a negative width would turn into a huge size.
size_t RowBytes(const StadimeterPhoto& p) { return static_cast<size_t>(p.width) * static_cast<size_t>(p.bits / 8); }

// Bounds the image before its rows are allocated or measured, so a damaged record cannot ask for
// an arbitrary amount of memory.
bool PhotoShapeHolds(const StadimeterPhoto& p)
{
    return p.width > 0 && p.height > 0 && p.width <= kMaxPhotoSide && p.height <= kMaxPhotoSide &&
           (p.bits == 8 || p.bits == 16 || p.bits == 24 || p.bits == 32);
}

} // namespace

std::vector<uint8_t> WriteStadimeterBlock(const StadimeterSaved& s)
{
    std::vector<uint8_t> out;
    PutSavedField(out, s.wasActive ? 1 : 0, 1);
    // A station that was not displayed is saved as a single zero byte, which reads back as
    // defaults.
    if (!s.wasActive)
        return out;
    PutSavedField(out, static_cast<uint32_t>(s.leftOffset), 4);
    PutSavedField(out, static_cast<uint32_t>(s.rightOffset), 4);
    PutSavedDouble(out, s.range);
    PutSavedDouble(out, s.targetHeight);
    // No row length is stored; the reader derives it from the shape. An image whose rows do not
    // match its shape is therefore written as absent, or the fields behind it would shift.
    const bool photo = s.hasPhoto && PhotoShapeHolds(s.photo) && s.photo.rows.size() == RowBytes(s.photo) * s.photo.height;
    PutSavedField(out, photo ? 1 : 0, 2);
    if (photo) {
        PutSavedField(out, static_cast<uint32_t>(s.photo.width), 4);
        PutSavedField(out, static_cast<uint32_t>(s.photo.height), 4);
        PutSavedField(out, static_cast<uint32_t>(s.photo.bits), 4);
        PutSavedField(out, static_cast<uint32_t>(s.photo.kind), 4);
        out.insert(out.end(), s.photo.rows.begin(), s.photo.rows.end());
    }
    PutSavedField(out, static_cast<uint32_t>(s.photoPlatform), 4);
    PutSavedDouble(out, s.photoBearing);
    PutSavedDouble(out, s.photoFieldOfView);
    PutSavedField(out, static_cast<uint32_t>(s.country), 4);
    PutSavedField(out, static_cast<uint32_t>(s.classPosition), 4);
    PutSavedDouble(out, s.size);
    PutSavedDouble(out, s.angle);
    return out;
}

// Unlike a reader that refuses the whole record, this one assigns out even when it returns false,
// so callers may use what was read. A first byte other than 1 leaves everything at its default.
bool ReadStadimeterBlock(SaveStreamInterface& stream, StadimeterSaved& out)
{
    SavedFieldReader in(stream);
    StadimeterSaved s;
    uint64_t active = 0;
    if (in.Take(1, active) && active == 1) {
        s.wasActive = true;
        in.I32(s.leftOffset);
        in.I32(s.rightOffset);
        TakeReal(in, s.range);
        TakeReal(in, s.targetHeight);
        uint64_t present = 0;
        if (in.Take(2, present) && present != 0) {
            StadimeterPhoto p;
            in.I32(p.width);
            in.I32(p.height);
            in.I32(p.bits);
            in.I32(p.kind);
            if (in.ok && PhotoShapeHolds(p)) {
                p.rows.resize(RowBytes(p) * static_cast<size_t>(p.height));
                // The image is adopted only when all its rows arrived; a partial one stays in the
                // local p and is dropped.
                if (in.Bytes(p.rows.data(), static_cast<uint32_t>(p.rows.size()))) {
                    s.hasPhoto = true;
                    s.photo = std::move(p);
                }
            } else if (in.ok) {
                std::fprintf(stderr, "Stadimeter: saved photograph of %d x %d at %d bits refused\n", p.width, p.height, p.bits);
                in.ok = false; // its rows' length is unknown: nothing after it can be found
            }
        }
        in.I32(s.photoPlatform);
        TakeReal(in, s.photoBearing);
        TakeReal(in, s.photoFieldOfView);
        // A negative index keeps that field's default, and reading carries on with the next field.
        int32_t v = 0;
        if (in.I32(v) && v >= 0)
            s.country = v;
        if (in.I32(v) && v >= 0)
            s.classPosition = v;
        // A finite size outside the limits is pulled in, not refused: 5 becomes 1 and 0 becomes
        // 0.01.
        if (TakeReal(in, s.size))
            s.size = std::fmin(std::fmax(s.size, 0.01), 1.0);
        TakeReal(in, s.angle);
    }
    if (!in.ok)
        std::fprintf(stderr, "Stadimeter: saved block ends early, defaults kept for the rest\n");
    out = std::move(s);
    return in.ok;
}

bool ReadStadimeterBlock(const uint8_t* bytes, size_t size, StadimeterSaved& out)
{
    MemorySaveStream stream(bytes, size);
    return ReadStadimeterBlock(stream, out);
}
