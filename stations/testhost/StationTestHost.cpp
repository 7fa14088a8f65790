// The test host: fake services, binding and the command loop.
#include "stations/testhost/StationTestHost.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Velmora/graphics/GxLayer3D3D.h"
#include "platform/Module.h"
#include "platform/Rand15.h"

namespace {

// Stands in for the game around one plug-in: it answers service requests with small fake functions
// and runs commands through the plug-in's own exports. Load binds those exports, Command calls the
// plug-in and passes the returned records to Act, and Act either fills in service addresses or
// keeps the timer map that Tick walks. The fakes are plain functions with no context argument, so
// they reach their state through the one TestServices object of the process. Tests read what
// happened from its lists and from the log and faults of the TestStation.
platform::Rand15 g_random;

void Fault(const std::string& text)
{
    TestServices::Get().faults.push_back(text);
}

void* ServiceMalloc(size_t size)
{
    // A zero-byte request takes one byte, because malloc(0) may return null and the caller would
    // read that as out of memory.
    void* block = std::malloc(size ? size : 1);
    if (block)
        TestServices::Get().live.insert(block);
    return block;
}

void ServiceFree(void* block)
{
    if (!block)
        return;
    TestServices& s = TestServices::Get();
    // erase tells whether the block was known and forgets it in one step, so a second free of the
    // same block lands here too. Such a pointer never reaches std::free, where it would be
    // undefined behaviour, and the test run goes on with a fault noted.
    if (!s.live.erase(block)) {
        Fault("free of a block the host did not allocate or already freed");
        return;
    }
    std::free(block);
}

void* ServiceRealloc(void* block, size_t size)
{
    if (!block)
        return ServiceMalloc(size);
    TestServices& s = TestServices::Get();
    if (!s.live.count(block)) {
        Fault("reallocation of a block the host did not allocate");
        return nullptr;
    }
    // Size 0 becomes 1, since realloc to zero may free the block. On failure the old block is
    // still valid and stays in the live set.
    void* grown = std::realloc(block, size ? size : 1);
    if (!grown)
        return nullptr;
    // Erase before insert: when the block grows in place both addresses are equal, and the other
    // order would drop a live block from the set.
    s.live.erase(block);
    s.live.insert(grown);
    return grown;
}

void ServiceDrawText(HostFont*, GxImage3*, int32_t, int32_t, const char*, int32_t) {}
void ServiceNoop() {}
void ServiceMeasureText(HostFont*, const char*, int32_t, int32_t* size)
{
    if (size)
        size[0] = size[1] = 0;
}
uint32_t ServiceSetTextColor(HostFont*, uint32_t) { return 0; }
int32_t ServiceApplyWidgetAction(_Action*, WidgetDefinition*, int32_t) { return 0; }
int32_t ServiceRandom() { return g_random.Next(); }
void ServiceDesignScale(int32_t* xn, int32_t* xd, int32_t* yn, int32_t* yd)
{
    const int32_t* s = TestServices::Get().designScale;
    if (xn) *xn = s[0];
    if (xd) *xd = s[1];
    if (yn) *yn = s[2];
    if (yd) *yd = s[3];
}
GxImage3* ServiceLoadScaledBitmap(const char*, int32_t) { return nullptr; }
GxImage3* ServiceLoadBitmapScaled(const char*) { return nullptr; }
const char* ServiceSubText(int32_t) { return ""; }
int32_t ServiceSendActions(int32_t station, _Action* records, int32_t count)
{
    TestServices& s = TestServices::Get();
    // Logged before anything is answered, so the copy shows the record as the station sent it. An
    // empty call is logged with a zeroed record.
    s.sent.push_back({station, count, records && count > 0 ? records[0] : _Action{}});
    // Tested before the station number, so a launch is answered whichever station it names. With
    // nextWeaponId at 5 the first launch gets 5 and the next 6; at 0 the launch falls through to
    // the steps below.
    if (records && count > 0 && records[0].code == 15621 && s.nextWeaponId > 0) {
        records[0].pointer = s.nextWeaponId++;
        return 1;
    }
    if (station != -1 || !records || count <= 0)
        return 0;
    _Action& r = records[0];
    if (r.code == DLLACTION_SAVERECORD) {
        // The record lives in TestServices because its address outlives this call; the next
        // request overwrites it. Without a stream the request still counts as answered, with data
        // 0.
        s.loadRecord = StationSaveRecord{s.loadStream, kStationSaveMarker};
        r.data = s.loadStream ? reinterpret_cast<intptr_t>(&s.loadRecord) : 0;
        return 1;
    }
    // The router sees the whole array, and a zero from it passes the call on to sendAnswers, which
    // looks at the first record's code alone.
    if (s.hostRouter && s.hostRouter(records, count))
        return 1;
    auto it = s.sendAnswers.find(r.code);
    if (it == s.sendAnswers.end())
        return 0;
    r.data = it->second;
    return 1;
}
int32_t ServiceWidgetAction(WidgetDefinition*, _Action*) { return 0; }
ViewRenderer* ServiceViewRenderer() { return nullptr; }
void ServiceRegisterName(const OrderRegistration* r)
{
    if (r)
        TestServices::Get().orders.push_back(*r);
}
void ServiceUnregisterName(int32_t, int32_t key)
{
    auto& orders = TestServices::Get().orders;
    // Removes every entry with this key; a key that was not registered changes nothing.
    orders.erase(std::remove_if(orders.begin(), orders.end(), [key](const OrderRegistration& o) { return o.key == key; }), orders.end());
}
void ServiceWorldToMap(double, double, int32_t* x, int32_t* y)
{
    if (x) *x = 0;
    if (y) *y = 0;
}
void ServiceRemoveMapObject(int32_t) {}
void ServiceAddMapMark(double, double) {}
int32_t ServiceSensorState(int32_t) { return 0; }
void ServiceSoundVoices(int32_t, const char* const*, int32_t) {}
intptr_t ServiceSoundPlay(const char*, int32_t, int32_t, int32_t, SoundEndCallback, intptr_t, int32_t) { return 0; }
void ServiceSoundHandle(intptr_t) {}
void ServiceSoundVolume(intptr_t, int32_t) {}
void ServiceSoundSpeed(intptr_t, double) {}
void ServiceCrewVoice(int32_t role, int32_t message, int32_t value, int32_t second)
{
    TestServices::Get().voices.push_back({role, message, value, second});
}

// Services and plain values travel in the same integer field, so a function goes out as its
// address and the receiver has to cast it back to the exact signature.
template <typename Function>
intptr_t Address(Function f)
{
    return reinterpret_cast<intptr_t>(f);
}

// Kept in alphabetical order, since ExportNames returns the names in this order without sorting
// them.
const char* const kExportNames[] = {
    "DLLFinishedCommand", "DLLGetGraphicsGroup", "DLLGetIDDefinitions", "DLLGetScreenGraphic",
    "DLLGetUniqueDLLID",  "DLLGetUserInterfaceElements", "DLLHandleCommand", "DLLSetWidgetDefinitionOverRide",
};

} // namespace

