// Text labels and map lines: the TEXTLABEL block, picking squares and lines.
#include "Velmora/editor/EditorTextLabel.h"

#include <gtest/gtest.h>

#include "Velmora/editor/EditorMapLine.h"
#include "Velmora/editor/EditorTesting.h"

namespace {

class AnnotationTest : public EditorTest {};

TEST_F(AnnotationTest, ALabelWritesItsTextAndColour)
{
    auto* label = new EditorTextLabel(view.get(), 12, 12, nullptr);
    document->AddObject(label);
    // Red is the low byte: 0x80 is 128 red, 0xff is 255 green and the third byte is 0 blue,
    // written as RGB(128,255,0).
    label->colour = 0x00ff80;
    std::string block;
    label->WriteToMission(block);
    // A label without text still writes its whole block, with an empty line between the text
    // markers.
    EXPECT_EQ(block, "TEXTLABEL 12000.000000 88000.000000\nBEGINTEXT\n\nENDTEXT\nCOLOR RGB(128,255,0)\nEND\n\n");
    label->SetText("Minefield\nkeep clear");
    // The null call comes after a real text to show that it keeps that text and does not clear it.
    label->SetText(nullptr);
    block.clear();
    label->WriteToMission(block);
    // The line break inside the text is written as the mark <R> followed by an empty line.
    EXPECT_EQ(block, "TEXTLABEL 12000.000000 88000.000000\nBEGINTEXT\nMinefield<R>\n\nkeep clear\nENDTEXT\nCOLOR RGB(128,255,0)\nEND\n\n");
}

TEST_F(AnnotationTest, ALabelIsPickedInItsEightPixelSquare)
{
    auto* label = new EditorTextLabel(view.get(), 10, 10, nullptr);
    document->AddObject(label);
    int32_t x = 0, y = 0;
    ASSERT_TRUE(label->GetPixel(&x, &y));
    struct Case {
        int32_t dx, dy;
        // The offsets sit on both sides of each edge: -4 still hits and -5 misses, while on the
        // far side 3 hits and 4 already misses.
        bool hit;
    } cases[] = {{0, 0, true}, {-4, -4, true}, {3, 3, true}, {4, 0, false}, {0, 4, false}, {-5, 0, false}};
    for (const Case& c : cases)
        EXPECT_EQ(label->HitTest(view.get(), x + c.dx, y + c.dy), c.hit) << c.dx << " " << c.dy;
}

TEST_F(AnnotationTest, LinesArePickedWithinThreePixels)
{
    auto* upright = new EditorMapLine(view.get(), 10, 10);
    // A new line has no length; its end lies on its start until SetEndpoint moves it.
    EXPECT_EQ(upright->EndX(), 10);
    EXPECT_EQ(upright->EndY(), 10);
    upright->SetEndpoint(10, 20);
    auto* level = new EditorMapLine(view.get(), 30, 10);
    level->SetEndpoint(40, 10);
    auto* sloped = new EditorMapLine(view.get(), 50, 10);
    sloped->SetEndpoint(60, 20);
    for (EditorMapLine* l : {upright, level, sloped})
        document->AddMapLine(l);
    // The pixel of a grid point, rounded down; the tolerance is three pixels each way.
    double cppX = 1, cppY = 1, offX = 0, offY = 0;
    view->GetViewTransform(&cppX, &cppY, &offX, &offY);
    // The view transform gives grid units per pixel and the grid offset, so this inverts it:
    // subtract the offset, then divide. The cast drops the fraction, which is why the cases keep
    // clear of the exact tolerance and use 2 and 5 pixels.
    auto pixel = [&](double gx, double gy) { return std::pair<int32_t, int32_t>{int32_t((gx - offX) / cppX), int32_t((gy - offY) / cppY)}; };
    const auto [ux, uy] = pixel(10, 15);
    const auto [lx, ly] = pixel(35, 10);
    const auto [sx, sy] = pixel(55, 15);
    // Row 22 is two rows beyond the upright line's end at row 20. It is in line with it, so a miss
    // here shows that picking stops at the endpoint.
    const auto [ex, ey] = pixel(10, 22);
    struct Case {
        EditorMapLine* line;
        int32_t x, y;
        bool hit;
    } cases[] = {
        {upright, ux + 2, uy, true}, {upright, ux - 2, uy, true}, {upright, ux + 5, uy, false}, {upright, ex, ey, false},
        {level, lx, ly + 2, true},   {level, lx, ly - 2, true},   {level, lx, ly + 5, false},   {level, lx + 100, ly, false},
        {sloped, sx, sy + 2, true},  {sloped, sx, sy - 2, true},  {sloped, sx, sy + 5, false},  {sloped, sx, sy - 5, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.line->HitTest(view.get(), c.x, c.y), c.hit) << c.x << " " << c.y;
    level->SetVisible(0);
    // The point lies right on the line, so only its being hidden can cause the miss.
    EXPECT_FALSE(level->HitTest(view.get(), lx, ly));
    EXPECT_EQ(document->mapLines.Count(), 3);
    // Map lines are kept in a list of their own, yet they are deleted through the same
    // DeleteObject call as other objects.
    document->DeleteObject(level);
    EXPECT_EQ(document->mapLines.Count(), 2);
}

} // namespace
