// The mission reader and writer: header keywords and their clamps, every block, the failures
// that end a load, the packed form, and a written mission that reads back to itself.
#include "Velmora/missions/Scenario.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/dcl/Dcl.h"
#include "Velmora/missions/MissionText.h"
#include "Velmora/missions/ScenarioDocument.h"
#include "Velmora/missions/ScenarioTextReader.h"
#include "Velmora/missions/ScenarioWriter.h"

namespace {

// Every header keyword and every block, in the written order, with values the writer keeps.
const char* const kFullMission = R"(VERSION 2
PASSWORD "hush"OWNALLIANCE 1
DIFFICULTY 2
TOTALNUMSIDES 3
NUMDRIVEABLES 1
GRIDNAME "grid.dgd"
TERRAINNAME "types.dgd"
MONTH 3
LATLONG 57.500000 4.250000
;
SEASTATE 4
BOTTOMTYPE 2
TIMEOFDAY 14
WEATHER 1
CLOUDHEIGHT 1500
SSP 2
PEACETIMESIDE 2
PEACETIMESIDE 5
INTELMESSAGE
BEGINTEXT
Two frigates<R>
patrol the strait.
ENDTEXT
DESCRIPTION
BEGINTEXT
A test of every block.
ENDTEXT
TASKINGMESSAGE
BEGINTEXT
Find them.
ENDTEXT
MISSIONTITLE
BEGINTEXT
Full House
ENDTEXT
ALLIANCETEAM "Blue" 0 1 
ThreatAlliance 3 2 9 4
GROUP "Escort" 1 75 1 2 -1 0
GROUP "Reserve" 2 50 0 1 1 3
ENTITY 100 SUBENTITY
HULLID 1
ALLIANCE 0
POS 1000.500000 2000.250000 -60
POINTS 500
COURSE 359.9
SPEED 12
PROB 100
KEYPLAYER 1
EMCON 1
DRIVEABLE 1
PLAYERCHOICE 1
PLAYERINTEL
BEGINTEXT
Your boat.
ENDTEXT
PLAYERTASKING
BEGINTEXT
Go north.
ENDTEXT
STREAMTA 1
LOADOUTDSRV 1
DOCTRINE "sub doctrine"
UNIQUENAME "Haldor"
COMMSINTERVAL 600.7
GROUP 1
FORMATIONLEADERHULLID 2
RANDOMSTARTBOX 10.000000 20.000000 30.000000 40.000000
TACTIC LADDERBOX
TACTICTARGET 2 5
BOX 1.000000 2.000000 3.000000 4.000000
WAYPOINT 5000.000000 6000.000000 100 8
BEGINWAYPOINTTACTIC
TACTIC EXPANDINGBOX
BOX 5.000000 6.000000 7.000000 8.000000
WAYPOINT 5100.000000 6100.000000 -50 6
DURATION 120.000000
ENDWAYPOINTTACTIC
WAYPOINT 7000.000000 8000.000000 -80 10
TRANSITWAYPOINT 100.000000 200.000000 -30 5
AIRCRAFT 300 4 Alert5 2 : 0 1 Alert15 1 : 3 Alert30 0 : 
AIRCORRIDOR 1.000000 2.000000 3.000000 4.000000 5 6 7 8 "Inner"
BEGIN
AIRCRAFT 300 2
END

END

NONENTITY 200 SURFENTITY
HULLID 2
ALLIANCE 1
POS 3000.000000 4000.000000 0
POINTS 100
COURSE -90
SPEED 15
PROB 80
UNIQUENAME "Brenn"
SOURCEOBJHULLID 1 RANDOMTRACK
MAXAVAILABLE 3
END

ENTITY 300 AIRENTITY
HULLID 3
POS 0.000000 0.000000 1500
LOADOUTTYPE "STRIKE"
UNIQUENAME "Gull"
END

ENTITY 400 BUILDINGENTITY
HULLID 4
POS 10.000000 10.000000 0
AUTODETECT 1
UNIQUENAME "Radar site"
END

GOAL 3000.000000 4000.000000 2.500000
BEGIN
DRIVEABLEHULLID 1
GOALNAME "Sink Brenn"
GOALID 7
PARENTGOALID -1
GOALTYPE 2
GROUP 1
DAMAGE 50
STARTTIME 60
ENDTIME 3600
POINTS 250
MAXSPEED 20
MINDEPTH 10.000000
MAXDEPTH 200.000000
RETURNTOBASE 1
CRITICAL 1
AUDIO goal.wav
OBJTOPROSECUTEENT 200
ACTION 1
CREATEOBJECT 300 9
CREATEGROUP 2
RETURNMESSAGE 1
BEGINTEXT
Come home.
ENDTEXT
RETURNAUDIO home.wav
SUCCESSMESSAGE
BEGINTEXT
Well done.
ENDTEXT
FAILUREMESSAGE
BEGINTEXT
Too bad.
ENDTEXT
GOALDOCTRINE
BEGINTEXT
GoalTriggered
ENDTEXT
MESSAGETYPEID 3
BEGINTEXT
Sink the frigate.
ENDTEXT
END
AIRCORRIDOR 10.000000 20.000000 30.000000 40.000000 1 2 3 4 "Outer"
BEGIN
AIRCRAFT 300 1
END

AIRSTATION "Field"
BEGIN
POS 500.000000 600.000000 0.000000
SOURCEOBJHULLID 2 
AIRCRAFT 300
LOADOUT1 "ASW" 
LOADOUT2 "AAW" 
END

TEXTLABEL 700.000000 800.000000
BEGINTEXT
Minefield
ENDTEXT
COLOR RGB(0,255,16)
END

MAPLINES
LINE 1.000000 2.000000 3.000000 4.000000
END
FORMATION "Line" 2
BITMAP 3 2 8 0
PALETTE
)";

