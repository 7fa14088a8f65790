// The text mark's edit: what OK stores, from an untouched placeholder to a typed note.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Pravel/ControlsTesting.h"
#include "Pravel/EditBox.h"
#include "Velmora/command/MapMarks.h"
#include "Velmora/command/MapObjectList.h"
#include "Velmora/command/MarkEditDialog.h"

namespace {

class MarkEditTest : public ControlsTest {};

TEST_F(MarkEditTest, OkStoresTheBoxTextAndNeverThePlaceholder)
{
    struct Case {
        const char* before;
        const char* typed; // null: the box is left as it opened
        std::string after;
    };
    const std::string longer(60, 'n');
    const Case cases[] = {
        {"", nullptr, ""}, {"", "Reef", "Reef"}, {"Old", nullptr, "Old"}, {"Old", "", ""}, {"", longer.c_str(), longer.substr(0, 50)},
    };
    MapObjectList list;
    for (const Case& c : cases) {
        TextMark mark(0, 0);
        mark.SetText(c.before);
        auto dialog = std::make_unique<TextMarkDialog>(panel.get(), mark);
        if (c.typed)
            dialog->Box()->SetText(c.typed);
        EXPECT_EQ(dialog->Validate(), 1);
        EXPECT_EQ(mark.Text(), c.after) << c.before << " / " << (c.typed ? c.typed : "(untouched)");
    }
}

TEST_F(MarkEditTest, AMarkThatGoesClosesItsOpenEditFirst)
{
    MapObjectList list;
    int closed = 0;
    auto mark = std::make_unique<TextMark>(0, 0);
    mark->closeEdit = [&closed] { ++closed; };
    mark.reset();
    EXPECT_EQ(closed, 1);
}

} // namespace
