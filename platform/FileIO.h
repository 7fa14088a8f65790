// Whole-file reads and writes: every file the project keeps is read and written here.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Reads a whole file (at most maxBytes) into memory; false when it cannot be opened or is larger.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out, size_t maxBytes = size_t(1) << 30);
// Writes a whole file through a temporary file and a rename, so a reader never sees half a file.
// ownerOnly makes it readable by its owner alone (files that hold secrets).
bool WriteWholeFileAtomic(const std::string& path, const void* data, size_t size, bool ownerOnly = false);

} // namespace platform