// The mission constant ends at PALETTE, so this adds the picture's numbers: 256 palette words,
// then the pixels. Nothing may follow PALETTE in the constant, or the numbers would land in the
// wrong place.
std::string FullMissionText()
{
    std::string text = kFullMission;
    char word[16];
    for (int i = 0; i < 256; ++i) {
        // The mask clears the low three bits of the outer bytes and the low two of the middle one:
        // i = 8 gives 0x081018 unchanged, while i = 1 gives 0. A word takes ten bytes with its
        // space and terminator, so 16 are enough.
        std::snprintf(word, sizeof word, " %08x", static_cast<unsigned>(i * 0x010203) & 0xF8FCF8);
        text += word;
    }
    // Pixels are packed four to a word, lowest byte first, and the rows follow each other without
    // padding: these two words hold 1 2 3 4 5 6 and two spare zeros for a picture of 3 by 2.
    text += "\n\n 04030201 00000605\n";
    return text;
}

// Drops the result of LoadFromMemory, so a caller sees a failed load through the reports or
// through fields left at their defaults.
std::unique_ptr<ScenarioDocument> Read(const std::string& text, const char* path = "test.ms")
{
    auto d = std::make_unique<ScenarioDocument>();
    d->LoadFromMemory(text.data(), text.size(), path, false, false);
    return d;
}

// Matches the number and the argument exactly, wherever the report stands in the list; other
// reports beside it do not matter.
bool HasReport(const ScenarioDocument& d, int32_t id, const std::string& argument)
{
    for (const ScenarioReport& r : d.reports) {
        if (r.id == id && r.argument == argument)
            return true;
    }
    return false;
}

// Compares two written texts, not the written one with the input, because the writer normalises
// some values: the input's COURSE 359.9 cannot come back as it was. What is proved is that a
// second pass through reader and writer changes nothing.
TEST(ScenarioWriter, AWrittenMissionReadsBackToTheSameText)
{
    std::unique_ptr<ScenarioDocument> first = Read(FullMissionText());
    // The message reads reports[0] only when the assertion fails, which is when the list has an
    // element.
    ASSERT_TRUE(first->reports.empty()) << first->reports[0].id << " " << first->reports[0].argument;
    const std::string written = ScenarioWriter::Write(*first);
    std::unique_ptr<ScenarioDocument> second = Read(written);
    EXPECT_TRUE(second->reports.empty());
    EXPECT_EQ(ScenarioWriter::Write(*second), written);
}

