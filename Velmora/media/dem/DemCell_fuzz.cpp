// Fuzzes the cell decoders. Input: a form byte (bit 0 packed, bit 1 differences), rows, columns,
// for a packed form 256 one-byte counts, then the coded bytes.
#include "Velmora/media/dem/DemCoding.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    DemCellForm form{(data[0] & 1) != 0, (data[0] & 2) != 0};
    int rows = data[1];
    int columns = data[2];
    size_t pos = 3;
    DemHuffmanTree tree;
    DemHuffmanCodes codes;
    if (form.huffman) {
        if (size < pos + 256)
            return 0;
        uint32_t counts[257] = {};
        for (int i = 0; i < 256; ++i)
            counts[i] = data[pos + i];
        pos += 256;
        BuildDemHuffmanTree(counts, tree);
        BuildDemHuffmanCodes(tree, codes);
    }
    std::vector<int16_t> samples(static_cast<size_t>(rows) * columns + 1);
    std::vector<uint8_t> scratch;
    if (!DecodeDemCell(form, &tree, data + pos, size - pos, rows, columns, samples.data(), scratch))
        return 0;
    // What decodes must code again to the same samples (or be refused for its size).
    std::vector<uint8_t> coded;
    if (!EncodeDemCell(form, &codes, samples.data(), rows, columns, coded, scratch))
        return 0;
    std::vector<int16_t> again(samples.size());
    if (!DecodeDemCell(form, &tree, coded.data(), coded.size(), rows, columns, again.data(), scratch))
        std::abort();
    for (size_t i = 0; i + 1 < samples.size(); ++i)
        if (again[i] != samples[i])
            std::abort();
    return 0;
}
