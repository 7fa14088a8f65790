// The list of adapters, devices and display modes that the display settings offer.
#pragma once
#include <cstdint>

struct AdapterModeEntry {
    int32_t modeIndex;  // index in the device's mode list
    int32_t width;
    int32_t height;
    int32_t pixelKind;  // 2 X8R8G8B8, 1 R5G6B5, 0 any other format
};

struct AdapterDeviceEntry {
    static constexpr int kMaxModes = 20;
    int32_t deviceIndex;
    int32_t modeCount; // at most kMaxModes
    AdapterModeEntry modes[kMaxModes];
    uint8_t windowedCapable;
};

struct AdapterInfo {
    static constexpr int kMaxDevices = 5;
    static constexpr int kDescriptionSize = 256; // at most 255 characters are kept
    int32_t adapterIndex;
    char description[kDescriptionSize];
    int32_t deviceCount;
    AdapterDeviceEntry devices[kMaxDevices];
};

// Adapter, device and mode indices of a display choice.
struct DisplayChoice {
    int32_t adapter = 0;
    int32_t device = 0;
    int32_t mode = 1;
};
