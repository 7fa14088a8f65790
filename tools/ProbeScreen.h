// The off-screen 800 x 600 display, widget toolkit, scheduler and default font in which a probe
// tool drives a front-end screen, opened and closed in the game's order.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "Pravel/Font.h"
#include "Pravel/Scheduler.h"
#include "Pravel/Toolkit.h"
#include "Velmora/graphics/GxIndexArchiveReader.h"
#include "Velmora/graphics/GxLayer3D3D.h"
#include "platform/Paths.h"

class ProbeScreen {
public:
    ~ProbeScreen() { Close(); }

    // False, with the reason on standard error under the tool's name, when the display does not open.
    bool Open(const std::string& graphicsFolder, const char* tool)
    {
        m_archives.SetArchiveDirectory(graphicsFolder.c_str());
        m_services.archive = &m_archives;
        m_services.graphicsFolder = graphicsFolder;
        m_layer = std::make_unique<GxLayer3D3D>(true);
        const DisplayChoice choice{0, 0, 1};
        if (!m_layer->Init(nullptr, true, &choice, m_services)) {
            std::fprintf(stderr, "%s: the display did not open: %s\n", tool, m_layer->LastError());
            return false;
        }
        InitWidgetLibrary(nullptr, nullptr, m_layer.get(), nullptr, 800, 600, 3.0);
        InitScheduler();
        m_archives.PushArchive();
        m_archives.SelectArchive("shared");
        m_font = std::make_unique<Font>(platform::JoinPath(graphicsFolder, "fru_plain.bmp").c_str(), 1, Font::OnFailure::Report);
        m_archives.PopArchive();
        SetDefaultFont(m_font.get());
        m_open = true;
        return true;
    }

    void Close()
    {
        if (!m_open)
            return;
        m_open = false;
        SetDefaultFont(nullptr);
        m_font.reset();
        ShutdownScheduler();
        ShutdownWidgetLibrary();
        m_layer->Shutdown();
    }

    GxLayer3D3D& Layer() { return *m_layer; }

private:
    GxIndexArchiveReader m_archives;
    GxServices m_services;
    std::unique_ptr<GxLayer3D3D> m_layer;
    std::unique_ptr<Font> m_font;
    bool m_open = false;
};
