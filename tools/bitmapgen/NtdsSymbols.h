// The tactical map's symbol sheets and selection frame: NTDS frames by side (columns) and platform
// kind (rows), 16 x 16 cells on the colour key.
#pragma once
#include <string>

#include "dibutils/dibUtils.h"

struct BitmapEntry;

// "ntdssheet:normal" and "ntdssheet:grey" (256 x 256), "selectframe" (square, at least 16).
bool IsNtdsShape(const std::string& base);
bool CheckNtdsShape(const BitmapEntry& entry, std::string* why);
bool DrawNtdsShape(const BitmapEntry& entry, DibPicture& out, std::string* why);
