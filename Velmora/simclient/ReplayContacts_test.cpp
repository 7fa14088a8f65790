// Contacts recorded through the contact manager's replay hook and played back: a new contact at
// its sensor's bearing line, a solution at its place with times of day, the drop.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "Velmora/simclient/ContactManager.h"
#include "Velmora/simclient/ReplayContacts.h"
#include "Velmora/simclient/ReplayPlayer.h"
#include "platform/FileIO.h"

namespace replay_contacts_test {

using namespace replay;

constexpr double kDayStart = 10 * 3600; // the mission starts at 10:00

struct RecordedContacts {
    double now = 0;
    std::vector<uint8_t> file = WriteHeader({});
    ContactWorld World()
    {
        ContactWorld w;
        w.sensor = [](int32_t mount, int32_t, double, ContactSensorInfo& out) {
            if (mount != 2)
                return false;
            out = {'S', 7, 100, -200, -50, 0, "Bow array"};
            return true;
        };
        w.entity = [](int32_t id, double, ContactEntityInfo& out) {
            out.identity.entityId = id;
            out.identity.side = 1;
            out.identity.state = 0;
            return id == 901;
        };
        w.gameTime = [this] { return now; };
        w.replay = [this](int32_t event, ContactTrack& track) {
            const Record r = ContactRecord(event, track, now, kDayStart);
            ASSERT_GE(r.kind, 0) << "event " << event;
            const std::vector<uint8_t> e = EncodeRecord(r);
            file.insert(file.end(), e.begin(), e.end());
        };
        return w;
    }
};

DetectionReport Detection(double t, double bearing)
{
    DetectionReport d;
    d.time = t;
    d.mount = 2;
    d.contactId = 901;
    d.signal = 40;
    d.bearing = bearing;
    d.course = 90;
    d.speed = 12;
    d.letter = 'S';
    return d;
}

TEST(ReplayContacts, ContactsPlayBackAtTheirSensorThenSolutionUntilDropped)
{
    RecordedContacts rec;
    ContactManager m{rec.World()};
    uint8_t n = 0;
    rec.now = 30;
    m.ReportDetection(Detection(30, 45), n);
    ContactTrack* c = m.FindTrack('S', n);
    ASSERT_NE(c, nullptr);
    const int32_t serial = c->Serial();
    // The solution as its owner sets it: the state before and after, each a record.
    rec.now = 60;
    rec.World().replay(5, *c);
    c->SetSolution(60, 2000, 3000, -50, 0, 0, 180, 10);
    rec.World().replay(5, *c);
    rec.now = 90;
    m.DropTrack(*c);

    Player p;
    ASSERT_TRUE(p.Open(rec.file));
    EXPECT_EQ(p.Start(), kDayStart + 30);
    p.GoTo(kDayStart + 40);
    ASSERT_EQ(p.Objects().count(serial), 1u);
    const Object& shown = p.Objects().at(serial);
    EXPECT_TRUE(shown.contact);
    Placement at = p.Place(shown);
    EXPECT_TRUE(at.sample);
    EXPECT_EQ(at.x, 100); // the sensor's place and the sample's bearing
    EXPECT_EQ(at.y, -200);
    EXPECT_EQ(shown.fix.bearing, 45);
    EXPECT_EQ(shown.fix.slot, 2);
    EXPECT_EQ(shown.fix.sensorKind, 7);
    EXPECT_FALSE(shown.look.label.empty());
    // 20 s after the solution at 10 knots south.
    p.GoTo(kDayStart + 80);
    at = p.Place(p.Objects().at(serial));
    EXPECT_FALSE(at.sample);
    EXPECT_NEAR(at.x, 2000, 1e-6);
    EXPECT_NEAR(at.y, 3000 - 20 * 10 * 0.508, 1e-6);
    EXPECT_FALSE(p.Objects().at(serial).removed);
    p.GoTo(kDayStart + 90);
    EXPECT_TRUE(p.Objects().at(serial).removed);
    // Back before the solution: at the bearing line again.
    p.GoTo(kDayStart + 59);
    EXPECT_TRUE(p.Place(p.Objects().at(serial)).sample);
}

// A contact renamed to another sensor's letter records its look before and after the rename
// (without renewing the label again), so the replay shows the new label from the rename on and the
// old one before it.
TEST(ReplayContacts, ARenamedContactRecordsItsLabelBeforeAndAfter)
{
    RecordedContacts rec;
    ContactManager m{rec.World()};
    uint8_t n = 0;
    rec.now = 30;
    m.ReportDetection(Detection(30, 45), n);
    ContactTrack* c = m.FindTrack('S', n);
    ASSERT_NE(c, nullptr);
    const std::string before = c->GetLabel();
    const size_t size = rec.file.size();
    rec.now = 40;
    c->Rekey('R', 7);
    EXPECT_STREQ(c->GetLabel(), "R07");
    Record r;
    size_t at = size;
    ASSERT_EQ(ReadRecord(rec.file.data(), rec.file.size(), at, r, nullptr), ReadResult::kRecord);
    EXPECT_EQ(r.kind, kSymbolChange);
    EXPECT_EQ(r.look.label, before);
    at += PayloadSize(r.kind) + 8;
    ASSERT_EQ(ReadRecord(rec.file.data(), rec.file.size(), at, r, nullptr), ReadResult::kRecord);
    EXPECT_EQ(r.kind, kSymbolChange);
    EXPECT_EQ(r.look.label, "R07");
    EXPECT_EQ(size + 2 * 384, rec.file.size());

    Player p;
    ASSERT_TRUE(p.Open(rec.file));
    p.GoTo(kDayStart + 45);
    EXPECT_EQ(p.Objects().at(c->Serial()).look.label, "R07");
    p.GoTo(kDayStart + 35);
    EXPECT_EQ(p.Objects().at(c->Serial()).look.label, before);
}

// A solution set by its owner (a station) goes in as the fix before and after it, so stepping
// back over the change restores the fix before.
TEST(ReplayContacts, ASolutionChangeRecordsTheFixBeforeAndAfter)
{
    RecordedContacts rec;
    ContactManager m{rec.World()};
    uint8_t n = 0;
    rec.now = 30;
    m.ReportDetection(Detection(30, 45), n);
    ContactTrack* c = m.FindTrack('S', n);
    ASSERT_NE(c, nullptr);
    const int32_t serial = c->Serial();
    const struct {
        double now, x, y, course, knots;
    } changes[] = {{60, 2000, 3000, 180, 10}, {70, 5000, 1000, 90, 4}};
    for (const auto& ch : changes) {
        const size_t size = rec.file.size();
        rec.now = ch.now;
        c->SetSolution(ch.now, ch.x, ch.y, -50, 0, 0, ch.course, ch.knots);
        ASSERT_EQ(rec.file.size(), size + 2 * 104) << ch.now;
        Record before, after;
        ASSERT_EQ(ReadRecord(rec.file.data(), rec.file.size(), size, before, nullptr), ReadResult::kRecord);
        ASSERT_EQ(ReadRecord(rec.file.data(), rec.file.size(), size + 104, after, nullptr), ReadResult::kRecord);
        EXPECT_EQ(before.kind, kContactSolution);
        EXPECT_EQ(after.kind, kContactSolution);
        EXPECT_EQ(after.fix.x, ch.x);
        EXPECT_EQ(after.fix.course, ch.course);
        EXPECT_FALSE(after.fix.fromSample);
    }
    Player p;
    ASSERT_TRUE(p.Open(rec.file));
    const struct {
        double at;
        bool sample;
        double x, course;
    } shown[] = {{75, false, 5000, 90}, {65, false, 2000, 180}, {59, true, 100, 90}, {71, false, 5000, 90}};
    for (const auto& s : shown) {
        p.GoTo(kDayStart + s.at);
        const Object& o = p.Objects().at(serial);
        EXPECT_EQ(o.fix.fromSample, s.sample) << s.at;
        EXPECT_EQ(o.fix.x, s.x) << s.at;
        if (!s.sample)
            EXPECT_EQ(o.fix.course, s.course) << s.at;
    }
}

TEST(ReplayContacts, OtherHookEventsMakeNoRecord)
{
    RecordedContacts rec;
    ContactManager m{rec.World()};
    uint8_t n = 0;
    m.ReportDetection(Detection(30, 45), n);
    ContactTrack* c = m.FindTrack('S', n);
    ASSERT_NE(c, nullptr);
    for (int32_t event : {0, 2, 3, 4, 7, 9, -1})
        EXPECT_EQ(ContactRecord(event, *c, 30, kDayStart).kind, -1) << event;
}

// The mission's recorder takes the hook's events at its time of day, and none while paused.
TEST(ReplayContacts, TheMissionRecorderTakesContactEventsAtItsTimeOfDay)
{
    const std::string path = (std::filesystem::current_path() / "replay_contacts.dat").string();
    Recorder recorder;
    ASSERT_TRUE(recorder.Open(path));
    recorder.WriteHeader({});
    recorder.dayStart = kDayStart;
    RecordedContacts world;
    ContactManager m{world.World()};
    uint8_t n = 0;
    m.ReportDetection(Detection(30, 45), n);
    ContactTrack* c = m.FindTrack('S', n);
    ASSERT_NE(c, nullptr);
    SetRecorder(&recorder);
    RecordContactEvent(1, *c, 30);
    recorder.SetPaused(true);
    RecordContactEvent(6, *c, 31);
    recorder.SetPaused(false);
    RecordContactEvent(8, *c, 32);
    RecordContactEvent(3, *c, 33); // not a contact's event
    SetRecorder(nullptr);
    RecordContactEvent(6, *c, 34);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(platform::ReadWholeFile(path, bytes));
    std::vector<std::pair<int32_t, double>> got;
    size_t offset = kHeaderSize;
    Record r;
    while (ReadRecord(bytes.data(), bytes.size(), offset, r, nullptr) == ReadResult::kRecord) {
        got.emplace_back(r.kind, r.time - kDayStart);
        EXPECT_EQ(r.id, c->Serial());
        offset += PayloadSize(r.kind) + 8;
    }
    EXPECT_EQ(offset, bytes.size());
    EXPECT_EQ(got, (std::vector<std::pair<int32_t, double>>{{kContactCreated, 30}, {kRemoved, 32}}));
}

} // namespace replay_contacts_test
