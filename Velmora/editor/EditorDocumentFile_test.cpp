// The document's mission files: the header it writes, what opening a mission builds and
// resolves, round trips, packing under a password and the checks before a save.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <unistd.h>

#include "platform/dcl/Dcl.h"
#include "platform/FileLimitTesting.h"
#include "Velmora/editor/EditorAirOps.h"
#include "Velmora/editor/EditorGoalMarker.h"
#include "Velmora/editor/EditorMapLine.h"
#include "Velmora/editor/EditorTesting.h"
#include "Velmora/editor/EditorTextLabel.h"

namespace {

// One call of onReport: the error's code and whether the document opened a box for it. The
// argument is not kept.
struct Report {
    int32_t code;
    bool shown;
};

// Rebuilds the base fixture's document with services that record what it does instead of asking a
// user: reports, written files and message boxes land in vectors, and passwords and answers come
// from members a test sets beforehand.
class DocumentFileTest : public EditorTest {
protected:
    void SetUp() override
    {
        // The base class must go first: it makes the document whose services are copied and
        // changed below.
        EditorTest::SetUp();
        // A document that also records the reader's reports and the files it writes.
        EditorServices services = document->Services();
        services.onReport = [this](int32_t code, const std::string&, bool shown) { reports.push_back(Report{code, shown}); };
        services.onFile = [this](const std::string& path, int64_t) { files.push_back("wrote " + path); };
        // Returning true stands for a confirmed question, so an empty typedPassword means the user
        // confirmed an empty entry.
        services.askPassword = [this](std::string& typed) {
            typed = typedPassword;
            return true;
        };
        // Questions take the answers queued, then Yes.
        services.messageBox = [this](int32_t text, const std::string& shown, int32_t, uint32_t) {
            boxes.push_back(text);
            boxTexts.push_back(shown);
            // WriteMission goes on only when the answer is 1, so a test that queues nothing agrees
            // to each question, and a queued 0 refuses.
            if (answers.empty())
                return 1;
            const int32_t answer = answers.front();
            answers.pop_front();
            return answer;
        };
        // The old document is destroyed before the new one is built on the same view.
        document.reset();
        document = std::make_unique<EditorDocument>(view.get(), services);
        // Each test starts with an empty folder, relative to the working directory.
        std::filesystem::remove_all("missions");
        std::filesystem::create_directories("missions");
    }
    std::string Text() { return document->BuildMissionText(); }
    // Opens text as a plain mission called "m.mu" in the current format. The records are cleared
    // first, so afterwards they hold only what this load caused; files is left alone.
    bool Load(const std::string& text)
    {
        reports.clear();
        boxes.clear();
        return document->LoadFromMemory(text.data(), text.size(), "m.mu", false, false);
    }
    // Gives the first lines of text, each with its line break, or fewer when the text is shorter.
    static std::string Head(const std::string& text, int lines)
    {
        std::istringstream in(text);
        std::string line, out;
        for (int i = 0; i < lines && std::getline(in, line); ++i)
            out += line + "\n";
        return out;
    }
    // Reads in binary so that packed bytes compare exactly; a file that cannot be opened gives an
    // empty string.
    static std::string ReadFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Every file under folder with its bytes (a folder as "<folder>").
    static std::map<std::string, std::string> Contents(const std::string& folder)
    {
        std::map<std::string, std::string> out;
        for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
            out[e.path().string()] = e.is_directory() ? "<folder>" : ReadFile(e.path().string());
        return out;
    }
    // Bytes that do not unpack give a marker text instead of a failure here, so the comparison in
    // the test fails and shows why.
    static std::string Unpacked(const std::string& path)
    {
        const std::string packed = ReadFile(path);
        std::vector<uint8_t> text;
        return platform::ExplodeBuffer(packed.data(), packed.size(), text) ? std::string(text.begin(), text.end()) : "<not packed>";
    }

