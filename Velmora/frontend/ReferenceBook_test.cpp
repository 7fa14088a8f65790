// The reference book: the filing rule of entities, the page reader's links and members (cut
// values, refused names, missing members), the model viewer's camera, keys and wheel and the
// credits roll.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>

#include "Pravel/TestScreen.h"
#include "Velmora/frontend/CreditsScreen.h"
#include "Velmora/frontend/ModelViewer.h"
#include "Velmora/frontend/ReferenceData.h"
#include "Velmora/frontend/ReferencePageReader.h"
#include "Velmora/frontend/ReferenceScreen.h"

namespace {

// The record number decides first, whatever the type: 1414 with type 1 and 1412 with type 2 both
// go to -7. For a record without a rule of its own, such as 500, types 7 and 8 have fixed
// categories, type 9 is sorted by its flags, 11 and 14 give 0, and types 1 and 2 fall through to
// the country.
TEST(ReferenceCategory, FilesEntitiesByRecordThenClassTypeThenCountry)
{
    struct Case {
        int32_t record, type;
        uint32_t flags;
        int32_t country, want;
    };
    // The rows with two flags fit an order in which the lowest bit wins: 0x06 goes to -4, 0x01 |
    // 0x02 to -3 and 0x04 | 0x08 to -5, while 0x08 alone gives -6.
    const Case cases[] = {
        {1414, 1, 0, 12, -7},  {1412, 2, 0, 12, -7}, {1585, 2, 0, 12, -7}, {1341, 2, 0, 12, -4}, {1536, 2, 0, 12, -4},
        {1351, 2, 0, 12, -2},  {1586, 2, 0, 12, -2}, {1499, 2, 0, 12, -1}, {1537, 2, 0, 12, -1}, {500, 7, 0, 12, -2},
        {500, 8, 0, 12, -1},   {500, 9, 0x06, 12, -4}, {500, 9, 0x01 | 0x02, 12, -3}, {500, 9, 0x04 | 0x08, 12, -5},
        {500, 9, 0x08, 12, -6}, {500, 9, 0, 12, 0},  {500, 11, 0, 12, 0},  {500, 14, 0, 12, 0},  {500, 2, 0, 212, 212},
        {500, 1, 0, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record * 100 + c.type);
        EXPECT_EQ(ReferenceCategoryOf(c.record, c.type, c.flags, c.country), c.want);
    }
}

TEST(ReferenceCategory, TableFilesAndCountriesOutsideIt)
{
    EXPECT_EQ(ReferenceContentsFile(-7, nullptr), "CM_TOC.txt");
    EXPECT_EQ(ReferenceContentsFile(-4, nullptr), "Anti_Surf_TOC.txt");
    EXPECT_EQ(ReferenceContentsFile(173, nullptr), "Russia_TOC.TXT");
    EXPECT_EQ(ReferenceContentsFile(0, nullptr), "");
    EXPECT_EQ(ReferenceContentsFile(-9, nullptr), "");
    // The code comes before the name, and the name serves with its space taken out when there is
    // no code. Where neither leaves a usable file name, as with "../" and no name, the result is
    // empty, like that of a category without a file.
    EXPECT_EQ(CountryContentsFile("VLT", "Veltmark"), "VLT_TOC.txt");
    EXPECT_EQ(CountryContentsFile("", "New Sarnia"), "NewSarnia_TOC.txt");
    EXPECT_EQ(CountryContentsFile("../", ""), "");
}

// A page reader over members held in memory, with the messages it raises.
class PageReaderTest : public TestScreen {
protected:
    void SetUp() override
    {
        TestScreen::SetUp();
        TestFont();
        box = new TextBox(root, 300, 0, 0, 400, 300, nullptr, font.get(), 0);
        reader.pageText = box;
        // The read is noted before the lookup, so reads also lists members that are missing. An
        // empty list therefore proves that a name was refused before the archive was asked.
        reader.source = [this](const std::string& archive, const std::string& member, std::vector<uint8_t>& bytes) {
            reads.push_back(archive + "+" + member);
            auto it = members.find(member);
            if (it == members.end())
                return false;
            bytes.assign(it->second.begin(), it->second.end());
            return true;
        };
        reader.message = [this](int32_t text, int32_t caption, uint32_t) { messages.push_back(text * 10000 + caption); };
    }
    // The reader is a member of the fixture and outlives the box, so its pointer has to be cleared
    // before the base class tears the root down.
    void TearDown() override
    {
        reader.pageText = nullptr; // the root takes the box with it
        TestScreen::TearDown();
    }
    static std::string Link(const std::string& page, const std::string& photo, const std::string& name, const std::string& title, int flag = 1)
    {
        return "<FONT=\"x.bmp\" LINK=\"" + page + "\",\"" + photo + "\",\"" + name + "\" FLAG=" + std::to_string(flag) + ">" + title + "\n<end>";
    }
    ReferencePageReader reader{"kellarndata", "ARG_TOC.txt", "none.bmp", 0, nullptr};
    TextBox* box = nullptr;
    std::map<std::string, std::string> members;
    std::vector<std::string> reads;
    std::vector<int32_t> messages;
};

TEST_F(PageReaderTest, ShowLinkLaysOutThePageAndSnapshotsItsLinks)
{
    members["a.txt"] = "<FONT=\"x.bmp\" COLOR=255 255 0>Alpha\n<end>" + Link("b.txt", "b.jpg", "BETA", "Beta");
    ReferenceLink link;
    CopyLinkField(link.arguments[0], sizeof link.arguments[0], "a.txt");
    CopyLinkField(link.arguments[1], sizeof link.arguments[1], "a.jpg");
    CopyLinkField(link.arguments[2], sizeof link.arguments[2], "ALPHA");
    CopyLinkField(link.text, sizeof link.text, "Alpha class");
    reader.ShowLink(link);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(reader.entry.page, "a.txt");
    EXPECT_EQ(reader.entry.title, "Alpha class");
    ASSERT_EQ(reader.links.size(), 1u);
    EXPECT_STREQ(reader.links[0].arguments[2], "BETA");
    EXPECT_EQ(box->GetLinkCount(), 1);
    EXPECT_EQ(reads.back(), "kellarndata+a.txt");
    // A link of the shown page, handed back as the box gives it: the box is emptied under it.
    reader.ShowLink(*box->GetLink(0));
    // b.txt is not among the members: the entry moves on to it all the same, the message is raised
    // and the box stays empty. ShowLink is handed a reference into the box, so it must have copied
    // the link before emptying it, or the page name would be read from freed memory.
    EXPECT_EQ(reader.entry.page, "b.txt");
    EXPECT_EQ(messages, std::vector<int32_t>{1357 * 10000 + 1276});
    EXPECT_EQ(box->GetLinkCount(), 0);
}

// The photo name is checked along with the page: ok.txt exists and would load, yet a bad photo
// beside it refuses the whole link. No member is read in any of the cases and Text() stays null.
TEST_F(PageReaderTest, NamesThatLeaveTheArchiveAreRefusedAndNothingIsShown)
{
    members["ok.txt"] = "<FONT=\"x.bmp\">Shown\n<end>";
    struct Case {
        const char* page;
        const char* photo;
    };
    const Case cases[] = {{"../ok.txt", "p.jpg"}, {"sub/ok.txt", "p.jpg"}, {"/ok.txt", ""}, {"ok.txt", "../p.jpg"}, {"ok.txt", "a\\p.jpg"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.page) + " " + c.photo);
        messages.clear();
        reads.clear();
        ReferenceLink link;
        CopyLinkField(link.arguments[0], sizeof link.arguments[0], c.page);
        CopyLinkField(link.arguments[1], sizeof link.arguments[1], c.photo);
        reader.ShowLink(link);
        EXPECT_EQ(messages, std::vector<int32_t>{1357 * 10000 + 1276});
        EXPECT_TRUE(reads.empty());
        EXPECT_EQ(reader.Text(), nullptr);
        EXPECT_EQ(box->GetLinkCount(), 0);
    }
}

