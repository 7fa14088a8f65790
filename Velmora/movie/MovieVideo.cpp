// Frame dispatch and the palettized frames of kinds 1 and 2.
#include "Velmora/movie/MovieVideo.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Velmora/movie/MovieCodecs.h"
#include "Velmora/movie/MovieColour.h"
#include "Velmora/movie/MovieStream.h"

namespace {

// Turns queued movie frames into 16-bit pixels in the control's target. DecodeVideoFrame
// dispatches on the frame's kind: kind 1 unpacks a whole 8-bit picture and rebuilds the pixel
// table from its palette, kind 2 builds the next picture from 4 x 4 blocks, and both leave through
// OutputTgvPicture. Kinds 3 to 7 are size-checked here and handed to the transform decoders. The
// stream's TgvState carries the pictures from frame to frame, so a kind-2 frame needs an earlier
// kind-1 frame. Sizes and counts are checked against the payload or buffers before they are used.
uint32_t Read16(const uint8_t* p) { return p[0] | p[1] << 8; }

// Field i of width w (at most 25 bits) of a little-endian bit area, zeros past its end.
uint32_t BitField(const uint8_t* area, size_t bytes, size_t i, uint32_t w)
{
    // The field may start at any of 8 bit positions in its first byte, so 4 bytes hold it only
    // while 7 + w is at most 32. That is where the limit of 25 comes from.
    const size_t bit = i * w;
    uint32_t word = 0;
    for (size_t k = 0; k < 4; ++k)
        if (bit / 8 + k < bytes)
            word |= static_cast<uint32_t>(area[bit / 8 + k]) << (8 * k);
    return (word >> (bit % 8)) & ((1u << w) - 1);
}

// Moves bit 9 up to the sign bit and shifts back, which copies the sign down: 0x3FC becomes -4 and
// 0x1FF stays 511.
int32_t Signed10(uint32_t v) { return static_cast<int32_t>(v << 22) >> 22; }

} // namespace

// Each command gives l literals to take from the input, then n bytes to repeat from d bytes back
// in the output. Only an end command (0xFC to 0xFF) gives success, so input that merely runs out
// is refused. On failure, out may already hold part of the picture.
int64_t ExpandBackReferences(const uint8_t* data, size_t size, uint8_t* out, size_t capacity)
{
    size_t in = 0, used = 0;
    if (size < 2)
        return -1;
    in = (data[0] & 1) ? 5 : 2;
    in += 3; // the uncompressed size: the caller's capacity rules
    auto literals = [&](size_t n) {
        if (in + n > size || used + n > capacity)
            return false;
        std::memcpy(out + used, data + in, n);
        in += n, used += n;
        return true;
    };
    auto copy = [&](size_t n, size_t distance) {
        if (distance > used || used + n > capacity)
            return false;
        // Byte by byte on purpose: the source may overlap bytes this same copy writes. With
        // distance 1 and n = 4, one 'a' becomes four more, which memcpy could not promise.
        for (size_t k = 0; k < n; ++k, ++used)
            out[used] = out[used - distance];
        return true;
    };
    while (in < size) {
        const uint8_t b0 = data[in];
        size_t l = 0, n = 0, d = 0, command = 1;
        if (b0 < 0x80) {
            if (in + 2 > size)
                return -1;
            const uint8_t b1 = data[in + 1];
            // Reaches 1 to 1024 bytes back for 3 to 10 bytes. For 0x05 0x00: l = 1, n = 1 + 3 = 4,
            // d = 0 + 0 + 1 = 1.
            command = 2, l = b0 & 3, n = ((b0 >> 2) & 7) + 3, d = ((b0 >> 5) & 3) * 256 + b1 + 1;
        } else if (b0 < 0xC0) {
            if (in + 3 > size)
                return -1;
            const uint8_t b1 = data[in + 1], b2 = data[in + 2];
            command = 3, l = (b1 >> 6) & 3, n = (b0 & 0x3F) + 4, d = (b1 & 0x3F) * 256 + b2 + 1;
        } else if (b0 < 0xE0) {
            if (in + 4 > size)
                return -1;
            const uint8_t b1 = data[in + 1], b2 = data[in + 2], b3 = data[in + 3];
            // Bit 4 of b0 adds 16 x 4096 = 65536 to the distance, so this form reaches up to
            // 131072 bytes back.
            command = 4, l = b0 & 3, n = ((b0 >> 2) & 3) * 256 + b3 + 5, d = (b0 & 0x10) * 4096 + b1 * 256 + b2 + 1;
        } else if (b0 < 0xFC) {
            // Literals only, in runs of 4 to 112; n stays 0, which makes the step below leave out
            // the copy.
            l = ((b0 & 0x1F) + 1) * 4;
        } else {
            in += 1;
            return literals(b0 & 3) ? static_cast<int64_t>(used) : -1;
        }
        in += command;
        if (!literals(l) || (n && !copy(n, d)))
            return -1;
    }
    return -1; // no end command
}