TestServices& TestServices::Get()
{
    static TestServices services;
    return services;
}

// The layer, its screen and loadRecord also survive a reset. Reseeding the generator makes
// ServiceRandom repeat the same numbers after each reset.
void TestServices::Reset()
{
    faults.clear();
    std::copy_n((const int32_t[]){800, 800, 600, 600}, 4, designScale);
    sendAnswers.clear();
    nextWeaponId = 0;
    orders.clear();
    hostRouter = nullptr;
    sent.clear();
    voices.clear();
    loadStream = nullptr;
    g_random.Seed(1);
}

// Built on first use, and the screen is made with it, which is why Screen calls this before it
// reads m_screen.
GxLayer3D3D* TestServices::Layer()
{
    if (!m_layer) {
        m_layer = std::make_unique<GxLayer3D3D>(true);
        m_screen = m_layer->CreateImage(800, 600, 16, kGxImageMemory, nullptr);
    }
    return m_layer.get();
}

GxImage3* TestServices::Screen()
{
    Layer();
    return m_screen;
}

intptr_t TestServices::Answer(int32_t id) const
{
    switch (id) {
    case DLLSERVICE_DRAWTEXT: return Address(&ServiceDrawText);
    case DLLSERVICE_NOOP: return Address(&ServiceNoop);
    case DLLSERVICE_MEASURETEXT: return Address(&ServiceMeasureText);
    case DLLSERVICE_SETTEXTCOLOR: return Address(&ServiceSetTextColor);
    case DLLSERVICE_MALLOC:
    // Both allocation ids share one function, as do both free ids, so a block taken through one
    // pair may be given back through the other.
    case DLLSERVICE_HOSTALLOC: return Address(&ServiceMalloc);
    case DLLSERVICE_FREE:
    case DLLSERVICE_HOSTFREE: return Address(&ServiceFree);
    case DLLSERVICE_REALLOC: return Address(&ServiceRealloc);
    case DLLSERVICE_APPLYWIDGETACTION: return Address(&ServiceApplyWidgetAction);
    case DLLSERVICE_RANDOM: return Address(&ServiceRandom);
    // Layer may have to build the layer, hence the cast; the object is the non-const static in
    // Get, so changing it is allowed.
    case DLLSERVICE_LAYER: return reinterpret_cast<intptr_t>(const_cast<TestServices*>(this)->Layer());
    case DLLSERVICE_DESIGNSCALE: return Address(&ServiceDesignScale);
    case DLLSERVICE_LOADSCALEDBITMAP: return Address(&ServiceLoadScaledBitmap);
    case DLLSERVICE_LOADBITMAPSCALED: return Address(&ServiceLoadBitmapScaled);
    case DLLSERVICE_SUBTEXT: return Address(&ServiceSubText);
    case DLLSERVICE_SENDACTIONS: return Address(&ServiceSendActions);
    case DLLSERVICE_WIDGETVALUE:
    case DLLSERVICE_DOWIDGETACTION: return Address(&ServiceWidgetAction);
    case DLLSERVICE_VIEWRENDERER: return Address(&ServiceViewRenderer);
    case DLLSERVICE_REGISTERNAME: return Address(&ServiceRegisterName);
    case DLLSERVICE_UNREGISTERNAME: return Address(&ServiceUnregisterName);
    case DLLSERVICE_WORLDTOMAP: return Address(&ServiceWorldToMap);
    case DLLSERVICE_REMOVEMAPOBJECT: return Address(&ServiceRemoveMapObject);
    case DLLSERVICE_ADDMAPMARK: return Address(&ServiceAddMapMark);
    case DLLSERVICE_SENSORSTATE: return Address(&ServiceSensorState);
    case DLLSERVICE_SOUND_VOICES: return Address(&ServiceSoundVoices);
    case DLLSERVICE_SOUND_PLAY: return Address(&ServiceSoundPlay);
    case DLLSERVICE_SOUND_STOP:
    case DLLSERVICE_SOUND_START:
    case DLLSERVICE_SOUND_RELEASE:
    case DLLSERVICE_SOUND_RESTART: return Address(&ServiceSoundHandle);
    case DLLSERVICE_SOUND_VOLUME: return Address(&ServiceSoundVolume);
    case DLLSERVICE_SOUND_SPEED: return Address(&ServiceSoundSpeed);
    case DLLSERVICE_CREWVOICE: return Address(&ServiceCrewVoice);
    default: return 0; // 325 and 326 stay unanswered, as do unknown ids; 440 has no renderer here
    }
}