TEST_F(PageReaderTest, LongValuesAreCutWithTheirTerminator)
{
    char field[256];
    // Filled with x so that no stray zero can end the string; a length of 255 then proves that the
    // terminator was put in the last byte.
    std::memset(field, 'x', sizeof field);
    CopyLinkField(field, sizeof field, std::string(400, 'a'));
    EXPECT_EQ(std::strlen(field), 255u);
    const std::string longName(300, 'N');
    members["toc.txt"] = Link("p.txt", "p.jpg", longName, std::string(300, 'T')) + Link("q.txt", "q.jpg", "Quay", "Q");
    ReferenceLink found;
    EXPECT_TRUE(reader.FindEntry("toc.txt", "QUAY", &found));
    EXPECT_STREQ(found.arguments[0], "q.txt");
    EXPECT_FALSE(reader.FindEntry("toc.txt", longName.c_str(), &found)); // the value was cut: no match
    EXPECT_FALSE(reader.FindEntry("toc.txt", "nothing", &found));
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(reader.FindEntry("missing.txt", "QUAY", &found));
    EXPECT_EQ(messages, std::vector<int32_t>{1357 * 10000 + 1276});
}

// The screen over members in memory; the table's files only (no database).
class ReferenceScreenTest : public TestScreen {
protected:
    void SetUp() override
    {
        TestScreen::SetUp();
        SetDefaultFont(TestFont());
        screen = new ReferenceScreen(root, "Kellarn Ref Screen", 0, 0, 800, 600, 0, 22, 3, nullptr);
        root->AddOverlay(screen);
        members["CM_TOC.txt"] = "<FONT=\"x.bmp\">Countermeasures\n<end><FONT=\"x.bmp\" LINK=\"flare.txt\",\"flare.jpg\",\"FLARE\" FLAG=0>Flare\n<end>";
        members["flare.txt"] = "<FONT=\"x.bmp\">A flare.\n<end>";
        members["dunmere.txt"] = "<FONT=\"x.bmp\">The maker.\n<end>";
        screen->reader.source = [this](const std::string&, const std::string& member, std::vector<uint8_t>& bytes) {
            auto it = members.find(member);
            if (it == members.end())
                return false;
            bytes.assign(it->second.begin(), it->second.end());
            return true;
        };
        screen->reader.message = [this](int32_t text, int32_t, uint32_t) { messages.push_back(text); };
    }
    ReferenceScreen* screen = nullptr;
    std::map<std::string, std::string> members;
    std::vector<int32_t> messages;
};