// Both pictures get the same size here, because the delta decoder swaps them and writes either one
// without resizing. Bytes the packed data does not reach stay 0.
bool DecodeTgvKeyFrame(MovieStream& s, int32_t width, int32_t height, const uint8_t* data, size_t size)
{
    TgvState& t = s.tgv;
    // Rounded up to a multiple of 16 so that pixels / 16 is a whole count of blocks: 10 x 3 gives
    // 30, then 32.
    const size_t pixels = (static_cast<size_t>(width) * static_cast<size_t>(height) + 15) & ~size_t(15);
    try {
        t.current.assign(pixels, 0);
        t.previous.assign(pixels, 0);
        t.blockIndices.assign(pixels / 16, 0);
    } catch (const std::bad_alloc&) {
        t = TgvState();
        return false;
    }
    // Indices kept from before belong to another picture, so a delta frame may not reuse them
    // until one has brought its own.
    t.width = width, t.height = height, t.haveIndices = false;
    if (ExpandBackReferences(data, size, t.current.data(), pixels) < 0) {
        MovieDebug(s, "movie: a key frame's picture data is damaged; the frame is skipped\n");
        return false;
    }
    return true;
}

// Payload order: four 16-bit counts, 4 bytes not read here, the vectors, r raw blocks of 16 bytes,
// k packed blocks of 8 bytes, and b-bit indices, one per block. An index below v picks a vector,
// the next r pick raw blocks, and the next k packed ones.
bool DecodeTgvDeltaFrame(MovieStream& s, const uint8_t* p, size_t size)
{
    TgvState& t = s.tgv;
    if (t.width <= 0 || t.width % 4 || t.height % 4 || size < 12) {
        MovieDebug(s, "movie: a delta frame without a key frame of whole blocks; the frame is skipped\n");
        return false;
    }
    const uint32_t v = Read16(p), r = Read16(p + 2), k = Read16(p + 4), b = Read16(p + 6);
    const size_t blocksAcross = static_cast<size_t>(t.width) / 4, blocks = blocksAcross * static_cast<size_t>(t.height) / 4;
    // Two 10-bit fields per vector, rounded up to 4 bytes: 1 vector takes 51 / 8 = 6, cut to 4; 2
    // vectors take 71 / 8 = 8.
    const size_t vectorBytes = ((20 * static_cast<size_t>(v) + 31) / 8) & ~size_t(3);
    const size_t rawAt = 12 + vectorBytes, packedAt = rawAt + 16 * static_cast<size_t>(r), indexAt = packedAt + 8 * static_cast<size_t>(k);
    const size_t indexBytes = (blocks * b + 7) / 8;
    // The indices come last, so their end bounds all the areas before them. An index width of 0
    // means the previous delta frame's indices are used again, which needs one to exist.
    if (b > 12 || indexAt + indexBytes > size || (b * blocks == 0 && !t.haveIndices)) {
        MovieDebug(s, "movie: a delta frame with bad counts; the frame is skipped\n");
        return false;
    }
    try {
        t.vectorOffsets.resize(v);
        t.blockData.resize((static_cast<size_t>(r) + k) * 16);
    } catch (const std::bad_alloc&) {
        return false;
    }
    std::vector<int32_t> vx(v), vy(v);
    for (uint32_t i = 0; i < v; ++i) {
        vx[i] = Signed10(BitField(p + 12, vectorBytes, 2 * i, 10));
        vy[i] = Signed10(BitField(p + 12, vectorBytes, 2 * i + 1, 10));
    }
    if (r > 0) // an empty vector's data may be null, which memcpy never takes
        std::memcpy(t.blockData.data(), p + rawAt, 16 * static_cast<size_t>(r));
    for (uint32_t i = 0; i < k; ++i) {
        const uint8_t* q = p + packedAt + 8 * i;
        // The cast keeps a high q[7] from being shifted into the sign bit of an int.
        const uint32_t word = q[4] | q[5] << 8 | q[6] << 16 | static_cast<uint32_t>(q[7]) << 24;
        uint8_t* block = t.blockData.data() + 16 * (static_cast<size_t>(r) + i);
        for (int32_t j = 0; j < 16; ++j)
            block[j] = q[(word >> (2 * (15 - j))) & 3];
    }
    std::vector<int32_t> indices(blocks);
    if (b * blocks != 0) {
        for (size_t i = 0; i < blocks; ++i)
            indices[i] = static_cast<int32_t>(BitField(p + indexAt, indexBytes, i, b));
    } else {
        std::copy(t.blockIndices.begin(), t.blockIndices.begin() + static_cast<std::ptrdiff_t>(blocks), indices.begin());
    }
    // The new picture goes where the picture before last was; the last stays as the reference.
    const size_t width = static_cast<size_t>(t.width);
    // A frame given up halfway spoils only this older picture, which the next delta frame
    // overwrites block by block.
    std::vector<uint8_t>& out = t.previous;
    const std::vector<uint8_t>& ref = t.current;
    for (size_t i = 0; i < blocks; ++i) {
        const int64_t bx = static_cast<int64_t>(i % blocksAcross) * 4, by = static_cast<int64_t>(i / blocksAcross) * 4;
        const uint32_t index = static_cast<uint32_t>(indices[i]);
        uint8_t* dst = out.data() + by * static_cast<int64_t>(width) + bx;
        if (index < v) {
            const int64_t sx = bx + vx[index], sy = by + vy[index];
            // The whole 4 x 4 source must lie inside the reference. In a picture 8 wide, block x =
            // 0 with vector 8 fails, as 8 + 4 > 8.
            if (sx < 0 || sy < 0 || sx + 4 > t.width || sy + 4 > t.height) {
                MovieDebug(s, "movie: a motion vector points outside the picture; the frame is skipped\n");
                return false;
            }
            const uint8_t* src = ref.data() + sy * static_cast<int64_t>(width) + sx;
            for (int32_t row = 0; row < 4; ++row)
                std::memcpy(dst + row * width, src + row * width, 4);
        } else if (index - v < r + k) {
            const uint8_t* src = t.blockData.data() + 16 * static_cast<size_t>(index - v);
            for (int32_t row = 0; row < 4; ++row)
                std::memcpy(dst + row * width, src + 4 * row, 4);
        } else {
            MovieDebug(s, "movie: a block index beyond the frame's blocks; the frame is skipped\n");
            return false;
        }
    }
    // Only after the last block has passed: until then a refused frame leaves the current picture
    // and the kept indices as they were.
    t.current.swap(t.previous);
    std::copy(indices.begin(), indices.end(), t.blockIndices.begin());
    t.haveIndices = true;
    return true;
}

