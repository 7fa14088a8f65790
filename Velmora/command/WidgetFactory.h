// The widget factory: toolkit widgets built from arrays of WidgetDefinition records (stations and
// the game's own screens), the element actions that change them afterwards (hide, show, enable,
// move, settings, values), and the order registry of host services 520 and 521.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "stations/StationPublic.h"

class BaseWindow;
class Font;

// Builds the widget of one element type as a child of parent, or null; window types build
// BaseWidget-derived controls. The factory keeps one maker per type; the types that build nothing
// (7, 19, 20, and the member lists 10 and 26, which it handles itself) have none.
using WidgetMaker = BaseWindow* (*)(BaseWindow* parent, WidgetDefinition& definition, Font* font);
// The parameter block that the parameter field of a combo box (3), spin control (4) or list (6) may
// point to: pointer-sized words, texts as pointers; a null text word keeps the default.
enum WidgetBlockWord : int32_t {
    kBlockText = 0,          // background bitmap
    kBlockDropButton = 1,    // combo: the drop button's bitmap, then its width
    kBlockDropWidth = 2,
    kBlockDropHeight = 3,    // combo: the drop button's height
    kBlockBevel = 4,         // combo: bevel
    kBlockVTrack = 5,        // 5-8: vertical scroll bar's track, up, down, thumb; 9-10 its width and arrow size
    kBlockVWidth = 9,
    kBlockVArrow = 10,
    kBlockHTrack = 11,       // 11-14: horizontal track, left, right, thumb; 15-16 arrow size and height
    kBlockHArrow = 15,
    kBlockHHeight = 16,
    kBlockSpinUp = 12,       // spin control: up and down bitmaps, button width (added to the element's) and height
    kBlockSpinDown = 13,
    kBlockSpinWidth = 15,
    kBlockSpinHeight = 16,
    kBlockWords = 17,
};
void SetWidgetMaker(int32_t type, WidgetMaker maker);
WidgetMaker GetWidgetMaker(int32_t type);

// The folder whose "sfx.agg" holds the click sounds of the widgets being built (a station folder).
void SetFactorySoundFolder(const char* folder);

// Builds the widgets in array order and converts the member lists of types 10 and 26.
void CreateWidgetsFromDefinitions(BaseWindow* parent, WidgetDefinition* definitions, int32_t count, Font* font);
// Index of the first definition with that id, or -1 (also for a null array).
int32_t FindWidgetDefinition(int32_t id, const WidgetDefinition* definitions, int32_t count);
// The definition's widget, null for the types that build no window (10, 26, 28) and null widgets.
BaseWindow* DefinedWindow(const WidgetDefinition& definition);
// Whether the factory built the element: a window, a radio group of type 10 or a menu of type 28. Member lists that
// stay lists (type 26, unconverted groups) and custom elements left to the station do not count.
bool DefinedWidgetBuilt(const WidgetDefinition& definition);
// Whether a panel group (type 26) of that array is built: its member list holds indices and at
// least one member is a built widget, so that switching to the panel shows something.
bool DefinedPanelBuilt(const WidgetDefinition& panel, const WidgetDefinition* definitions, int32_t count);
void ConcealDefinedWidget(WidgetDefinition* definition);
void RevealDefinedWidget(WidgetDefinition* definition);
// 100, 110, 140, 160, 230 on one definition (DLLSERVICE_DOWIDGETACTION); other codes do nothing.
int32_t DoWidgetAction(WidgetDefinition* definition, _Action* action);
// The same, the element found by the action's target (100 and 110 with target -1 do nothing).
int32_t ApplyWidgetVisibility(_Action* action, WidgetDefinition* definitions, int32_t count);
// Code 140 on one definition: whether the setting reached the element (a known operation of its
// type on a built widget).
bool ApplyWidgetSetting(WidgetDefinition* definition, const _Action* action);
// Called after a setting changed the text a text element (type 1 or 2) shows: the element's
// definition and its new text. Null: nobody listens (the default).
using WidgetTextListener = void (*)(const WidgetDefinition& definition, const char* text);
void SetWidgetTextListener(WidgetTextListener listener);
// Code 150 on the element of the action's target (DLLSERVICE_APPLYWIDGETACTION).
int32_t ApplyWidgetActionById(_Action* action, WidgetDefinition* definitions, int32_t count);
// Code 150 on one definition (DLLSERVICE_WIDGETVALUE).
int32_t ApplyWidgetAction(WidgetDefinition* definition, _Action* action);
int32_t WidgetValue(WidgetDefinition* definition, _Action* action);
// Opens the player's loadout file (mode 0 read, 1 write) and answers its stream, 0 when there is
// none. Value actions on the navigation plot and on drop-down choices that name 15000 at offset 8
// get the stream written to offset 12.
using LoadoutStreamOpener = intptr_t (*)(int32_t mode);
void SetLoadoutStreamOpener(LoadoutStreamOpener opener);
// Panel switching (code 120): the panel named by the target is shown and the other panels of its
// group hidden; with a non-zero value every panel of the group is hidden.
void SelectPanel(const _Action& action, WidgetDefinition* definitions, int32_t count);
// Deletes what the factory made that is not a window (radio groups, pop-up menus).
void FreeDefinedWidgets(WidgetDefinition* definitions, int32_t count);

// The renderer's current archive (default "3d") and folder (default the graphics folder), where
// the textures of widgets come from; each answers the name it replaced. Nothing without a
// renderer or a name.
std::string SetRendererArchive(const char* name);
std::string SetRendererFolder(const char* name);

// The order registry: copies of OrderRegistration records ordered by key.
void RegisterNamedRecord(const OrderRegistration* record);
void UnregisterNamedRecord(int32_t ignored, int32_t key);
void ClearNamedRecords();
// The registry in key order; null while it does not exist (before the first registration and
// after the last record went).
const std::vector<OrderRegistration>* NamedRecords();
// A container command of a station order: low word 8101-8109, high word the registration's key
// (0: the key is the order code itself). Runs that registration's execute function with its
// code, key and data; false when the command names no registered order.
bool RunRegisteredOrder(int32_t command);