TEST_F(ReferenceScreenTest, EntryTextsAreHeldUntilTheNextCall)
{
    int32_t length = 0;
    char photo[ReferencePageReader::kNameSize] = {};
    const char* first = screen->GetEntryText(-7, "flare", &length, photo);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(length, static_cast<int32_t>(members["flare.txt"].size()));
    EXPECT_STREQ(photo, "flare.jpg");
    EXPECT_STREQ(first, members["flare.txt"].c_str());
    // The new text has to be allocated while the old one still exists, otherwise the allocator
    // could hand out the same address and the comparison below would fail. The name is matched
    // without regard to case.
    const char* second = screen->GetEntryText(-7, "FLARE", &length, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first); // the first buffer is gone: a sanitizer run catches any use of it
    EXPECT_EQ(length, static_cast<int32_t>(members["flare.txt"].size()));
    EXPECT_EQ(screen->GetEntryText(-7, "nothing", &length, nullptr), nullptr);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(screen->GetEntryText(12, "flare", &length, nullptr), nullptr); // AUS_TOC.txt is missing
    // Category 0 has no contents file, so this name is not looked up in one: it leads straight to
    // dunmere.txt, in any mix of case. ShowEntry in the next test gives it dunmere.bmp as its
    // photo.
    const char* maker = screen->GetEntryText(0, "cOrVaNtH", &length, nullptr);
    ASSERT_NE(maker, nullptr);
    EXPECT_STREQ(maker, members["dunmere.txt"].c_str());
}

