// The host service table and the services that belong to the host itself.
#include "Velmora/command/HostServices.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "Pravel/Font.h"
#include "Pravel/Scheduler.h"
#include "Pravel/Toolkit.h"
#include "Velmora/soundmanager/SoundServices.h"
#include "Velmora/command/ControllerTable.h"
#include "Velmora/command/DLLHostWindow.h"
#include "Velmora/command/MapObjectList.h"
#include "Velmora/command/MapMarks.h"
#include "Velmora/command/NavWindow.h"
#include "Velmora/command/NtdsMapView.h"
#include "Velmora/command/SensorRouter.h"
#include "Velmora/command/StationTexts.h"
#include "Velmora/command/WidgetFactory.h"
#include "Velmora/graphics/GxLayer3Base.h"
#include "Velmora/shell/DebugPrint.h"
#include "Velmora/simclient/OwnShip.h"
#include "Velmora/world3d/WorldViewRenderer.h"
#include "platform/Paths.h"
#include "platform/Rand15.h"
#include "simshared/motion/MemorySaveStream.h"

namespace {

platform::Rand15 g_random;
HostActionRouter g_router = nullptr;
std::vector<DLLHostWindow*> g_stations;
// The host window made last: the station whose start asks 541 (its host registers just before).
DLLHostWindow* g_starting = nullptr;

struct HeldBlock {
    StationBlock block;
    std::unique_ptr<MemorySaveStream> stream; // made when the station asks, read from the start
    StationSaveRecord record{};
};
std::vector<HeldBlock> g_held;

HeldBlock* FindHeld(int32_t stationId)
{
    for (HeldBlock& h : g_held)
        if (h.block.stationId == stationId)
            return &h;
    return nullptr;
}

void* HostMalloc(size_t size) { return std::malloc(size); }
void HostFree(void* block) { std::free(block); }
void* HostRealloc(void* block, size_t size) { return std::realloc(block, size); }
int32_t HostRandom() { return g_random.Next(); }

void DrawText(HostFont* font, GxImage3* image, int32_t x, int32_t y, const char* text, int32_t length)
{
    HostDrawText(static_cast<Font*>(font), image, x, y, text, length);
}
void Noop() {}
void MeasureText(HostFont* font, const char* text, int32_t length, int32_t* size)
{
    GxPoint extent{0, 0};
    HostMeasureText(static_cast<Font*>(font), text, length, &extent);
    if (size) {
        size[0] = extent.x;
        size[1] = extent.y;
    }
}
uint32_t SetTextColor(HostFont* font, uint32_t colour)
{
    return HostSetTextColor(static_cast<Font*>(font), colour);
}
GxImage3* LoadBitmapScaled(const char* name) { return LoadDesignScaledBitmap(name); }

// A station takes back a mark it no longer needs (ship control a waypoint it has passed). Only
// marks belong to the map: a platform or contact of that serial stays with its owner.
void RemoveMapObject(int32_t serial)
{
    MapObjectList* list = GetMapObjectList();
    TacticalObject* mark = list ? list->Find(serial) : nullptr;
    if (!mark || !MapObjectList::KindMatches(mark->MapKind(), MapObjectList::kUserMarks))
        return;
    NavWindow* nav = GetNavWindow();
    if (nav)
        nav->OnMarkRemoved(*mark);
    // Its open edit is cancelled and the chart lets go of it before it is freed.
    if (auto* userMark = dynamic_cast<MapMark*>(mark))
        userMark->EndEdit();
    if (NtdsMapView* map = nav ? nav->Map() : nullptr)
        map->OnMarkRemoved(serial);
    list->Remove(*mark, serial);
    delete mark;
    if (nav)
        nav->ExportRouteMarks(3);
}

// A world position (metres) as a pixel of the navigation screen's chart as it is viewed now: the
// grid cell through the chart's metre/cell conversion, then the view's origin and scale. (0, 0)
// without the screen; left as they were without a grid.
void WorldToMapPixel(double x, double y, int32_t* px, int32_t* py)
{
    if (!px || !py)
        return;
    NavWindow* nav = GetNavWindow();
    NtdsMapView* map = nav ? nav->Map() : nullptr;
    if (!map) {
        *px = *py = 0;
        return;
    }
    double column = 0, row = 0;
    if (!map->Grid() || !map->MetresToCell(x, y, &column, &row))
        return;
    double cellsPerPixelX = 1, cellsPerPixelY = 1, originX = 0, originY = 0;
    map->GetViewTransform(&cellsPerPixelX, &cellsPerPixelY, &originX, &originY);
    // A position from a peer may be anything: the pixel is kept within what an int holds.
    auto pixel = [](double cells, double cellsPerPixel) {
        const double p = std::trunc(cells / cellsPerPixel);
        constexpr double kFarthest = 1e9;
        return static_cast<int32_t>(std::isfinite(p) ? std::clamp(p, -kFarthest, kFarthest) : 0.0);
    };
    *px = pixel(column - originX, cellsPerPixelX);
    *py = pixel(row - originY, cellsPerPixelY);
}

// The kind of the own ship's sensor on a mount; 0 without an own ship.
int32_t GetOwnShipSensorKind(int32_t mount)
{
    OwnShip* own = GetOwnShip();
    return own ? own->GetOwnShipSensorKind(mount) : 0;
}

template <typename Function>
intptr_t Address(Function f)
{
    return reinterpret_cast<intptr_t>(f);
}

struct Row {
    int32_t id;
    intptr_t value;
};

// The 38 rows, in the order the table is built.
std::vector<Row> Rows(GxLayer3Base* layer)
{
    return {
        {DLLSERVICE_DRAWTEXT, Address(&DrawText)},
        {DLLSERVICE_NOOP, Address(&Noop)},
        {DLLSERVICE_MEASURETEXT, Address(&MeasureText)},
        {DLLSERVICE_SETTEXTCOLOR, Address(&SetTextColor)},
        {DLLSERVICE_MALLOC, Address(&HostMalloc)},
        {DLLSERVICE_FREE, Address(&HostFree)},
        {DLLSERVICE_REALLOC, Address(&HostRealloc)},
        {DLLSERVICE_HOSTALLOC, Address(&HostMalloc)},
        {DLLSERVICE_HOSTFREE, Address(&HostFree)},
        {DLLSERVICE_RESERVED_ALLOC, 0},
        {DLLSERVICE_RESERVED_FREE, 0},
        {DLLSERVICE_APPLYWIDGETACTION, Address(&ApplyWidgetActionById)},
        {DLLSERVICE_RENDERER, 0}, // the layer's, asked when the table is filled
        {DLLSERVICE_LAYER, reinterpret_cast<intptr_t>(layer)},
        {DLLSERVICE_DESIGNSCALE, Address(&GetDesignScale)},
        {DLLSERVICE_LOADSCALEDBITMAP, Address(&LoadScaledBitmap)},
        {DLLSERVICE_LOADBITMAPSCALED, Address(&LoadBitmapScaled)},
        {DLLSERVICE_SUBTEXT, Address(&StationSubString)},
        {DLLSERVICE_SENDACTIONS, Address(&SendActionsToStation)},
        {DLLSERVICE_WIDGETVALUE, Address(&ApplyWidgetAction)},
        {DLLSERVICE_DOWIDGETACTION, Address(&DoWidgetAction)},
        {DLLSERVICE_REGISTERNAME, Address(&RegisterNamedRecord)},
        {DLLSERVICE_UNREGISTERNAME, Address(&UnregisterNamedRecord)},
        {DLLSERVICE_RANDOM, Address(&HostRandom)},
        {DLLSERVICE_VIEWRENDERER, Address(&GetViewRenderer)},
        {DLLSERVICE_WORLDTOMAP, Address(&WorldToMapPixel)},
        {DLLSERVICE_REMOVEMAPOBJECT, Address(&RemoveMapObject)},
        {DLLSERVICE_ADDMAPMARK, Address(&AddMapMarkAt)},
        {DLLSERVICE_SENSORSTATE, Address(&GetOwnShipSensorKind)},
        {DLLSERVICE_SOUND_VOICES, SoundServiceAddress(DLLSERVICE_SOUND_VOICES)},
        {DLLSERVICE_SOUND_PLAY, SoundServiceAddress(DLLSERVICE_SOUND_PLAY)},
        {DLLSERVICE_SOUND_STOP, SoundServiceAddress(DLLSERVICE_SOUND_STOP)},
        {DLLSERVICE_SOUND_START, SoundServiceAddress(DLLSERVICE_SOUND_START)},
        {DLLSERVICE_SOUND_RELEASE, SoundServiceAddress(DLLSERVICE_SOUND_RELEASE)},
        {DLLSERVICE_SOUND_VOLUME, SoundServiceAddress(DLLSERVICE_SOUND_VOLUME)},
        {DLLSERVICE_SOUND_SPEED, SoundServiceAddress(DLLSERVICE_SOUND_SPEED)},
        {DLLSERVICE_CREWVOICE, SoundServiceAddress(DLLSERVICE_CREWVOICE)},
        {DLLSERVICE_SOUND_RESTART, SoundServiceAddress(DLLSERVICE_SOUND_RESTART)},
    };
}

// A row's answer: the renderer is the one the layer has when the table is filled.
intptr_t RowValue(const Row& row, GxLayer3Base* layer)
{
    if (row.id == DLLSERVICE_RENDERER)
        return layer ? reinterpret_cast<intptr_t>(layer->Renderer()) : 0;
    return row.value;
}

} // namespace

