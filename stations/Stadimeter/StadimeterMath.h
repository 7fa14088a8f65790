// The stadimeter's measures: the range from the split photograph's offset, the read-out texts,
// the silhouette's size and angle on the bow, and which classes fit a photographed length.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// The angle the two halves' offset subtends (degrees of the photograph's field of view over the
// window's height) and the range a target of that height shows at it; 0 when level or without a window.
double StadimeterRange(int32_t leftOffset, int32_t rightOffset, int32_t windowHeight, double fieldOfView, double targetHeight);
// "%06d" of the rounded range, at most 999999 (text: 7 bytes at least).
void FormatStadimeterRange(double range, char* text);
// Into 0.01..1.
double ClampSilhouetteSize(double size);
// Into [0, 360).
double NormaliseBowAngle(double angle);
// The angle on the bow as shown: 0..180, port (true) above 180.
int32_t ShownBowAngle(double angle, bool* port);
// "%03d" of the course estimate: the silhouette angle, the photograph's bearing and 180.
void FormatCourseEstimate(double angle, double bearing, char* text);

// One class's entities' lengths (metres; those whose object record exists).
struct ClassLengths {
    int32_t classIndex;
    std::vector<double> lengths;
};
// Keeps the classes whose every entity is 0.8 to 1.25 times the photographed length; all when
// the photograph names no platform (length 0 or less).
std::vector<int32_t> ClassesFittingLength(const std::vector<ClassLengths>& classes, double photographedLength);
