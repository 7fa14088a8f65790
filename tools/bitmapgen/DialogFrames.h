// The dialogs' frame pieces: four corners, four edges and the middle tile of a bevelled frame,
// each its own bitmap, in the steel look of the toolkit's dialogs or the navy of the progress
// dialog. Shape "frame:PIECE[:navy]", PIECE one of ul, um, ur, ml, mm, mr, ll, lm, lr.
#pragma once
#include <string>

#include "dibutils/dibUtils.h"

struct BitmapEntry;

bool IsDialogFrameShape(const std::string& base);
bool CheckDialogFrameShape(const BitmapEntry& entry, std::string* why);
// 32 bits per pixel.
bool DrawDialogFrameShape(const BitmapEntry& entry, DibPicture& out, std::string* why);