    std::vector<Report> reports;
    // One "wrote <path>" entry for each onFile call, which WriteMission makes only after a file
    // was written.
    std::vector<std::string> files;
    std::string typedPassword;
    // Taken from the front, one for each box, plain error boxes included.
    std::deque<int32_t> answers;
};

// Platforms, goals and decorations for a mission in the test area (metres: x = column * 1000,
// y = (100 - row) * 1000).
const char* const kMission = R"(VERSION 2
OWNALLIANCE 0
DIFFICULTY 1
TOTALNUMSIDES 2
NUMDRIVEABLES 1
MONTH 3
LATLONG 57.000000 5.000000
;
SEASTATE 1
BOTTOMTYPE 0
TIMEOFDAY 1
WEATHER 0
CLOUDHEIGHT 4500
SSP 0
PEACETIMESIDE 3
GROUP "Escorts" 3 100 1 1 -1 -1
GROUP "Pickets" 9 100 1 1 3 -1
ENTITY 100 SUBENTITY
HULLID 4
ALLIANCE 0
POS 20000.000000 80000.000000 -100
POINTS 0
COURSE 90
SPEED 5
PROB 100
DRIVEABLE 1
UNIQUENAME "Haldor"
COMMSINTERVAL 0.000000
TACTIC PIMWAYPOINTS
TACTICTARGET 7 1
WAYPOINT 25000.000000 80000.000000 -100 5
END

ENTITY 130 SURFENTITY
HULLID 7
ALLIANCE 1
POS 30000.000000 80000.000000 0
POINTS 0
COURSE 0
SPEED 10
PROB 100
UNIQUENAME "Frigate 5"
GROUP 3
TACTIC PIMWAYPOINTS
AIRCRAFT 160 2 Alert5 1 : 0 Alert15 0 : Alert30 1 : 1 
AIRCORRIDOR 30000.000000 80000.000000 40000.000000 70000.000000 10 0 15000 30000 "North lane"
BEGIN
AIRCRAFT 160 1
END

END

ENTITY 160 HELO
HULLID 8
ALLIANCE 1
POS 31000.000000 80000.000000 500
POINTS 0
COURSE 0
SPEED 100
PROB 100
UNIQUENAME "Kestrel"
SOURCEOBJHULLID 7 LAUNCH
LAUNCHTIME 60
FORMATIONLEADERHULLID 7
TACTIC PIMWAYPOINTS
END

GOAL 40000.000000 60000.000000 500.000000
BEGIN
GOALNAME "Sink Frigate"
GOALID 3
PARENTGOALID -1
GOALTYPE 2
DAMAGE 50
STARTTIME 0
ENDTIME 3600
POINTS 100
MAXSPEED 0
MINDEPTH 0.000000
MAXDEPTH 0.000000
RETURNTOBASE 0
ATTACHEDTARGETOBJ 7
MESSAGETYPEID 0
BEGINTEXT
Sink her.
ENDTEXT
END
GOAL 45000.000000 60000.000000 0.000000
BEGIN
GOALNAME "Go home"
GOALID 5
PARENTGOALID 3
GOALTYPE 3
STARTTIME 0
ENDTIME 7200
POINTS 50
MAXSPEED 0
MINDEPTH 0.000000
MAXDEPTH 0.000000
RETURNTOBASE 1
CRITICAL 1
AUDIO win.wav
RETURNMESSAGE 2
BEGINTEXT
Return
ENDTEXT
RETURNAUDIO back.wav
SUCCESSMESSAGE
BEGINTEXT
Done
ENDTEXT
FAILUREMESSAGE
BEGINTEXT
Lost
ENDTEXT
ACTION 1
GOALDOCTRINE
BEGINTEXT
CompletedGoal(3,1)
ENDTEXT
MESSAGETYPEID 1
BEGINTEXT

ENDTEXT
END
AIRSTATION "Cap 1"
BEGIN
POS 35000.000000 75000.000000 4000.000000
SOURCEOBJHULLID 7 
AIRCRAFT 160
LOADOUT1 "ASW" 
END

TEXTLABEL 50000.000000 50000.000000
BEGINTEXT
Shoal
ENDTEXT
COLOR RGB(255,0,0)
END

MAPLINES
LINE 10000.000000 10000.000000 20000.000000 20000.000000
END
FORMATION "Screen 2" 7
)";

TEST_F(DocumentFileTest, TheHeaderCountsSidesAndKeepsItsOrder)
{
    // Four platforms on sides 2, 8, 2 and 0: side 8 is outside the counted range and side 2 counts
    // once, so the header must say two sides. None is driveable.
    Add(1, 100, 20, 20)->SetAlliance(2);
    Add(2, 130, 30, 20)->SetAlliance(8);
    Add(2, 130, 40, 20)->SetAlliance(2);
    Add(2, 130, 50, 20)->SetAlliance(0);
    document->password = "abc";
    document->gridName = "grid";
    document->terrainName = "ground";
    document->month = 4;
    document->latitude = 57;
    document->longitude = 5;
    document->atWar[3] = 0;
    // The writer breaks long text into lines; the 600 characters must come back as 257, 256 and
    // 87.
    document->description.Set(std::string(600, 'x'));
    const std::string text = Text();
    // The password is followed by no line break, so PASSWORD and OWNALLIANCE share a line. That is
    // why ten lines reach as far as the semicolon.
    EXPECT_EQ(Head(text, 10), "VERSION 2\nPASSWORD \"abc\"OWNALLIANCE 0\nDIFFICULTY 1\nTOTALNUMSIDES 2\nNUMDRIVEABLES 0\n"
                              "GRIDNAME \"grid\"\nTERRAINNAME \"ground\"\nMONTH 4\nLATLONG 57.000000 5.000000\n;\n");
    EXPECT_NE(text.find("SSP 0\nPEACETIMESIDE 3\nDESCRIPTION\nBEGINTEXT\n" + std::string(257, 'x') + "\n" + std::string(256, 'x') + "\n" +
                        std::string(87, 'x') + "\nENDTEXT\n"),
              std::string::npos)
        << text;
    // With no map lines and no formations, neither block may appear, not even an empty one.
    EXPECT_EQ(text.find("MAPLINES"), std::string::npos);
    EXPECT_EQ(text.find("FORMATION"), std::string::npos);
}

