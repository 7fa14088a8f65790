// Cell codings of the elevation database: difference codes, raw samples and Huffman packing.
#include "Velmora/media/dem/DemCoding.h"

// Turns the samples of one cell into a byte stream, raw or as differences, optionally packs that
// stream with Huffman codes, and reverses both steps. EncodeDemCell writes the stream first and
// packs it second; DecodeDemCell unpacks into scratch and then reads samples from there. Writer
// and reader must build their trees from the same counts, because the codes are nothing but paths
// through the tree. Failures come back as false or 0, and an output buffer can then hold part of a
// result.
size_t EncodeDemDifference(uint16_t difference, uint8_t out[2])
{
    unsigned sign = (difference & 0x8000u) ? 1u : 0u;
    // A negative difference is stored as its complement, so -1 has magnitude 0 and -64 has
    // magnitude 63. That makes the one-byte range -64..63 and the two-byte range -16384..16383,
    // with no second code for zero.
    unsigned magnitude = sign ? (~difference & 0xFFFFu) : difference;
    if (magnitude < 64) {
        out[0] = static_cast<uint8_t>((sign << 6) | magnitude);
        return 1;
    }
    if (magnitude > 0x3FFF)
        return 0;
    out[0] = static_cast<uint8_t>(0x80u | (magnitude & 0x7Fu));
    // The low six bits take magnitude bits 7 to 12, bit 6 takes the sign and bit 7 takes magnitude
    // bit 13. For 8192 (0x2000) the bytes are 0x80 0x80; for -65, magnitude 64, they are 0xC0
    // 0x40.
    out[1] = static_cast<uint8_t>(((magnitude >> 7) & 0x3Fu) | (sign << 6) | (((magnitude >> 13) & 1u) << 7));
    return 2;
}

bool DecodeDemDifference(const uint8_t* bytes, size_t count, size_t& pos, uint16_t& difference)
{
    if (pos >= count)
        return false;
    unsigned first = bytes[pos++];
    unsigned magnitude;
    unsigned sign;
    if (first & 0x80u) {
        // pos has already moved past the first byte here, so after a failure it doesn't mark the
        // start of the cut code.
        if (pos >= count)
            return false;
        unsigned second = bytes[pos++];
        magnitude = (first & 0x7Fu) | ((second & 0x3Fu) << 7) | (((second >> 7) & 1u) << 13);
        sign = (second >> 6) & 1u;
    } else {
        magnitude = first & 0x3Fu;
        sign = (first >> 6) & 1u;
    }
    // The complement sets the bits above 16 as well, and the cast drops them: magnitude 0 with the
    // sign set becomes 0xFFFF, which is -1.
    difference = static_cast<uint16_t>(sign ? ~magnitude : magnitude);
    return true;
}

bool DeltaEncodeDemCell(const int16_t* samples, int rows, int columns, std::vector<uint8_t>& out)
{
    if (rows <= 0 || columns <= 0)
        return false;
    uint16_t first = static_cast<uint16_t>(samples[0]);
    out.push_back(static_cast<uint8_t>(first & 0xFF));
    out.push_back(static_cast<uint8_t>(first >> 8));
    uint8_t code[2];
    for (int r = 0; r < rows; ++r) {
        const int16_t* row = samples + static_cast<size_t>(r) * columns;
        for (int c = (r == 0 ? 1 : 0); c < columns; ++c) {
            // A row's first sample follows the first sample of the row above, not the last.
            int16_t previous = c == 0 ? row[-columns] : row[c - 1];
            // Subtracting modulo 65536 keeps steps across the end of the range small: from 32767
            // to -32768 is 0x8000 - 0x7FFF = 1. The decoder's addition wraps the same way.
            uint16_t d = static_cast<uint16_t>(static_cast<uint16_t>(row[c]) - static_cast<uint16_t>(previous));
            size_t n = EncodeDemDifference(d, code);
            if (n == 0)
                return false;
            out.insert(out.end(), code, code + n);
        }
    }
    return true;
}

bool DeltaDecodeDemCell(const uint8_t* bytes, size_t count, int rows, int columns, int16_t* samples)
{
    // The first sample is stored whole in two bytes, so a 1 x 1 cell needs exactly those two and
    // no difference code.
    if (rows <= 0 || columns <= 0 || count < 2)
        return false;
    size_t pos = 2;
    samples[0] = static_cast<int16_t>(bytes[0] | (bytes[1] << 8));
    for (int r = 0; r < rows; ++r) {
        int16_t* row = samples + static_cast<size_t>(r) * columns;
        for (int c = (r == 0 ? 1 : 0); c < columns; ++c) {
            uint16_t d;
            if (!DecodeDemDifference(bytes, count, pos, d))
                return false;
            int16_t previous = c == 0 ? row[-columns] : row[c - 1];
            row[c] = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint16_t>(previous) + d));
        }
    }
    return true;
}

