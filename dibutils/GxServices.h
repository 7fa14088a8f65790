// The services the graphics core uses, in one record that the program hands to the 2D layer at
// Init: archives, error reporter, graphics folder, cursor position and clock. The layer passes it
// to the bitmap loader and the toolkit reads it through the layer; tests build their own.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The archives that bitmaps, cursors and textures are read from; the program's reader goes to the
// media layer's index archives, and without one an archive is a folder of loose files.
namespace platform {
class Clock;
}

class GxArchiveReader {
public:
    virtual ~GxArchiveReader() = default;
    // The folder that archive names are taken in; null stops using a folder (the archive layer keeps
    // the text, so a later pop of the folder stack may bring it back).
    virtual void SetArchiveDirectory(const char* folder) = 0;
    virtual void PushArchiveDirectory() = 0;
    virtual void PopArchiveDirectory() = 0;
    // False (the current archive unchanged) for a null or unknown name.
    virtual bool SelectArchive(const char* name) = 0;
    // Saves the current archive and leaves none selected; PopArchive makes it current again.
    virtual void PushArchive() = 0;
    virtual void PopArchive() = 0;
    // The whole member of the current archive; false without an archive or when it is missing.
    virtual bool ReadArchiveMember(const char* name, std::vector<uint8_t>& bytes) = 0;
};

// A bitmap error: (text id of the code, 12000 + code, file name, source unit, line) -> the
// reporter's result.
using DibErrorCallback = int32_t (*)(int32_t textId, int32_t code, const char* fileName, const char* unit, int32_t line);

constexpr const char* kDefaultGraphicsFolder = "graphics";

struct GxServices {
    GxServices() = default;
    explicit GxServices(GxArchiveReader* archives) : archive(archives) {}

    // Archive members. Null: the layer takes archives as folders of loose files, and the bitmap
    // loader reads a member as the file of that name.
    GxArchiveReader* archive = nullptr;
    // Bitmap errors after their debug line (the program's message box). Null: the line alone.
    DibErrorCallback reportError = nullptr;
    // The graphics folder (the shell reads it from the settings); the renderer's texture folder.
    std::string graphicsFolder = kDefaultGraphicsFolder;
    // Where the layer draws the cursor, in client coordinates; false when unknown. Null: the mouse,
    // through the application window.
    std::function<bool(int32_t& x, int32_t& y)> cursorPosition;
    // The layer's frame timing. Null: the process clock.
    const platform::Clock* clock = nullptr;
};
