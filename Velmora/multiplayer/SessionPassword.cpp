// The host's join password: salted SHA-256, compared without an early end.
#include "Velmora/multiplayer/SessionPassword.h"

#include <nettle/sha2.h>

#include <random>
#include <vector>

std::array<uint8_t, 32> Sha256(const uint8_t* bytes, size_t n)
{
    sha256_ctx context;
    sha256_init(&context);
    sha256_update(&context, n, bytes);
    std::array<uint8_t, 32> out{};
    sha256_digest(&context, out.size(), out.data());
    // The hash state can still hold the last part of the input, which for a password is its text.
    WipeBytes(&context, sizeof context);
    return out;
}

// Through a volatile pointer, so that the wipe of a buffer about to die is kept.
void WipeBytes(void* bytes, size_t n)
{
    volatile uint8_t* p = static_cast<volatile uint8_t*>(bytes);
    for (size_t i = 0; i < n; ++i)
        p[i] = 0;
}

bool EqualInConstantTime(const uint8_t* a, const uint8_t* b, size_t n)
{
    uint8_t difference = 0;
    // A bit once set in the sum stays set, so a later equal byte cannot hide an earlier
    // difference, and the loop runs n times whatever it finds. Bytes 3 and 0x83 leave 0x80.
    for (size_t i = 0; i < n; ++i)
        difference = static_cast<uint8_t>(difference | (a[i] ^ b[i]));
    return difference == 0;
}

void WipeText(std::string& text)
{
    // Must come before clear(), which sets the length to zero but need not overwrite the
    // characters.
    if (!text.empty())
        WipeBytes(text.data(), text.size());
    text.clear();
}

void WipeBytes(std::vector<uint8_t>& bytes)
{
    if (!bytes.empty())
        WipeBytes(bytes.data(), bytes.size());
}

void SessionPassword::Set(std::string& clear, size_t width)
{
    // Comes before the test for an empty text, so that setting an empty password also drops an
    // earlier one.
    Clear();
    if (clear.empty())
        return;
    std::random_device random;
    for (uint8_t& b : m_salt)
        b = static_cast<uint8_t>(random());
    // Digest reads both the salt and the width, so both must be in place before it is called.
    m_width = width;
    m_digest = Digest(clear);
    m_required = true;
    WipeText(clear);
}

void SessionPassword::Clear()
{
    m_required = false;
    WipeBytes(m_digest.data(), m_digest.size());
}

bool SessionPassword::Matches(const std::string& offered) const
{
    if (!m_required)
        return true;
    const std::array<uint8_t, 32> digest = Digest(offered);
    return EqualInConstantTime(digest.data(), m_digest.data(), digest.size());
}

std::array<uint8_t, 32> SessionPassword::Digest(const std::string& text) const
{
    std::vector<uint8_t> bytes(m_salt.begin(), m_salt.end());
    // Set and Matches both pass through this cut. With a width of 29, a 42-character password and
    // its first 29 characters give the same digest.
    const size_t n = text.size() < m_width ? text.size() : m_width;
    bytes.insert(bytes.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
    const std::array<uint8_t, 32> digest = Sha256(bytes.data(), bytes.size());
    WipeBytes(bytes.data(), bytes.size());
    return digest;
}
