// The stadimeter's choices and windows with a fake database and renderer: the country and class
// lists and their limits, the length filter of a photographed ship, the size and angle read-outs,
// the range from dragging a half, the keys, the identification and the silhouette's model.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "simshared/GameDatabaseRecords.h"
#include "stations/Stadimeter/StadimeterWindows.h"
#include "stations/testhost/FakeGameDatabase.h"

namespace {

// Runs the station's state and windows against a database filled by hand, a renderer that records
// its calls and a host that logs widget settings and sent actions. The fixture fills the database,
// resets the shared state, hooks in the fakes and builds the three windows; a test then acts on
// the state or a window and reads the log, the renderer's records or the fields. Links between
// fake records are table positions, so records must be added before the code under test reads
// them. The state is global and the log is reached through a global pointer, so both are set up
// anew for each test.
struct FakeStadiDatabase : FakeGameDatabase {
    void AddCountry(const char* name)
    {
        CountryRecord c{};
        std::snprintf(c.name, sizeof c.name, "%s", name);
        countries.push_back(c);
    }
    // A class of a country and category with one entity per length; a negative length gives the
    // entity no object record.
    int32_t AddClass(const char* name, int16_t country, int32_t category, std::vector<double> lengths, const char* model = "hull")
    {
        ClassRecord c{};
        c.countryLink = country;
        c.platformType = category;
        std::snprintf(c.name, sizeof c.name, "%s", name);
        classes.push_back(c);
        // The position in the class table, which entities link to and which CurrentClass is
        // expected to return.
        const auto k = static_cast<int16_t>(classes.size() - 1);
        for (double length : lengths) {
            EntityRecord e{};
            // Record numbers start at 100, so a record number mistaken for a table position finds
            // the wrong entity or none.
            e.recordNumber = static_cast<int16_t>(100 + entities.size());
            e.classLink = k;
            // Stays -1 for a negative length, which leaves the entity without an object.
            e.objectIndex = -1;
            if (length >= 0) {
                ObjectRecord o{};
                o.length = static_cast<float>(length);
                // The height is a fifth of the length, so a 100 m hull stands 20 m above water.
                o.heightAboveWater = static_cast<float>(length / 5);
                Model3DRecord m{};
                std::snprintf(m.model, sizeof m.model, "%s", model);
                models.push_back(m);
                o.model3d = static_cast<int16_t>(models.size() - 1);
                objects.push_back(o);
                e.objectIndex = static_cast<int16_t>(objects.size() - 1);
            }
            entities.push_back(e);
        }
        return k;
    }
};

// Records what the windows ask of the renderer; calls that the tests do not look at do nothing.
struct FakeStadiRenderer : ViewRenderer {
    std::vector<std::string> loaded;
    // Counts releases, so a test can tell that a model was given back exactly once.
    int32_t released = 0;
    struct ModelView {
        J3dModel* model;
        double dz, turn;
    };
    std::vector<ModelView> views;
    std::vector<std::string> texts;
    void Begin3D() override {}
    GxImage3* End3D() override { return nullptr; }
    void DrawText(int32_t, int32_t, const char* text, uint32_t, int32_t) override { texts.emplace_back(text); }
    J3dModel* LoadModel(const char* name) override
    {
        loaded.emplace_back(name);
        // An invented address, different for each load and not null; it is compared but must not
        // be dereferenced.
        return reinterpret_cast<J3dModel*>(static_cast<uintptr_t>(0x1000 + loaded.size()));
    }
    void DrawModel(J3dModel*) override {}
    void ReleaseModel(J3dModel*) override { ++released; }
    void RenderView(int32_t, int32_t, int32_t, int32_t, double, double, double, double, double, double, bool, bool, bool, bool, int32_t,
                    int32_t, uint32_t) override
    {
    }
    void CaptureBackground(int32_t, int32_t, int32_t, int32_t) override {}
    void DrawBackdrop(GxImage3*, int32_t, int32_t, int32_t, int32_t) override {}
    void RenderHFSonarView(int32_t, int32_t, int32_t, int32_t, float, bool, int32_t) override {}
    void PlotVisibleObjectsOnMap(double) override {}
    bool PickEntityAt(int32_t, int32_t, double, double*) override { return false; }
    void GetObjectsInRange(double, int32_t*, ViewObjectRecord**, int32_t) override {}
    void CreateSurface(int32_t, int32_t, int32_t, int32_t) override {}
    void DrawModelView(int32_t, int32_t, int32_t, int32_t, J3dModel* model, double, double, double dz, double turn) override
    {
        // Of the view's numbers just the distance and the turn are kept, the two that depend on
        // size and angle.
        views.push_back({model, dz, turn});
    }
};

// What the station set on its elements and sent to the host.
struct StadiWidgetLog {
    // Text is filled for kinds 1 and 10 and number for kind 4; other kinds leave both empty.
    struct Setting {
        int32_t id, kind;
        std::string text;
        int32_t number, count;
    };
    std::vector<Setting> settings;
    std::vector<_Action> sent;
    std::string Last(int32_t id, int32_t kind) const
    {
        // Searched from the end, because a read-out is set many times and the latest setting is
        // the one on show.
        for (auto it = settings.rbegin(); it != settings.rend(); ++it)
            if (it->id == id && it->kind == kind)
                return it->text;
        // Tells an element that was never set from one that was set to an empty text.
        return "(none)";
    }
};
// The host's hooks are plain function pointers without a context argument, so they find the log
// here. It is valid from SetUp to TearDown.
StadiWidgetLog* g_stadiLog = nullptr;

void LogStadiWidget(int32_t id, int32_t kind, intptr_t, intptr_t pointer, int32_t count)
{
    StadiWidgetLog::Setting s{id, kind, "", 0, count};
    // Copied during the call, since the station reuses its text buffers for the next read-out.
    if (kind == 1 && pointer)
        s.text = reinterpret_cast<const char*>(pointer);
    if (kind == 4 && pointer)
        s.number = *reinterpret_cast<const int32_t*>(pointer);
    // The pointer is an array of count names; they are joined as "Tessel;Skua;" so that one
    // comparison checks both names and order.
    if (kind == 10 && pointer)
        for (int32_t i = 0; i < count; ++i)
            s.text += std::string(reinterpret_cast<const char* const*>(pointer)[i]) + ";";
    g_stadiLog->settings.push_back(s);
}

int32_t LogStadiSend(int32_t, _Action* actions, int32_t count)
{
    // The action lives on the sender's stack, so it is stored by value.
    for (int32_t i = 0; i < count; ++i)
        g_stadiLog->sent.push_back(actions[i]);
    return count;
}

const char* StadiSubText(int32_t id)
{
    // 3 and 4 are the sides that AddAngle asks for, and 5 is the label format with the single %d
    // that the silhouette accepts.
    switch (id) {
    case 3: return "STBD";
    case 4: return "PORT";
    case 5: return "Height %d m";
    default: return nullptr;
    }
}

// Owns the fakes and the log as members, so they outlive the windows, which TearDown deletes.
class StadimeterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before any window exists, because the widget hook writes through it without a null
        // test.
        g_stadiLog = &log;
        // Country 0 has two surface classes and a submarine; country 1 none; country 2 one.
        db.AddCountry("Veltmark");
        db.AddCountry("Nowhere");
        db.AddCountry("Ostria");
        // Each length adds an entity, so the order of these calls fixes the record numbers: 100
        // and 101 here, 102 for the next class.
        frigate = db.AddClass("Tessel", 0, 2, {100, 110});
        corvette = db.AddClass("Skua", 0, 2, {70});
        db.AddClass("SSX9", 0, 1, {90});
        cargo = db.AddClass("Carrow", 2, 2, {124, 130});
        StadimeterState& s = TheStadimeter();
        // The state is shared by the whole process; without this a test would start with the
        // choices of the one before.
        s = StadimeterState{};
        s.host.setWidget = &LogStadiWidget;
        s.host.sendActions = &LogStadiSend;
        s.host.subText = &StadiSubText;
        s.database = &db;
        s.renderer = &renderer;
        // Must follow the database pointer, otherwise the country list stays empty.
        s.TakeCountries();
        // The layer is null, so PhotoWindow::DrawWindow returns before it places or draws the
        // halves.
        top = new StadimeterWindow(0, 0, 800, 550, nullptr);
        s.top = top;
        s.photo = new PhotoWindow(top, 53, 57, 290, 260, nullptr);
        s.silhouette = new SilhouetteWindow(top, 457, 57, 290, 260, nullptr);
    }
    void TearDown() override
    {
        // The silhouette's destructor reads the renderer from the shared state, so the windows go
        // before the state is emptied.
        delete top;
        TheStadimeter() = StadimeterState{};
        g_stadiLog = nullptr;
    }
    std::vector<std::string> ClassNames() const
    {
        std::vector<std::string> names;
        for (const char* n : TheStadimeter().classNames)
            names.emplace_back(n);
        return names;
    }

    FakeStadiDatabase db;
    FakeStadiRenderer renderer;
    StadiWidgetLog log;
    StadimeterWindow* top = nullptr;
    int32_t frigate = 0, corvette = 0, cargo = 0;
};

