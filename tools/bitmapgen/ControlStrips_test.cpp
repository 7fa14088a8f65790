// The controls' strips: manifest checks of frame counts and sizes, separator rows, the looks of
// each frame, and glyphs drawn through FreeType.
#include "tools/bitmapgen/ControlStrips.h"

#include <gtest/gtest.h>

#include "tools/bitmapgen/BitmapGen.h"

namespace {

// Fills a manifest entry by hand, bypassing ParseBitmapManifest, so the caller must pass a height
// that suits the shape: frames x (frame height + 1) - 1. Three 20-pixel frames need 3 x 21 - 1 =
// 62.
BitmapEntry Strip(const char* name, int32_t w, int32_t h, const char* shape)
{
    BitmapEntry e;
    e.archive = "shared";
    e.name = name;
    e.width = w;
    e.height = h;
    e.shape = shape;
    return e;
}

// Renders through the general DrawBitmapEntry rather than DrawControlShape. No font folder is
// passed, so shapes with text rely on the default one being present on the machine.
DibPicture Draw(const BitmapEntry& e)
{
    DibPicture p;
    std::string why;
    // EXPECT rather than ASSERT, since gtest's ASSERT macros return without a value and so cannot
    // be used in a function that returns a picture. After a failed draw the caller still gets p
    // and its own checks run on it.
    EXPECT_TRUE(DrawBitmapEntry(e, p, &why)) << why;
    return p;
}

// Pixels of the frame (fw x fh at row top) that differ between two pictures.
int32_t Differences(const DibPicture& a, int32_t topA, const DibPicture& b, int32_t topB, int32_t fw, int32_t fh)
{
    // Each comparison adds 0 or 1, and whole pixel values are compared, so the slightest change of
    // colour counts as much as a change from black to white. The two tops let a frame be compared
    // with another frame of the same picture or with one in a second picture.
    int32_t n = 0;
    for (int32_t y = 0; y < fh; ++y)
        for (int32_t x = 0; x < fw; ++x)
            n += PixelAt(a, x, topA + y) != PixelAt(b, x, topB + y);
    return n;
}

// Sum of the three low bytes, from 0 for black to 765 for white. The top byte is ignored, and the
// order of the colour channels does not matter.
int32_t Brightness(uint32_t c) { return static_cast<int32_t>((c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF)); }

} // namespace

