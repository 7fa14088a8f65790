// The frame every station plug-in carries: its eight exports, the command stack, the host
// services, the station timers and the routing of window events to the station's window tree.
// Each plug-in links its own copy, so no state is shared between stations.
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <vector>

#include "stations/StationPublic.h"
#include "stations/Wexbase/DLLBaseWindow.h"

class ContactListInterface;
class OwnShipInterface;

// ---- Supplied by each station -------------------------------------------------------------

struct StationConstants {
    WidgetDefinition* widgets;
    int32_t widgetCount;
    IDDefinition* ids;
    int32_t idCount;
    int32_t uniqueId;
    const char* graphicsGroup;
    const char* screenGraphic;
};
const StationConstants& GetStationConstants();
// A station's table from its element and id arrays, each counted whole.
template <size_t W, size_t I>
constexpr StationConstants StationTable(WidgetDefinition (&widgets)[W], IDDefinition (&ids)[I], int32_t uniqueId, const char* graphicsGroup,
                                        const char* screenGraphic)
{
    return {widgets, static_cast<int32_t>(W), ids, static_cast<int32_t>(I), uniqueId, graphicsGroup, screenGraphic};
}
// The same over elements built at run time.
template <size_t I>
StationConstants StationTable(std::vector<WidgetDefinition>& widgets, IDDefinition (&ids)[I], int32_t uniqueId, const char* graphicsGroup,
                              const char* screenGraphic)
{
    return {widgets.data(), static_cast<int32_t>(widgets.size()), ids, static_cast<int32_t>(I), uniqueId, graphicsGroup, screenGraphic};
}


// Each handler appends its records with AppendAction to the array and count it is given and
// returns how many it appended.
int32_t GenerateActionsForHostMessage(intptr_t a, intptr_t b, _Action** actions, int32_t* count);
int32_t GenerateActionsForLoadMemObjects(intptr_t a, intptr_t b, _Action** actions, int32_t* count);
int32_t GenerateActionsForUnLoadMemObjects(intptr_t a, intptr_t b, _Action** actions, int32_t* count);
int32_t OnExit(_Action** actions, int32_t* count);
// a: x low word, y high word; b: width low word, height high word; saved: the host's reply to
// action 541 (a saved mission being loaded), or null.
int32_t GenerateActionsForDLLStartEvent(intptr_t a, intptr_t b, _Action** actions, int32_t* count, StationSaveRecord* saved);
// The records of the command being finished, with the host's answers in them.
void HandleActionReplies(_Action* actions, int32_t count);
void FinishLoadMemObjects();
// The station's top window, null before its window tree exists.
DLLBaseWindow* GetStationTopWindow();

// ---- Offered to station code --------------------------------------------------------------

// A sonar screen's element table: the row of buttons to the six sonar stations along its top
// (broadband, narrowband, DEMON, active, intercept, sound speed: x 470 to 720 at y 15, caption
// text ids 28 to 33) with its bitmaps and widths in that order, their group (81, over members),
// then the screen's own elements.
std::vector<WidgetDefinition> SonarScreenTable(int32_t* members, const char* const (&bitmaps)[6], const int32_t (&widths)[6],
                                               std::initializer_list<WidgetDefinition> own);
// A tool-tip area (element type 29) over the rectangle from (left, top) to (right, bottom) that
// shows text tip of the submarine's library.
inline WidgetDefinition HintArea(int32_t id, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t tip, int32_t style = -1,
                                 const char* text = nullptr)
{
    return {nullptr, id, left, top, right - left, bottom - top, style, text, tip, 29, 0, 0, 0, nullptr, 0, 0, {}};
}

// The record the host's save message (540) hands over in its argument; null when it carries no
// stream to write the station's block into.
StationSaveRecord* SaveRequest(intptr_t b);
// The station's block written whole into the save message's stream.
void WriteSavedBlock(StationSaveRecord& record, const std::vector<uint8_t>& block);
// A block of one 32-bit word, least significant byte first: written, or read back from a saved
// mission's record (false, value untouched, when there is no record or the word is cut short).
void WriteSavedWord(StationSaveRecord& record, uint32_t value);
bool ReadSavedWord(StationSaveRecord* saved, int32_t* value);

// The record asking the host for the stations' bold read-out font; the font comes back in the
// reply's data.
_Action FontRequest();
// The same record appended to the command's array.
_Action* AddFontRequest(_Action** actions, int32_t* count);

// The sonar stations' buttons to one another carry the ids of the stations they show (9010 to
// 9060 in tens); a station's own button shows nothing.
inline bool IsOtherSonarStation(int32_t id, int32_t own) { return id != own && id >= 9010 && id <= 9060 && id % 10 == 0; }
// The record that has the host show station id.
inline _Action ShowStationRecord(int32_t id)
{
    _Action r{};
    r.code = DLLACTION_SHOWSTATION;
    r.data = id;
    return r;
}
// The record appended when id is another sonar station's button; false, nothing appended, otherwise.
bool ShowOtherSonarStation(int32_t id, int32_t own, _Action** actions, int32_t* count);

// The two 16-bit words the host packs into a command's argument: an element id and its message,
// or a position's x and y.
inline int32_t LowWord(intptr_t a) { return static_cast<int32_t>(a & 0xFFFF); }
inline int32_t HighWord(intptr_t a) { return static_cast<int32_t>((a >> 16) & 0xFFFF); }