TEST_F(StadimeterTest, TheFirstDrawingListsTheCountriesAndPicksTheFirstWithShips)
{
    StadimeterState& s = TheStadimeter();
    // Starts away from country 0 to show that the first drawing searches from the top and not from
    // the current country.
    s.country = 1;
    top->DrawWindow(nullptr);
    EXPECT_EQ(log.Last(kCountryList, 10), "Veltmark;Nowhere;Ostria;");
    EXPECT_EQ(s.country, 0) << "built again even though it was not the current one";
    EXPECT_EQ(ClassNames(), (std::vector<std::string>{"Tessel", "Skua"})) << "surface classes only, in table order";
    EXPECT_EQ(log.Last(kClassList, 10), "Tessel;Skua;");
    EXPECT_EQ(log.Last(kSizeReadOut, 1), "75 %");
    // The search stops at the first country with ships, so a single class is shown and a single
    // model loaded.
    ASSERT_EQ(renderer.loaded.size(), 1u);
    EXPECT_EQ(renderer.loaded[0], "hull");
    top->DrawWindow(nullptr);
    EXPECT_EQ(renderer.loaded.size(), 1u) << "only the first drawing fills the lists";
}

TEST_F(StadimeterTest, NamesThatFillTheirFieldsAreListedWithinThem)
{
    // Fills the whole field and leaves no terminator, so reading it as a plain C string would run
    // on into the next field.
    std::memset(db.countries[0].name, 'V', sizeof db.countries[0].name);
    std::memset(db.classes[static_cast<size_t>(frigate)].name, 'T', sizeof db.classes[0].name);
    // SetUp has already copied the names, so the changed record must be taken again.
    TheStadimeter().TakeCountries();
    top->DrawWindow(nullptr);
    // 50 letters and the separator make 51; a longer name would push the separator out of the
    // compared part.
    EXPECT_EQ(log.Last(kCountryList, 10).substr(0, 51), std::string(50, 'V') + ";");
    EXPECT_EQ(log.Last(kClassList, 10), std::string(40, 'T') + ";Skua;");
}

