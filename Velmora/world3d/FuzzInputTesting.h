// Numbers taken one by one from a fuzz target's input; past its end every read is 0.
#pragma once
#include <cstddef>
#include <cstdint>

struct FuzzInput {
    const uint8_t* p;
    size_t left;
    uint8_t Byte()
    {
        if (!left)
            return 0;
        --left;
        return *p++;
    }
    int16_t Word() { return static_cast<int16_t>(Byte() | Byte() << 8); }
};
