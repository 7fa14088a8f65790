// A session's join password as the host keeps it: a salted digest, never the text, compared in
// a time that does not depend on where an offered password differs.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

std::array<uint8_t, 32> Sha256(const uint8_t* bytes, size_t n);
// Equal bytes, read in full whatever they hold.
bool EqualInConstantTime(const uint8_t* a, const uint8_t* b, size_t n);
void WipeBytes(void* bytes, size_t n);
// Overwrites the text in place (the compiler may not drop the writes), then empties it.
void WipeText(std::string& text);
void WipeBytes(std::vector<uint8_t>& bytes);

class SessionPassword {
public:
    // Keeps the digest of the first `width` characters (what a peer's hello can carry) and wipes
    // the text. An empty text requires none.
    void Set(std::string& clear, size_t width);
    void Clear();
    bool Required() const { return m_required; }
    // True when none is required, or the offer's first `width` characters are the password.
    bool Matches(const std::string& offered) const;

private:
    std::array<uint8_t, 32> Digest(const std::string& text) const;
    bool m_required = false;
    size_t m_width = 0;
    std::array<uint8_t, 16> m_salt{};
    std::array<uint8_t, 32> m_digest{};
};
