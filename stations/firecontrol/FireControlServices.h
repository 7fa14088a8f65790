// What the fire-control model needs from its host, handed in once: the per-submarine texts, the
// debugger output and the host's random numbers. Every member may be null.
#pragma once
#include <cstdarg>
#include <cstdint>
#include <string>

struct FireControlServices {
    std::string (*subText)(int32_t id) = nullptr; // per-submarine text, "" when missing
    void (*log)(const char* line) = nullptr;      // debugger output
    int32_t (*random)() = nullptr;                // 0..32767 (host service 430)
    void (*playSound)(const char* name) = nullptr; // a one-shot sound effect
};

// A formatted debug line through the services' log (nothing without one).
void FireControlLog(const FireControlServices& services, const char* format, ...) __attribute__((format(printf, 2, 3)));
