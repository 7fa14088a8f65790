// The stadimeter's block in saved games: whether the station was ever shown, then the
// photograph window (the halves' offsets, range, target height, the photograph's pixels and the
// renderer's photograph fields) and the chosen country, class, size and angle. Little-endian.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

class SaveStreamInterface;

struct StadimeterPhoto {
    int32_t width = 0, height = 0;
    int32_t bits = 16, kind = 1;
    std::vector<uint8_t> rows; // height rows of width x bits / 8 bytes
};

struct StadimeterSaved {
    bool wasActive = false;
    int32_t leftOffset = 0, rightOffset = 0;
    double range = 0, targetHeight = 0;
    bool hasPhoto = false;
    StadimeterPhoto photo;
    int32_t photoPlatform = -1;
    double photoBearing = 0, photoFieldOfView = 0;
    int32_t country = 0, classPosition = 0;
    double size = 0.75, angle = 90;
};

// A photograph is at most this wide and high.
constexpr int32_t kMaxPhotoSide = 2048;

std::vector<uint8_t> WriteStadimeterBlock(const StadimeterSaved& saved);
// Reads what the stream holds; a block that ends early keeps the defaults for the rest (false,
// with a debug line). A photograph larger than 2048 x 2048, of a pixel size other than 8, 16, 24
// or 32 bits, or whose rows are not all there, is dropped (no photograph) and what follows it is
// not read.
bool ReadStadimeterBlock(SaveStreamInterface& stream, StadimeterSaved& out);
bool ReadStadimeterBlock(const uint8_t* bytes, size_t size, StadimeterSaved& out);