TEST(ControlStrips, TheManifestChecksFramesAndSizes)
{
    struct Case {
        const char* line;
        const char* why; // empty: accepted
    };
    // The height rule is that height + 1 divides evenly by the frame count: 62 + 1 = 63 = 3 x 21
    // passes, 60 + 1 = 61 does not. Some rejected lines have a fitting height, such as captions:
    // at 35, so that the shape's text alone causes the refusal. Box edges may touch the bitmap's
    // edge: 0,0,100,20 fills 100 x 20, while 95 + 6 = 101 is one pixel too wide. Marked frames
    // count from 0, so tickbox:2:2 names a frame past the last.
    const Case cases[] = {
        {"shared up.bmp 20 62 - - arrows:up", ""},
        {"shared up.bmp 20 62 - - arrows:red-left", ""},
        {"shared up.bmp 20 60 - - arrows:up", "line 1: a strip of 3 frames is 3 x (frame height + 1) - 1 high"},
        {"shared up.bmp 20 62 3 3 arrows:up", "line 1: a control bitmap has no hot spot"},
        {"shared up.bmp 20 62 - - arrows:sideways", "line 1: arrows need a direction: up, down, left or right (red-... for the red skin)"},
        {"shared l.bmp 10 21 - - light:blue", "line 1: a light is green, yellow or red"},
        {"shared b.bmp 90 86 - - labels:3:", "line 1: labels need FRAMES:TEXT, 1 to 8 frames and a text ('_' for a space)"},
        {"shared b.bmp 90 86 - - labels:9:Go", "line 1: labels need FRAMES:TEXT, 1 to 8 frames and a text ('_' for a space)"},
        {"shared b.bmp 90 86 - - labels:3:Go", ""},
        {"logo d.bmp 16 274 - - digitstrip", ""},
        {"logo d.bmp 16 275 - - digitstrip", "line 1: a strip of 11 frames is 11 x (frame height + 1) - 1 high"},
        {"shared t.bmp 20 30 - - thumb:x", "line 1: thumb needs v or h"},
        {"bar s.bmp 18 179 - - captions:1,2,4,8,16", ""},
        {"bar s.bmp 18 178 - - captions:1,2,4,8,16", "line 1: a strip of 5 frames is 5 x (frame height + 1) - 1 high"},
        {"bar s.bmp 18 179 - - captions:1,,4,8,16", "line 1: captions need 1 to 24 texts between commas, one a frame ('_' for a space)"},
        {"bar s.bmp 18 35 - - captions:", "line 1: captions need 1 to 24 texts between commas, one a frame ('_' for a space)"},
        {"me c.bmp 18 37 - - tickbox:2:1", ""},
        {"me c.bmp 18 37 - - tickbox:2:2", "line 1: tickbox needs FRAMES:MARKED, 1 to 8 frames and the digits of the marked ones"},
        {"me r.bmp 16 59 - - radio:4:12", ""},
        {"me r.bmp 16 59 - - radio:x:1", "line 1: radio needs FRAMES:MARKED, 1 to 8 frames and the digits of the marked ones"},
        {"me r.bmp 16 58 - - radio:4:12", "line 1: a strip of 4 frames is 4 x (frame height + 1) - 1 high"},
        {"bar t.bmp 100 20 - - boxes:0,0,100,20/10,5,3,3", ""},
        {"bar t.bmp 100 20 - - boxes:95,0,6,20", "line 1: the box \"95,0,6,20\" lies outside the bitmap"},
        {"bar t.bmp 100 20 - - boxes:1,2,3", "line 1: a box is x,y,w,h or x,y,w,h=HEADING: \"1,2,3\""},
        {"bar t.bmp 100 20 - - boxes:0,0,100,20=IN_TUBES", ""},
        {"bar t.bmp 100 20 - - boxes:0,0,100,20=", "line 1: a box is x,y,w,h or x,y,w,h=HEADING: \"0,0,100,20=\""},
        {"bar t.bmp 100 20 - - boxes:0,0,101,20=A", "line 1: the box \"0,0,101,20=A\" lies outside the bitmap"},
        {"bar t.bmp 100 20 - - boxes:1,2,0,4", "line 1: a box is x,y,w,h or x,y,w,h=HEADING: \"1,2,0,4\""},
        {"bar t.bmp 100 20 - - boxes:1,-2,3,4", "line 1: a box is x,y,w,h or x,y,w,h=HEADING: \"1,-2,3,4\""},
        {"bar t.bmp 100 20 - - boxes:1,2,3,4x", "line 1: a box is x,y,w,h or x,y,w,h=HEADING: \"1,2,3,4x\""},
        {"bar t.bmp 100 20 - - boxes:1,2,3,4/", "line 1: a box is x,y,w,h or x,y,w,h=HEADING: \"\""},
        {"bar t.bmp 100 20 - - boxes:99999999999,2,3,4", "line 1: a box is x,y,w,h or x,y,w,h=HEADING: \"99999999999,2,3,4\""},
        {"bar t.bmp 100 20 - - boxes:", "line 1: boxes need 1 to 64 boxes x,y,w,h between slashes"},
    };
    for (const Case& c : cases) {
        std::vector<BitmapEntry> entries;
        std::string why;
        const bool ok = ParseBitmapManifest(c.line, entries, &why);
        // An empty expected reason means the line must be accepted.
        EXPECT_EQ(ok, c.why[0] == 0) << c.line;
        if (!ok) {
            EXPECT_EQ(why, c.why);
        }
    }
}

