// Writing the reference book: mark-up texts from the database's records and silhouettes drawn
// here, compressed by libjpeg.
#include "tools/refgen/RefGen.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <set>

#include <jpeglib.h>

#include "Velmora/db/GameDatabase.h"
#include "Velmora/frontend/ReferenceData.h"
#include "dibutils/dibUtils.h"

namespace {

// Both prefixes open a text run, white or yellow by three colour numbers, and every run started
// with one must be closed by the writer with <end>.
constexpr const char* kHeading = "<FONT=\"fru_plain.bmp\" COLOR=255 255 0>";
constexpr const char* kPlain = "<FONT=\"fru_plain.bmp\" COLOR=255 255 255>";

// Takes a fixed-width database field: strnlen stops at the first zero or at the width, so a name
// that fills its field with no terminator is not read past the end.
std::string Field(const char* text, size_t width) { return std::string(text, strnlen(text, width)); }

// Names from the database go into mark-up: its brackets and quotes would end a tag or a run.
std::string MarkupSafe(std::string s)
{
    // Each bad character becomes one space, so the length stays the same: Title <b> turns into
    // "Title", two spaces, "b" and a space.
    for (char& c : s)
        if (c == '<' || c == '>' || c == '"')
            c = ' ';
    return s;
}

// A member name from a tag name: letters, digits and '_' only.
std::string MemberStem(const std::string& tag)
{
    std::string out;
    // The cast matters because isalnum is undefined for negative values, which a plain char above
    // 127 can be. As an example, SS-9 B gives SS_9_B.
    for (char c : tag)
        out += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    // An empty tag still needs a usable file name; BuildReferenceBook then makes the stem unique.
    return out.empty() ? "entry" : out;
}

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

const char* WeaponHeading(int16_t category)
{
    switch (category) {
    case -7: return "Countermeasures";
    case -6: return "Surface-to-air missiles";
    case -5: return "Strike missiles";
    case -4: return "Anti-ship missiles";
    case -3: return "Air-to-air missiles";
    case -2: return "Mines";
    case -1: return "Torpedoes";
    default: return "";
    }
}

// The value goes into the mark-up as it is, so callers pass database text through MarkupSafe
// first.
std::string Figure(const char* label, const std::string& value) { return std::string(kPlain) + label + ": " + value + "\n<end>"; }

std::string Number(double v, const char* unit)
{
    char b[64];
    // Six significant digits without trailing zeros: a maxRange of 18520 divided by 1000 prints as
    // 18.52 km.
    std::snprintf(b, sizeof b, "%.6g %s", v, unit);
    return b;
}

// The page: the title, the 3D record's line on what the class is, then its figures; a weapon's
// are those a captain loads it by (the loadout screen shows the page as the weapon's description).
std::string PageText(const RefGenEntry& e, const std::string& className, const std::string& nation, const ObjectRecord* o,
                     const std::string& summary, const std::vector<std::string>& names)
{
    // The line holding a single space makes a blank line after the title.
    std::string t = std::string(kHeading) + MarkupSafe(e.title) + "\n \n<end>";
    if (!summary.empty())
        t += std::string(kPlain) + MarkupSafe(summary) + "\n \n<end>";
    t += Figure("Class", MarkupSafe(className));
    t += Figure("Nation", MarkupSafe(nation));
    // The weapon test is an inclusive range of category constants. With no object record it is
    // false and the second branch is skipped too, so the page carries just class, nation and
    // names.
    const bool weapon = o && o->category >= kCategoryMine && o->category <= kCategoryProjectile2;
    if (weapon) {
        t += Figure("Top speed", Number(o->maxSpeed, "kn"));
        t += Figure("Range", Number(o->maxRange / 1000.0, "km"));
        // Depth is stored as a negative height, so -400 prints as 400 yd; zero or above means the
        // object does not dive and the line is left out.
        if (o->minHeight < 0)
            t += Figure("Greatest depth", Number(-o->minHeight, "yd"));
        t += Figure("Warhead", Number(o->strength, ""));
        t += Figure("Length", Number(o->length, "m"));
    } else if (o) {
        t += Figure("Length", Number(o->length, "m"));
        t += Figure("Beam", Number(o->beam, "m"));
        t += Figure("Draught", Number(o->draught, "m"));
        // The sign of the stored weight is dropped, so only its size reaches the page.
        t += Figure("Displacement", Number(std::abs(o->weight), "t"));
        t += Figure("Top speed", Number(o->maxSpeed, "kn"));
        t += Figure("Range", Number(o->maxRange / 1000.0, "km"));
        if (o->minHeight < 0)
            t += Figure("Greatest depth", Number(-o->minHeight, "yd"));
        t += Figure("Strength", Number(o->strength, ""));
    }
    if (!names.empty()) {
        t += std::string(kHeading) + " \nIn service\n<end>";
        for (const std::string& n : names)
            t += std::string(kPlain) + MarkupSafe(n) + "\n<end>";
    }
    return t;
}

struct JpegErrors {
    // pub has to stay the first member: libjpeg hands back a pointer to it, and JpegFail casts
    // that pointer to the whole struct to reach jump.
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

void JpegFail(j_common_ptr info)
{
    // An error_exit handler must not return to libjpeg, so this jumps back to the setjmp in
    // EncodeSilhouetteJpeg, which then sees the value 1.
    std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}

} // namespace

std::string ReferenceLinkLine(const RefGenEntry& e)
{
    // Page and photo go in unfiltered, as BuildReferenceBook makes them from MemberStem names; the
    // database name and title are free text and lose their quotes and brackets.
    return "<FONT=\"fru_plain.bmp\" COLOR=0 255 0 LINK=\"" + e.page + "\",\"" + e.photo + "\",\"" + MarkupSafe(e.databaseName) +
           "\" FLAG=" + std::to_string(e.flag) + ">" + MarkupSafe(e.title) + "\n<end>";
}

bool EncodeSilhouetteJpeg(int32_t objectCategory, uint32_t seed, int32_t width, int32_t height, std::vector<uint8_t>& out)
{
    // Bounds the picture before any memory is taken; at the 4096 limit the pixel buffer is 48 MB.
    if (width <= 0 || height <= 0 || width > 4096 || height > 4096)
        return false;
    std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
    auto put = [&](int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t b) {
        // Clipping here lets the shapes below run over the edge of the picture without checks of
        // their own.
        if (x < 0 || y < 0 || x >= width || y >= height)
            return;
        uint8_t* p = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
        p[0] = r, p[1] = g, p[2] = b;
    };
    // Three fifths of the way down: a height of 250 puts the horizon at row 150.
    const int32_t horizon = height * 3 / 5;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            // t runs from 0 at the top to just under 1 at the bottom, which keeps each colour sum
            // within a byte. The top row is 150, 180, 215, and row 150 of 250, where t is 0.6, is
            // 18, 52, 86.
            const double t = double(y) / height;
            if (y < horizon)
                put(x, y, uint8_t(150 + 60 * t), uint8_t(180 + 50 * t), uint8_t(215 + 30 * t)); // sky
            else
                put(x, y, uint8_t(30 - 20 * t), uint8_t(70 - 30 * t), uint8_t(110 - 40 * t)); // sea
        }
    // The silhouette in a dark grey, its proportions from the seed.
    const double len = 0.62 + (seed % 7) * 0.03;
    // The seed picks one of seven lengths, 0.62 to 0.80 of the width, centred. With seed 0 and
    // width 400 the shape runs from 76 to 324.
    const int32_t x0 = int32_t(width * (1 - len) / 2), x1 = int32_t(width * (1 + len) / 2);
    const uint8_t ink = uint8_t(40 + seed % 30);
    // Corners are cut to whole pixels and both ends are included, so even a box whose left and
    // right are equal draws one column; the hull loops rely on this.
    auto box = [&](double ax, double ay, double bx, double by) {
        for (int32_t y = int32_t(ay); y <= int32_t(by); ++y)
            for (int32_t x = int32_t(ax); x <= int32_t(bx); ++x)
                put(x, y, ink, ink, uint8_t(ink + 8));
    };
    // Kept as a double so that u below is a fraction of the length, not a whole-number division.
    const double span = x1 - x0;
    if (objectCategory == 1) { // a boat awash: long low hull, sail forward of the middle
        for (int32_t x = x0; x <= x1; ++x) {
            const double u = (x - x0) / span;
            // Scales the hull height along its length: a rounded bow rising from 0 to 1 over the
            // first 12%, full height up to 75%, then a straight taper to about 0.17 at the stern.
            // The max keeps rounding from giving sqrt a negative number.
            const double r = u < 0.12 ? std::sqrt(std::max(0.0, 1 - std::pow((0.12 - u) / 0.12, 2))) : u > 0.75 ? 1 - (u - 0.75) / 0.3 : 1;
            box(x, horizon - height * 0.035 * r, x, horizon + height * 0.01);
        }
        box(x0 + span * 0.25, horizon - height * 0.16, x0 + span * 0.36, horizon);
    } else if (objectCategory == 2) { // a ship: hull with sheer, bridge, funnel and mast
        for (int32_t x = x0; x <= x1; ++x) {
            const double u = (x - x0) / span;
            // The deck is highest at the left end and falls in a curve: at height 250 it stands
            // 27.5 pixels above the horizon at the bow and 17.5 at the stern.
            const double top = height * (0.07 + 0.04 * (1 - u) * (1 - u));
            box(x, horizon - top, x, horizon + height * 0.01);
        }
        box(x0 + span * 0.28, horizon - height * 0.2, x0 + span * 0.42, horizon);
        box(x0 + span * 0.5, horizon - height * 0.17, x0 + span * 0.56, horizon);
        box(x0 + span * 0.34, horizon - height * 0.34, x0 + span * 0.35, horizon);
    } else if (objectCategory == 4) { // a helicopter over the sea
        const double cy = height * 0.3;
        box(x0 + span * 0.2, cy - height * 0.06, x0 + span * 0.55, cy + height * 0.06);
        box(x0 + span * 0.55, cy - height * 0.02, x0 + span * 0.95, cy + height * 0.01);
        // The rotor spans the full length just above the body: at height 250 the body covers rows
        // 60 to 90 and the rotor rows 50 to 52.
        box(x0, cy - height * 0.1, x1, cy - height * 0.09);
    } else { // a weapon: a cylinder with a round nose and fins
        // Any category not matched above lands here, including the 0 used for an entity with no
        // object record and for nophoto.jpg.
        const double cy = height * 0.45;
        for (int32_t x = x0; x <= x1; ++x) {
            const double u = (x - x0) / span;
            const double r = u < 0.08 ? std::sqrt(std::max(0.0, 1 - std::pow((0.08 - u) / 0.08, 2))) : 1;
            box(x, cy - height * 0.05 * r, x, cy + height * 0.05 * r);
        }
        box(x1 - span * 0.06, cy - height * 0.1, x1, cy + height * 0.1);
    }