// Grows the array by one zeroed record through the host's reallocation service and marks the
// array as host-allocated. Null when the host gave no allocator.
_Action* AppendAction(_Action** actions, int32_t* count);
// The same, with the record's fields filled in.
_Action* AddAction(_Action** actions, int32_t* count, int32_t code, int32_t target = 0, intptr_t value = 0, intptr_t data = 0,
                   intptr_t pointer = 0, int32_t operation = 0, int32_t n = 0);
// Copies of the records appended (each slot keeps the array's own mark); how many.
int32_t AppendActions(const std::vector<_Action>& records, _Action** actions, int32_t* count);

// A load's usual close: the window tree shown (nothing before it exists), then the windows named
// take up their memory objects (null ones passed over).
void ShowStation(DLLBaseWindow* top, std::initializer_list<DLLBaseWindow*> load = {});
// An unload's usual answer: the window tree hidden, after each top-level child has let go of
// its memory objects where the station asks (nothing before the tree exists). Returns 0 records.
int32_t HideStation(DLLBaseWindow* top, bool unloadChildren = false);
// Exit's usual teardown: the window tree deleted, the windows kept from inside it (deleted with
// it) forgotten, then the station's model deleted.
template <class Top, class Model, class... Inner>
void EndStation(Top*& top, Model*& model, Inner*&... inner)
{
    delete top;
    top = nullptr;
    ((inner = nullptr), ...);
    delete model;
    model = nullptr;
}

TimerInfo* AddTimer(DLLBaseWindow* owner, int32_t id, int32_t interval);
void RemoveTimer(TimerInfo* timer);

// The first definition with that id (in the host's override when one is set), or null with
// index -1. With rescale the record is scaled in place by the design scale (again on each call).
WidgetDefinition* GetWidgetDefinition(int32_t id, int32_t rescale, int32_t* index);
// Where a window over an element goes on the display: the element's design rectangle scaled by
// the host's design scale. The record keeps its design values, so a second mission, or one in
// another display mode, places the window from them again. Nothing without the element.
struct ElementRect {
    int32_t x, y, width, height;
};
std::optional<ElementRect> ScaledElementRect(int32_t id);

// The host's widget behind the definition with that id (the value list and radio settings
// name a widget by it), 0 when there is none.
intptr_t ElementWidget(int32_t id);

// kMouseCtrl and kMouseShift of the mouse command being routed (0 outside one).
int32_t MouseModifiers();

// Commands handled and not yet finished, this one not counted while its handler runs.
int32_t CommandDepth();

void* HostAlloc(size_t size);
void HostFree(void* block);

// What the host answered for a service id (a function address, or the object of 450 and 516);
// 0 for ids the station does not ask for or the host did not answer.
intptr_t HostServiceSlot(int32_t id);

// Typed views of the slots the stations call most.
GxLayer3Base* HostLayer();

// The station's top window over the start event's rectangle (a: x and y, b: width and height).
template <class Top = DLLBaseWindow>
Top* NewTopWindow(intptr_t a, intptr_t b, const char* name = "top")
{
    return new Top(nullptr, name, LowWord(a), HighWord(a), LowWord(b), HighWord(b), HostLayer(), 0);
}

// Applies a widget setting or value action to the element its target names right away, through
// the host (nothing without the service or the element).
void ApplyWidgetActionNow(const _Action& action);
// Action 140 of this kind to the element right away.
void SetWidgetNow(int32_t id, int32_t kind, intptr_t value, intptr_t pointer, int32_t count);
// The chosen row of a list element, read through the host (-1 none).
int32_t ListChoiceNow(int32_t id);
// Hands the host an entry for its orders menu; false (nothing registered) where the host offers no menu.
bool RegisterHostOrder(int32_t code, int32_t key, OrderLabelFunction label, OrderExecuteFunction execute, int32_t value = 0);
// The interfaces the host hands over in its replies to the own-ship (13734) and contact-list
// (15632) requests.
inline OwnShipInterface* OwnShipReply(const _Action& reply) { return reinterpret_cast<OwnShipInterface*>(reply.data); }
inline ContactListInterface* ContactListReply(const _Action& reply) { return reinterpret_cast<ContactListInterface*>(reply.data); }
// The game's objects a reply hands over, kept in the model's member for them when there is a
// model: the own ship (13734) in own, the contact list (15632) in contacts and the game settings
// (250) in config, each where the model has that member. False for any other reply.
template <class Model>
bool KeepGameObjects(const _Action& reply, Model* model)
{
    if (reply.code == 13734) {
        if (model)
            model->own = OwnShipReply(reply);
        return true;
    }
    if constexpr (requires { model->contacts; }) {
        if (reply.code == 15632) {
            if (model)
                model->contacts = ContactListReply(reply);
            return true;
        }
    }
    if constexpr (requires { model->config; }) {
        if (reply.code == 250) {
            if (model)
                model->config = reinterpret_cast<decltype(model->config)>(reply.data);
            return true;
        }
    }
    return false;
}
// A reply whose data is a block the station allocated for the host to read: the block freed and
// the data cleared.
void FreeReplyData(_Action& reply);
// A widget-setting reply for one of the targets that carries a payload the host allocated
// (count above 0, pointer set): the payload freed and the pointer cleared. False, nothing freed,
// for any other record.
bool FreeSettingPayload(_Action& reply, std::initializer_list<int32_t> targets);
DLLServiceSendActions HostSendActions();
DLLServiceSubText HostSubText();
DLLServiceDesignScale HostDesignScale();