TEST(ControlStrips, FramesAreSeparatedByOneRowAndLookDifferent)
{
    // Frames start every 21 rows (20 and the separator): 0, 21 and 42.
    const DibPicture arrows = Draw(Strip("up.bmp", 20, 62, "arrows:up"));
    // Rows 20 and 41 separate the three 20-pixel frames.
    for (int32_t x = 0; x < 20; ++x) {
        // Each pixel of row 20 is held against one pixel of row 41, so row 20 must be a single
        // colour and share it with the second separator.
        EXPECT_EQ(PixelAt(arrows, x, 20), PixelAt(arrows, 0, 41));
        EXPECT_NE(PixelAt(arrows, x, 20), kBitmapKey);
    }
    EXPECT_GT(Differences(arrows, 0, arrows, 21, 20, 20), 20);   // pressed: sunken and shifted
    EXPECT_GT(Differences(arrows, 0, arrows, 42, 20, 20), 10);   // disabled: grey arrow
    const DibPicture down = Draw(Strip("down.bmp", 20, 62, "arrows:down"));
    EXPECT_GT(Differences(arrows, 0, down, 0, 20, 20), 10);       // the arrow points the other way
    const DibPicture red = Draw(Strip("redup.bmp", 20, 62, "arrows:red-up"));
    EXPECT_GT(Differences(arrows, 0, red, 0, 20, 20), 100);       // another skin

    // Two 10-pixel frames: (21 + 1) / 2 - 1 = 10. The second starts at row 11, so 11 + 5 probes
    // the same middle spot as row 5 does in the first.
    const DibPicture light = Draw(Strip("g.bmp", 10, 21, "light:green"));
    EXPECT_GT(Brightness(PixelAt(light, 5, 11 + 5)), Brightness(PixelAt(light, 5, 5))); // lit is brighter
    EXPECT_EQ(PixelAt(light, 0, 0), kBitmapKey);                                        // round on the key
}

TEST(ControlStrips, LabelsAndDigitsAreDrawnFromTheFont)
{
    const DibPicture fire = Draw(Strip("fire.bmp", 90, 86, "labels:3:Fire"));
    // The underscore becomes a space, which gives the same button without a word. Any pixel that
    // differs from it is therefore the label's ink, not bevel or face.
    const DibPicture blank = Draw(Strip("blank.bmp", 90, 86, "labels:3:_"));
    EXPECT_GT(Differences(fire, 0, blank, 0, 90, 28), 30); // the word is there
    const DibPicture digits = Draw(Strip("d.bmp", 16, 274, "digitstrip"));
    // Frames are 24 high and start every 25 rows; frame 10 covers rows 250 to 273, the last rows
    // of the 274.
    for (int32_t k = 1; k < 11; ++k)
        EXPECT_GT(Differences(digits, 0, digits, k * 25, 16, 24), 10) << k; // every glyph differs from '0'
    EXPECT_EQ(PixelAt(digits, 0, 0), 0u);                                    // on black

    DibPicture p;
    std::string why;
    // The entry itself is well formed (three 28-pixel frames), so the missing font is what makes
    // the draw fail. Only a part of the message is matched, leaving the rest of its wording free
    // to change.
    EXPECT_FALSE(DrawBitmapEntry(Strip("x.bmp", 90, 86, "labels:3:Go"), p, &why, "/no/such/folder"));
    EXPECT_NE(why.find("cannot load"), std::string::npos);
}

TEST(ControlStrips, CheckBoxesAndRadioButtonsShowTheirMarkOnlyInTheMarkedFrames)
{
    // Dark pixels of a frame's middle: the tick's or the dot's ink.
    auto ink = [](const DibPicture& p, int32_t top, int32_t fw, int32_t fh) {
        // Only the middle half in each direction is scanned, which keeps the outline near the
        // frame's edge out of the count. For an 18 x 18 frame that is columns and rows 4 to 12.
        int32_t n = 0;
        for (int32_t y = top + fh / 4; y < top + fh * 3 / 4; ++y)
            for (int32_t x = fw / 4; x < fw * 3 / 4; ++x)
                n += Brightness(PixelAt(p, x, y)) < 200 ? 1 : 0;
        return n;
    };
    struct Case {
        const char* shape;
        int32_t w, h, frames;
        // One character a frame, '1' where the mark must show. It spells out the digits at the end
        // of the shape: radio:4:12 marks frames 1 and 2 of four, counted from 0, hence "0110".
        const char* marked;
    };
    const Case cases[] = {{"tickbox:2:1", 18, 37, 2, "01"}, {"radio:4:12", 16, 59, 4, "0110"}};
    for (const Case& c : cases) {
        const DibPicture strip = Draw(Strip("mark.bmp", c.w, c.h, c.shape));
        // Undoes the strip formula: (37 + 1) / 2 - 1 = 18 for the tick box and (59 + 1) / 4 - 1 =
        // 14 for the radio button.
        const int32_t fh = (c.h + 1) / c.frames - 1;
        for (int32_t k = 0; k < c.frames; ++k) {
            if (c.marked[k] == '1')
                EXPECT_GT(ink(strip, k * (fh + 1), c.w, fh), 6) << c.shape << " frame " << k;
            else
                EXPECT_EQ(ink(strip, k * (fh + 1), c.w, fh), 0) << c.shape << " frame " << k;
        }
    }
}

