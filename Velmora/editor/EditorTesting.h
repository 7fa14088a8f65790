// Test support for the editor's objects: a small database, a 101 x 101 area of 100 km (a cell
// every 1000 m, sea 1000 m deep with land of 50 m in the eastern fifth), a map view over it and a
// document whose message boxes are recorded.
#pragma once
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Pravel/ControlsTesting.h"
#include "Pravel/GridView.h"
#include "Velmora/db/DatabaseSource.h"
#include "Velmora/db/GameDatabase.h"
#include "Velmora/editor/EditorDocument.h"
#include "Velmora/editor/EditorGroup.h"
#include "Velmora/editor/EditorPlatform.h"
#include "Velmora/editor/EditorWaypoint.h"
#include "Velmora/media/dem/DemGrid.h"
#include "Velmora/shell/TextCatalog.h"
#include "Velmora/shell/TextLookup.h"
#include "Velmora/simclient/SolutionChartTerrain.h"
#include "Velmora/simclient/SolutionManager.h"
#include "Velmora/simclient/FractalDetail.h"

// Records refer to each other by number and by name, and a new row must keep both in step. Entity
// 130, for example, has classLink=11 for the class "Brenn" and tagName="FRIGATE", the name of
// object 21. The tests use these entity numbers directly, so renumbering a row breaks them.
inline const char* const kEditorTestTables = R"(
Country 1 "Veltmark"
END
Class 10 "Haldor" countryLink=1 designation="SSK-"
END
Class 11 "Brenn" countryLink=1 designation="FF-"
END
Class 12 "Kestrel" countryLink=1
END
Class 13 "Skua" countryLink=1
END
Class 14 "Airport" countryLink=1
END
Class 15 "Seamine" countryLink=1
END
Class 16 "Raft" countryLink=1
END
Airstrip 1 "Deck"
END
Sensor 5 "Sonar"
END
Profile 7 "FRIGATE"
END
Mast 3 "Sail"
END
Launcher 4 "Tubes"
END
Model3D 0 "SUB1"
END
Object 20 "SUB1" category=1 draught=9 maxSpeed=30 slowSpeed=5 maxHeight=0 minHeight=-300
END
Object 21 "FRIGATE" category=2 draught=5 maxSpeed=30 slowSpeed=0 airstrips=1
END
Object 22 "HELO" category=4 maxSpeed=140 slowSpeed=0 maxHeight=3000 minHeight=0
END
Object 23 "SKUA" category=3 maxSpeed=500 slowSpeed=120 maxHeight=10000 minHeight=0
END
Object 24 "Airport" category=6 airstrips=1 sizes=100,2000,80000
END
Object 25 "Seamine" category=7 significance=40
END
Object 26 "DownedPilot" category=2 maxSpeed=5 slowSpeed=0
END
Entity 100 "Haldor" classLink=10 tagName="SUB1" hullNumber=21
END
Entity 130 "Brenn" classLink=11 tagName="FRIGATE" hullNumber=1
END
Entity 160 "Kestrel" classLink=12 tagName="HELO"
END
Entity 170 "Skua" classLink=13 tagName="SKUA"
END
Entity 180 "Airport" classLink=14 tagName="Airport"
END
Entity 190 "Seamine" classLink=15 tagName="Seamine"
END
Entity 195 "Raft" classLink=16 tagName="DownedPilot"
END
Shipbased 1 classRecord=11 isDefault=1 slots=160,2
END
)";

