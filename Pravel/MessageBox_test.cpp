// Message boxes: button sets, labels, placement on the screen and the answers.
#include "Pravel/MessageBox.h"
#include "Pravel/SimpleButton.h"
#include "Pravel/StaticText.h"
#include "Pravel/TestScreen.h"

using namespace platform;

namespace {

// The tests build message boxes on a test screen and read back their buttons, texts, geometry,
// answers and painted pixels. SetUp serves the button strip before a test makes its first box, and
// the helpers reduce a box to its button ids and a string to its pixel width. Modal tests post
// their input first and then call DoModal, while paint tests call ShowDialog, draw the root and
// read the 16-bit screen. Each test deletes the boxes it makes.
class MessageBoxes : public TestScreen {
protected:
    void SetUp() override
    {
        TestScreen::SetUp();
        TestFont();
        // A strip of two 60 x 20 frames with one separator row.
        layer.Serve("DI_BTNS.bmp", [](TestLayer& l) { return l.Filled(60, 41, 16, 0x0F0F); });
    }
    // Ids come in child order and children that are not buttons are skipped, so comparing the
    // lists also fixes that OK is added before Cancel.
    std::vector<int32_t> ButtonIds(MessageBox* box)
    {
        std::vector<int32_t> ids;
        for (size_t i = 0; i < box->children.Count(); ++i)
            if (dynamic_cast<SimpleButton*>(box->children.At(i)))
                ids.push_back(box->children.At(i)->id);
        return ids;
    }
    int32_t TextWidth(const std::string& s)
    {
        GxPoint size{0, 0};
        TestFont()->MeasureText(s.c_str(), static_cast<int32_t>(s.size()), &size);
        return size.x;
    }
};

} // namespace

TEST_F(MessageBoxes, ButtonSetChoosesTheButtons)
{
    struct Case {
        int32_t set;
        std::vector<int32_t> ids;
    };
    // Sets 1, 4 and 5 give two buttons, sets 0 and 2 only OK.
    const Case cases[] = {{0, {kDialogOK}}, {1, {kDialogOK, kDialogCancel}}, {4, {kDialogOK, kDialogCancel}}, {5, {kDialogOK, kDialogCancel}},
                          {2, {kDialogOK}}};
    for (const Case& c : cases) {
        auto* box = new MessageBox(root, 1, 100, c.set, 0, "Caption", "Some text for the box", 0x00FF00, nullptr);
        EXPECT_EQ(ButtonIds(box), c.ids) << c.set;
        // The strip's frames are 60 wide and the side margin is 20. In a box 300 wide, OK stands
        // 220 from the left edge and Cancel 20, while a lone OK is centred at 150 - 30 = 120.
        if (c.ids.size() == 2) {
            // OK at the lower right, Cancel (or No) at the lower left.
            EXPECT_EQ(box->FindChildById(kDialogOK)->x, box->x + box->w - 60 - 20);
            EXPECT_EQ(box->FindChildById(kDialogCancel)->x, box->x + 20);
        } else {
            EXPECT_EQ(box->FindChildById(kDialogOK)->x, box->x + box->w / 2 - 30);
        }
        // The frame is 20 high and ends 10 above the bottom edge of the box.
        EXPECT_EQ(box->FindChildById(kDialogOK)->y, box->y + box->h - 20 - 10);
        delete box;
    }
}

TEST_F(MessageBoxes, LabelsAndSizeFollowCaptionAndText)
{
    const std::string longLine(70, 'w'); // wider than 420 px in the test font
    // Guards the test's own premise: in a narrower font the line would not be broken, and the
    // three lines expected below would be wrong.
    ASSERT_GT(TextWidth(longLine), 420);
    auto* box = new MessageBox(root, 1, 100, 0, 0, "Warning", ("first\n" + longLine).c_str(), 0x00FF00, nullptr);
    GxPoint xy{0, 0};
    TestFont()->MeasureText("Xy", 2, &xy);
    EXPECT_EQ(box->lineHeight, xy.y);
    EXPECT_EQ(box->w, 450);
    // "first" is one line, and the long line gives two pieces.
    ASSERT_EQ(box->lines.size(), 3u);
    EXPECT_EQ(box->h, 3 * xy.y + 129);
    // 400 and 300 are the middle of the screen, and 225 is half the width of 450.
    EXPECT_EQ(box->x, 400 - 225); // centred
    EXPECT_EQ(box->y, 300 - box->h / 2);
    // Child ids follow from the box's id 100: the caption is 101 and the text lines count on from
    // 102.
    auto* caption = dynamic_cast<StaticText*>(box->FindChildById(101));
    ASSERT_NE(caption, nullptr);
    EXPECT_STREQ(caption->GetText(), "Warning");
    EXPECT_EQ(caption->textColour, 0x00FF00u);
    EXPECT_EQ(caption->GetX(), box->x + 225);
    for (int32_t i = 0; i < 3; ++i) {
        auto* line = dynamic_cast<StaticText*>(box->FindChildById(102 + i));
        ASSERT_NE(line, nullptr) << i;
        EXPECT_EQ(line->GetY(), box->y + i * xy.y + 45);
        EXPECT_EQ(line->textColour, 0xFFFFFFu);
        EXPECT_LT(TextWidth(line->GetText()), 420);
    }
    delete box;

    // A caption with more characters than the text gives the fixed height 149, whatever the font's
    // line height.
    box = new MessageBox(root, 1, 100, 0, 0, "A caption longer than its text", "Short", 0, nullptr);
    EXPECT_EQ(box->h, 149);
    delete box;
    // A null caption counts as an empty one, which leaves the box without a size.
    box = new MessageBox(root, 1, 100, 0, 0, nullptr, "No caption", 0, nullptr);
    EXPECT_EQ(box->w, 0);
    EXPECT_EQ(box->h, 0);
    delete box;
}

