// The text label panel: the eight colours as the label writes them, the colour kept without a
// choice, and the text between box and label.
#include "Velmora/editor/TextLabelPanel.h"

#include "Pravel/ComboBox.h"
#include "Pravel/EditBox.h"
#include "Velmora/editor/EditorPanelTesting.h"
#include "Velmora/editor/EditorTextLabel.h"

namespace {

using TextLabelPanelTest = EditorPanelTest;

// Cuts the text from "COLOR " up to, but without, the line's end. If no newline follows, the count
// is larger than the rest of the string and substr stops at the end; a label without the entry
// gives "".
std::string ColourLine(EditorTextLabel& label)
{
    std::string out;
    label.WriteToMission(out);
    const size_t at = out.find("COLOR ");
    return at == std::string::npos ? "" : out.substr(at, out.find('\n', at) - at);
}

TEST_F(TextLabelPanelTest, EachColourItemWritesItsColourWithRedInTheLowByte)
{
    // Read from the low byte up, kColours[4], 0x0080FF, is red 0xFF, green 0x80 and blue 0, so it
    // is written as RGB(255,128,0), while kColours[0], 0xFF0000, is pure blue.
    const char* const written[8] = {"COLOR RGB(0,0,255)",     "COLOR RGB(255,0,0)",   "COLOR RGB(0,255,0)",   "COLOR RGB(128,255,255)",
                                    "COLOR RGB(255,128,0)",   "COLOR RGB(255,255,128)", "COLOR RGB(128,0,255)", "COLOR RGB(0,128,0)"};
    TextLabelPanel labels(panel.get());
    ASSERT_EQ(labels.ColourBox()->GetItemCount(), 8);
    EditorTextLabel label(view.get(), 10, 10, nullptr);
    label.SetText("Minefield");
    for (int32_t i = 0; i < 8; ++i) {
        // Apply copies the text box as well as the colour, so Show first loads "Minefield" into
        // the box.
        labels.Show(&label);
        labels.ColourBox()->SelectItem(i);
        EXPECT_EQ(labels.Apply(&label), 1);
        EXPECT_EQ(ColourLine(label), written[i]) << i;
        // Shown again, the label's colour picks its own item.
        labels.ColourBox()->SelectItem((i + 3) % 8);
        // The item three places on is never item i, so only Show can bring the selection back to
        // i.
        labels.Show(&label);
        EXPECT_EQ(labels.ColourBox()->GetSelectedIndex(), i);
    }
}

TEST_F(TextLabelPanelTest, WithoutAChoiceTheColourStaysAndAnUnknownColourLeavesTheOldChoice)
{
    TextLabelPanel labels(panel.get());
    EditorTextLabel label(view.get(), 10, 10, nullptr);
    // This value is none of the eight, so Show selects nothing, the new box stays at -1, and Apply
    // takes over the text alone.
    label.colour = 0x123456;
    labels.Show(&label);
    EXPECT_EQ(labels.ColourBox()->GetSelectedIndex(), -1);
    labels.TextBox()->SetText("Harbour mouth");
    labels.Apply(&label);
    EXPECT_EQ(label.colour, 0x123456u);
    EXPECT_EQ(label.Text().View(), "Harbour mouth");

    labels.ColourBox()->SelectItem(2);
    EditorTextLabel other(view.get(), 20, 20, nullptr);
    other.colour = 0xABCDEF;
    // Item 2 stays chosen because 0xABCDEF matches no item either; Apply then replaces that colour
    // with kColours[2].
    labels.Show(&other);
    EXPECT_EQ(labels.ColourBox()->GetSelectedIndex(), 2);
    labels.Apply(&other);
    EXPECT_EQ(other.colour, TextLabelPanel::kColours[2]);
}

TEST_F(TextLabelPanelTest, TheControlsStayHiddenUntilShownAndALongTextIsCut)
{
    TextLabelPanel labels(panel.get());
    EXPECT_NE(labels.TextBox()->IsConcealed(), 0);
    EXPECT_NE(labels.ColourBox()->IsConcealed(), 0);
    EditorTextLabel label(view.get(), 10, 10, nullptr);
    labels.Show(&label);
    EXPECT_EQ(labels.TextBox()->IsConcealed(), 0);
    EXPECT_EQ(labels.TextBox()->GetText(), "");
    // 400 characters are more than Apply's buffer can take, so the label ends up with exactly 255.
    labels.TextBox()->SetText(std::string(400, 'w').c_str());
    labels.Apply(&label);
    EXPECT_EQ(label.Text().Length(), TextLabelPanel::kMaxText);
    labels.Hide();
    EXPECT_NE(labels.TextBox()->IsConcealed(), 0);
}

} // namespace