// Objects keep the order of the file, whatever their kind: four entities at 0 to 3, then the goal,
// corridor, station and label at 4 to 7. A block moved or added in the mission text shifts these
// indices.
TEST(ScenarioReader, KeepsEveryValueOfTheFullMission)
{
    std::unique_ptr<ScenarioDocument> d = Read(FullMissionText());
    EXPECT_EQ(d->password, "hush");
    EXPECT_EQ(d->ownAlliance, 1);
    EXPECT_EQ(d->gridName, "grid.dgd");
    EXPECT_EQ(d->month, 3);
    EXPECT_DOUBLE_EQ(d->latitude, 57.5);
    // Repeated PEACETIMESIDE lines add up: sides 2 and 5 give 4 + 32 = 36.
    EXPECT_EQ(d->peaceTimeSides, (1 << 2) | (1 << 5));
    // The <R> mark and the line end after it make one line break together, not two.
    EXPECT_EQ(d->intelMessage.View(), "Two frigates\npatrol the strait.");
    ASSERT_EQ(d->alliances.Count(), 2);
    ScenarioAlliance* threat = d->alliances.Last();
    EXPECT_TRUE(threat->HasMember(2) && threat->HasMember(4));
    // Side 9 is left out, yet 4 behind it is kept, so a side out of range does not end the list.
    EXPECT_FALSE(threat->HasMember(9));
    ASSERT_EQ(d->groups.size(), 2u);
    EXPECT_EQ(d->groups[1].values[4], 1);
    // The sixth number of a GROUP line goes to its own field, not into values.
    EXPECT_EQ(d->groups[1].extra, 3);
    ASSERT_EQ(d->objects.size(), 8u);

    ScenarioEntity& sub = *d->objects[0].entity;
    // Fractions are cut, not rounded: 359.9 gives 359, and the 600.7 of COMMSINTERVAL below gives
    // 600.
    EXPECT_EQ(sub.course, 359);
    EXPECT_EQ(sub.z, -60);
    EXPECT_EQ(sub.commsInterval, 600);
    EXPECT_EQ(sub.driveable, 1);
    EXPECT_TRUE(sub.player && sub.player->streamTA && sub.player->choice == 1);
    EXPECT_EQ(sub.player->tasking.View(), "Go north.");
    EXPECT_STREQ(sub.doctrine, "sub doctrine");
    EXPECT_EQ(sub.tactic, 1);
    ASSERT_EQ(sub.waypoints.Count(), 2);
    ScenarioWaypoint* wp = sub.waypoints.First();
    EXPECT_EQ(wp->tactic, 0);
    // DURATION follows the nested waypoint in the text but belongs to the outer one, whose tactic
    // block it stands in.
    EXPECT_DOUBLE_EQ(wp->duration, 120.0);
    ASSERT_EQ(wp->subWaypoints.Count(), 1);
    EXPECT_EQ(wp->subWaypoints.First()->depth, -50);
    // Alert5 lists units 0 and 1, Alert15 unit 3, Alert30 none.
    AircraftEntry* aircraft = sub.aircraft.First();
    ASSERT_EQ(aircraft->alerts.size(), 4u);
    // Alert5 is held as 3 and Alert15 as 2; unit 2, named in no list, stays at 0.
    const int32_t levels[4] = {3, 3, 0, 2};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(aircraft->alerts[static_cast<size_t>(i)].level, levels[i]) << i;
    EXPECT_EQ(sub.corridors.Count(), 1);

    ScenarioEntity& frigate = *d->objects[1].entity;
    // NONENTITY and ENTITY share one record type and differ in this flag.
    EXPECT_EQ(frigate.isEntity, 0);
    EXPECT_EQ(frigate.launchMode, kLaunchRandomTrack);
    EXPECT_EQ(frigate.maxAvailable, 3);
    EXPECT_EQ(d->objects[2].entity->loadoutType, kRoleSTRIKE);
    EXPECT_EQ(d->objects[3].entity->autoDetect, 1);
    // The building's block has no TACTIC line, so 12 is what it gets without one.
    EXPECT_EQ(d->objects[3].entity->tactic, 12);

    ScenarioGoal& goal = *d->objects[4].goal;
    EXPECT_STREQ(goal.name, "Sink Brenn");
    EXPECT_EQ(goal.goalType, 2);
    EXPECT_EQ(goal.damage, 50);
    EXPECT_DOUBLE_EQ(goal.endTime, 3600.0);
    EXPECT_EQ(goal.returnMessage.View(), "Come home.");
    EXPECT_STREQ(goal.returnAudio, "home.wav");
    EXPECT_EQ(goal.description.View(), "Sink the frigate.");
    EXPECT_EQ(goal.items.Count(), 2);
    EXPECT_EQ(goal.ship, 200);
    EXPECT_EQ(d->objects[5].corridor->values[3], 4);
    EXPECT_EQ(d->objects[6].station->first.entityRecord, 300);
    EXPECT_EQ(d->objects[6].station->loadout2, kRoleAAW);
    // Red sits in the lowest byte: RGB(0,255,16) becomes 0x10 for blue, 0xFF for green and 0x00
    // for red.
    EXPECT_EQ(d->objects[7].label->colour, 0x10FF00u);
    EXPECT_EQ(d->mapLines.size(), 1u);
    ASSERT_EQ(d->formations.size(), 1u);
    ASSERT_TRUE(d->bitmap);
    EXPECT_EQ(d->bitmap->width, 3);
    // Rows are laid out by pitch: the second row starts at byte 4, not 3.
    EXPECT_EQ(d->bitmap->pitch, 4);
    const uint8_t row0[3] = {1, 2, 3}, row1[3] = {4, 5, 6};
    EXPECT_EQ(std::memcmp(d->bitmap->pixels.data(), row0, 3), 0);
    EXPECT_EQ(std::memcmp(d->bitmap->pixels.data() + 4, row1, 3), 0);
}