TestStation::~TestStation()
{
    Unload();
}

bool TestStation::Load(const std::string& path, std::string* error)
{
    Unload();
    m_module = platform::LoadModule(path, error);
    if (!m_module)
        return false;
    auto bind = [this](const char* name) { return platform::ModuleSymbol(m_module, name); };
    getElements = reinterpret_cast<DLLGetUserInterfaceElementsFunction>(bind("DLLGetUserInterfaceElements"));
    getIds = reinterpret_cast<DLLGetIDDefinitionsFunction>(bind("DLLGetIDDefinitions"));
    setOverride = reinterpret_cast<DLLSetWidgetDefinitionOverRideFunction>(bind("DLLSetWidgetDefinitionOverRide"));
    getId = reinterpret_cast<DLLGetUniqueDLLIDFunction>(bind("DLLGetUniqueDLLID"));
    getGroup = reinterpret_cast<DLLGetGraphicsGroupFunction>(bind("DLLGetGraphicsGroup"));
    getScreen = reinterpret_cast<DLLGetScreenGraphicFunction>(bind("DLLGetScreenGraphic"));
    handle = reinterpret_cast<DLLHandleCommandFunction>(bind("DLLHandleCommand"));
    finish = reinterpret_cast<DLLFinishedCommandFunction>(bind("DLLFinishedCommand"));
    // Any other missing export just leaves a null pointer for the caller to test, but Command
    // cannot work without these two.
    if (!handle || !finish) {
        if (error)
            *error = "the library has no DLLHandleCommand or DLLFinishedCommand";
        Unload();
        return false;
    }
    return true;
}