    jpeg_compress_struct info{};
    JpegErrors errors{};
    // The error handler is set before jpeg_create_compress, since creation itself can report an
    // error. The stock error_exit ends the process, so it is replaced.
    info.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = JpegFail;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Returns 0 when first called and 1 when JpegFail jumps here, so it must come before the
    // libjpeg calls that can fail.
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        return false;
    }
    jpeg_create_compress(&info);
    // libjpeg allocates the output with malloc because buffer starts null; this function owns it
    // and must free it.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space, so that is set first, and quality afterwards
    // because this call would reset it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 85, TRUE);
    jpeg_start_compress(&info, TRUE);
    // next_scanline is moved on by jpeg_write_scanlines itself, which is what ends the loop.
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = &rgb[size_t(info.next_scanline) * size_t(width) * 3];
        jpeg_write_scanlines(&info, &row, 1);
    }
    // Buffer and size hold the complete picture only after this call has flushed the last bytes,
    // so the copy comes later.
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    out.assign(buffer, buffer + size);
    std::free(buffer);
    return true;
}

// Two passes: the first turns each class into a page, a photo and an entry grouped by contents
// file; the second writes the contents files and the index from those groups. The fixed members
// come last. The book is added to, not cleared, and a false return leaves in it whatever was
// already written.
bool BuildReferenceBook(const GameDatabase& db, const std::function<bool(const std::string&)>& hasModel, RefGenBook& book, std::string* why)
{
    // Entries by contents file; each class once, under the category of its first entity.
    std::map<std::string, std::vector<RefGenEntry>> files;
    std::map<std::string, std::string> fileHeading;
    std::set<int32_t> classesDone;
    std::set<std::string> pages;
    for (int32_t i = 0; i < db.GetEntityCount(); ++i) {
        const EntityRecord* entity = db.GetEntityRecordAt(i);
        const ClassRecord* cls = entity ? db.GetClassRecord(entity->classLink) : nullptr;
        // The class is marked done on its first entity, even if that entity turns out to have no
        // contents file, so later ones add only their names to the page.
        if (!cls || !classesDone.insert(entity->classLink).second)
            continue;
        const int16_t category = GetReferenceCategory(db, entity);
        const std::string file = ReferenceContentsFile(category, &db);
        if (file.empty())
            continue;
        const CountryRecord* country = db.GetCountryRecord(cls->countryLink);
        const std::string nation = country ? Field(country->name, sizeof country->name) : "";
        // Negative categories are weapons and are headed by kind; the others are headed by the
        // nation.
        fileHeading[file] = category < 0 ? WeaponHeading(category) : nation;
        RefGenEntry e;
        e.databaseName = Field(entity->tagName, sizeof entity->tagName);
        const std::string className = Field(cls->name, sizeof cls->name);
        e.title = className + (category < 0 ? "" : " class");
        std::string stem = MemberStem(e.databaseName);
        // Different tags can reduce to the same stem: A-B and A B both give A_B, so the second
        // becomes A_B_ and does not overwrite the first one's page and photo.
        while (!pages.insert(stem).second)
            stem += "_";
        e.page = stem + ".txt";
        e.photo = stem + ".jpg";
        const ObjectRecord* object = db.GetObjectRecord(entity->objectIndex);
        e.objectCategory = object ? object->category : 0;
        e.seed = static_cast<uint32_t>(cls->recordNumber);
        const Model3DRecord* model = nullptr;
        std::string summary;
        // Without a 3D record the flag stays 0 and the summary empty, so PageText leaves out the
        // descriptive line.
        if (db.Find3DIndex(e.databaseName.c_str(), &model) >= 0 && model) {
            const std::string modelName = Field(model->model, sizeof model->model);
            e.flag = !modelName.empty() && hasModel(modelName) ? 1 : 0;
            summary = Field(model->text100, sizeof model->text100);
        }
        std::vector<std::string> names;
        // Scans all entities again, in database order, to list every member of the class; the
        // current entity is among them.
        for (int32_t k = 0; k < db.GetEntityCount(); ++k)
            if (const EntityRecord* other = db.GetEntityRecordAt(k); other && other->classLink == entity->classLink)
                names.push_back(Field(other->name, sizeof other->name));
        book.members[e.page] = Bytes(PageText(e, className, nation, object, summary, names));
        std::vector<uint8_t> jpeg;
        if (!EncodeSilhouetteJpeg(e.objectCategory, e.seed, 400, 250, jpeg)) {
            if (why)
                *why = "the photo of " + e.databaseName + " could not be compressed";
            return false;
        }
        book.members[e.photo] = std::move(jpeg);
        ++book.entries;
        ++book.photos;
        // The flag is 0 or 1, so the sum counts entries whose model is installed.
        book.models += e.flag;
        files[file].push_back(e);
    }
    // Every category's file, empty ones with their heading alone.
    for (const ReferenceCategoryFile& row : kReferenceCategoryFiles)
        if (!fileHeading.count(row.file))
            fileHeading[row.file] = row.category < 0 ? WeaponHeading(row.category) : std::string(row.file, std::strlen(row.file) - 8);
    // Nations and weapons are gathered in separate strings because the loop below meets them
    // mixed, in file name order.
    std::string index = std::string(kHeading) + "Nations\n<end>";
    std::string weapons = std::string(kHeading) + " \nWeapons\n<end>";
    for (const auto& [file, heading] : fileHeading) {
        // Indexing creates an empty list for a file known only from the category table, so it
        // needs no special case.
        std::vector<RefGenEntry> entries = files[file];
        std::sort(entries.begin(), entries.end(), [](const RefGenEntry& a, const RefGenEntry& b) { return a.title < b.title; });
        std::string text = std::string(kHeading) + MarkupSafe(heading) + "\n \n<end>";
        for (const RefGenEntry& e : entries)
            text += ReferenceLinkLine(e);
        // Written before the empty check: a category with no entries still has its contents file,
        // but the index gets no link to it.
        book.members[file] = Bytes(text);
        if (entries.empty())
            continue;
        // A structured binding is not captured by every compiler of C++20: a plain reference is.
        const auto& fileName = file;
        const bool weapon = std::any_of(std::begin(kReferenceCategoryFiles), std::end(kReferenceCategoryFiles),
                                        [&](const ReferenceCategoryFile& r) { return r.category < 0 && fileName == r.file; });
        (weapon ? weapons : index) += "<FONT=\"fru_plain.bmp\" COLOR=0 255 0 LINK=\"" + file + "\">" + MarkupSafe(heading) + "\n<end>";
    }
    book.members["Country_Weapons_TOC.txt"] = Bytes(index + weapons);
    std::vector<uint8_t> jpeg;
    if (!EncodeSilhouetteJpeg(0, 0, 64, 40, jpeg))
        return false;
    book.members["nophoto.jpg"] = jpeg;
    // The default photo and the maker's picture: small 24-bit bitmaps.
    DibPicture blank;
    blank.width = 64;
    blank.height = 40;
    blank.bitsPerPixel = 32;
    // Four bytes per pixel with no padding gives 256 bytes a row, the figure the maker's picture
    // uses below to find its pixels.
    blank.pitch = 64 * 4;
    blank.pixels.assign(size_t(blank.pitch) * 40, 0x20);
    std::vector<uint8_t> bmp;
    if (!EncodeBmp24(blank, 2, bmp))
        return false;
    book.members["none.bmp"] = bmp;
    DibPicture maker = blank;
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 64; ++x) {
            uint8_t* p = &maker.pixels[size_t(y) * 256 + size_t(x) * 4];
            // Pixels between 11.5 and 16.5 from the centre form the ring: (46, 20) is 14 away and
            // belongs to it, while the centre itself gets the background colour.
            const bool ring = std::abs(std::hypot(x - 32.0, y - 20.0) - 14) < 2.5;
            p[0] = ring ? 40 : 90, p[1] = ring ? 190 : 60, p[2] = ring ? 250 : 30;
        }
    if (!EncodeBmp24(maker, 2, bmp))
        return false;
    book.members["dunmere.bmp"] = bmp;
    book.members["dunmere.txt"] = Bytes(std::string(kHeading) + "Corvanth\n \n<end>" + kPlain +
                                        "This book was written by its generator from the sample database at build time.\n<end>" + kPlain +
                                        "Every page, table and photo in it is made, not collected.\n<end>");
    return true;
}