void RawEncodeDemCell(const int16_t* samples, int rows, int columns, std::vector<uint8_t>& out)
{
    // Negative sizes count as zero, since converting them straight to size_t would give a huge
    // loop count.
    size_t n = static_cast<size_t>(rows > 0 ? rows : 0) * static_cast<size_t>(columns > 0 ? columns : 0);
    for (size_t i = 0; i < n; ++i) {
        uint16_t v = static_cast<uint16_t>(samples[i]);
        out.push_back(static_cast<uint8_t>(v & 0xFF));
        out.push_back(static_cast<uint8_t>(v >> 8));
    }
}

bool RawDecodeDemCell(const uint8_t* bytes, size_t count, int rows, int columns, int16_t* samples)
{
    if (rows <= 0 || columns <= 0)
        return false;
    size_t n = static_cast<size_t>(rows) * static_cast<size_t>(columns);
    if (count < 2 * n)
        return false;
    for (size_t i = 0; i < n; ++i)
        samples[i] = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return true;
}

void BuildDemHuffmanTree(const uint32_t* frequencies, DemHuffmanTree& tree)
{
    auto& nodes = tree.nodes;
    nodes = {};
    for (int i = 0; i < 256; ++i)
        nodes[i].weight = frequencies[i];
    nodes[kDemEndOfCell].weight = 1;
    // The sentinel's maximal weight lets both picks start on it, so the first live node found
    // displaces it without a special case.
    nodes[kDemHuffmanSentinel].weight = 0xFFFFFFFFu;
    int made = kDemHuffmanSymbols;
    // 257 leaves need at most 256 merges, which fill nodes 257 to 512 and stop short of the
    // sentinel.
    while (made < kDemHuffmanSentinel) {
        int first = kDemHuffmanSentinel;
        int second = kDemHuffmanSentinel;
        for (int i = 0; i < made; ++i) {
            uint32_t w = nodes[i].weight;
            if (w == 0)
                continue;
            // Strictly smaller only: of equal weights the lower-numbered node keeps its place.
            if (w < nodes[first].weight) {
                second = first;
                first = i;
            } else if (w < nodes[second].weight) {
                second = i;
            }
        }
        // With fewer than two live nodes left there is nothing to merge, and the last node made is
        // the root.
        if (second == kDemHuffmanSentinel)
            break;
        DemHuffmanNode& node = nodes[made];
        node.weight = nodes[first].weight + nodes[second].weight; // 32-bit, as the file's writer summed
        node.left = static_cast<int16_t>(first);
        node.right = static_cast<int16_t>(second);
        // Weight 0 marks a node as merged, just as it marks a byte that doesn't occur, so later
        // scans skip both. The weights therefore don't survive the build.
        nodes[first].weight = 0;
        nodes[second].weight = 0;
        ++made;
    }
    tree.root = made - 1;
}

void BuildDemHuffmanCodes(const DemHuffmanTree& tree, DemHuffmanCodes& codes)
{
    codes = {};
    struct Step {
        int node;
        uint64_t bits;
        int length;
    };
    // Depth-first walk with an explicit stack; the tree has at most 513 nodes.
    std::vector<Step> stack;
    stack.push_back({tree.root, 0, 0});
    while (!stack.empty()) {
        Step s = stack.back();
        stack.pop_back();
        if (s.node < 0 || s.node >= kDemHuffmanSentinel)
            continue;
        if (s.node < kDemHuffmanSymbols) {
            // The end symbol alone at the root has a code of length 0 and codes nothing.
            if (s.length > 0 && s.length <= 64)
                codes[s.node] = {s.bits, static_cast<uint16_t>(s.length)};
            continue;
        }
        // A code has to fit in 64 bits, so symbols below this depth keep length 0 and can't be
        // encoded. The decoder walks the tree itself and has no such limit.
        if (s.length >= 64)
            continue;
        const DemHuffmanNode& n = tree.nodes[s.node];
        stack.push_back({n.left, s.bits << 1, s.length + 1});
        stack.push_back({n.right, (s.bits << 1) | 1u, s.length + 1});
    }
}

