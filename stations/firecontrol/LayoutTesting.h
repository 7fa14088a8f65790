// Where the elements of a station lie on its screen, for the layout tests of the fire-control
// stations: labels and read-outs measured in a font description of the sample install, bitmaps
// at the sizes of the art's manifest.
#pragma once
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "stations/StationPublic.h"

inline std::string Lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Where the elements of a station lie on its screen, measured as the host lays them out: labels
// and read-outs in the font of the sample install, bitmaps at the sizes of the art's manifest.
class ElementBoxes {
public:
    struct Box {
        int32_t left, top, right, bottom; // right and bottom exclusive
    };
    ElementBoxes(const std::string& fontDim, const std::string& manifest)
    {
        std::ifstream dim(fontDim);
        std::string line;
        while (std::getline(dim, line)) {
            std::istringstream in(line);
            std::string key;
            int32_t value = 0;
            in >> key >> value;
            if (key == "def_height")
                m_height = value;
            else if (key == "spacing")
                m_spacing = value;
            else if (!key.empty() && std::isdigit(static_cast<unsigned char>(key[0])) && std::stoi(key) < 256)
                m_widths[std::stoi(key)] = value;
        }
        std::ifstream art(manifest);
        while (std::getline(art, line)) {
            std::istringstream in(line);
            std::string archive, name;
            int32_t w = 0, h = 0;
            if (line.empty() || line[0] == '#' || !(in >> archive >> name >> w >> h))
                continue;
            m_bitmaps[Lower(name)] = {w, h};
        }
    }
    bool Loaded() const { return m_height > 0 && !m_bitmaps.empty(); }
    int32_t TextWidth(const std::string& text) const
    {
        int32_t w = 0;
        for (unsigned char c : text)
            w += m_widths[c] + m_spacing;
        return w;
    }
    // False for an element that shows nothing of its own (groups, hints) or a bitmap not drawn.
    bool Measure(const WidgetDefinition& d, const std::string& text, Box* out) const
    {
        switch (d.type) {
        case 1: {
            const int32_t w = TextWidth(text) + 1;
            const int32_t left = d.style == 6 ? d.x - w / 2 : d.style == 2 ? d.x - w : d.x;
            *out = {left, d.y, left + w, d.y + m_height + 1};
            return true;
        }
        case 22: {
            const int32_t cell = m_widths['0'] + m_spacing + 4;
            *out = {d.x, d.y, d.x + d.width * cell, d.y + m_height + 2};
            return true;
        }
        case 25: {
            // A drop-down is one line of its font high, within the width its table gives.
            *out = {d.x, d.y, d.x + d.width, d.y + m_height + 7};
            return true;
        }
        case 24:
            if (d.width > 0 && d.height > 0) { // a lamp the size its table gives
                *out = {d.x, d.y, d.x + d.width, d.y + d.height};
                return true;
            }
            [[fallthrough]];
        case 5: {
            const auto it = m_bitmaps.find(Lower(d.text ? d.text : ""));
            if (it == m_bitmaps.end())
                return false;
            const int32_t frames = std::max(d.type == 5 ? d.height : d.style, 1);
            const int32_t w = d.type == 24 && d.width > 0 ? d.width : it->second.first;
            *out = {d.x, d.y, d.x + w, d.y + (it->second.second + 1) / frames - 1};
            return true;
        }
        default: return false;
        }
    }
    static bool Overlap(const Box& a, const Box& b)
    {
        return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
    }

private:
    int32_t m_widths[256] = {};
    int32_t m_height = 0, m_spacing = 0;
    std::map<std::string, std::pair<int32_t, int32_t>> m_bitmaps;
};

// The wells the art's manifest draws on a station's screen bitmap ("boxes:x,y,w,h/..."), each
// inside its one-pixel frame, right and bottom exclusive.
inline std::vector<ElementBoxes::Box> ManifestWells(const std::string& manifest, const std::string& screen)
{
    std::ifstream in(manifest);
    std::string line;
    std::vector<ElementBoxes::Box> wells;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string archive, name;
        fields >> archive >> name;
        const size_t boxes = line.find("boxes:");
        if (Lower(name) != Lower(screen) || boxes == std::string::npos)
            continue;
        std::istringstream list(line.substr(boxes + 6));
        std::string box;
        while (std::getline(list, box, '/')) {
            int32_t x = 0, y = 0, w = 0, h = 0;
            char c1 = 0, c2 = 0, c3 = 0;
            std::istringstream b(box);
            if (b >> x >> c1 >> y >> c2 >> w >> c3 >> h)
                wells.push_back({x + 1, y + 1, x + w - 1, y + h - 1});
        }
    }
    return wells;
}

// Whether the box lies wholly inside one of the wells (wells may overlap at their edges).
inline bool InsideAWell(const ElementBoxes::Box& b, const std::vector<ElementBoxes::Box>& wells)
{
    for (const ElementBoxes::Box& w : wells)
        if (b.left >= w.left && b.top >= w.top && b.right <= w.right && b.bottom <= w.bottom)
            return true;
    return false;
}
