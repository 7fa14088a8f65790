// Coding of one elevation cell: difference codes, the byte stream of a cell, and the Huffman
// packing shared by writer and reader. Every decoder is bounded by its input and its output.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// A stored cell record holds a signed 16-bit byte count, so its coded bytes never exceed this.
constexpr size_t kDemMaxCodedBytes = 32767;
constexpr int kDemHuffmanSymbols = 257; // byte values 0..255 and the end-of-cell symbol
constexpr int kDemEndOfCell = 256;
constexpr int kDemHuffmanNodes = 514;   // at most 513 real nodes and the sentinel
constexpr int kDemHuffmanSentinel = 513;

// Codes a 16-bit difference into out (1 or 2 bytes); 0 when its magnitude needs more than 14 bits.
size_t EncodeDemDifference(uint16_t difference, uint8_t out[2]);
// Decodes one difference code starting at bytes[pos]; false when the code runs past count.
bool DecodeDemDifference(const uint8_t* bytes, size_t count, size_t& pos, uint16_t& difference);

// Difference form of a rows x columns cell (samples row-major, row 0 northmost). Appends to out;
// false when a difference can't be coded, since storing it cut would silently change the terrain.
bool DeltaEncodeDemCell(const int16_t* samples, int rows, int columns, std::vector<uint8_t>& out);
// Fills rows x columns samples from a difference stream; false when the stream ends early.
// Bytes after the last sample are ignored.
bool DeltaDecodeDemCell(const uint8_t* bytes, size_t count, int rows, int columns, int16_t* samples);

// Raw form: little-endian int16 samples.
void RawEncodeDemCell(const int16_t* samples, int rows, int columns, std::vector<uint8_t>& out);
bool RawDecodeDemCell(const uint8_t* bytes, size_t count, int rows, int columns, int16_t* samples);

struct DemHuffmanNode {
    uint32_t weight = 0;
    int16_t left = -1;
    int16_t right = -1;
};

struct DemHuffmanTree {
    std::array<DemHuffmanNode, kDemHuffmanNodes> nodes{};
    int root = kDemEndOfCell;
};

// Code bits sit in the low `length` bits of `bits`, first bit most significant. Length 0 means
// the symbol has no code (its count was 0, or it lies deeper than 64 levels).
struct DemHuffmanCode {
    uint64_t bits = 0;
    uint16_t length = 0;
};
using DemHuffmanCodes = std::array<DemHuffmanCode, kDemHuffmanSymbols>;

// Builds the tree from the 256 byte counts (entry 256 of a file's table is not used); of equal
// weights the lower-numbered node is picked first and becomes the left (0) branch.
void BuildDemHuffmanTree(const uint32_t* frequencies, DemHuffmanTree& tree);
void BuildDemHuffmanCodes(const DemHuffmanTree& tree, DemHuffmanCodes& codes);

// Packs a byte stream and the end-of-cell code, most significant bit first, zero-padded.
// Appends to out; false when a byte has no code or the result would exceed maxOut bytes.
bool HuffmanEncodeDemCell(const DemHuffmanCodes& codes, const uint8_t* bytes, size_t count,
                          std::vector<uint8_t>& out, size_t maxOut = kDemMaxCodedBytes);
// Unpacks into out (replaced); false when the input ends before the end-of-cell code or the
// stream would exceed maxOut bytes.
bool HuffmanDecodeDemCell(const DemHuffmanTree& tree, const uint8_t* bytes, size_t count,
                          std::vector<uint8_t>& out, size_t maxOut);

// The flags of a database that decide the form of its cells.
struct DemCellForm {
    bool huffman = false;
    bool delta = true;
};

// Codes one cell in the given form; false when it can't be coded or exceeds kDemMaxCodedBytes.
// scratch holds the stream before packing.
bool EncodeDemCell(const DemCellForm& form, const DemHuffmanCodes* codes, const int16_t* samples, int rows,
                   int columns, std::vector<uint8_t>& out, std::vector<uint8_t>& scratch);
// Decodes the coded bytes of one cell into rows x columns samples; false for a corrupt cell.
bool DecodeDemCell(const DemCellForm& form, const DemHuffmanTree* tree, const uint8_t* bytes, size_t count,
                   int rows, int columns, int16_t* samples, std::vector<uint8_t>& scratch);