TEST(ControlStrips, ALongLabelShrinksToStayOffTheFramesEdges)
{
    struct Case {
        const char* text;
        int32_t w, h;
    };
    // Long texts on a wide button and a short one on a narrow button, so the margin is checked for
    // both. The heights give two frames of 40 and of 30 pixels.
    const Case cases[] = {{"Campaign", 120, 81}, {"Single_Mission", 120, 81}, {"Go", 40, 61}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string shape = std::string("labels:2:") + c.text;
        const DibPicture label = Draw(Strip("l.bmp", c.w, c.h, shape.c_str()));
        // Same size and frame count as the labelled strip, so the two can be compared pixel by
        // pixel.
        const DibPicture blank = Draw(Strip("b.bmp", c.w, c.h, "labels:2:_"));
        const int32_t fh = (c.h + 1) / 2 - 1;
        EXPECT_GT(Differences(label, 0, blank, 0, c.w, fh), 30); // the word is there
        // Compares the four outermost columns on either side over the first frame's rows. ASSERT
        // ends the test at the first stray pixel instead of reporting every one.
        for (int32_t y = 0; y < fh; ++y)
            for (int32_t x : {0, 1, 2, 3, c.w - 4, c.w - 3, c.w - 2, c.w - 1})
                ASSERT_EQ(PixelAt(label, x, y), PixelAt(blank, x, y)) << x << "," << y; // bevel and margin untouched
    }
}

TEST(ControlStrips, CaptionsGiveEachFrameItsOwnTextInsideTheFrame)
{
    const DibPicture scale = Draw(Strip("scale.bmp", 18, 179, "captions:1,2,4,8,16"));
    // Captions are one a frame, so five blanks are needed to get the same five 35-pixel frames.
    const DibPicture blank = Draw(Strip("blank.bmp", 18, 179, "captions:_,_,_,_,_"));
    for (int32_t k = 0; k < 5; ++k) {
        EXPECT_GT(Differences(scale, k * 36, blank, k * 36, 18, 35), 10) << k; // a text in every frame
        // Frame 0 is skipped because it would be compared with itself and show no difference.
        if (k > 0) {
            EXPECT_GT(Differences(scale, 0, scale, k * 36, 18, 35), 10) << k; // and each its own
        }
    }
    // The widest caption is made small enough to stay off the frame's edges.
    for (int32_t y = 36 * 4; y < 179; ++y)
        for (int32_t x : {0, 1, 16, 17}) {
            // Rows 144 to 178 are the fifth frame, the one with "16". Two columns on each side
            // must match the blank strip.
            EXPECT_EQ(PixelAt(scale, x, y), PixelAt(blank, x, y)) << x << "," << y;
        }
}

TEST(ControlStrips, BoxesAreSunkenWellsAroundTheirPlacesOnARaisedPanel)
{
    // The places cover x 10 to 29, y 10 to 19, and x 60 to 89, y 5 to 24.
    const DibPicture bar = Draw(Strip("bar.bmp", 100, 30, "boxes:10,10,20,10/60,5,30,20"));
    // Column 45 lies between the two wells, so this is bare panel.
    const uint32_t face = PixelAt(bar, 45, 15);
    const uint32_t well = PixelAt(bar, 15, 15);
    EXPECT_LT(Brightness(well), Brightness(face));
    // Opposite corners of both places, with inclusive ends (10 + 20 - 1 = 29), and a point inside
    // the second. Exact equality requires the same flat colour up to the corners, so a rim must
    // lie outside the place, not within it.
    for (auto [x, y] : {std::pair{10, 10}, {29, 19}, {60, 5}, {89, 24}, {75, 15}})
        EXPECT_EQ(PixelAt(bar, x, y), well) << x << "," << y; // the whole place is in the well
    // The first two points are four pixels beyond the first well's sides, columns 10 and 29.
    // Together with the probe at column 8 they bound the rim: present two pixels out, gone at
    // four.
    for (auto [x, y] : {std::pair{6, 15}, {33, 15}, {45, 3}, {95, 26}})
        EXPECT_EQ(PixelAt(bar, x, y), face) << x << "," << y; // outside the wells and their rims
    EXPECT_NE(PixelAt(bar, 8, 15), face);                      // the rim of the well
    EXPECT_GT(Brightness(PixelAt(bar, 1, 1)), Brightness(face)); // the panel's lit edge
}