class EditorTest : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        // Tables left by an earlier run would otherwise mix with the new ones. The path is
        // relative, so tests that run at the same time need separate working directories.
        std::filesystem::remove_all("editordb");
        DatabaseSourceTables tables;
        std::string error;
        ASSERT_TRUE(ParseDatabaseSource(kEditorTestTables, "t", tables, error)) << error;
        ASSERT_TRUE(WriteDatabaseTables(tables, "editordb", "t", 'e', "", error)) << error;
        ASSERT_TRUE(db.Load("editordb"));
        ASSERT_TRUE(db.OpenShipbasedAircraft());
        auto grid = CreateDemGrid(101, 101);
        // The extents are in kilometres. 101 samples enclose 100 intervals, so 100 km gives 1000 m
        // per cell, and grid (12, 12) lies 12000 m east.
        grid->widthExtent = grid->heightExtent = 100.0;
        // Samples are stored row by row in signed metres, negative below the sea surface. Land
        // begins at column 80, so a test that needs water must stay west of it.
        for (int r = 0; r < 101; ++r)
            for (int c = 0; c < 101; ++c)
                grid->samples[static_cast<size_t>(r) * 101 + c] = static_cast<int16_t>(c >= 80 ? 50 : -1000);
        solution.SetGrids(std::move(grid), nullptr, {}, nullptr);
        solution.SetCellSize(1024);
        // The grid was moved into the solution above and the local pointer is now empty, so the
        // map grid is read back from the solution.
        mapGrid = MapGridFromDem(*solution.GetElevationGrid());
        view = std::make_unique<GridView>(panel.get(), 7, 0, 0, 400, 400, &mapGrid, 0, nullptr, 0);
        // The view is built with the panel as its parent, but the fixture's unique_ptr owns it.
        // Taking it off the panel leaves a single owner, and TearDown can destroy it first.
        panel->RemoveChild(view.get());
        view->SetViewDirect(50, 50, 100);
        EditorServices services;
        services.solution = &solution;
        services.database = &db;
        // No dialog opens: the text number and the shown text are stored at the same index of
        // boxes and boxTexts, and the answer is always 1. The lambda captures the fixture, so the
        // document must not outlive it.
        services.messageBox = [this](int32_t text, const std::string& shown, int32_t, uint32_t) {
            boxes.push_back(text);
            boxTexts.push_back(shown);
            return 1;
        };
        services.isKnownInterface = [](int32_t classNumber) { return classNumber == 10; };
        document = std::make_unique<EditorDocument>(view.get(), services);
        std::vector<uint8_t> catalog;
        ASSERT_TRUE(CompileTextCatalog("419 \"Submarine\"\n420 \"Surface ship\"\n421 \"Aircraft\"\n422 \"Helicopter\"\n"
                                       "423 \"Building\"\n424 \"Mine\"\n551 \"Speed %d to %d\"\n563 \"%s is in water\"\n"
                                       "388 \"Not written: %s\"\n",
                                       catalog, nullptr));
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete on disk before the text library is loaded. The library is asked for under a
        // .dll name with the same base name.
        std::ofstream("EditorTexts.cat", std::ios::binary).write(reinterpret_cast<const char*>(catalog.data()), static_cast<std::streamsize>(catalog.size()));
        FreeTextLibrary();
        ASSERT_TRUE(LoadTextLibrary("EditorTexts.dll"));
        // The family's state outlives a single test. Resetting it here makes counted names start
        // again, so the first SAG of a test is "SAG" whatever ran before.
        GetEditorFamily() = EditorFamily{};
    }
    void TearDown() override
    {
        // The document was built on the view's raw pointer, so it goes first, then the view, and
        // only then the base fixture's teardown.
        document.reset();
        view.reset();
        FreeTextLibrary();
        FreeFractalDetail();
        ControlsTest::TearDown();
    }
    // A platform shown and in the document, with its entity set.
    EditorPlatform* Add(int32_t category, int32_t entity, double x, double y, int32_t depth = 0, int32_t speed = 10)
    {
        // The constructor takes speed before depth, the reverse of this helper's own parameters.
        // The object is handed to the document, and callers do not delete the pointer they get
        // back.
        auto* p = new EditorPlatform(view.get(), x, y, category, 0, 0, speed, depth);
        p->SetEntity(entity);
        p->SetVisibleAll(1, 1);
        document->AddObject(p);
        return p;
    }
    std::vector<std::string> Names()
    {
        std::vector<std::string> out;
        document->objects.Rewind();
        while (EditorMapObject* o = document->objects.Next())
            out.push_back(o->GetName() ? o->GetName() : "");
        return out;
    }

    // Members are destroyed in reverse order, so the database, the solution and the map grid stand
    // before the view and the document that hold pointers to them.
    GameDatabase db;
    SolutionManager solution{"no-world"};
    MapGrid mapGrid{};
    std::unique_ptr<GridView> view;
    std::unique_ptr<EditorDocument> document;
    std::vector<int32_t> boxes;
    std::vector<std::string> boxTexts;
};
