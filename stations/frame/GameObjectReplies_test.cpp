// The game's objects that the host's replies hand over, kept in a station's model.
#include <gtest/gtest.h>

#include "stations/GameObjects.h"
#include "stations/frame/StationFrame.h"

namespace {

// Feeds KeepGameObjects replies with hand-set codes and checks its return value and the pointers
// it fills. Model has all three pointers and OwnOnly just one, so the tests also show that the
// result depends on the members a model type has. The address of one local int serves as the
// object in the replies; it is compared but never dereferenced, so no real game object is needed.
struct Model {
    OwnShipInterface* own = nullptr;
    ContactListInterface* contacts = nullptr;
    GameSettingsInterface* config = nullptr;
};

// A model that keeps only the own ship: the other replies are the station's to handle.
struct OwnOnly {
    OwnShipInterface* own = nullptr;
};

TEST(GameObjectReplies, EachReplyFillsItsOwnMemberAndOtherRepliesAreLeftToTheStation)
{
    struct Case {
        int32_t code;
        bool kept, own, contacts, config;
    };
    // The first three codes fill one member each. 13735, one above the own ship's code, and 140
    // must return false and leave all three pointers null.
    const Case cases[] = {{13734, true, true, false, false},
                          {15632, true, false, true, false},
                          {250, true, false, false, true},
                          {13735, false, false, false, false},
                          {140, false, false, false, false}};
    int marker = 0;
    for (const Case& c : cases) {
        // A fresh model for each case, so that a pointer filled by one code cannot hide a miss by
        // the next.
        Model m;
        _Action reply{};
        reply.code = c.code;
        reply.data = reinterpret_cast<intptr_t>(&marker);
        EXPECT_EQ(KeepGameObjects(reply, &m), c.kept) << c.code;
        EXPECT_EQ(reinterpret_cast<void*>(m.own), c.own ? &marker : nullptr) << c.code;
        EXPECT_EQ(reinterpret_cast<void*>(m.contacts), c.contacts ? &marker : nullptr) << c.code;
        EXPECT_EQ(reinterpret_cast<void*>(m.config), c.config ? &marker : nullptr) << c.code;
    }
}

TEST(GameObjectReplies, AModelWithoutAMemberLeavesThatReplyToTheStation)
{
    struct Case {
        int32_t code;
        bool kept;
    };
    // 15632 and 250 are kept for a Model but refused here, since OwnOnly has no member to put them
    // in.
    const Case cases[] = {{13734, true}, {15632, false}, {250, false}};
    for (const Case& c : cases) {
        OwnOnly m;
        _Action reply{};
        reply.code = c.code;
        EXPECT_EQ(KeepGameObjects(reply, &m), c.kept) << c.code;
    }
}

TEST(GameObjectReplies, WithoutAModelTheRepliesAreStillTakenAsHandled)
{
    _Action reply{};
    for (int32_t code : {13734, 15632, 250}) {
        reply.code = code;
        EXPECT_TRUE(KeepGameObjects(reply, static_cast<Model*>(nullptr))) << code;
    }
    // A null model does not make the function claim everything: a code outside the three is still
    // refused.
    reply.code = 12;
    EXPECT_FALSE(KeepGameObjects(reply, static_cast<Model*>(nullptr)));
}

} // namespace