// Looks for exact written pieces, trailing spaces and line ends included, because the round trip
// alone would not notice a form that changed in the writer and is still readable. The frigate's
// COURSE -90 comes out as 270, and the submarine's waypoint depth of 100 as -100. Where a piece
// stands in the text is not checked.
TEST(ScenarioWriter, WritesTheEditorsForms)
{
    std::unique_ptr<ScenarioDocument> d = Read(FullMissionText());
    const std::string written = ScenarioWriter::Write(*d);
    for (const char* expected : {"PASSWORD \"hush\"OWNALLIANCE 1\n", "COURSE 270\n", "WAYPOINT 5000.000000 6000.000000 -100 8\n",
                                 "AIRCRAFT 300 4 Alert5 2 : 0 1 Alert15 1 : 3 Alert30 0 : \n", "LATLONG 57.500000 4.250000\n;\n",
                                 "COMMSINTERVAL 600.000000\n", "LOADOUTTYPE \"STRIKE\" \n", "AUTODETECT 1\n",
                                 "SOURCEOBJHULLID 1 RANDOMTRACK\nMAXAVAILABLE 3\n", "ALLIANCETEAM \"Blue\" 0 1 \n"})
        EXPECT_NE(written.find(expected), std::string::npos) << expected;
}

TEST(ScenarioReader, AReturnMessageKeepsItsNumberAndReturnAudioItsBareName)
{
    // Both edits go into one text, so a single load covers them.
    std::string text = FullMissionText();
    struct Case {
        const char* from;
        const char* to;
    } edits[] = {{"RETURNMESSAGE 1\n", "RETURNMESSAGE 7\n"}, {"RETURNAUDIO home.wav\n", "RETURNAUDIO \"home.wav\"\n"}};
    for (const Case& e : edits) {
        const size_t at = text.find(e.from);
        // Without this stop, a missing line would hand npos to replace, which throws.
        ASSERT_NE(at, std::string::npos) << e.from;
        text.replace(at, std::strlen(e.from), e.to);
    }
    std::unique_ptr<ScenarioDocument> d = Read(text);
    ScenarioGoal& goal = *d->objects[4].goal;
    // The number after RETURNMESSAGE is kept beside the text, so the writer can put 7 back and not
    // a fixed 1.
    EXPECT_EQ(goal.returnMessageId, 7);
    EXPECT_STREQ(goal.returnAudio, "home.wav");
    const std::string written = ScenarioWriter::Write(*d);
    EXPECT_NE(written.find("RETURNMESSAGE 7\n"), std::string::npos);
    // The quotes are taken off on reading and not written again, so the quoted and the bare form
    // end up the same.
    EXPECT_NE(written.find("RETURNAUDIO home.wav\n"), std::string::npos);
    // A word of one quote is a name of its own, not an empty one.
    const size_t at = text.find("RETURNAUDIO \"home.wav\"\n");
    text.replace(at, std::strlen("RETURNAUDIO \"home.wav\"\n"), "RETURNAUDIO \"\n");
    // The temporary document lives until the comparison is done, so the name pointer into it stays
    // valid that long.
    EXPECT_STREQ(Read(text)->objects[4].goal->returnAudio, "\"");
}