// Needs an 8-bit palette and the control's bit counts and shifts. In 5-6-5, grey 44 becomes 5 <<
// 11 | 11 << 5 | 5 = 0x2965; doubled, the entry is 0x29652965, one pixel in each half.
void BuildTgvPixelTable(MovieStream& s)
{
    MovieControl& c = *s.control;
    for (int32_t i = 0; i < 256; ++i) {
        const uint32_t red = c.palette[3 * i], green = c.palette[3 * i + 1], blue = c.palette[3 * i + 2];
        uint32_t entry = (red >> (8 - c.redBits)) << c.redShift | (green >> (8 - c.greenBits)) << c.greenShift |
                         (blue >> (8 - c.blueBits)) << c.blueShift;
        entry &= 0xFFFF;
        if (c.flags & kMovieDoubleWidth)
            entry |= entry << 16;
        c.pixelTable[i] = entry;
    }
}

void OutputTgvPicture(MovieStream& s, uint16_t* target, int32_t pitch)
{
    const TgvState& t = s.tgv;
    const uint32_t* table = s.control->pixelTable;
    // Must match the flag the table was built with: entries made without doubling have a zero
    // upper half, and the second pixel of each pair would come out 0.
    const bool doubled = (s.control->flags & kMovieDoubleWidth) != 0;
    for (int32_t y = 0; y < t.height; ++y) {
        const uint8_t* row = t.current.data() + static_cast<size_t>(y) * static_cast<size_t>(t.width);
        uint16_t* out = target + static_cast<size_t>(y) * static_cast<size_t>(pitch);
        if (doubled) {
            for (int32_t x = 0; x < t.width; ++x) {
                const uint32_t e = table[row[x]];
                out[2 * x] = static_cast<uint16_t>(e);
                out[2 * x + 1] = static_cast<uint16_t>(e >> 16);
            }
        } else {
            for (int32_t x = 0; x < t.width; ++x)
                out[x] = static_cast<uint16_t>(table[row[x]]);
        }
    }
}

void SetUpMovieVideo(MovieStream& s) { BuildMovieColourTables(s.colour, *s.control); }

