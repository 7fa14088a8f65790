// Labels: layout by anchor and alignment as the text changes, the anchor as position, plates
// and painting.
#include "Pravel/StaticText.h"

#include "Pravel/ControlsTesting.h"

namespace {

class Labels : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        TestFont(); // advance 9 a character, 12 high
    }
};

struct AlignCase {
    int32_t alignment;
    int32_t leftShort, leftLong, leftAfterShrink;
};

} // namespace

TEST_F(Labels, LayoutKeepsTheAnchorAsTheTextChanges)
{
    // At anchor 400: "abc" measures 27 (label 28), "abcdefgh" 72 (label 73).
    const AlignCase cases[] = {
        {0, 400, 400, 400},
        {StaticText::kAlignRight, 372, 327, 327},
        {StaticText::kAlignCentre, 386, 364, 364},
    };
    for (const AlignCase& c : cases) {
        SCOPED_TRACE(c.alignment);
        auto* t = new StaticText(panel.get(), 1, 400, 50, "abc", nullptr, nullptr, 0, 0, c.alignment);
        EXPECT_EQ(t->x, c.leftShort);
        EXPECT_EQ(t->w, 28);
        EXPECT_EQ(t->h, 13);
        t->SetText("abcdefgh");
        EXPECT_EQ(t->x, c.leftLong);
        EXPECT_EQ(t->w, 73);
        if (c.alignment == StaticText::kAlignRight) {
            EXPECT_EQ(t->x + t->w, 400); // the right edge stays at the anchor
        }
        t->SetText("ab");
        EXPECT_EQ(t->w, 73); // never narrower
        EXPECT_EQ(t->x, c.leftAfterShrink);
        EXPECT_EQ(t->GetX(), 400);
        EXPECT_EQ(t->GetY(), 50);
        t->SetText("");
        t->SetText(nullptr);
        EXPECT_STREQ(t->GetText(), "ab");
        delete t;
    }
}

TEST_F(Labels, MovingMakesTheNewPositionTheAnchor)
{
    auto* t = new StaticText(panel.get(), 1, 400, 50, "abc", nullptr, nullptr, 0, 0, StaticText::kAlignRight);
    t->MoveWindow(200, 60, -1, -1);
    EXPECT_EQ(t->GetX(), 200);
    EXPECT_EQ(t->x + t->w, 200);
    t->MoveTo(10, 10);
    EXPECT_EQ(t->x, 10);
    EXPECT_EQ(t->GetX(), 200); // the anchor stays
    t->SetAnchor(300, 20);
    EXPECT_EQ(t->x, 300);
    EXPECT_EQ(t->GetX(), 300);
    EXPECT_EQ(t->focusOnHover, 0);
}

TEST_F(Labels, APlateTakesItsSizeFromTheBitmapAndCentresTheText)
{
    layer.Serve("plate.bmp", [](TestLayer& l) { return l.Filled(100, 30, 16, 0x1234); });
    auto* t = new StaticText(panel.get(), 1, 40, 40, "abcd", nullptr, "plate.bmp", 0, 0, StaticText::kAlignCentre);
    EXPECT_EQ(t->backgroundMode, StaticText::kTiledBitmap);
    EXPECT_EQ(t->w, 100);
    EXPECT_EQ(t->h, 30);
    EXPECT_EQ(t->x, 40);
    EXPECT_EQ(t->offsetX, (100 - 36) / 2);
    EXPECT_EQ(t->offsetY, (30 - 12) / 2 - 1);
    t->SetText("a");
    EXPECT_EQ(t->w, 100);
}

TEST_F(Labels, PaintsBackgroundShadowAndText)
{
    auto* t = new StaticText(panel.get(), 1, 100, 100, "ab", nullptr, nullptr, 0x0000FF, 1, 0);
    t->backgroundMode = StaticText::kSolidColour;
    t->textColour = 0xFFFFFF;
    t->Show();
    t->DrawBody(t->GetClippingImage());
    const uint16_t white = TestLayer::Pixel16(layer.screen, 100, 101);
    const uint16_t shadow = TestLayer::Pixel16(layer.screen, 108, 102); // right of the first glyph, shadow only
    const uint16_t fill = TestLayer::Pixel16(layer.screen, 118, 101);   // the label's last column, past text and shadow
    EXPECT_NE(white, fill);
    EXPECT_NE(shadow, white);
    EXPECT_NE(shadow, fill);
    EXPECT_EQ(TestLayer::Pixel16(layer.screen, 99, 101), 0); // nothing left of the label
}