void AddMapMarkAt(double x, double y)
{
    NavWindow* nav = GetNavWindow();
    if (NtdsMapView* map = nav ? nav->Map() : nullptr)
        map->AddStationMark(x, y);
}

bool HostServiceValue(int32_t id, GxLayer3Base* layer, intptr_t* value)
{
    for (const Row& row : Rows(layer))
        if (row.id == id) {
            if (value)
                *value = RowValue(row, layer);
            return true;
        }
    return false;
}

void FillServiceTable(_Action* records, int32_t count, GxLayer3Base* layer)
{
    const std::vector<Row> rows = Rows(layer);
    for (int32_t i = 0; records && i < count; ++i)
        for (const Row& row : rows)
            if (row.id == records[i].code)
                records[i].data = RowValue(row, layer);
}

void SeedStationRandom(uint32_t seed)
{
    g_random.Seed(seed);
}

uint32_t StationRandomState() { return g_random.State(); }

void SetHostActionRouter(HostActionRouter router)
{
    g_router = router;
}

int32_t RouteHostActions(_Action* action, int32_t count)
{
    if (!action || count <= 0)
        return 0;
    if (g_router)
        return g_router(action, count);
    if (action->code == DLLACTION_SAVERECORD) {
        action->data = reinterpret_cast<intptr_t>(StationRestoreRecord());
        return 1;
    }
    return 0;
}