// Two rules show in the table: WEATHER and SSP go to the nearest limit (7 becomes 3, -2 becomes 0,
// 9 becomes 2), while MONTH 13 and BOTTOMTYPE 5 fall back to 1 and 0. The first SEASTATE row
// checks that a month not given stays at 1.
TEST(ScenarioReader, ClampsHeaderValues)
{
    struct Case {
        const char* line;
        // A pointer to member lets one table check different fields of the document.
        int32_t ScenarioDocument::*field;
        int32_t expected;
    };
    const Case cases[] = {
        {"MONTH 13", &ScenarioDocument::month, 1},       {"MONTH 4", &ScenarioDocument::month, 4},
        {"SEASTATE 4", &ScenarioDocument::month, 1},     {"SEASTATE 4", &ScenarioDocument::seaState, 4},
        {"WEATHER 7", &ScenarioDocument::weather, 3},    {"WEATHER -2", &ScenarioDocument::weather, 0},
        {"BOTTOMTYPE 5", &ScenarioDocument::bottomType, 0}, {"SSP 9", &ScenarioDocument::ssp, 2},
    };
    for (const Case& c : cases) {
        // These texts have no blocks, so a load may add a report of its own; the test looks at the
        // field alone.
        std::unique_ptr<ScenarioDocument> d = Read(std::string("VERSION 2\n") + c.line + "\n");
        EXPECT_EQ((*d).*c.field, c.expected) << c.line;
    }
}

// Each row gives a text, whether the load still succeeds, and the report expected. A mission with
// a header and no objects is reported with 13004 but loads. Blocks that run out of text before END
// fail with a number of their own, and entities and goals add their name to it.
TEST(ScenarioReader, FailuresEndTheLoadWithTheirReport)
{
    struct Case {
        const char* text;
        bool loads;
        int32_t id;
        const char* argument;
    };
    const Case cases[] = {
        {"VERSION 2\nWEATHERX 3\n", false, 13002, "WEATHERX"},
        {"VERSION 2\nMONTH 3\n", true, 13004, "test.ms"},
        {"VERSION 2\nNONENTITY 5 SURFENTITY\nUNIQUENAME \"Lost\"\nPOS 1 2 3\n", false, 13006, "Lost"},
        {"VERSION 2\nAIRCORRIDOR 1 2 3 4 5 6 7 8 \"c\"\nAIRCRAFT 1 2\n", false, 13007, ""},
        {"VERSION 2\nAIRSTATION \"s\"\nPOS 1 2 3\n", false, 13008, ""},
        {"VERSION 2\nGOAL 1 2 3\nGOALNAME \"Open\"\n", false, 13005, "Open"},
        {"VERSION -1\nENTITY 5 SUBENTITY\nEND\n", false, 13001, "0"},
        {"MISSION 2\n", false, 13013, ""},
        {"VERSION 1\n", false, 13014, ""},
    };
    for (const Case& c : cases) {
        // A new document for each row keeps the reports of one case from satisfying the next.
        ScenarioDocument d;
        const std::string text = c.text;
        EXPECT_EQ(d.LoadFromMemory(text.data(), text.size(), "test.ms", false, false), c.loads) << c.text;
        EXPECT_TRUE(HasReport(d, c.id, c.argument)) << c.text;
    }
}

