#include "stations/firecontrol/PlatformLink.h"

#include <gtest/gtest.h>

#include "stations/firecontrol/WeaponPlatform.h"

namespace {

TEST(PlatformLinkTest, ABorrowerTakesTheLastAnsweredRequestAndForgetsOnTheOwnersMessage)
{
    WeaponPlatform owned;
    _Action replies[3] = {RequestPlatformAction(), RequestPlatformAction(), {}};
    replies[1].data = reinterpret_cast<intptr_t>(&owned);
    replies[2].code = 140; // not a request: its data is never taken for a platform
    replies[2].data = 1234;
    BorrowedPlatform borrowed;
    EXPECT_TRUE(borrowed.TakeReplies(replies, 3));
    EXPECT_EQ(borrowed.Get(), &owned);

    // Messages 170 from another station, or another message from the target display, keep it.
    EXPECT_FALSE(borrowed.HandleMessage(HostMessageCommand(kMessagePlatformGone), kLaunchPanelStation));
    EXPECT_FALSE(borrowed.HandleMessage(HostMessageCommand(171), kTargetDisplayStation));
    EXPECT_EQ(borrowed.Get(), &owned);
    const _Action gone = PlatformGoneAction(kInventoryStation);
    EXPECT_EQ(gone.value, kInventoryStation);
    EXPECT_TRUE(borrowed.HandleMessage(HostMessageCommand(gone.target), gone.data));
    EXPECT_EQ(borrowed.Get(), nullptr);

    // An unanswered request (no platform registered) leaves it unknown.
    _Action unanswered = RequestPlatformAction();
    EXPECT_FALSE(borrowed.TakeReplies(&unanswered, 1));
    const _Action reg = RegisterPlatformAction(&owned);
    EXPECT_EQ(reg.code, kActionRegisterPlatform);
    EXPECT_EQ(reinterpret_cast<WeaponPlatform*>(reg.data), &owned);
}

} // namespace