int32_t SendActionsToStation(int32_t station, _Action* action, int32_t type)
{
    if (!action)
        return 0;
    if (station == -1)
        return RouteHostActions(action, 1);
    DLLHostWindow* window = FindStationHost(station);
    if (!window)
        return 0;
    window->HandleAction(action, type);
    return 1;
}

void RegisterStationHost(DLLHostWindow* window)
{
    if (window && std::find(g_stations.begin(), g_stations.end(), window) == g_stations.end())
        g_stations.push_back(window);
    if (window)
        g_starting = window;
}

void UnregisterStationHost(DLLHostWindow* window)
{
    g_stations.erase(std::remove(g_stations.begin(), g_stations.end(), window), g_stations.end());
    if (g_starting == window)
        g_starting = nullptr;
}

void HoldStationTimers(uint32_t ms)
{
    // All at once: one station after another would reorder the timers that fall due together,
    // and with them the crews' draws from their shared generator.
    DelayWindowTimers(std::vector<BaseWindow*>(g_stations.begin(), g_stations.end()), ms);
}

DLLHostWindow* FindStationHost(int32_t stationId)
{
    for (DLLHostWindow* w : g_stations)
        if (w->StationId() == stationId && w->Bound())
            return w;
    return nullptr;
}

void SendActionToStations(const _Action& action)
{
    const int32_t station = static_cast<int32_t>(action.value);
    // A station may load or unload others while it handles the message: walk a copy.
    const std::vector<DLLHostWindow*> stations = g_stations;
    for (DLLHostWindow* w : stations)
        if ((station == -1 || w->StationId() == station) && std::find(g_stations.begin(), g_stations.end(), w) != g_stations.end())
            w->SendStationMessage(action);
}