TEST_F(MessageBoxes, ModalBoxAnswersByItsButtonsAndKeys)
{
    struct Case {
        int32_t set;
        bool clickOk, clickCancel;
        int32_t key;
        int32_t answer;
    };
    const Case cases[] = {
        {4, true, false, 0, kDialogOK},      {4, false, true, 0, kDialogCancel},  {1, false, false, VK_ESCAPE, kDialogCancel},
        {0, false, false, VK_RETURN, kDialogOK}, {0, true, false, 0, kDialogOK},
    };
    for (const Case& c : cases) {
        auto* box = new MessageBox(root, 1, 100, c.set, 0, "Question", "Sink the convoy?", 0, nullptr);
        // The Return case uses set 0, which has no Cancel button, so the lookup may give null
        // there. The pointer is read only when a click is posted.
        BaseWindow* button = box->FindChildById(c.clickOk ? kDialogOK : kDialogCancel);
        if (c.clickOk || c.clickCancel)
            PostClick(button->x + 5, button->y + 5);
        else
            PostKey(c.key);
        // The quit message stands behind the input, and the check after DoModal expects it still
        // queued: the answer has to come from the click or key, not from the quit.
        Post(WM_QUIT, 0, 0);
        EXPECT_EQ(box->DoModal(), c.answer);
        EXPECT_TRUE(QuitQueued());
        delete box;
    }
}

TEST_F(MessageBoxes, TitleBandAndFramePaintInsideTheBox)
{
    auto* box = new MessageBox(root, 0, 100, 1, 0, "Caption", "Text", 0, nullptr);
    box->ShowDialog();
    root->Draw(1);
    // The band's colour, 0x000096 in the 16-bit screen, lies at (x + 20, y + 15).
    const uint16_t band = TestLayer::Pixel16(layer.screen, box->x + 20, box->y + 15);
    // The top five of the 16 bits hold red, and 150 >> 3 is 18. The eleven bits below hold green
    // and blue and must be 0, so the whole pixel is 0x9000.
    EXPECT_EQ(band >> 11, 150 >> 3) << std::hex << band; // red 150, no green, no blue
    EXPECT_EQ(band & 0x7FF, 0) << std::hex << band;
    // The same colour 20 pixels in from the right edge shows that the band spans the box.
    EXPECT_EQ(band, TestLayer::Pixel16(layer.screen, box->x + box->w - 20, box->y + 15));
    delete box;
}

TEST_F(MessageBoxes, AQuestionShowsYesAndNoWhereOkAndCancelStand)
{
    // Each strip a colour of its own: the buttons' faces tell which strip each button shows.
    const struct {
        const char* name;
        uint32_t colour;
    } strips[] = {{"ok.bmp", 0xF800}, {"cancel.bmp", 0x07E0}, {"yes.bmp", 0x001F}, {"no.bmp", 0xFFE0}};
    for (const auto& s : strips)
        layer.Serve(s.name, [colour = s.colour](TestLayer& l) { return l.Filled(60, 41, 16, colour); });
    // The names are set before the boxes are made, so that their buttons take these strips.
    FramedDialog::SetDefaultButtonNames("ok.bmp", "cancel.bmp");
    FramedDialog::SetDefaultYesNoNames("yes.bmp", "no.bmp");
    struct Case {
        int32_t set;
        uint32_t right, left; // the faces of id 3 (lower right) and id 4 (lower left)
    };
    const Case cases[] = {{MessageBox::kOkCancel, 0xF800, 0x07E0}, {MessageBox::kYesNo, 0x001F, 0xFFE0}};
    for (const Case& c : cases) {
        auto* box = new MessageBox(root, 0, 100, c.set, 0, "Unsaved mission", "The mission has changed. Save it first?", 0, nullptr);
        box->ShowDialog();
        root->Draw(1);
        // Both sets use the same two ids, so the face is what tells Yes from OK and No from
        // Cancel.
        BaseWindow* yes = box->FindChildById(kDialogOK);
        BaseWindow* no = box->FindChildById(kDialogCancel);
        ASSERT_TRUE(yes && no);
        EXPECT_GT(yes->x, no->x) << c.set;
        // 30 and 10 are half of the 60 x 20 frame, so the pixel read lies in the middle of the
        // face.
        EXPECT_EQ(TestLayer::Pixel16(layer.screen, yes->x + 30, yes->y + 10), c.right) << c.set;
        EXPECT_EQ(TestLayer::Pixel16(layer.screen, no->x + 30, no->y + 10), c.left) << c.set;
        delete box;
    }
    // Return answers Yes, Escape No.
    for (const auto& [key, answer] : {std::pair{VK_RETURN, kDialogOK}, std::pair{VK_ESCAPE, kDialogCancel}}) {
        auto* box = new MessageBox(root, 1, 100, MessageBox::kYesNo, 0, "Unsaved mission", "Save it first?", 0, nullptr);
        PostKey(key);
        EXPECT_EQ(box->DoModal(), answer);
        delete box;
    }
    // The names are static and outlast this test. They are set to the strip that SetUp serves,
    // since the four strips above are served by this test alone.
    FramedDialog::SetDefaultButtonNames("DI_BTNS.bmp", "DI_BTNS.bmp");
    FramedDialog::SetDefaultYesNoNames("DI_BTNS.bmp", "DI_BTNS.bmp");
}
