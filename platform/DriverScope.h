// The OpenGL driver that SDL loads keeps some of what it allocates (displays, compiled shaders,
// names) until the process ends, and SDL may unload the driver before the leak checker looks, so
// the checker cannot even see who owns it. Calls into the driver run inside a DriverScope, which
// tells the leak checker to leave what they allocate alone.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define VELMORA_LEAK_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELMORA_LEAK_CHECKER 1
#endif
#endif
#ifdef VELMORA_LEAK_CHECKER
#include <sanitizer/lsan_interface.h>
#endif

namespace platform {

struct DriverScope {
#ifdef VELMORA_LEAK_CHECKER
    DriverScope() { __lsan_disable(); }
    ~DriverScope() { __lsan_enable(); }
#else
    DriverScope() {}
    ~DriverScope() {}
#endif
    DriverScope(const DriverScope&) = delete;
    DriverScope& operator=(const DriverScope&) = delete;
};

} // namespace platform