std::vector<StationBlock> CollectStationBlocks(ControllerDefinition& definition)
{
    std::vector<StationBlock> blocks;
    for (StationGroup& g : definition.groups)
        for (StationEntry& e : g.entries) {
            if (!e.window || platform::EqualsNoCase(e.file, "NAV"))
                continue;
            MemorySaveStream stream;
            StationSaveRecord record{&stream, kStationSaveMarker};
            _Action message{};
            message.target = kHostMessageSave;
            message.data = reinterpret_cast<intptr_t>(&record);
            e.window->SendStationMessage(message);
            if (stream.Bytes().size() > kMaxStationBlockBytes) {
                DebugPrint("Save: station %d wrote %zu bytes, more than a block may hold; left out\n", e.stationId, stream.Bytes().size());
                continue;
            }
            if (!stream.Bytes().empty())
                blocks.push_back({e.stationId, stream.Bytes()});
        }
    return blocks;
}

void HoldStationBlocks(std::vector<StationBlock> blocks)
{
    g_held.clear();
    for (StationBlock& b : blocks)
        if (!FindHeld(b.stationId))
            g_held.push_back({std::move(b), nullptr, {}});
}

void ForgetStationBlocks() { g_held.clear(); }

StationSaveRecord* StationRestoreRecord()
{
    HeldBlock* h = g_starting ? FindHeld(g_starting->StationId()) : nullptr;
    if (!h)
        return nullptr;
    h->stream = std::make_unique<MemorySaveStream>(h->block.bytes);
    h->record = StationSaveRecord{h->stream.get(), kStationSaveMarker};
    return &h->record;
}

int64_t StationBlockBytesRead(int32_t stationId)
{
    const HeldBlock* h = FindHeld(stationId);
    if (!h)
        return -1;
    return h->stream ? static_cast<int64_t>(h->stream->Position()) : 0;
}

int32_t RestartStationsWithHeldBlocks(ControllerDefinition& definition, BaseWindow* parent)
{
    int32_t restarted = 0;
    for (StationGroup& g : definition.groups)
        for (StationEntry& e : g.entries) {
            if (!e.window || !FindHeld(e.stationId))
                continue;
            // The old window goes first: both would share the one loaded library and its state.
            StationWindow* old = e.window;
            const bool shown = parent && parent->popup == old;
            if (shown)
                parent->AttachPopup(nullptr);
            if (BaseWindow* p = old->GetParent())
                p->RemoveOverlay(old);
            e.window = nullptr;
            delete old;
            ReleaseStationDisplays(e.stationId);
            e.window = CreateStationHost(definition, e, e.file.c_str(), parent, GetStationFolder());
            if (!e.window)
                continue;
            ++restarted;
            if (shown)
                parent->AttachPopup(e.window);
        }
    RemoveReleasedDisplays();
    return restarted;
}
