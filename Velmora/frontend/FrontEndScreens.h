// The front end's screens by number (8 mission selection, 18 text brief, 19 slide brief) for the
// program's screen factory, and what they need from the program.
#pragma once
#include <cstdint>

class BaseWindow;
class GameDatabase;

// Null for a number that is not one of these screens.
BaseWindow* MakeFrontEndScreen(int32_t number, BaseWindow* parent, int32_t width, int32_t height);
// The game database the chosen missions look their platforms up in.
void SetFrontEndDatabase(const GameDatabase* database);
const GameDatabase* FrontEndDatabase();
// Starts the mission the selection loaded: progress screen, then the container.
bool StartChosenMission();

class SlideShow;
// The slides of the campaign mission's brief package (or the victory brief after the last win)
// that suit the player's progress.
void SelectCampaignSlides(SlideShow& show);