TEST_F(ReferenceScreenTest, EntriesShowTheirPageAndUnknownNamesTheIndex)
{
    SendWindowCommand(screen, ReferenceScreen::kPhotoTab, 0);
    EXPECT_EQ(messages, std::vector<int32_t>{ReferenceScreen::kNoEntryText});
    screen->ShowEntry(-7, "Flare");
    EXPECT_FALSE(screen->IndexViewShown());
    EXPECT_EQ(screen->TitleText(), "Flare");
    EXPECT_EQ(screen->PhotoName(), "flare.jpg");
    EXPECT_TRUE(screen->NoModelShown()); // FLAG=0
    screen->ShowEntry(-7, "Mine");
    EXPECT_TRUE(screen->IndexViewShown());
    screen->ShowEntry(0, "CORVANTH");
    EXPECT_FALSE(screen->IndexViewShown());
    EXPECT_EQ(screen->PhotoName(), "dunmere.bmp");
    messages.clear();
    SendWindowCommand(screen, ReferenceScreen::kPhotoTab, 0);
    EXPECT_TRUE(messages.empty());
}

// 50 pixels are one unit of pitch or yaw, and in zoom mode one radius, here 40. Distance is radius
// plus zoom: 48 less 40 leaves a zoom of 8, so 48 in all. A further 500 pixels would be ten radii,
// but zoom stops at 0 and the distance at 40. One wheel notch of 120 then adds 0.3 radii, which is
// 12.
TEST(ModelViewerCamera, DragsTiltTurnAndZoomWithinTheirLimits)
{
    ModelViewerCamera c;
    c.radius = 40;
    c.Drag(0, 50, false); // 50 pixels up: previous y minus y
    EXPECT_FLOAT_EQ(c.pitch, 1.0f);
    c.Drag(-50, 0, false);
    EXPECT_FLOAT_EQ(c.yaw, -1.0f);
    c.zoom = 1.2f * 40;
    c.Drag(0, 50, true); // one radius closer
    EXPECT_NEAR(c.Distance(), 40 + 0.2f * 40, 1e-3);
    c.Drag(0, 500, true);
    EXPECT_FLOAT_EQ(c.Distance(), 40.0f);
    c.Wheel(120);
    EXPECT_NEAR(c.zoom, 0.3f * 40, 1e-4);
}

TEST(ModelViewerCamera, ARadiusOfZeroOrNaNFramesFromTheNearestDistance)
{
    // Comparisons with NaN are false, so a plain test for a radius below the nearest distance
    // would let it through; infinity passes such a test as well. Either would spread through the
    // zoom steps, which are multiples of the radius, into the distance.
    for (float r : {0.0f, -3.0f, 0.5f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        SCOPED_TRACE(r);
        ModelViewerCamera c;
        c.radius = r;
        c.Wheel(1200);
        c.Drag(0, -100, true);
        c.Drag(0, 30, true);
        EXPECT_TRUE(std::isfinite(c.Distance()));
        EXPECT_GE(c.Distance(), ModelViewerCamera::kNearest);
        c.AddZoom(std::numeric_limits<float>::quiet_NaN());
        EXPECT_TRUE(std::isfinite(c.zoom));
    }
}

// The viewer's keys and wheel on the widget itself, with Ctrl as the test says.
class ModelViewerTest : public TestScreen {
protected:
    void SetUp() override
    {
        TestScreen::SetUp();
        SetDefaultFont(TestFont());
        viewer = new ModelViewer(root, 7, 157, 110, 590, 411); // a widget joins its parent itself
        // ctrl is static so that the viewer's callback can read it without a capture, which means
        // that it keeps its value from one test to the next and has to be reset here.
        ctrl = false;
        viewer->ctrlHeld = [] { return ctrl; };
    }
    static inline bool ctrl = false;
    ModelViewer* viewer = nullptr;
};

// One tenth is the step of each key: 0.1 of pitch or yaw and 0.1 of the radius in zoom, so 48
// becomes 44 and then 48 again. An arrow key without Ctrl returns 0 but still ends the turning;
// 's' with kind 0 sets it going, and the same code with kind 1 does not.
TEST_F(ModelViewerTest, KeysTurnAndZoomOnlyWithCtrlAndStopTheTurning)
{
    struct Case {
        bool ctrl;
        int32_t code, kind, handled;
        float pitch, yaw, zoom; // after the key
        bool turning;
    };
    // From pitch 0, yaw 0, zoom 48 with a radius of 40, turning; each row on from the last.
    const Case cases[] = {
        {true, 38, 1, 1, 0.1f, 0, 48, false},   {true, 40, 1, 1, 0, 0, 48, false},     {true, 39, 1, 1, 0, 0.1f, 48, false},
        {true, 37, 1, 1, 0, 0, 48, false},      {true, 43, 1, 1, 0, 0, 44, false},     {true, 45, 1, 1, 0, 0, 48, false},
        {false, 's', 0, 1, 0, 0, 48, true},     {false, 38, 1, 0, 0, 0, 48, false},    {false, 's', 0, 1, 0, 0, 48, true},
        {false, 's', 1, 0, 0, 0, 48, false},    {false, 43, 0, 0, 0, 0, 48, false},
    };
    viewer->camera.radius = 40;
    viewer->camera.zoom = 48;
    viewer->autoRotate = true;
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(row++);
        ctrl = c.ctrl;
        EXPECT_EQ(viewer->WMChar(c.code, c.kind), c.handled);
        EXPECT_NEAR(viewer->camera.pitch, c.pitch, 1e-5);
        EXPECT_NEAR(viewer->camera.yaw, c.yaw, 1e-5);
        EXPECT_NEAR(viewer->camera.zoom, c.zoom, 1e-4);
        EXPECT_EQ(viewer->autoRotate, c.turning);
    }
    // Ctrl "+" stops at the model's radius.
    ctrl = true;
    for (int i = 0; i < 20; ++i)
        viewer->WMChar(43, 1);
    EXPECT_FLOAT_EQ(viewer->camera.Distance(), 40.0f);
}