TEST_F(StadimeterTest, CountryAndClassStepsStopAtTheEnds)
{
    StadimeterState& s = TheStadimeter();
    top->DrawWindow(nullptr);
    struct Step {
        const char* what;
        int32_t country, classStep;
        int32_t country_after, position_after;
        size_t classes;
    };
    // The rows run on one state in this order, each starting from what the row above left behind.
    const Step steps[] = {
        {"below the first country", -1, 0, 0, 0, 2},
        {"the next class", 0, +1, 0, 1, 2},
        {"past the last class", 0, +1, 0, 1, 2},
        {"a country without surface ships", 1, 0, 1, 0, 0},
        {"a class in an empty list", 1, +1, 1, 0, 0},
        {"the last country", 2, 0, 2, 0, 1},
        {"past the last country", 3, 0, 2, 0, 1},
        {"back to the first", 0, 0, 0, 0, 2},
        {"above the first class", 0, -1, 0, 0, 2},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.what);
        // Naming the current country again is ignored, so the class position reached in an earlier
        // row survives.
        s.SelectCountry(st.country);
        if (st.classStep)
            s.SelectClass(s.classPosition + st.classStep);
        EXPECT_EQ(s.country, st.country_after);
        EXPECT_EQ(s.classPosition, st.position_after);
        EXPECT_EQ(s.classIndexes.size(), st.classes);
    }
}