TEST(ControlStrips, AHeadingIsInkOnThePanelInItsPlaceWithoutAWell)
{
    const DibPicture plain = Draw(Strip("bar.bmp", 120, 40, "boxes:5,25,20,10"));
    // The same well as in the plain picture plus a heading, so any difference between the two
    // comes from the heading alone.
    const DibPicture headed = Draw(Strip("bar.bmp", 120, 40, "boxes:5,25,20,10/40,4,70,14=STOWED"));
    // Taken from the plain picture at a point within the heading's place, where it shows the panel
    // before any letters.
    const uint32_t face = PixelAt(plain, 60, 10);
    int32_t inked = 0;
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 120; ++x) {
            // The place 40,4,70,14 as half-open ranges: x from 40 to 109, y from 4 to 17.
            const bool inside = x >= 40 && x < 110 && y >= 4 && y < 18;
            if (!inside) {
                EXPECT_EQ(PixelAt(headed, x, y), PixelAt(plain, x, y)) << x << "," << y; // nothing outside its place
            } else if (PixelAt(headed, x, y) != face) {
                ++inked;
            }
        }
    EXPECT_GT(inked, 40) << "the heading's letters";
    // One pixel in from the place's top left corner, where the face must remain.
    EXPECT_EQ(PixelAt(headed, 41, 5), face) << "no well's rim round a heading";
}

TEST(ControlStrips, PanelHardwareShapesCheckTheirVariants)
{
    struct Case {
        const char* line;
        const char* why; // empty: accepted
    };
    // The heights of lever:1 (405 = 1 x 405) and cover:2 (162 = 2 x 81) satisfy the strip rule, so
    // their frame counts alone are refused. Tabs take one frame a caption: 74 + 1 = 3 x 25. Given
    // widths must add up to the strip's 240: 100 + 80 + 60 fits, 100 + 80 + 50 does not.
    // A/0,B/180,C/60 also adds up, yet a zero width is refused by itself.
    const Case cases[] = {
        {"controls k.bmp 48 440 - - knob:9:0:180", ""},
        {"controls k.bmp 48 440 - - knob:9:0", "line 1: a knob needs FRAMES:START:SWEEP, 1 to 64 frames and compass degrees"},
        {"controls k.bmp 48 440 - - knob:x:0:180", "line 1: a knob needs FRAMES:START:SWEEP, 1 to 64 frames and compass degrees"},
        {"controls k.bmp 48 400 - - knob:9:0:180", "line 1: a strip of 9 frames is 9 x (frame height + 1) - 1 high"},
        {"controls l.bmp 40 404 - - lever:5", ""},
        {"controls l.bmp 40 404 - - lever:1", "line 1: lever needs a frame count from 2 to 64"},
        {"controls c.bmp 60 161 - - cover:2", "line 1: cover needs a frame count from 4 to 64"},
        {"controls r.bmp 60 92 - - rocker:h", ""},
        {"controls r.bmp 60 92 - - rocker:x", "line 1: a rocker is h (left and right halves) or v (upper and lower)"},
        {"controls t.bmp 240 74 - - tabs:A,B,C", ""},
        {"controls t.bmp 240 74 - - tabs:A,,C", "line 1: tabs need 1 to 8 captions between commas ('_' for a space)"},
        {"controls t.bmp 240 74 - - tabs:A/100,B/80,C/60", ""},
        {"controls t.bmp 240 74 - - tabs:A/100,B/80,C/50", "line 1: tab widths are given for every tab or none, and fill the strip's width"},
        {"controls t.bmp 240 74 - - tabs:A/100,B,C/60", "line 1: tab widths are given for every tab or none, and fill the strip's width"},
        {"controls t.bmp 240 74 - - tabs:A/x,B/80,C/60", "line 1: a tab's width after '/' is a whole number of pixels from 1"},
        {"controls t.bmp 240 74 - - tabs:A/0,B/180,C/60", "line 1: a tab's width after '/' is a whole number of pixels from 1"},
        {"controls t.bmp 240 74 - - tabs:/100,B/80,C/60", "line 1: a tab's width after '/' is a whole number of pixels from 1"},
    };
    for (const Case& c : cases) {
        std::vector<BitmapEntry> entries;
        std::string why;
        const bool ok = ParseBitmapManifest(c.line, entries, &why);
        EXPECT_EQ(ok, c.why[0] == 0) << c.line;
        // Compared for accepted lines too, so a successful parse must leave the reason empty.
        EXPECT_EQ(why, c.why) << c.line;
    }
}