// The wheel's move is the high 16 bits taken as signed: 240 is two notches, 0.6 radii or 24;
// 0xFF88 is 65416 - 65536 = -120 and brings that back to 12. 0x8000 is -32768, far past the model,
// and stops at 0; read as unsigned it would zoom out.
TEST_F(ModelViewerTest, TheWheelReadsTheSignedHighHalfOnly)
{
    viewer->camera.radius = 40;
    viewer->autoRotate = true;
    // The low half carries the buttons and keys held (8: Ctrl), which do not count.
    viewer->WMMouseWheel((uintptr_t{240} << 16) | 8, 0);
    EXPECT_NEAR(viewer->camera.zoom, 0.6f * 40, 1e-4);
    EXPECT_FALSE(viewer->autoRotate);
    viewer->WMMouseWheel(uintptr_t{0xFF88} << 16, 0); // one notch back: -120
    EXPECT_NEAR(viewer->camera.zoom, 0.3f * 40, 1e-4);
    viewer->WMMouseWheel(uintptr_t{0x8000} << 16, 0);
    EXPECT_EQ(viewer->camera.zoom, 0.0f);
    // A model without a sensible radius still zooms by the nearest distance's steps.
    viewer->camera.radius = std::numeric_limits<float>::quiet_NaN();
    viewer->WMMouseWheel(uintptr_t{120} << 16, 0);
    // Zoom was left at 0, so one notch gives 1.5 + 0.3 * 1.5 = 1.95.
    EXPECT_NEAR(viewer->camera.Distance(), 1.5f * 1.3f, 1e-5);
}

TEST(CreditsRoll, HoldsItsLinesInSectionsAndEndsWithTheClosingText)
{
    const std::vector<CreditsLine>& roll = CreditsRoll();
    ASSERT_EQ(roll.size(), 228u);
    EXPECT_EQ(roll.back().kind, CreditsLine::kPlain);
    EXPECT_EQ(roll.back().textId, 1640);
    EXPECT_EQ(roll[0].textId, 800);
    EXPECT_EQ(roll[1].textId, 1572);
    // Starts at 1 because each line is judged by the one before it: a role needs an empty line
    // above, and an empty line may not follow a role, so a line of another kind comes right after
    // each heading.
    for (size_t i = 1; i < roll.size(); ++i) {
        SCOPED_TRACE(i);
        if (roll[i].kind == CreditsLine::kRole) {
            EXPECT_EQ(roll[i - 1].kind, CreditsLine::kEmpty);
        }
        if (roll[i].kind == CreditsLine::kEmpty) {
            EXPECT_NE(roll[i - 1].kind, CreditsLine::kRole); // a heading always has its names
        }
    }
}

} // namespace