// The timers hold pointers handed over by the plug-in, so they go with the module. The log, the
// faults and the handle counter carry over to the next Load.
void TestStation::Unload()
{
    if (m_module)
        platform::FreeModule(m_module);
    m_module = nullptr;
    getElements = nullptr;
    getIds = nullptr;
    setOverride = nullptr;
    getId = nullptr;
    getGroup = nullptr;
    getScreen = nullptr;
    handle = nullptr;
    finish = nullptr;
    timers.clear();
}

std::vector<std::string> TestStation::ExportNames() const
{
    std::vector<std::string> names;
    for (const char* name : kExportNames)
        if (m_module && platform::ModuleSymbol(m_module, name))
            names.push_back(name);
    return names;
}

void TestStation::Act(_Action* records, int32_t count, int32_t code)
{
    TestServices& services = TestServices::Get();
    if (code == DLLCMD_GETSERVICES) {
        for (int32_t i = 0; i < count; ++i) {
            const intptr_t answer = services.Answer(records[i].code);
            // An id without an answer keeps whatever the plug-in had put in data.
            if (answer)
                records[i].data = answer;
        }
        if (shuffleServices && count > 1) {
            // With 6 records, those at 2 3 4 5 0 1 come back in that order, so a plug-in has to
            // match answers by code and not by position. With 2 records nothing moves, as 2 / 3 is
            // 0.
            std::rotate(records, records + count / 3, records + count);
            for (int32_t i = 0; i < count; ++i)
                if (records[i].code == DLLSERVICE_NOOP)
                    records[i].code = 7777;
        }
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        _Action& r = records[i];
        // The cast is made for each record, but the pointer is followed only for the two timer
        // codes, where data is a TimerInfo.
        auto* timer = reinterpret_cast<TimerInfo*>(r.data);
        if (r.code == DLLACTION_STARTTIMER && timer) {
            // Handles count up from 1, which leaves 0 to mean a timer that was never started and
            // gives the map its start order.
            timer->hostHandle = m_nextHandle++;
            timers[timer->hostHandle] = timer;
        } else if (r.code == DLLACTION_STOPTIMER && timer && timer->hostHandle) {
            timers.erase(timer->hostHandle);
        }
        // Logged after the handle is set but before the hook, so a change the hook makes shows in
        // Result::records and not here.
        log.emplace_back(code, r);
        if (onRecord)
            onRecord(*this, r, code);
    }
}

TestStation::Result TestStation::Command(int32_t code, intptr_t a, intptr_t b)
{
    Result result;
    if (!handle || !finish)
        return result;
    _Action* records = nullptr;
    ++m_open;
    result.count = handle(a, b, code, &records);
    if (result.count > 0 && !records)
        faults.push_back("a count without an array");
    if (result.count > 0 && records) {
        Act(records, result.count, code);
        // Copied before the finish call, because the array is the plug-in's.
        result.records.assign(records, records + result.count);
    }
    result.finished = finish(reinterpret_cast<intptr_t>(this));
    --m_open;
    // The plug-in must name the command being closed. If a hook sends command 11 while 5 is open,
    // the finishes have to return 11 and then 5.
    if (result.finished != code)
        faults.push_back("command " + std::to_string(code) + " finished as " + std::to_string(result.finished));
    return result;
}

std::vector<TestStation::Result> TestStation::Tick()
{
    std::vector<Result> results;
    // Copy first: a tick may stop or start timers.
    const std::map<intptr_t, TimerInfo*> running = timers;
    // Looks in the live map again, so a timer stopped earlier in this pass is skipped and one
    // started in it waits for the next Tick. With 1, 2 and 3 running, if 1 stops 2 and starts 4,
    // only 1 and 3 are sent.
    for (const auto& [handleValue, timer] : running)
        if (timers.count(handleValue))
            results.push_back(Command(DLLCMD_TIMER, reinterpret_cast<intptr_t>(timer), handleValue));
    return results;
}
