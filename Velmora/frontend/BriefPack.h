// Packing a brief package: what the mission editor's slide editor and the briefpack tool both do.
#pragma once
#include <functional>
#include <string>

struct BriefPackage;

// Packs the package as NAME (a bare name) into outFolder: "NAME.ndx/.grp" hold the contents and
// the slides' texts as the package holds them in memory, and each slide's picture read from the
// work folder; "NAME.agg" holds each slide's audio from the work folder under its own name ("-":
// a slide without audio). The three files replace an old package together or not at all, and
// nothing is written into the work folder. Each file taken from the work folder and each one
// missing (which is left out) is told to say; false, with the reason, when the package cannot be
// written.
bool PackBriefPackage(const BriefPackage& brief, const std::string& name, const std::string& work,
                      const std::string& outFolder, const std::function<void(const std::string& line)>& say,
                      std::string* why);