TEST(ScenarioReader, BlocksLeaveWhatIsNotTheirsToTheNextReader)
{
    // A waypoint without a tactic block leaves the next keyword to the entity; a goal ended by
    // its description leaves a following keyword to the file; anything after BITMAP is ignored.
    const std::string text = "VERSION 2\nENTITY 1 SUBENTITY\nWAYPOINT 1 2 3 4\nHULLID 9\nDRIVEABLE 1\nEND\n"
                             "GOAL 0 0 0\nBEGINTEXT\nhello\nENDTEXT\nMONTH 6\n"
                             "BITMAP 1 1 8 0\nPALETTE\n";
    // The smallest picture needs the full palette too, so 256 words come before its single pixel
    // word.
    std::string full = text;
    for (int i = 0; i < 256; ++i)
        full += " 00000000";
    full += "\n\n 00000007\nWEATHERX 1\n";
    std::unique_ptr<ScenarioDocument> d = Read(full);
    // WEATHERX in the header would fail the load with 13002, so an empty list shows that the text
    // behind the picture was not read.
    EXPECT_TRUE(d->reports.empty());
    ASSERT_EQ(d->objects.size(), 2u);
    // HULLID stands right after the WAYPOINT line; 9 arriving here shows the waypoint handed the
    // keyword back.
    EXPECT_EQ(d->objects[0].entity->hullId, 9);
    EXPECT_EQ(d->objects[0].entity->waypoints.Count(), 1);
    EXPECT_EQ(d->month, 6);
    ASSERT_TRUE(d->bitmap);
    // The lowest byte of the pixel word 00000007 is the single pixel.
    EXPECT_EQ(d->bitmap->pixels[0], 7);
}

// Gives the reader more than its records hold: long names, deep tactic blocks and a huge aircraft
// count. It must cut each of them and still find its place in the text, which HULLID 5 behind the
// nested blocks proves.
TEST(ScenarioReader, CutsLongTextsAndDeepNesting)
{
    std::string text = "VERSION 2\nENTITY 1 SUBENTITY\nDRIVEABLE 1\nDOCTRINE \"";
    text.append(40, 'd');
    text += "\"\nUNIQUENAME \"";
    text.append(1000, 'u');
    text += "\"\nWAYPOINT 0 0 0 0\n";
    // With the waypoint above, the text holds 41 levels. The matching 40 closing lines must be
    // consumed as well, including those of levels that were dropped.
    for (int i = 0; i < 40; ++i)
        text += "BEGINWAYPOINTTACTIC\nTACTIC LADDERBOX\nWAYPOINT 1 1 1 1\n";
    for (int i = 0; i < 40; ++i)
        text += "ENDWAYPOINTTACTIC\n";
    // The count and the unit number both lie far above the cap, so the unit number has to be
    // checked against the shortened list before it is used as an index.
    text += "HULLID 5\nAIRCRAFT 7 2000000000 Alert5 1 : 1999999999 Alert15 0 : Alert30 0 :\nEND\n";
    std::unique_ptr<ScenarioDocument> d = Read(text);
    ASSERT_EQ(d->objects.size(), 1u);
    ScenarioEntity& e = *d->objects[0].entity;
    // 19 of the 40 characters survive, and 255 of the 1000 in the name below, with the terminator
    // after them.
    EXPECT_EQ(std::string(e.doctrine), std::string(19, 'd'));
    EXPECT_EQ(std::string(e.uniqueName), std::string(255, 'u'));
    EXPECT_EQ(e.hullId, 5);
    int depth = 0;
    // Follows the first waypoint of each level downwards and counts the outermost as one.
    for (ScenarioWaypoint* wp = e.waypoints.First(); wp; wp = wp->subWaypoints.First())
        ++depth;
    EXPECT_EQ(depth, ScenarioWaypoint::kMaxNesting);
    EXPECT_EQ(e.aircraft.First()->count, AircraftEntry::kMaxCount);
    EXPECT_EQ(e.aircraft.First()->alerts.size(), static_cast<size_t>(AircraftEntry::kMaxCount));
}

