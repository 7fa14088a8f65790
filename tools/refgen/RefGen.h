// The reference book's data from a game database: the index, one contents file per category, a
// page and a photo per platform or weapon class, and the fixed members (default photos, the
// maker's page), as the members of the archive "kellarndata".
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

class GameDatabase;

struct RefGenEntry {
    std::string title, page, photo, databaseName;
    int32_t flag = 0;
    int32_t objectCategory = 0; // the silhouette: 1 submarine, 2 ship, 4 helicopter, 8 weapon
    uint32_t seed = 0;
};

struct RefGenBook {
    // Member name -> bytes, in archive order.
    std::map<std::string, std::vector<uint8_t>> members;
    int32_t entries = 0, photos = 0, models = 0;
};

// hasModel answers whether the install holds the model a 3D record names.
bool BuildReferenceBook(const GameDatabase& db, const std::function<bool(const std::string& model)>& hasModel, RefGenBook& book,
                        std::string* why);
// A link line of a contents file or page.
std::string ReferenceLinkLine(const RefGenEntry& entry);
// A silhouette photo as JPEG bytes (quality 85), width x height.
bool EncodeSilhouetteJpeg(int32_t objectCategory, uint32_t seed, int32_t width, int32_t height, std::vector<uint8_t>& out);
