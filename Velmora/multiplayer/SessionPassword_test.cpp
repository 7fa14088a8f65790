// The host's join password: the digest against published vectors (block edges included), and
// which offers a kept password admits.
#include <gtest/gtest.h>

#include <string>

#include "Velmora/multiplayer/SessionPassword.h"

namespace {

std::string Hex(const std::array<uint8_t, 32>& d)
{
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (uint8_t b : d) {
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

// The lengths sit around the 64-byte block. Padding needs one marker byte and eight length bytes,
// so 55 bytes just fill one block (55 + 1 + 8 = 64), and 64 bytes push all the padding into a
// second. The million bytes run through many blocks.
TEST(SessionPassword, DigestMatchesKnownVectors)
{
    const struct {
        std::string text;
        const char* digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // 56 bytes: the length no longer fits the first padding block.
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(55, 'x'), "d5e285683cd4efc02d021a5c62014694958901005d6f71e89e0989fac77e4072"},
        {std::string(64, 'x'), "7ce100971f64e7001e8fe5a51973ecdfe1ced42befe7ee8d5fd6219506b5393c"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Hex(Sha256(reinterpret_cast<const uint8_t*>(c.text.data()), c.text.size())), c.digest) << c.text.size();
}

TEST(SessionPassword, AdmitsOnlyTheSamePasswordAndKeepsNoText)
{
    SessionPassword kept;
    std::string clear = "sesame";
    kept.Set(clear, 29);
    EXPECT_TRUE(clear.empty());
    EXPECT_TRUE(kept.Required());
    const struct {
        const char* offer;
        bool admitted;
    } cases[] = {{"sesame", true}, {"sesam", false}, {"sesame!", false}, {"", false}, {"SESAME", false}, {"sesamf", false}};
    // The offers include one that is a character short, one that is a character long, one in
    // another case and one that differs in its last letter. All are under 29 characters, so the
    // cut plays no part here.
    for (const auto& c : cases)
        EXPECT_EQ(kept.Matches(c.offer), c.admitted) << c.offer;

    // A hello carries 29 characters: a longer password is the part both ends can say.
    const std::string longer = "a password far longer than the hello holds";
    // Set wipes the string it is given, so the test keeps its own copy in `longer` for the offers
    // below.
    clear = longer;
    kept.Set(clear, 29);
    EXPECT_TRUE(kept.Matches(longer));
    EXPECT_TRUE(kept.Matches(longer.substr(0, 29)));
    // One character under the width, so the digest is taken over a shorter text and differs.
    EXPECT_FALSE(kept.Matches(longer.substr(0, 28)));
    std::string firstChanged = longer;
    // The changed character lies inside the first 29, so it must count; a change after them would
    // not.
    firstChanged[0] = 'A';
    EXPECT_FALSE(kept.Matches(firstChanged));

    // `kept` still holds the long password here, so this also shows that an empty text removes the
    // old requirement.
    std::string none;
    kept.Set(none, 29);
    EXPECT_FALSE(kept.Required());
    EXPECT_TRUE(kept.Matches("anything"));
}

TEST(SessionPassword, EqualInConstantTimeLooksAtEveryByte)
{
    const uint8_t a[4] = {1, 2, 3, 4};
    // The differences lie in the first byte, in the last byte, and in the top bit alone of the
    // third (3 against 0x83).
    const struct {
        uint8_t b[4];
        bool equal;
    } cases[] = {{{1, 2, 3, 4}, true}, {{0, 2, 3, 4}, false}, {{1, 2, 3, 5}, false}, {{1, 2, 0x83, 4}, false}};
    for (const auto& c : cases)
        EXPECT_EQ(EqualInConstantTime(a, c.b, 4), c.equal);
}

} // namespace