TEST_F(StadimeterTest, AnEmptyClassListClearsTheSilhouette)
{
    StadimeterState& s = TheStadimeter();
    top->DrawWindow(nullptr);
    ASSERT_NE(s.silhouette->model, nullptr);
    s.SelectCountry(1);
    EXPECT_EQ(s.silhouette->model, nullptr);
    EXPECT_EQ(s.silhouette->shipHeight, 0.0);
    // The one model loaded by the first drawing is released once, and the empty country loads no
    // other.
    EXPECT_EQ(renderer.released, 1);
    // Clearing sets the target height to 0, and the range read-out follows.
    EXPECT_EQ(log.Last(kRangeReadOut, 1), "000000");
}

TEST_F(StadimeterTest, APhotographedShipKeepsClassesOfItsLength)
{
    StadimeterState& s = TheStadimeter();
    struct Case {
        const char* what;
        int32_t platform; // entity record number of the photograph, -1 none
        int32_t country;
        std::vector<std::string> kept;
    };
    // Entities: 100 Tessel 100 m, 101 Tessel 110 m, 102 Skua 70 m, 103 SSX9, 104/105 Carrow 124/130 m.
    const Case cases[] = {
        {"no platform on the photograph", -1, 0, {"Tessel", "Skua"}},
        {"a 100 m frigate", 100, 0, {"Tessel"}},
        {"a 70 m corvette", 102, 0, {"Skua"}},
        {"a 100 m frigate against a 124-130 m class", 100, 2, {}},
        {"a 124 m cargo ship", 104, 2, {"Carrow"}},
        {"an id that is no entity", 999, 0, {"Tessel", "Skua"}},
    };
    // Platform 100 is 100 m long and keeps Tessel but not Skua at 70 m; 999 finds no entity, so
    // its length is 0 and the list stays whole.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        renderer.capturedPlatform = c.platform;
        // Rebuild is needed because several rows in a row name the same country, where only the
        // photograph differs.
        s.SelectCountry(c.country, true);
        EXPECT_EQ(ClassNames(), c.kept);
    }
}

TEST_F(StadimeterTest, SizeStaysBetweenOneAndAHundredPercent)
{
    StadimeterState& s = TheStadimeter();
    // One enlarging step from 0.9 comes to about 1.2 and must stop at 1.
    s.SetSize(0.9 * 1.3333333);
    EXPECT_EQ(s.size, 1.0);
    EXPECT_EQ(log.Last(kSizeReadOut, 1), "100 %");
    // 0.75 to the 16th power is just above 0.01 and the next step falls below it, so 40 steps go
    // well past the floor.
    for (int i = 0; i < 40; ++i)
        s.SetSize(s.size * 0.75);
    EXPECT_EQ(s.size, 0.01);
    EXPECT_EQ(log.Last(kSizeReadOut, 1), "1 %");
    // NaN fails every ordered comparison, so a plain pair of limits could let it through; the test
    // asks just for a finite result.
    s.SetSize(NAN);
    EXPECT_TRUE(std::isfinite(s.size));
}

