// Path joining and normalising.
#include "Velmora/media/MediaPath.h"

#include <cstring>

// Joins a folder and a name into one path and brings separators into a single form. JoinPath
// decides whether the folder counts, puts the pieces together and hands the result to
// NormalizePath, so both entry points give the same form.
std::string NormalizePath(std::string_view path)
{
    std::string out;
    out.reserve(path.size());
    size_t i = 0;
    for (; i < path.size() && (path[i] == '/' || path[i] == '\\'); ++i)
        out.push_back('/');
    for (; i < path.size(); ++i) {
        char c = path[i] == '\\' ? '/' : path[i];
        // The first loop stops at a non-separator, so out is never empty when back() is reached
        // here.
        if (c == '/' && out.back() == '/')
            continue;
        out.push_back(c);
    }
    return out;
}

std::optional<std::string> JoinPath(const char* folder, const char* name)
{
    std::string_view n = name ? name : "";
    // A colon anywhere in the name makes it absolute, not just one in second place.
    bool absolute = !n.empty() && (n[0] == '/' || n[0] == '\\' || n.find(':') != std::string_view::npos);
    std::string_view f = (!folder || absolute) ? std::string_view() : std::string_view(folder);
    if (f.empty() && n.empty())
        return std::nullopt;
    std::string out(f);
    if (!f.empty() && !n.empty() && f.back() != '/' && f.back() != '\\')
        out.push_back('/');
    out.append(n);
    return NormalizePath(out);
}