// Ten sides are listed and 0 to 7 stay. The two left over must still be consumed, or MONTH 2
// behind them would not be read.
TEST(ScenarioReader, AllianceTeamKeepsEightMembers)
{
    std::unique_ptr<ScenarioDocument> d = Read("VERSION 2\nALLIANCETEAM \"All\" 0 1 2 3 4 5 6 7 8 9\nMONTH 2\n");
    ASSERT_EQ(d->alliances.Count(), 1);
    EXPECT_TRUE(d->alliances.First()->HasMember(7));
    EXPECT_FALSE(d->alliances.First()->HasMember(8));
    EXPECT_EQ(d->month, 2);
}

// Plain and packed documents are compared through the writer, which puts the whole content into
// one string, so no field needs a check of its own.
TEST(ScenarioReader, PackedMissionsReadLikePlainOnes)
{
    const std::string text = FullMissionText();
    std::vector<uint8_t> packed;
    ASSERT_TRUE(platform::ImplodeBuffer(text.data(), text.size(), packed));
    // The unnamed streams close at the end of their statements, so both files are complete before
    // they are loaded.
    std::ofstream("full.mup", std::ios::binary).write(reinterpret_cast<const char*>(packed.data()), static_cast<std::streamsize>(packed.size()));
    std::ofstream("full.ms", std::ios::binary) << text;

    ScenarioDocument plain, fromPacked;
    ASSERT_TRUE(plain.Load("full.ms", false));
    ASSERT_TRUE(fromPacked.Load("full.mup", false));
    EXPECT_EQ(ScenarioWriter::Write(fromPacked), ScenarioWriter::Write(plain));
    // The name is the file name without its extension.
    EXPECT_STREQ(fromPacked.GetName(), "full");

    // Saving under a packed name packs again.
    ASSERT_TRUE(ScenarioWriter::Save(plain, "again.MUP"));
    // The upper-case extension goes through both Save and Load, so the two must agree on what it
    // means.
    ScenarioDocument again;
    ASSERT_TRUE(again.Load("again.MUP", false));
    EXPECT_EQ(ScenarioWriter::Write(again), ScenarioWriter::Write(plain));

    // Only the extension decides: a folder named like a packed file holds plain missions.
    std::filesystem::create_directories("x.mup");
    std::ofstream("x.mup/plain.ms", std::ios::binary) << text;
    ScenarioDocument inFolder;
    EXPECT_TRUE(inFolder.Load("x.mup/plain.ms", false));
    // The letters of a packed extension in a folder name must not count.
    EXPECT_FALSE(IsPackedScenarioName("mcpfolder/a.ms"));
    EXPECT_TRUE(IsPackedScenarioName("a.mcp"));

    // A packed file that explodes to nothing, or is no imploded stream at all.
    std::vector<uint8_t> empty;
    ASSERT_TRUE(platform::ImplodeBuffer("", 0, empty));
    // The first buffer is a valid stream holding no text, the second no stream; both give the same
    // report as a file that does not exist.
    for (const std::vector<uint8_t>& bytes : {empty, std::vector<uint8_t>{1, 2, 3}}) {
        ScenarioDocument bad;
        EXPECT_FALSE(bad.LoadFromMemory(bytes.data(), bytes.size(), "bad.mup", true, false));
        EXPECT_TRUE(HasReport(bad, 13003, "bad.mup"));
    }
    ScenarioDocument missing;
    EXPECT_FALSE(missing.Load("missing.ms", false));
    EXPECT_TRUE(HasReport(missing, 13003, "missing.ms"));
}

// Overrides the password check to refuse, and expects the load to stop at that line.
TEST(ScenarioReader, RefusedPasswordEndsTheLoad)
{
    struct Refusing : ScenarioDocument {
        bool CheckPassword(const char*) override { return false; }
    } d;
    // MONTH follows the closing quote directly, as OWNALLIANCE does in the writer's own form.
    const std::string text = "VERSION 2\nPASSWORD \"x\"MONTH 3\n";
    EXPECT_FALSE(d.LoadFromMemory(text.data(), text.size(), "p.ms", false, false));
    EXPECT_TRUE(HasReport(d, 991, "p.ms"));
    // MONTH 3 was not reached, so the month still has its default of 1.
    EXPECT_EQ(d.month, 1);
}

} // namespace
