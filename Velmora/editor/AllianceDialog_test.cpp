// The alliance dialog: new names, sides moving between an alliance and the free list, deleting.
#include "Velmora/editor/AllianceDialog.h"

#include "Pravel/ComboBox.h"
#include "Pravel/EditBox.h"
#include "Pravel/ListBox.h"
#include "Velmora/editor/EditorTesting.h"
#include "Velmora/missions/ScenarioRecords.h"

namespace {

// Puts alliances straight into the document, opens the dialog on them and drives it through
// handleCommand, as its controls would. Results are read back from the list boxes by control id
// and from the records themselves. The name prompt never runs modally: the replacement runner
// enters whatever typed holds at that moment.
class Alliances : public EditorTest {
protected:
    // Fills at most the eight member slots and leaves the remaining ones as a new record has them.
    // The document's list holds the record, so the returned pointer is only good until the
    // alliance is deleted.
    ScenarioAlliance* Alliance(const char* name, std::vector<int32_t> sides)
    {
        auto* a = new ScenarioAlliance;
        CopyToField(a->name, name);
        for (size_t i = 0; i < sides.size() && i < 8; ++i)
            a->members[i] = sides[i];
        document->alliances.Append(a);
        return a;
    }
    std::unique_ptr<AllianceDialog> Open()
    {
        auto d = std::make_unique<AllianceDialog>(panel.get(), document->alliances);
        // The runner captures the fixture and not the text, so a test can change typed between two
        // prompts of the same dialog.
        d->runDialog = [this](FramedDialog& prompt, const char*) {
            static_cast<EditBox*>(prompt.FindChildById(AllianceDialog::kNameBox))->SetText(typed.c_str());
            // This is the result NewAlliance accepts as OK.
            return 3;
        };
        return d;
    }
    static std::vector<int32_t> Items(AllianceDialog& d, int32_t id)
    {
        auto* list = static_cast<listbox*>(d.FindChildById(id));
        std::vector<int32_t> out;
        for (int32_t i = 0; i < list->GetItemCount(); ++i)
            out.push_back(list->GetItemData(i));
        return out;
    }
    // The dialog takes up a choice in handleCommand, so the command is sent by hand after the row
    // is selected.
    static void Choose(AllianceDialog& d, int32_t index)
    {
        static_cast<ComboBox*>(d.FindChildById(AllianceDialog::kAlliances))->SelectItem(index);
        d.handleCommand(AllianceDialog::kAlliances, ComboBox::kItemChosen);
    }
    // Finds the row by side number, so the side must be in the given list. The list also decides
    // the arrow: a free side joins through kLeft, a member leaves through kRight.
    static void Move(AllianceDialog& d, int32_t list, int32_t side)
    {
        auto* l = static_cast<listbox*>(d.FindChildById(list));
        l->SelectItem(l->FindItemByData(side, 0));
        d.handleCommand(list == AllianceDialog::kFree ? AllianceDialog::kLeft : AllianceDialog::kRight, 0);
    }
    std::string typed;
};

TEST_F(Alliances, ANewNameIsRefusedWhenTakenOrHoldingAQuoteOrLineBreak)
{
    Alliance("North", {0, 1});
    const struct {
        const char* name;
        int32_t box; // 0: made
    } cases[] = {{"North", 1313}, {"north", 0}, {"Say \"hi\"", 1750}, {"Two\nlines", 1750}, {"South", 0}, {"South", 1313}};
    auto d = Open();
    // North is there from the start. The cases "north" and the first "South" add one each, which
    // gives the three rows expected at the end.
    int32_t count = 1;
    // The cases share one dialog and their order matters: "South" is made once and then refused,
    // which shows that the names are read afresh after each addition.
    for (const auto& c : cases) {
        boxes.clear();
        typed = c.name;
        d->handleCommand(AllianceDialog::kNew, 0);
        EXPECT_EQ(boxes, c.box ? std::vector<int32_t>{c.box} : std::vector<int32_t>{}) << c.name;
        count += c.box ? 0 : 1;
        EXPECT_EQ(document->alliances.Count(), count) << c.name;
    }
    EXPECT_EQ(static_cast<ComboBox*>(d->FindChildById(AllianceDialog::kAlliances))->GetItemCount(), 3);
}

TEST_F(Alliances, SidesJoinAndLeaveAFullAllianceTakesNoNinthAndDeletingFreesThem)
{
    // Seven members leave a single empty slot, and side 7 is the only free side.
    ScenarioAlliance* north = Alliance("North", {0, 1, 2, 3, 4, 5, 6});
    auto d = Open();
    Choose(*d, 0);
    EXPECT_EQ(Items(*d, AllianceDialog::kMembers), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(Items(*d, AllianceDialog::kFree), (std::vector<int32_t>{7}));
    Move(*d, AllianceDialog::kMembers, 3);
    EXPECT_EQ(Items(*d, AllianceDialog::kFree), (std::vector<int32_t>{3, 7}));
    // Side 3 has left slot 3, so side 7 lands there and side 3 then gets the last slot.
    Move(*d, AllianceDialog::kFree, 7);
    Move(*d, AllianceDialog::kFree, 3);
    EXPECT_EQ(Items(*d, AllianceDialog::kFree), (std::vector<int32_t>{}));
    // The first free slot takes a joining side.
    EXPECT_EQ(std::vector<int32_t>(north->members, north->members + 8), (std::vector<int32_t>{0, 1, 2, 7, 4, 5, 6, 3}));
    // A ninth side finds no slot: with side 0 in two slots (as a file may list it), side 7 stays free.
    Move(*d, AllianceDialog::kMembers, 7);
    // Slot 3, just emptied by side 7, now repeats side 0. All eight slots are full with only seven
    // different sides.
    north->members[3] = 0;
    // The record was changed behind the dialog's back, so choosing the alliance again refreshes
    // the lists.
    Choose(*d, 0);
    EXPECT_EQ(Items(*d, AllianceDialog::kMembers), (std::vector<int32_t>{0, 1, 2, 4, 5, 6, 3}));
    EXPECT_EQ(Items(*d, AllianceDialog::kFree), (std::vector<int32_t>{7}));
    Move(*d, AllianceDialog::kFree, 7);
    EXPECT_FALSE(north->HasMember(7));
    EXPECT_EQ(Items(*d, AllianceDialog::kFree), (std::vector<int32_t>{7}));
    // Yes to the question deletes the alliance and frees its sides.
    boxes.clear();
    d->handleCommand(AllianceDialog::kDelete, 0);
    EXPECT_EQ(boxes, std::vector<int32_t>{1314});
    EXPECT_EQ(document->alliances.Count(), 0);
    // No other alliance is left to hold a side, so all eight are free.
    EXPECT_EQ(Items(*d, AllianceDialog::kFree), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(Items(*d, AllianceDialog::kMembers), (std::vector<int32_t>{}));
}

TEST_F(Alliances, ASideListedInTwoAlliancesShowsOnceAndIsNeverFree)
{
    Alliance("North", {2, 2, 5});
    Alliance("South", {5, 6});
    auto d = Open();
    Choose(*d, 0);
    EXPECT_EQ(Items(*d, AllianceDialog::kMembers), (std::vector<int32_t>{2, 5}));
    // Side 6 belongs only to South, which is not chosen, and is still kept out of the free list.
    EXPECT_EQ(Items(*d, AllianceDialog::kFree), (std::vector<int32_t>{0, 1, 3, 4, 7}));
    Move(*d, AllianceDialog::kMembers, 2); // both of its slots
    EXPECT_EQ(Items(*d, AllianceDialog::kMembers), (std::vector<int32_t>{5}));
    // Side 2 is free once both slots are cleared, while side 5 remains taken by both alliances.
    EXPECT_EQ(Items(*d, AllianceDialog::kFree), (std::vector<int32_t>{0, 1, 2, 3, 4, 7}));
}

} // namespace
