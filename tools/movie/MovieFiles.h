// The files the movie tools write: 24-bit pictures and 16-bit wave files.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// 0x00RRGGBB pixels, top row first.
bool WriteFrameBmp(const std::string& path, const std::vector<uint32_t>& pixels, int32_t width, int32_t height);
// 16-bit pixels of the pixel mode (0 X1R5G5B5, 1 R5G6B5), expanded as screenshots expand them.
bool WriteFrameBmp16(const std::string& path, const uint16_t* pixels, int32_t width, int32_t height, int32_t pixelMode);
bool WriteWave16(const std::string& path, const std::vector<int16_t>& samples, int32_t channels, int32_t rate);
// A whole decimal number in low..high.
bool ParseToolNumber(const char* text, int32_t low, int32_t high, int32_t* out);
