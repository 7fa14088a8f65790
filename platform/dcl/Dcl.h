// Implode and explode of the PKWARE Data Compression Library format, binary mode, with the
// kit's read and write callback interface. Archive members and compressed missions use it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

// Answers of Implode and Explode, as the kit numbers them.
enum DclResult : unsigned {
    kDclNoError = 0,
    kDclInvalidDictSize = 1,
    kDclInvalidMode = 2,
    kDclBadData = 3,
    kDclAbort = 4,
};

constexpr unsigned kDclBinary = 0;
constexpr unsigned kDclAscii = 1; // text mode is not supported: Implode and Explode refuse it
// Work areas callers written for the kit allocate; ours keeps its state itself, so they may be null.
constexpr size_t kDclImplodeWorkSize = 36312;
constexpr size_t kDclExplodeWorkSize = 12596;

// Fills buffer with up to *size bytes and answers how many; 0 means the input is at its end.
using DclReadFunction = unsigned (*)(char* buffer, unsigned* size, void* param);
// Takes *size bytes. Setting *size to 0 stops the run (the call then answers kDclAbort), which
// lets a caller with a bounded destination refuse output that would not fit.
using DclWriteFunction = void (*)(char* buffer, unsigned* size, void* param);

// Compresses everything the read function supplies. type must be kDclBinary; dictionarySize
// 1024, 2048 or 4096.
unsigned Implode(DclReadFunction read, DclWriteFunction write, char* workBuffer, void* param,
                 const unsigned* type, const unsigned* dictionarySize);
// Decompresses one imploded stream up to its end mark. Input that ends early, refers before the
// start of the output or is otherwise malformed answers kDclBadData.
unsigned Explode(DclReadFunction read, DclWriteFunction write, char* workBuffer, void* param);

// Whole-buffer forms: binary mode, 4096-byte dictionary.
bool ImplodeBuffer(const void* data, size_t size, std::vector<uint8_t>& out);
// Fails (out holds what came before the failure) on malformed input or when the output would
// exceed maxOutput bytes.
bool ExplodeBuffer(const void* data, size_t size, std::vector<uint8_t>& out, size_t maxOutput = size_t(256) << 20);

} // namespace platform
