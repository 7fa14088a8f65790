// What the decoders of a peer's bytes share: a refusal with its reason, and a text that must end
// inside its fixed-width field.
#pragma once
#include <cstddef>
#include <cstring>
#include <string>

#include "platform/ByteIO.h"

inline bool Refuse(std::string* why, const char* reason)
{
    if (why)
        *why = reason;
    return false;
}

// False when the field runs past the bytes or holds no NUL.
inline bool TerminatedText(platform::ByteReader& r, size_t width, std::string& out)
{
    const uint8_t* p = r.Take(width);
    if (!p)
        return false;
    const void* end = std::memchr(p, 0, width);
    if (!end)
        return false;
    out.assign(reinterpret_cast<const char*>(p), static_cast<size_t>(static_cast<const uint8_t*>(end) - p));
    return true;
}
