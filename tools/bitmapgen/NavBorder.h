// The navigation screen's border pieces and corner-pane buttons: steel-and-navy edge strips,
// corners and joins, and the close, reopen and swap buttons in their released, pressed and
// disabled looks. Shape "navborder:PIECE", PIECE one of horz, vert, corner, tee, close-LOOK,
// reopen-LOOK, swap-LOOK with LOOK one of rel, press, disable.
#pragma once
#include <string>

#include "dibutils/dibUtils.h"

struct BitmapEntry;

bool IsNavBorderShape(const std::string& base);
bool CheckNavBorderShape(const BitmapEntry& entry, std::string* why);
// 32 bits per pixel.
bool DrawNavBorderShape(const BitmapEntry& entry, DibPicture& out, std::string* why);