// Follows one load from the text to linked objects: the references in kMission must end as
// pointers, without reports or boxes, and the counters must continue after the ids read.
TEST_F(DocumentFileTest, OpeningBuildsObjectsAndResolvesTheirPartners)
{
    ASSERT_TRUE(Load(kMission));
    EXPECT_EQ(document->noMission, 0);
    EditorPlatform* sub = document->FindPlatformById(4);
    EditorPlatform* frigate = document->FindPlatformById(7);
    EditorPlatform* helo = document->FindPlatformById(8);
    ASSERT_TRUE(sub && frigate && helo);
    // The submarine comes before the frigate it targets in the file, so this link can only be made
    // once the whole file has been read.
    EXPECT_EQ(sub->tacticTarget, frigate);
    // The helicopter names hull 7 twice, as its source and as its formation leader; the two
    // references are resolved in separate passes.
    EXPECT_EQ(helo->host, frigate);
    EXPECT_EQ(helo->leader, frigate);
    EXPECT_EQ(frigate->airCorridors.Count(), 1);
    // The station's record stands outside the frigate's entity and reaches it only through
    // SOURCEOBJHULLID 7, whereas the corridor is nested inside.
    EXPECT_EQ(frigate->airStations.Count(), 1);
    EditorGoalMarker* sink = document->FindGoal(3);
    ASSERT_TRUE(sink);
    // The goal gives only ATTACHEDTARGETOBJ 7, so it is attached through its target id, as there
    // is no attached object.
    EXPECT_EQ(sink->GetPlatform(), frigate);
    EXPECT_TRUE(document->FindGroup(3)->HasMember(frigate));
    EXPECT_EQ(document->FindGroup(9)->parentId, 3);
    EXPECT_EQ(document->atWar[3], 0);
    EXPECT_TRUE(reports.empty());
    EXPECT_TRUE(boxes.empty());
    // New objects continue the numbering the mission used.
    auto* g = new EditorGroup();
    // Groups 3 and 9 were read, so the next id follows the highest.
    EXPECT_EQ(g->id, 10);
    // The group was never added to the document, so the test has to free it.
    delete g;
    EditorPlatform* next = Add(2, 130, 60, 20);
    next->SetNameFromBase("Frigate");
    // "Frigate 5" in the mission registered 5 for this base name.
    EXPECT_EQ(next->uniqueName, "Frigate 6");
    // The hulls read are 4, 7 and 8.
    EXPECT_EQ(next->hullId, 9);
    auto* goal = new EditorGoalMarker(view.get(), 1, 1);
    document->AddObject(goal);
    // The goals read are 3 and 5.
    EXPECT_EQ(goal->goal.id, 6);
}

// Writes what was read, reads that back and writes it again. The last comparison is against
// kMission itself, so that text must keep the writer's exact order, spacing and number format; a
// change to the writer needs the same change there.
TEST_F(DocumentFileTest, AMissionTheEditorWroteSavesByteForByte)
{
    ASSERT_TRUE(Load(kMission));
    const std::string first = Text();
    EXPECT_NE(first.find("PEACETIMESIDE 3\n"), std::string::npos);
    EXPECT_NE(first.find("RETURNMESSAGE 2\n"), std::string::npos);
    EXPECT_NE(first.find("RETURNAUDIO back.wav\n"), std::string::npos);
    ASSERT_TRUE(Load(first));
    EXPECT_EQ(Text(), first);
    // Every keyword the writer writes comes back as read.
    EXPECT_EQ(first, kMission);
}