namespace {

// Appends bits to a vector, most significant first. m_fill counts the bits used in the last byte,
// and 0 means that the next bit opens a new one. The limit covers bytes added by this writer, not
// what the vector held before.
class BitWriter {
public:
    BitWriter(std::vector<uint8_t>& out, size_t maxBytes) : m_out(out), m_start(out.size()), m_max(maxBytes) {}
    bool Put(uint64_t bits, int length)
    {
        for (int i = length - 1; i >= 0; --i) {
            if (m_fill == 0) {
                if (m_out.size() - m_start >= m_max)
                    return false;
                m_out.push_back(0);
            }
            if ((bits >> i) & 1u)
                m_out.back() |= static_cast<uint8_t>(0x80u >> m_fill);
            m_fill = (m_fill + 1) & 7;
        }
        return true;
    }

private:
    std::vector<uint8_t>& m_out;
    size_t m_start;
    size_t m_max;
    int m_fill = 0;
};

} // namespace

bool HuffmanEncodeDemCell(const DemHuffmanCodes& codes, const uint8_t* bytes, size_t count,
                          std::vector<uint8_t>& out, size_t maxOut)
{
    BitWriter writer(out, maxOut);
    for (size_t i = 0; i < count; ++i) {
        const DemHuffmanCode& code = codes[bytes[i]];
        // A byte without a code would add no bits and vanish from the stream unnoticed, so it
        // fails the whole cell.
        if (code.length == 0 || !writer.Put(code.bits, code.length))
            return false;
    }
    const DemHuffmanCode& end = codes[kDemEndOfCell];
    if (end.length == 0)
        return false;
    return writer.Put(end.bits, end.length);
}

bool HuffmanDecodeDemCell(const DemHuffmanTree& tree, const uint8_t* bytes, size_t count,
                          std::vector<uint8_t>& out, size_t maxOut)
{
    out.clear();
    int root = tree.root;
    if (root < 0 || root >= kDemHuffmanSentinel)
        return false;
    if (root < kDemHuffmanSymbols)
        return root == kDemEndOfCell; // a tree of the end symbol alone holds only empty cells
    int node = root;
    for (size_t i = 0; i < count; ++i) {
        unsigned byte = bytes[i];
        for (int bit = 7; bit >= 0; --bit) {
            const DemHuffmanNode& n = tree.nodes[node];
            // The node carries over from one byte to the next, so a code may straddle them.
            node = ((byte >> bit) & 1u) ? n.right : n.left;
            if (node < 0 || node >= kDemHuffmanSentinel)
                return false;
            if (node >= kDemHuffmanSymbols)
                continue;
            // Returning at the end code leaves padding bits and later bytes unread.
            if (node == kDemEndOfCell)
                return true;
            if (out.size() >= maxOut)
                return false;
            out.push_back(static_cast<uint8_t>(node));
            node = root;
        }
    }
    return false;
}

bool EncodeDemCell(const DemCellForm& form, const DemHuffmanCodes* codes, const int16_t* samples, int rows,
                   int columns, std::vector<uint8_t>& out, std::vector<uint8_t>& scratch)
{
    out.clear();
    if (rows <= 0 || columns <= 0 || !samples)
        return false;
    // Unpacked forms write straight into out. In a packed form scratch and out must be different
    // vectors, because packing appends to one while reading the other.
    std::vector<uint8_t>& stream = form.huffman ? scratch : out;
    stream.clear();
    if (form.delta) {
        if (!DeltaEncodeDemCell(samples, rows, columns, stream))
            return false;
    } else {
        RawEncodeDemCell(samples, rows, columns, stream);
    }
    if (form.huffman) {
        if (!codes || !HuffmanEncodeDemCell(*codes, scratch.data(), scratch.size(), out, kDemMaxCodedBytes))
            return false;
    }
    return !out.empty() && out.size() <= kDemMaxCodedBytes;
}

bool DecodeDemCell(const DemCellForm& form, const DemHuffmanTree* tree, const uint8_t* bytes, size_t count,
                   int rows, int columns, int16_t* samples, std::vector<uint8_t>& scratch)
{
    if (rows <= 0 || columns <= 0 || !samples || !bytes)
        return false;
    if (form.huffman) {
        // The unpacked stream is never longer than the raw form of the cell.
        size_t limit = 2 * static_cast<size_t>(rows) * static_cast<size_t>(columns);
        // A difference stream takes two bytes for the first sample and at most two for each other
        // one, so the raw size bounds both forms: 7200 bytes for 60 x 60 samples. The input must
        // not lie in scratch, which is cleared before unpacking.
        if (!tree || !HuffmanDecodeDemCell(*tree, bytes, count, scratch, limit))
            return false;
        bytes = scratch.data();
        count = scratch.size();
    }
    if (form.delta)
        return DeltaDecodeDemCell(bytes, count, rows, columns, samples);
    return RawDecodeDemCell(bytes, count, rows, columns, samples);
}