TEST_F(StadimeterTest, TheAngleReadOutNamesTheSideAndTheCourseFollows)
{
    StadimeterState& s = TheStadimeter();
    renderer.bearing = 30;
    struct Case {
        double step;
        const char* angle;
        const char* course;
    };
    // Course estimate: angle + bearing + 180.
    for (const Case& c : {Case{0, "STBD 090", "300"}, Case{180, "PORT 090", "120"}, Case{-275, "PORT 005", "205"}, Case{15, "STBD 010", "220"}}) {
        // The steps add up from the starting 90: 270, then -5, which becomes 355, then 370, which
        // becomes 10. The last course is 10 + 30 + 180 = 220.
        s.silhouette->AddAngle(c.step);
        EXPECT_EQ(log.Last(kAngleReadOut, 1), c.angle) << c.step;
        EXPECT_EQ(log.Last(kCourseReadOut, 1), c.course) << c.step;
    }
}

TEST_F(StadimeterTest, DraggingAHalfGivesTheRangeAndStopsAtTheEdge)
{
    StadimeterState& s = TheStadimeter();
    // Only width and height matter here, since nothing is drawn without a layer.
    GxImage3 picture;
    picture.width = 304;
    picture.height = 206;
    renderer.capturedImage = &picture;
    renderer.fieldOfView = 9;
    // Loads the first class, which sets its own target height of 20; SetHeight below replaces it
    // with 12.
    top->DrawWindow(nullptr);
    PhotoWindow& photo = *s.photo;
    photo.centred = true; // as the first draw of this photograph leaves them
    photo.placedFor = &picture;
    // 27 for both halves, the level start from which the offsets below are counted.
    photo.leftOffset = photo.rightOffset = (260 - 206) / 2;
    photo.SetHeight(12);
    EXPECT_EQ(photo.range, 0.0) << "level halves";
    EXPECT_EQ(log.Last(kRangeReadOut, 1), "000000");
    _Action* none = nullptr;
    int32_t n = 0;
    photo.WMLButtonDown({10, 100}, &none, &n);
    // The pointer goes down 26 from the press at 100, so the left half moves from 27 to 53.
    photo.WMMouseMove({10, 126}, &none, &n);
    // 26 of 260 rows under a 9 degree field is 0.9 degrees, and 12 over its sine is about 764.
    const double expected = 12 / std::sin(26.0 / 260 * 9 * 0.017453292519944444);
    EXPECT_NEAR(photo.range, expected, 1e-6);
    EXPECT_EQ(log.Last(kRangeReadOut, 1), "000764");
    // Far down: 20 pixels of the photograph stay in the window; far up, the same at the top.
    photo.WMMouseMove({10, 5000}, &none, &n);
    EXPECT_EQ(photo.leftOffset, 260 - 20);
    // The drag continues from y 5000, so this is a move of -10000 that the clamp cuts to -186.
    photo.WMMouseMove({10, -5000}, &none, &n);
    EXPECT_EQ(photo.leftOffset, 20 - 206);
    photo.WMLButtonUp({10, 0}, &none, &n);
    photo.WMMouseMove({10, 300}, &none, &n);
    EXPECT_EQ(photo.leftOffset, 20 - 206) << "no drag after the button is up";
    // The right half is grabbed on the right.
    photo.WMLButtonDown({200, 100}, &none, &n);
    // x 200 lies right of the middle at 145, so the 10 rows go to the right half while the left
    // one stays at its limit.
    photo.WMMouseMove({200, 110}, &none, &n);
    EXPECT_EQ(photo.rightOffset, 27 + 10);
    // The picture is local to this test, so the renderer must let go of it before it goes out of
    // scope.
    renderer.capturedImage = nullptr;
}