// The copy must own separate corridor, station and goal objects, moved along with it and with
// names or ids of their own, while the source keeps its items. This is checked in memory, in the
// saved text, after reading it back and after deleting the copy.
TEST_F(DocumentFileTest, ACopiedPlatformTakesCopiesOfItsCorridorsStationsAndGoals)
{
    ASSERT_TRUE(Load(kMission));
    const std::string original = Text();
    EditorPlatform* frigate = document->FindPlatformById(7);
    ASSERT_TRUE(frigate);
    // 40 km south of the source.
    auto* copy = new EditorPlatform(*frigate, view.get(), 30, 60, false);
    copy->SetVisibleAll(1, 1);
    // Row 60 against the source's row 20 is 40 rows, and a row is 1000 m. Each y in the expected
    // text below is therefore 40000 lower than in kMission.
    document->AddObject(copy);
    const int32_t copyId = copy->hullId;
    // These are ASSERTs because the First() calls below need an item in each list.
    ASSERT_EQ(copy->airCorridors.Count(), 1);
    ASSERT_EQ(copy->airStations.Count(), 1);
    ASSERT_EQ(copy->goalMarkers.Count(), 1);
    auto* corridor = static_cast<EditorAirCorridor*>(copy->airCorridors.First());
    auto* station = static_cast<EditorAirStation*>(copy->airStations.First());
    auto* goal = static_cast<EditorGoalMarker*>(copy->goalMarkers.First());
    EXPECT_NE(corridor, frigate->airCorridors.First());
    EXPECT_NE(station, frigate->airStations.First());
    EXPECT_NE(goal, frigate->goalMarkers.First());
    EXPECT_EQ(corridor->owner, copy);
    // Two corridors or two stations with one name would fail CheckBeforeSave, so the copies must
    // be renamed.
    EXPECT_NE(corridor->name, "North lane");
    // The corridor's aircraft are not copied: its record below has an empty BEGIN and END.
    EXPECT_EQ(corridor->aircraft.Count(), 0);
    EXPECT_EQ(station->GetHost(), copy);
    EXPECT_NE(station->name, "Cap 1");
    EXPECT_EQ(goal->GetPlatform(), copy);
    // Goals refer to each other by id, so a shared id would make FindGoal ambiguous.
    EXPECT_NE(goal->goal.id, 3);
    EXPECT_EQ(goal->goal.parentGoalId, -1);
    // The source keeps its own, each still naming it.
    EXPECT_EQ(frigate->airCorridors.Count(), 1);
    EXPECT_EQ(frigate->airStations.Count(), 1);
    EXPECT_EQ(frigate->goalMarkers.Count(), 1);
    EXPECT_EQ(document->FindGoal(3)->goal.attachedTarget, 7);

    // Written and read back, the copy's items are where they belong and name the copy.
    const std::string text = Text();
    // The start y goes from 80000 to 40000 and the end y from 70000 to 30000; the x values stay
    // the same.
    EXPECT_NE(text.find("AIRCORRIDOR 30000.000000 40000.000000 40000.000000 30000.000000 10 0 15000 30000 \"" + corridor->name +
                        "\"\nBEGIN\nEND\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("AIRSTATION \"" + station->name + "\"\nBEGIN\nPOS 35000.000000 35000.000000 4000.000000\nSOURCEOBJHULLID " +
                        std::to_string(copyId) + " \nAIRCRAFT 160\nLOADOUT1 \"ASW\" \nEND\n"),
              std::string::npos)
        << text;
    // The goal keeps the source's name but not its id, and its y moves from 60000 to 20000.
    EXPECT_NE(text.find("GOAL 40000.000000 20000.000000 500.000000\nBEGIN\nGOALNAME \"Sink Frigate\"\nGOALID " + std::to_string(goal->goal.id) +
                        "\nPARENTGOALID -1\nGOALTYPE 2\nDAMAGE 50\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("ATTACHEDTARGETOBJ " + std::to_string(copyId) + "\n"), std::string::npos);
    // Loading replaces the document's contents, so the names and the id are copied out first and
    // the platforms looked up again afterwards; the old pointers must not be used past that point.
    const std::string corridorName = corridor->name, stationName = station->name;
    const int32_t goalId = goal->goal.id;
    ASSERT_TRUE(Load(text));
    EditorPlatform* read = document->FindPlatformById(copyId);
    frigate = document->FindPlatformById(7);
    ASSERT_TRUE(read && frigate);
    ASSERT_EQ(read->airCorridors.Count(), 1);
    ASSERT_EQ(read->airStations.Count(), 1);
    ASSERT_EQ(read->goalMarkers.Count(), 1);
    EXPECT_EQ(frigate->airCorridors.Count(), 1);
    EXPECT_EQ(frigate->airStations.Count(), 1);
    EXPECT_EQ(frigate->goalMarkers.Count(), 1);
    // Writing the reloaded mission gives the same text, so nothing moved between the copy and the
    // source on the way.
    EXPECT_EQ(Text(), text);

    // Deleting the copy takes its own items with it and leaves the source's as they were.
    document->DeleteObject(document->FindPlatformById(copyId));
    const std::string after = Text();
    // The quotes and the closing line break keep a fragment from matching part of a longer name or
    // number.
    for (const std::string& gone : {"\"" + corridorName + "\"", "\"" + stationName + "\"", "GOALID " + std::to_string(goalId) + "\n"})
        EXPECT_EQ(after.find(gone), std::string::npos) << gone;
    for (const char* kept : {"AIRCORRIDOR 30000.000000 80000.000000 40000.000000 70000.000000 10 0 15000 30000 \"North lane\"\nBEGIN\n"
                             "AIRCRAFT 160 1\nEND\n",
                             "AIRSTATION \"Cap 1\"\nBEGIN\nPOS 35000.000000 75000.000000 4000.000000\nSOURCEOBJHULLID 7 \n",
                             "GOALID 3\nPARENTGOALID -1\nGOALTYPE 2\n", "ATTACHEDTARGETOBJ 7\n"}) {
        // Looking in the original text first proves the fragment is spelled as the writer spells
        // it.
        EXPECT_NE(original.find(kept), std::string::npos) << kept;
        EXPECT_NE(after.find(kept), std::string::npos) << kept;
    }
}

// Each reference in this mission points at nothing (12, 70, 71, 44, 72 and 73), except for groups
// 3 and 9, which name each other as parent. The load must still succeed.
TEST_F(DocumentFileTest, PartnersThatAreMissingAreReportedQuietly)
{
    const std::string mission = std::string("VERSION 2\nLATLONG 57 5\nGROUP \"A\" 3 100 1 1 9 -1\nGROUP \"B\" 9 100 1 1 3 -1\n"
                                            "GROUP \"C\" 4 100 1 1 12 -1\n"
                                            "ENTITY 160 HELO\nHULLID 8\nALLIANCE 0\nPOS 1000 1000 500\nDRIVEABLE 1\nSOURCEOBJHULLID 70 LAUNCH\n"
                                            "TACTICTARGET 71 1\nEND\n"
                                            "GOAL 1000 1000 0\nBEGIN\nGOALNAME \"G\"\nGOALID 1\nPARENTGOALID 44\nGOALTYPE 0\nATTACHEDOBJ 72\n"
                                            "MESSAGETYPEID 0\nBEGINTEXT\n\nENDTEXT\nEND\n"
                                            "FORMATION \"F\" 73\n");
    ASSERT_TRUE(Load(mission));
    std::vector<std::pair<int32_t, bool>> got;
    for (const Report& r : reports)
        got.emplace_back(r.code, r.shown);
    // The group loop is cut at its closing link; goal and platform partners are silent.
    const std::vector<std::pair<int32_t, bool>> want = {{13012, false}, {13012, false}, {13010, false}, {13011, false}, {13010, false}};
    // The order is that of the work: two reports from LinkGroups, for the loop and for the unknown
    // parent 12, then the helicopter's host 70, the goal's parent 44 and the goal's platform 72.
    EXPECT_EQ(got, want);
    // The two that do open boxes: the formation's missing leader while the file is being read,
    // then the tactic target at the very end.
    EXPECT_EQ(boxes, (std::vector<int32_t>{387, 1594}));
}

// A formation's name that ends in a number continues that numbering; a number too long for the
// counter counts as none, as a word does, never as what is left of it after an overflow.
TEST_F(DocumentFileTest, AFormationsNumberCountsOnlyWhenItFits)
{
    // Opens kMission with another formation name and gives the next name made from "Screen". The
    // registered names are cleared first, or the numbers of earlier calls would still count.
    auto nextAfter = [&](const std::string& formation) {
        std::string mission = kMission;
        const size_t at = mission.find("FORMATION \"Screen 2\" 7");
        EXPECT_NE(at, std::string::npos);
        // Only the name part is replaced; the leader's " 7" after it stays, so the formation is
        // still found and registered.
        mission.replace(at, std::strlen("FORMATION \"Screen 2\""), "FORMATION \"" + formation + "\"");
        ClearUniqueNames();
        EXPECT_TRUE(Load(mission)) << formation;
        std::string name;
        MakeUniqueName("Screen", name);
        return name;
    };
    EXPECT_EQ(nextAfter("Screen 2"), "Screen 3");
    EXPECT_EQ(nextAfter("Screen 41"), "Screen 42");
    // The result for a name without a number is the yardstick for the ones that are too long.
    const std::string none = nextAfter("Screen word");
    // 4294967299 is 2^32 + 3 and would wrap to 3 in 32 bits, 2147483648 is one past the largest
    // int32_t, and the twenty nines do not fit in 64 bits either.
    for (const char* tooLong : {"Screen 4294967299", "Screen 99999999999999999999", "Screen 2147483648"}) {
        EXPECT_EQ(nextAfter(tooLong), none) << tooLong;
    }
}

// Version 1 records carry no hull ids, so both links here go by unique name: the second
// submarine's leader and the formation's.
TEST_F(DocumentFileTest, AnOldMissionFindsItsPartnersByName)
{
    const std::string mission = "VERSION 1\nLATLONG 57 5\n"
                                "ENTITY SUBENTITY\nCOUNTRY \"Veltmark\"\nCLASS \"Haldor\"\nSHIP \"Haldor\"\nALLIANCE 0\nPOS 1000 1000 -100\n"
                                "DRIVEABLE 1\nUNIQUENAME \"Lead\"\nEND\n"
                                "ENTITY SUBENTITY\nCOUNTRY \"Veltmark\"\nCLASS \"Haldor\"\nSHIP \"Haldor\"\nALLIANCE 0\nPOS 2000 1000 -100\n"
                                "UNIQUENAME \"Second\"\nFORMATIONLEADER \"Lead\"\nEND\n"
                                "FORMATION \"Pair\" \"Lead\"\n";
    reports.clear();
    // Called directly because the fixture's Load does not allow the old format.
    ASSERT_TRUE(document->LoadFromMemory(mission.data(), mission.size(), "old.mu", false, true));
    EditorPlatform* second = nullptr;
    EditorPlatform* lead = document->FindPlatformByName("Lead");
    second = document->FindPlatformByName("Second");
    ASSERT_TRUE(lead && second);
    // Resolved after the read, from the name kept in formationText.
    EXPECT_EQ(second->leader, lead);
    ASSERT_EQ(document->formations.size(), 1u);
    // Resolved during the read by OnFormationByName, which works because the leader's entity comes
    // first.
    EXPECT_EQ(document->formations[0].leader, lead);
}

TEST_F(DocumentFileTest, AnImportedMissionIsNamedForItsSaveAsACurrentOne)
{
    // An old mission of the text format; an import names the document NAME.mu beside it, less the
    // last extension of the file's own name only, so a Save writes the current format there.
    std::filesystem::create_directories("missions/my.missions");
    const std::string old = "VERSION 1\nLATLONG 57 5\n"
                            "ENTITY SUBENTITY\nCOUNTRY \"Veltmark\"\nCLASS \"Haldor\"\nSHIP \"Haldor\"\nALLIANCE 0\nPOS 1000 1000 -100\n"
                            "UNIQUENAME \"Lead\"\nEND\n";
    // The file that is imported, and the name the document must take from it.
    struct Case {
        const char* imported;
        const char* named;
    } cases[] = {
        {"missions/old.lgn", "missions/old.mu"},
        {"missions/my.missions/old.lgn", "missions/my.missions/old.mu"},
        {"missions/old.v1.lgn", "missions/old.v1.mu"},
    };
    for (const Case& c : cases) {
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before it is loaded.
        std::ofstream(c.imported, std::ios::binary) << old;
        ASSERT_TRUE(document->Load(c.imported, true)) << c.imported;
        EXPECT_EQ(document->fileName, c.named);
        ASSERT_NE(document->FindPlatformByName("Lead"), nullptr) << c.imported;
        std::string path = document->fileName;
        ASSERT_TRUE(document->WriteMission(path));
        EXPECT_EQ(path, c.named);
        // With a start of 0, rfind looks only at the beginning of the text, so this says the file
        // starts with the current version.
        EXPECT_EQ(ReadFile(c.named).rfind("VERSION 2\n", 0), 0u) << c.named;
        // The save goes to the new name and must leave the imported file as it was.
        EXPECT_EQ(ReadFile(c.imported), old) << c.imported;
    }
}

// The first half saves under a password and opens the file with the right one and with wrong ones.
// The second half packs a mission that has no password in its text.
TEST_F(DocumentFileTest, APasswordPacksTheMissionAndOnlyTheExactOneOpensIt)
{
    Add(2, 130, 20, 20);
    document->password = "abc";
    std::string path = "missions/m.mup";
    ASSERT_TRUE(document->WriteMission(path));
    EXPECT_EQ(path, "missions/m.mup");
    EXPECT_EQ(document->fileName, "missions/m.mup");
    EXPECT_EQ(files, (std::vector<std::string>{"wrote missions/m.mup"}));
    EXPECT_FALSE(std::filesystem::exists("missions/m.mu"));
    EXPECT_EQ(Unpacked("missions/m.mup"), Text());

    struct Case {
        const char* typed;
        bool opens;
    } cases[] = {{"abc", true}, {"ABC", false}, {"", false}, {"abcd", false}};
    // A different case, an empty entry and the password with a letter added must all be refused,
    // as the comparison is exact.
    for (const Case& c : cases) {
        typedPassword = c.typed;
        reports.clear();
        EXPECT_EQ(document->Load("missions/m.mup", false), c.opens) << c.typed;
        // A refused load leaves an empty document, not the one opened before, because Load clears
        // it first.
        EXPECT_EQ(document->objects.Count(), c.opens ? 1 : 0) << c.typed;
        if (!c.opens) {
            ASSERT_EQ(reports.size(), 1u);
            EXPECT_EQ(reports[0].code, 991);
            EXPECT_TRUE(reports[0].shown);
            // CheckPassword drops a wrong entry, so a later save is not packed under it.
            EXPECT_TRUE(document->password.empty());
        }
    }
    // Packed without a PASSWORD line: it opens, and keeps what was typed.
    document->password.clear();
    files.clear();
    path = "missions/open.mu";
    // Without a password the writer gives plain text, which is then packed by hand, since
    // WriteMission packs only when there is one.
    ASSERT_TRUE(document->WriteMission(path));
    std::vector<uint8_t> imploded;
    const std::string plain = ReadFile("missions/open.mu");
    ASSERT_TRUE(platform::ImplodeBuffer(plain.data(), plain.size(), imploded));
    std::ofstream("missions/open.mup", std::ios::binary).write(reinterpret_cast<const char*>(imploded.data()), static_cast<std::streamsize>(imploded.size()));
    typedPassword = "typed";
    EXPECT_TRUE(document->Load("missions/open.mup", false));
    // With no PASSWORD line there is nothing to compare, so the typed entry stays and would
    // protect the next save.
    EXPECT_EQ(document->password, "typed");
}

// The name given decides the file: a protected mission is packed under the packed form of that
// name, any other written as text under the plain form; only the last extension ever changes.
TEST_F(DocumentFileTest, OnlyTheLastExtensionOfTheNameGivenChanges)
{
    Add(2, 130, 20, 20);
    // The name passed to WriteMission, the document's password (empty for a plain save) and the
    // name the file must get.
    struct Case {
        const char* given;
        const char* password;
        const char* written;
    } cases[] = {
        {"a.b.mup", "abc", "a.b.mup"},
        {"my.missions/x.mup", "abc", "my.missions/x.mup"},
        {"k.mu", "abc", "k.mup"},
        {"K.MU", "abc", "K.MUP"},
        {"Keldran.v2.mu", "abc", "Keldran.v2.mup"},
        {"bare", "abc", "bare.mup"},
        {"my.missions/bare", "abc", "my.missions/bare.mup"},
        {"c.mc", "abc", "c.mcp"},
        {"s.ms", "abc", "s.mup"},
        {"plain.mup", "", "plain.mu"},
        {"a.b.mup", "", "a.b.mu"},
        {"c.MCP", "", "c.MC"},
        {"plain.mu", "", "plain.mu"},
        {"s.ms", "", "s.ms"},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty folder, so what is found afterwards comes from this save
        // alone. The folder with a dot in its name is there in each case.
        std::filesystem::remove_all("missions");
        std::filesystem::create_directories("missions/my.missions");
        document->password = c.password;
        files.clear();
        boxes.clear();
        const std::string want = std::string("missions/") + c.written;
        std::string path = std::string("missions/") + c.given;
        ASSERT_TRUE(document->WriteMission(path)) << c.given;
        EXPECT_EQ(path, want);
        EXPECT_EQ(document->fileName, want);
        EXPECT_EQ(files, std::vector<std::string>{"wrote " + want}) << c.given;
        // No file existed under the new name, so nothing may be asked even where the name changed.
        EXPECT_TRUE(boxes.empty()) << c.given;
        const std::map<std::string, std::string> on = Contents("missions");
        std::map<std::string, std::string> expected = {{"missions/my.missions", "<folder>"}, {want, ReadFile(want)}};
        // Compares the whole folder, so a stray second or temporary file would show up as well.
        EXPECT_EQ(on, expected) << c.given;
        // *c.password is the first character, so it is false for an empty password and the file is
        // then compared as plain text.
        EXPECT_EQ(*c.password ? Unpacked(want) : ReadFile(want), Text()) << c.given;
    }
}

// A save writes the one file its name gives and nothing else: a mission of the same name in the
// other form, or one whose name is a part of the given one, is never written over or removed; a
// file the user did not name is replaced only after the chooser's question.
TEST_F(DocumentFileTest, ASaveNeverTouchesAFileTheUserDidNotName)
{
    Add(2, 130, 20, 20);
    // The files in the folder beforehand, the answers queued for boxes, and what must follow. A
    // null written means the save was refused and nothing may change.
    struct Case {
        const char* given;
        const char* password;
        std::map<std::string, std::string> before;
        std::deque<int32_t> answers;
        bool saved;
        std::vector<int32_t> boxes;
        const char* written;
    } cases[] = {
        // Another mission of the name, not protected, beside the protected one being saved.
        {"k.mup", "abc", {{"k.mu", "VERSION 2\nmine\n"}}, {}, true, {}, "k.mup"},
        // A second version beside the first.
        {"Keldran.v2.mup", "abc", {{"Keldran.mup", "the first version"}, {"Keldran.v2.mu", "notes"}}, {}, true, {}, "Keldran.v2.mup"},
        // The chooser's NAME.mu packs into NAME.mup: replacing that one is asked.
        {"x.mu", "abc", {{"x.mup", "older"}}, {0}, false, {167}, nullptr},
        {"x.mu", "abc", {{"x.mup", "older"}, {"x.mu", "mine"}}, {1}, true, {167}, "x.mup"},
        {"p.mup", "", {{"p.mu", "mine"}}, {0}, false, {167}, nullptr},
        {"p.mup", "", {{"p.mu", "mine"}, {"p.mup", "packed"}}, {1}, true, {167}, "p.mu"},
        // The name given is replaced without a question: the chooser asked, or it is the mission's own.
        {"k.mup", "abc", {{"k.mup", "older"}}, {}, true, {}, "k.mup"},
        {"x.mu", "", {{"x.mu", "older"}, {"x.mup", "packed"}}, {}, true, {}, "x.mu"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all("missions");
        std::filesystem::create_directories("missions");
        std::map<std::string, std::string> before;
        for (const auto& [name, bytes] : c.before) {
            std::ofstream("missions/" + name, std::ios::binary) << bytes;
            before["missions/" + name] = bytes;
        }
        document->password = c.password;
        // The name and the modified flag get recognisable values, so a refused save can be seen to
        // have left both alone.
        document->fileName = "earlier.mu";
        document->modified = 1;
        files.clear();
        boxes.clear();
        answers = c.answers;
        std::string path = std::string("missions/") + c.given;
        EXPECT_EQ(document->WriteMission(path), c.saved) << c.given;
        EXPECT_EQ(boxes, c.boxes) << c.given;
        std::map<std::string, std::string> after = Contents("missions");
        if (!c.written) {
            EXPECT_TRUE(files.empty()) << c.given;
            EXPECT_EQ(document->fileName, "earlier.mu") << c.given;
            EXPECT_EQ(document->modified, 1) << c.given;
            EXPECT_EQ(after, before) << c.given;
            continue;
        }
        const std::string want = std::string("missions/") + c.written;
        EXPECT_EQ(files, std::vector<std::string>{"wrote " + want}) << c.given;
        EXPECT_EQ(document->fileName, want);
        EXPECT_EQ(*c.password ? Unpacked(want) : after[want], Text()) << c.given;
        // The written file is taken out of both listings, as it may be new or replaced; all that
        // remains must match byte for byte.
        after.erase(want);
        before.erase(want);
        EXPECT_EQ(after, before) << c.given;
    }
}

// A save that cannot be written says which file and why, keeps the old one and the mission's
// name; a protected mission's text is on disk at no moment, even when the packed file is what
// does not fit.
TEST_F(DocumentFileTest, ASaveThatCannotBeWrittenSaysSoAndLeavesNoText)
{
    Add(2, 130, 20, 20);
    // Text that does not pack smaller: the disk has room for the text but not for the packed file.
    std::string noise;
    // The fixed start value gives the same 6000 characters on each run, drawn from 90 printable
    // ones beginning at '!'.
    uint32_t x = 7;
    for (int i = 0; i < 6000; ++i)
        noise += static_cast<char>('!' + ((x = x * 1103515245u + 12345u) >> 16) % 90);
    document->description.Set(noise);
    document->password = "abc";
    const std::string text = Text();
    std::vector<uint8_t> imploded;
    ASSERT_TRUE(platform::ImplodeBuffer(text.data(), text.size(), imploded));
    // Checks the premise of the full-disk case: with a limit of the text's size plus 64 bytes, the
    // plain text would fit but the packed file does not. Text left on disk would then be found
    // below.
    ASSERT_GT(imploded.size(), text.size() + 64);
    const rlim_t roomForTheText = text.size() + 64;

    // What stands in the way at the target: an old file that may only be read, a folder of that
    // name, or a limit on file size.
    enum Obstacle { kReadOnly, kFolder, kDiskFull };
    // The blocked name is the file the save aims at, which differs from the given one when a
    // password turns "k.mu" into "k.mup".
    struct Case {
        const char* given;
        const char* password;
        Obstacle obstacle;
        const char* blocked;
        std::vector<int32_t> boxes;
    } cases[] = {
        {"k.mup", "abc", kReadOnly, "k.mup", {388}},
        {"k.mup", "abc", kFolder, "k.mup", {388}},
        {"k.mup", "abc", kDiskFull, "k.mup", {388}},
        // Replacing the packed file is asked first, and agreed to.
        {"k.mu", "abc", kReadOnly, "k.mup", {167, 388}},
        {"k.mu", "", kReadOnly, "k.mu", {388}},
        {"k.mu", "", kFolder, "k.mu", {388}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.given) + " obstacle " + std::to_string(c.obstacle));
        std::filesystem::remove_all("missions");
        std::filesystem::create_directories("missions");
        const std::string blocked = std::string("missions/") + c.blocked;
        if (c.obstacle == kFolder) {
            std::filesystem::create_directories(blocked);
        } else {
            std::ofstream(blocked, std::ios::binary) << "the old mission";
            // The permission is taken away only after the old text has been written.
            if (c.obstacle == kReadOnly)
                std::filesystem::permissions(blocked, std::filesystem::perms::owner_read);
        }
        // Taken once the obstacle is in place, so the comparison after the save covers it too.
        const std::map<std::string, std::string> before = Contents("missions");
        document->password = c.password;
        document->modified = 1;
        // The mission keeps its name: the next Save goes where the last one did.
        document->fileName = "earlier.mu";
        files.clear();
        boxes.clear();
        boxTexts.clear();
        // Gives true only when the save was refused in the right way: the expected boxes, the
        // blocked path in the last one, and the document's name and modified flag unchanged. It
        // returns a bool and prints its own message because it may run in a child process, where a
        // failed EXPECT would not count in this one.
        auto save = [&] {
            std::string path = std::string("missions/") + c.given;
            const bool refused = !document->WriteMission(path) && files.empty() && boxes == c.boxes &&
                                 boxTexts.back().find(blocked) != std::string::npos && document->modified == 1 &&
                                 document->fileName == "earlier.mu";
            if (!refused)
                std::fprintf(stderr, "saved %s: %zu boxes, the last \"%s\"\n", path.c_str(), boxes.size(), boxTexts.empty() ? "" : boxTexts.back().c_str());
            return refused;
        };
        // The size limit holds only in the child, so the rest of the test can go on writing files.
        if (c.obstacle == kDiskFull)
            EXPECT_EQ(InChildWithFileLimit(roomForTheText, save), 0);
        else
            EXPECT_TRUE(save());
        // The old file is still whole, and no temporary one is left beside it.
        EXPECT_EQ(Contents("missions"), before);
        for (const auto& [name, bytes] : Contents("missions"))
            EXPECT_EQ(bytes.find("PASSWORD"), std::string::npos) << name;
        // Gives the owner full rights back before the next case clears the folder.
        std::filesystem::permissions(blocked, std::filesystem::perms::owner_all);
    }
}

// Begins with a mission that passes, then breaks one rule at a time and puts it right again, so
// each refusal has a single cause.
TEST_F(DocumentFileTest, ASaveNeedsValidObjectsWithNamesOfTheirOwn)
{
    EditorPlatform* a = Add(2, 130, 20, 20);
    a->tacticCode = 9;
    EditorPlatform* b = Add(2, 130, 30, 20);
    b->tacticCode = 9;
    auto* goal = new EditorGoalMarker(view.get(), 25, 25);
    document->AddObject(goal);
    goal->goal.endTime = 10;
    // The goal has the same name as platform b, which is allowed because names only have to differ
    // within a kind.
    CopyToField(goal->goal.name, "Brenn");
    b->uniqueName = "Brenn";
    a->uniqueName = "Arlet";
    boxes.clear();
    EXPECT_TRUE(document->CheckBeforeSave());
    a->uniqueName = "Brenn";
    EXPECT_FALSE(document->CheckBeforeSave());
    EXPECT_EQ(boxes, std::vector<int32_t>{663});
    // Both platforms share the name by now, but the walk meets a first, so a is the one selected.
    EXPECT_EQ(document->selection, a);
    a->uniqueName = "Arlet";
    a->tacticCode = 11;
    boxes.clear();
    // The names are unique again, so this refusal comes from the platform's own Validate, which
    // shows its own box.
    EXPECT_FALSE(document->CheckBeforeSave());
    EXPECT_EQ(boxes, std::vector<int32_t>{401});
}

} // namespace
