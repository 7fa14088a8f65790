// The front end's screens by number (8 mission selection, 18 text brief, 19 slide brief) for the
// program's screen factory, and what they need from the program.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

class BaseWindow;
class GameDatabase;

// Null for a number that is not one of these screens.
BaseWindow* MakeFrontEndScreen(int32_t number, BaseWindow* parent, int32_t width, int32_t height);
// The game database the chosen missions look their platforms up in.
void SetFrontEndDatabase(const GameDatabase* database);
const GameDatabase* FrontEndDatabase();
// Starts the mission the selection loaded: progress screen, then the container.
bool StartChosenMission();
// "--load FILE": the saved game's mission started as the Saved list's OK starts it, then resumed
// from the file. False, with the reason and the byte of the file where the read stood, when it
// does not start or does not resume.
bool StartSavedGameFile(const std::string& path, std::string* why, size_t* at);

class SlideShow;
// The slides of the campaign mission's brief package (or the victory brief after the last win)
// that suit the player's progress.
void SelectCampaignSlides(SlideShow& show);
// A brief package as a campaign or a chooser names it, "NAME" or "NAME.grp" (any case): NAME, the
// name its three files share.
std::string BriefPackageName(const std::string& named);