TEST_F(StadimeterTest, AKnownContactGetsEveryClassChange)
{
    StadimeterState& s = TheStadimeter();
    top->DrawWindow(nullptr);
    // The first drawing has already chosen a country and tried to send; with number and letter at
    // -1 nothing went out.
    EXPECT_TRUE(log.sent.empty()) << "no contact identified yet";
    s.contactNumber = 4;
    s.contactLetter = 'S';
    s.SelectClass(1);
    s.SelectCountry(1);
    // One message for each choice: SelectCountry also shows a class, but through ShowClass, which
    // sends nothing.
    ASSERT_EQ(log.sent.size(), 2u);
    EXPECT_EQ(log.sent[0].code, 15628);
    EXPECT_EQ(log.sent[0].target, 4);
    EXPECT_EQ(log.sent[0].value, 'S');
    EXPECT_EQ(log.sent[0].count, corvette);
    // The contact is told of the empty choice too, so it does not keep the class of the former
    // country.
    EXPECT_EQ(log.sent[1].count, -1) << "a country without ships names no class";
}

TEST_F(StadimeterTest, PageAndArrowKeysStepTheLists)
{
    StadimeterState& s = TheStadimeter();
    top->DrawWindow(nullptr);
    _Action* none = nullptr;
    int32_t n = 0;
    EXPECT_EQ(top->WMKeyDown(0x28, 0, &none, &n), 1);
    EXPECT_EQ(s.classPosition, 1);
    EXPECT_EQ(top->WMKeyDown(0x26, 0, &none, &n), 1);
    EXPECT_EQ(s.classPosition, 0);
    // Page Down reaches the country without ships: the keys step to the next country, unlike the
    // first drawing, which looks for one with classes.
    EXPECT_EQ(top->WMKeyDown(0x22, 0, &none, &n), 1);
    EXPECT_EQ(s.country, 1);
    EXPECT_EQ(top->WMKeyDown(0x21, 0, &none, &n), 1);
    EXPECT_EQ(s.country, 0);
    // 0 reports the key as unused, whereas the four list keys return 1.
    EXPECT_EQ(top->WMKeyDown(0x41, 0, &none, &n), 0) << "other keys are not used";
}

TEST_F(StadimeterTest, TheSilhouetteStandsOffByItsLengthAndSize)
{
    StadimeterState& s = TheStadimeter();
    top->DrawWindow(nullptr);
    // Keeps Draw from loading the class again, so the view uses the model from the first drawing.
    s.silhouette->reloadPending = false;
    s.silhouette->Draw(1, nullptr);
    ASSERT_EQ(renderer.views.size(), 1u);
    // Tessel's first hull: 100 m long, 20 m high.
    EXPECT_NEAR(renderer.views[0].dz, 50 * 1.5 / 0.75, 1e-9);
    // The starting angle of 90 plus the half turn that Draw adds.
    EXPECT_NEAR(renderer.views[0].turn, 270, 1e-9);
    ASSERT_FALSE(renderer.texts.empty());
    // Length 100 gives height 20, put through the host's format for sub text 5.
    EXPECT_EQ(renderer.texts.back(), "Height 20 m");
    EXPECT_EQ(s.photo->targetHeight, 20.0);
}

TEST_F(StadimeterTest, AClassWithoutAnObjectShowsNoModelAndKeepsTheHeight)
{
    StadimeterState& s = TheStadimeter();
    // Its one entity has no object record. Added before the first drawing, it is listed third, at
    // position 2.
    const int32_t ghost = db.AddClass("Ghost", 0, 2, {-1});
    top->DrawWindow(nullptr);
    const double before = s.photo->targetHeight;
    // Taken after the first drawing, so the later check counts just the loads caused by choosing
    // Ghost.
    const size_t loads = renderer.loaded.size();
    s.SelectClass(2);
    ASSERT_EQ(s.CurrentClass(), ghost);
    // The former model is dropped even though no new one takes its place.
    EXPECT_EQ(s.silhouette->model, nullptr);
    EXPECT_EQ(renderer.loaded.size(), loads);
    // LoadClass passes a height on when it finds an object record; without one the photograph
    // keeps Tessel's 20.
    EXPECT_EQ(s.photo->targetHeight, before);
}

} // namespace