namespace {

// Kinds 3 to 7: the frame header's size must fit the buffers as the output places it.
bool DecodeTransformFrame(MovieStream& s, const MovieVideoEntry& e)
{
    MovieControl& c = *s.control;
    // Kinds 3 and 4 have their size at the start of an 8-byte header; kinds 5 to 7 have it 8 bytes
    // into a 16-byte one.
    const bool intra = e.kind <= 4;
    const size_t header = intra ? 8 : 16;
    if (e.size < header)
        return false;
    const uint8_t* size = e.payload + (intra ? 0 : 8);
    // Read as signed, so a stored 0x8000 or more turns negative and is refused below.
    const int32_t width = static_cast<int16_t>(Read16(size)), height = static_cast<int16_t>(Read16(size + 2));
    const int32_t across = intra && (c.flags & kMovieDoubleWidth) ? 2 : 1, down = intra && (c.flags & kMovieDoubleHeight) ? 2 : 1;
    if (width <= 0 || height <= 0 || width * across > s.bufferWidth || height * down > s.bufferHeight) {
        MovieDebug(s, "movie: a %d x %d frame does not fit the %d x %d buffers; the frame is skipped\n", width, height, s.bufferWidth,
                   s.bufferHeight);
        return false;
    }
    if (!c.target)
        return false;
    BuildMovieColourTables(s.colour, c);
    if (!intra) {
        if (!DecodeMotionPicture(s, e.payload, e.size, e.kind))
            return false;
        c.width = width, c.height = height;
        ConvertMotionPicture(s, e.kind, c.target, width);
        FinishMotionPicture(s, e.kind);
        return true;
    }
    c.width = width, c.height = height;
    MovieFrameOutput out;
    out.target = c.target;
    out.width = width, out.height = height;
    out.doubled = across == 2;
    // Doubled height makes the step two buffer rows: 320 wide with both doublings gives 320 x 2 x
    // 2 = 1280 pixels.
    out.rowStep = width * across * down;
    const uint8_t q = e.payload[4];
    if (e.kind == 3)
        return DecodeKind3Frame(s, q, e.payload + 8, e.size - 8, out);
    return DecodeKind4Frame(s, q, (e.payload[7] & 2) != 0, e.payload + 8, e.size - 8, out);
}

} // namespace

bool DecodeVideoFrame(MovieStream& s, const MovieVideoEntry& e)
{
    MovieControl& c = *s.control;
    s.kind = e.kind;
    const int32_t across = (c.flags & kMovieDoubleWidth) ? 2 : 1;
    if (e.kind == 1) {
        if (e.size < 12)
            return false;
        const int32_t width = static_cast<int32_t>(Read16(e.payload)), height = static_cast<int32_t>(Read16(e.payload + 2));
        const uint32_t entries = Read16(e.payload + 6);
        // Unlike the other faults, this one ends the movie instead of skipping a frame. It also
        // keeps the palette loop within 256 x 3 bytes.
        if (entries > 256) {
            MovieDebug(s, "movie: a palette of %u entries; the movie ends here\n", entries);
            s.pending = kChunkEnd;
            s.ended = true;
            s.videoEnded = true;
            return false;
        }
        if (12 + 3 * entries > e.size)
            return false;
        if (width <= 0 || height <= 0 || width * across > s.bufferWidth || height > s.bufferHeight) {
            MovieDebug(s, "movie: a %d x %d frame does not fit the %d x %d buffers; the frame is skipped\n", width, height, s.bufferWidth,
                       s.bufferHeight);
            return false;
        }
        for (uint32_t i = 0; i < 3 * entries; ++i)
            c.palette[i] = static_cast<uint8_t>(std::min(e.payload[12 + i] * c.brightness / 100, 255));
        c.width = width, c.height = height;
        if (!DecodeTgvKeyFrame(s, width, height, e.payload + 12 + 3 * entries, e.size - 12 - 3 * entries))
            return false;
        BuildTgvPixelTable(s);
    } else if (e.kind == 2) {
        // Kind 2 carries neither size nor palette; it relies on the size check and pixel table of
        // the last key frame.
        if (!DecodeTgvDeltaFrame(s, e.payload, e.size))
            return false;
    } else if (e.kind >= 3 && e.kind <= 7) {
        return DecodeTransformFrame(s, e);
    } else {
        MovieDebug(s, "movie: frames of kind %d are not decoded; the frame is skipped\n", e.kind);
        return false;
    }
    // Checked after decoding, so the 8-bit pictures advance even without a target and the next
    // delta frame still finds its reference.
    if (!c.target)
        return false;
    OutputTgvPicture(s, c.target, s.tgv.width * across);
    return true;
}