TEST(ControlStrips, PanelHardwareFramesShowTheirPosition)
{
    // The knob's pointer: white near the rim at each frame's own angle (0, 90, 180 degrees).
    const DibPicture knob = Draw(Strip("k.bmp", 48, 3 * 49 - 1, "knob:3:0:180"));
    struct Probe {
        int32_t frame, x, y;
    };
    // Each probe lies 14 pixels from the middle (24, 24): above it, to its right and below it, as
    // compass degrees run clockwise from the top. The same spot is then read in the next frame,
    // with frame 2 wrapping round to frame 0, to show that the pointer has moved away.
    for (const Probe& p : {Probe{0, 24, 10}, Probe{1, 38, 24}, Probe{2, 24, 38}}) {
        SCOPED_TRACE(p.frame);
        // 700 out of a possible 765 admits only a nearly white pixel.
        EXPECT_GT(Brightness(PixelAt(knob, p.x, p.frame * 49 + p.y)), 700);
        // Where the other frames point stays dark.
        EXPECT_LT(Brightness(PixelAt(knob, p.x, ((p.frame + 1) % 3) * 49 + p.y)), 600);
    }
    // A rocker's pressed half is darker than at rest; the other half keeps its face.
    const DibPicture rocker = Draw(Strip("r.bmp", 60, 92, "rocker:h"));
    EXPECT_LT(Brightness(PixelAt(rocker, 8, 0 * 31 + 6)), Brightness(PixelAt(rocker, 8, 1 * 31 + 6)));
    EXPECT_EQ(PixelAt(rocker, 52, 0 * 31 + 6), PixelAt(rocker, 52, 1 * 31 + 6));
    EXPECT_LT(Brightness(PixelAt(rocker, 52, 2 * 31 + 6)), Brightness(PixelAt(rocker, 52, 1 * 31 + 6)));
    // Each tab frame differs from the others; the cover's frames all differ from the closed one.
    const DibPicture tabs = Draw(Strip("t.bmp", 240, 74, "tabs:Sonar,Radar,Radio"));
    EXPECT_GT(Differences(tabs, 0, tabs, 25, 240, 24), 100);
    // Given widths, each frame's chosen tab stands up to the top row over exactly its own pixels,
    // so the picture's tabs lie where a screen's click areas of those widths do.
    const DibPicture sized = Draw(Strip("t.bmp", 240, 74, "tabs:Sonar/100,Radar/80,Radio/60"));
    // Running sums of the widths 100, 80 and 60; tab k covers columns edges[k] up to but not
    // including edges[k + 1].
    const int32_t edges[] = {0, 100, 180, 240};
    // Reads the second row of each frame, which only the chosen tab reaches; over the other tabs
    // the key colour must show there. Testing every column catches an edge that is off by a single
    // pixel.
    for (int32_t k = 0; k < 3; ++k)
        for (int32_t x = 0; x < 240; ++x)
            EXPECT_EQ(PixelAt(sized, x, k * 25 + 1) != kBitmapKey, x >= edges[k] && x < edges[k + 1]) << "frame " << k << " x " << x;
    // Six 80-pixel frames, each starting 81 rows after the one before.
    const DibPicture cover = Draw(Strip("c.bmp", 60, 6 * 81 - 1, "cover:6"));
    for (int32_t k = 1; k < 6; ++k) {
        EXPECT_GT(Differences(cover, 0, cover, k * 81, 60, 80), 50) << k;
    }
}
