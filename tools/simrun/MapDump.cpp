// The tactical map of simrun --map: the mission's terrain grid, the map object list and the
// contacts, drawn through the map view on a memory image.
#include "tools/simrun/MapDump.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "Pravel/BaseWindow.h"
#include "Pravel/Font.h"
#include "Pravel/Toolkit.h"
#include "Velmora/command/MapObjectList.h"
#include "Velmora/command/NtdsMapView.h"
#include "Velmora/graphics/GxIndexArchiveReader.h"
#include "Velmora/graphics/GxLayer3D3D.h"
#include "Velmora/simclient/ContactTrack.h"
#include "Velmora/simclient/EntityMirror.h"
#include "Velmora/simclient/OwnShip.h"
#include "Velmora/simclient/SensorUnit.h"
#include "Velmora/simclient/SolutionChartTerrain.h"
#include "Velmora/simclient/SolutionManager.h"
#include "dibutils/dibUtils.h"
#include "platform/FileIO.h"
#include "platform/Paths.h"

namespace {

// Draws a mission's tactical map into a 16-bit memory image, saves it as a 24-bit bitmap and
// prints the pixel positions of the objects on it. The terrain comes from the running mission, or
// else from an area the caller loaded beforehand. Drawing needs an own ship and a map object list,
// and it opens a display layer and the widget library just for the one picture. Those are shared
// by the view, font and image, so they are shut down only after these are gone.
bool WriteBmp24(const std::string& path, const GxImage3& image)
{
    DibPicture picture;
    picture.width = image.width;
    picture.height = image.height;
    picture.bitsPerPixel = 16;
    picture.pitch = static_cast<int32_t>(image.pitch);
    picture.pixels.assign(image.pixels, image.pixels + static_cast<size_t>(image.pitch) * image.height);
    std::vector<uint8_t> bytes;
    return EncodeBmp24(picture, GxPixelMode(), bytes) && platform::WriteWholeFileAtomic(path, bytes.data(), bytes.size());
}

} // namespace

std::unique_ptr<SolutionManager> LoadMapArea(const std::string& root, double latitude, double longitude)
{
    // The world data is read from disc/world below root. A failed load returns null, which
    // DumpTacticalMap accepts as having no area to fall back on.
    auto area = std::make_unique<SolutionManager>(platform::JoinPath(platform::JoinPath(root, "disc"), "world"));
    if (!area->LoadAreaWithDefaults(latitude, longitude, 2, 7, 1, "", ""))
        return nullptr;
    return area;
}

bool DumpTacticalMap(const std::string& root, const std::string& path, SolutionManager* area)
{
    // The cast gives null when the mission's terrain is of another type, which leads to the
    // fallback below just as a missing grid does.
    auto* solution = dynamic_cast<SolutionManager*>(MirrorTerrain());
    // A mission that runs on open sea is drawn over its area's grid all the same.
    if (!solution || !solution->GetElevationGrid())
        solution = area;
    OwnShip* own = GetOwnShip();
    EntityMirror* ownEntity = own ? own->Entity() : nullptr;
    if (!solution || !solution->GetElevationGrid() || !ownEntity || !GetMapObjectList()) {
        // The four numbers are 1 or 0 for terrain, its elevation grid, the own ship's entity and
        // the object list, so the 0 shows what was lacking.
        std::fprintf(stderr, "simrun: no terrain grid or own ship for the map (%d %d %d %d)\n", solution != nullptr,
                     solution && solution->GetElevationGrid(), ownEntity != nullptr, GetMapObjectList() != nullptr);
        return false;
    }
    const std::string graphics = platform::JoinPath(root, "graphics");
    GxIndexArchiveReader archives;
    archives.SetArchiveDirectory(graphics.c_str());
    GxServices services;
    services.archive = &archives;
    services.graphicsFolder = graphics;
    auto layer = std::make_unique<GxLayer3D3D>(true);
    const DisplayChoice choice{0, 0, 1};
    if (!layer->Init(nullptr, true, &choice, services)) {
        std::fprintf(stderr, "simrun: the display did not open: %s\n", layer->LastError());
        return false;
    }
    InitWidgetLibrary(nullptr, nullptr, layer.get(), nullptr, 800, 600, 3.0);
    // The push and pop bracket the switch to the shared archive, so the selection lasts only while
    // the font loads.
    archives.PushArchive();
    archives.SelectArchive("shared");
    auto font = std::make_unique<Font>(platform::JoinPath(graphics, "fru_small.bmp").c_str(), 1, Font::OnFailure::Report);
    archives.PopArchive();

    // The view is given the addresses of grid and terrain, so both are declared outside the block
    // in which it lives.
    const MapGrid grid = MapGridFromDem(*solution->GetElevationGrid());
    SolutionChartTerrain terrain(*solution);
    NtdsMapWorld world;
    world.objects = GetMapObjectList();
    world.ownShip = [ownEntity]() -> TacticalObject* { return ownEntity; };
    // A mount without a sensor reports state 0.
    world.sensorState = [own](int32_t mount) {
        SensorUnit* u = own->FindSensor(mount, 0);
        return u ? static_cast<int32_t>(u->PingState) : 0;
    };
    bool ok = false;
    {
        // The block ends the root window's life before the font is released and the widget library
        // shut down.
        BaseWindow rootWindow(nullptr, "simrun", 0, 0, 800, 600, 0);
        auto* view = new NtdsMapView(&rootWindow, 0, 0, 0, 800, 600, &grid, &terrain, world, font.get());
        double column = 0, row = 0;
        // The ship's position is in metres but the view is centred by grid column and row, so it
        // is converted first.
        terrain.MetresToCell(ownEntity->GetX(), ownEntity->GetY(), &column, &row);
        view->SetViewDirect(column, row, 100.0);
        GxImage3* image = layer->CreateImage(800, 600, 16, kGxImageMemory, nullptr);
        // The first pass settles the view's transform on the new centre; the second draws on it.
        view->RenderToImage(image, 1);
        view->RenderToImage(image, 1);
        // Stays false when the image could not be made or has no pixels; the object lines are
        // printed regardless.
        ok = image && image->pixels && WriteBmp24(path, *image);
        GetMapObjectList()->ForEach([&](TacticalObject& o) {
            if (!o.OnMap())
                return;
            std::printf("symbol %d %d %s %d %d\n", o.Serial(), o.MapKind(), o.GetLabel(), o.SymbolX(), o.SymbolY());
            // Only a deleted contact that still has its extra record gets a bearing line. The line
            // runs from the record's origin, converted from world to pixel coordinates, to the
            // contact's symbol.
            if (o.MapKind() == TacticalObject::kContact && o.IsDeleted() && o.ExtraRecord()) {
                const BearingLine line = UnpackBearingLine(o.ExtraRecord());
                int32_t ox = 0, oy = 0;
                view->WorldToPixel(line.originX, line.originY, &ox, &oy);
                std::printf("bearing %s %d %d %d %d\n", o.GetLabel(), ox, oy, o.SymbolX(), o.SymbolY());
            }
        });
        // The image goes back to the layer that made it, while that layer is still running.
        layer->FreeImage(image);
        // Taken out of its parent before deletion, so the root window is not left with a pointer
        // to a destroyed child.
        rootWindow.RemoveChild(view);
        delete view;
    }
    font.reset();
    ShutdownWidgetLibrary();
    layer->Shutdown();
    if (!ok)
        std::fprintf(stderr, "simrun: could not write %s\n", path.c_str());
    return ok;
}
