// The campaign's slide show: a spoken slide stands until its audio ends, a silent one (no audio
// or a member that will not play) for its few seconds, a click moves on at once and silences the
// slide, and the show ends with command 1200 to its parent.
#include "Velmora/frontend/BriefScreens.h"

#include <algorithm>
#include <set>

#include "Pravel/TestScreen.h"

namespace {

// Sounds are numbered from 1 in the order they start, so the tests can call the first slide's
// sound 1 and the second's 2. A member listed in missing answers 0 and uses up no number.
class FakeAudio final : public SlideAudio {
public:
    int32_t Play(const std::string& member) override
    {
        // Recorded before the check, so a refused member counts as asked for too.
        played.push_back(member);
        return missing.count(member) ? 0 : ++last;
    }
    // The clock ends no sound here: one plays on until the test puts its number into ended.
    bool Ended(int32_t sound) override { return ended.count(sound) > 0; }
    void Release(int32_t sound) override { released.push_back(sound); }

    std::vector<std::string> played;
    std::set<std::string> missing;
    std::set<int32_t> ended;
    std::vector<int32_t> released;
    int32_t last = 0;
};

class SlideShows : public TestScreen {
protected:
    void TearDown() override
    {
        // The show holds a pointer to the fixture's audio member, which is destroyed only after
        // TearDown, so a show deleted here can still release its sound. Deleting null is harmless
        // when no show was made.
        delete show;
        TestScreen::TearDown();
    }
    SlideShow* MakeShow(std::initializer_list<const char*> audioFiles)
    {
        SetDefaultFont(TestFont());
        show = new SlideShow(root, 800, 600);
        show->Show();
        show->audio = &audio;
        show->audioPrefix = "scenario/KeldranBrief.agg+";
        for (const char* file : audioFiles) {
            SlideItem item;
            item.audio = file;
            item.text = "Report every contact.";
            show->slides.push_back(item);
        }
        return show;
    }
    bool Released(int32_t sound) const { return std::count(audio.released.begin(), audio.released.end(), sound) > 0; }
    FakeAudio audio;
    SlideShow* show = nullptr;
};

} // namespace

TEST_F(SlideShows, ASpokenSlideStandsUntilItsAudioEndsThenTheNextFollows)
{
    MakeShow({"orders0.wav", "contact1.wav"});
    ASSERT_TRUE(show->Start());
    EXPECT_EQ(audio.played, (std::vector<std::string>{"scenario/KeldranBrief.agg+orders0.wav"}));
    // Two silent spans, 12000 ms: a slide timed like a silent one would have been left by now.
    Advance(SlideShow::kSlideMs * 2);
    EXPECT_EQ(show->current, 0) << "longer than a silent slide stands: its audio still plays";
    // Sound 1 is the first slide's. The show learns of the end by asking, so one watch interval of
    // 200 ms has to pass before it moves on.
    audio.ended.insert(1);
    Advance(SlideShow::kAudioWatchMs);
    EXPECT_EQ(show->current, 1) << "within 200 ms of its audio's end";
    EXPECT_TRUE(Released(1));
    EXPECT_EQ(audio.played.back(), "scenario/KeldranBrief.agg+contact1.wav");
    audio.ended.insert(2);
    Advance(SlideShow::kAudioWatchMs);
    // After the last slide current is back at -1, the value it has before the first.
    EXPECT_EQ(show->current, -1);
    EXPECT_FALSE(show->playing);
    EXPECT_TRUE(Released(2));
    EXPECT_EQ(log, (std::vector<std::string>{"top 1200 0"}));
}

TEST_F(SlideShows, ASilentSlideStandsItsTimeAndAClickSilencesASpokenOne)
{
    MakeShow({"orders0.wav", "contact1.wav", ""});
    // The key is the whole member name, prefix included, as Play receives it.
    audio.missing.insert("scenario/KeldranBrief.agg+contact1.wav");
    ASSERT_TRUE(show->Start());
    Advance(1000);
    show->WMLButtonDown(400, 300);
    EXPECT_EQ(show->current, 1) << "a click moves on at once";
    EXPECT_TRUE(Released(1)) << "and silences the slide it leaves";
    // The second's member will not play: it stands as a silent slide.
    Advance(SlideShow::kSlideMs - 1);
    EXPECT_EQ(show->current, 1);
    // 5999 ms and this one make the full 6000, counted from the click and not from Start.
    Advance(1);
    EXPECT_EQ(show->current, 2);
    // The two are orders0.wav and the refused contact1.wav; the empty name of the third slide
    // never reaches Play.
    EXPECT_EQ(audio.played.size(), 2u) << "a slide without an audio file plays nothing";
    Advance(SlideShow::kSlideMs);
    EXPECT_EQ(show->current, -1);
    EXPECT_EQ(log, (std::vector<std::string>{"top 1200 0"}));
}

TEST_F(SlideShows, StoppingSilencesTheSlideShown)
{
    MakeShow({"orders0.wav"});
    ASSERT_TRUE(show->Start());
    show->Stop();
    EXPECT_TRUE(Released(1));
    // Long enough for a timer left running to show itself, either by moving on or by sending
    // command 1200.
    Advance(SlideShow::kSlideMs * 2);
    EXPECT_TRUE(log.empty());
}
