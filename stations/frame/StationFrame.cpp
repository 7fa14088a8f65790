// The station frame: exports, command stack, service table, timers and window events.
#include "stations/frame/StationFrame.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/DebugSink.h"
#include "simshared/EngineServices.h"

// Connects a station to its host through exported C functions. DLLHandleCommand turns a command
// into an array of action records and pushes it on a stack; DLLFinishedCommand hands the answered
// array to the station, releases it and pops the stack, so that commands can nest. The functions
// share g_frame, which holds the service slots, the timer list, the hovered window and the
// override table. The service request has to be finished before other commands can produce
// records, because AppendAction needs the host's realloc from those slots.
#define STATION_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr size_t kNominalStackDepth = 25;

struct CommandEntry {
    int32_t code = 0;
    _Action* actions = nullptr;
    int32_t count = 0;
};

struct FrameState {
    WidgetDefinition* overrideDefinitions = nullptr;
    int32_t overrideCount = 0;
    // A copy of the top entry. DLLFinishedCommand works from it, and PopCommand sets it back to
    // the entry below.
    CommandEntry current;
    // The stack grows past its nominal depth instead of dropping entries that pops still take.
    std::vector<CommandEntry> stack;
    // Marks the top of the stack. The vector does not shrink on a pop, so its size may be larger,
    // and the next push reuses the entry at depth.
    size_t depth = 0;
    // A doubly linked list in order of creation. It owns its timers, which are host memory, until
    // ReleaseRemovedTimers frees them.
    TimerInfo* timerHead = nullptr;
    TimerInfo* timerTail = nullptr;
    // Not owned, and its window may be destroyed between commands, so it is looked up in the tree
    // before each use.
    DLLBaseWindow* hovered = nullptr;
    // Runs parallel to kStationServiceIds: slots[i] holds the service for id i of that list, and 0
    // until the host has supplied it.
    intptr_t slots[kStationServiceCount] = {};
    int32_t mouseModifiers = 0; // of the mouse command being routed
};

FrameState g_frame;

int32_t SlotIndex(int32_t id)
{
    for (int32_t i = 0; i < kStationServiceCount; ++i)
        if (kStationServiceIds[i] == id)
            return i;
    return -1;
}

// The result is null when the id is unknown or the host gave no such service, so callers test it
// before the call.
template <typename Function>
Function Slot(int32_t id)
{
    return reinterpret_cast<Function>(HostServiceSlot(id));
}

void PushCommand(int32_t code, _Action* actions, int32_t count)
{
    // Passing the nominal depth is only reported; the push still goes ahead.
    if (g_frame.depth >= kNominalStackDepth)
        platform::DebugPrintf("Station command stack at depth %zu\n", g_frame.depth + 1);
    const CommandEntry entry{code, actions, count};
    if (g_frame.depth < g_frame.stack.size())
        g_frame.stack[g_frame.depth] = entry;
    else
        g_frame.stack.push_back(entry);
    ++g_frame.depth;
    g_frame.current = entry;
}

// Returns the code of the command just finished and makes the one below it current. After the
// decrement the finished entry is still in the vector, at index depth, which is where its code is
// read.
int32_t PopCommand()
{
    if (g_frame.depth > 0)
        --g_frame.depth;
    const int32_t code = g_frame.depth < g_frame.stack.size() ? g_frame.stack[g_frame.depth].code : 0;
    g_frame.current = g_frame.depth > 0 ? g_frame.stack[g_frame.depth - 1] : CommandEntry{};
    return code;
}

bool IsTimerListed(const TimerInfo* timer)
{
    for (TimerInfo* t = g_frame.timerHead; t; t = t->next)
        if (t == timer)
            return true;
    return false;
}

// Asked by both DLLHandleCommand and DLLFinishedCommand, so the commands that send timer records
// are also the ones whose arrays are searched for stop records. A timer added during a mouse
// command waits in the list for the next command accepted here.
bool AnnouncesTimers(int32_t code)
{
    switch (code) {
    case DLLCMD_MESSAGE:
    case DLLCMD_LOADMEMOBJECTS:
    case DLLCMD_UNLOADMEMOBJECTS:
    case DLLCMD_TIMER:
    case DLLCMD_EXIT:
    case DLLCMD_STARTEVENT: return true;
    default: return false;
    }
}

// A new timer is marked running as it is announced, so that a later command does not start it
// again. A removed one keeps its state, so a nested command can announce it a second time. A timer
// removed before it was ever announced gets a stop record only.
void AppendTimerActions(_Action** actions, int32_t* count)
{
    for (TimerInfo* t = g_frame.timerHead; t; t = t->next) {
        int32_t code = 0;
        if (t->state == kTimerNew) {
            t->state = kTimerRunning;
            code = DLLACTION_STARTTIMER;
        } else if (t->state == kTimerRemoved) {
            code = DLLACTION_STOPTIMER;
        } else {
            continue;
        }
        if (_Action* record = AppendAction(actions, count)) {
            record->code = code;
            record->data = reinterpret_cast<intptr_t>(t);
        }
    }
}

// Unlinks and frees the timers whose stop records were in this array. It runs once the command is
// finished because the record carries the timer's address to the host. The list search compares
// addresses only, so a timer that is already freed is skipped without being read. Where a
// neighbour is missing, the head or the tail of the list is updated instead.
void ReleaseRemovedTimers(_Action* actions, int32_t count)
{
    for (int32_t i = 0; actions && i < count; ++i) {
        auto* timer = reinterpret_cast<TimerInfo*>(actions[i].data);
        // A timer announced by an outer and an inner command is released by the first to finish.
        if (actions[i].code != DLLACTION_STOPTIMER || !timer || !IsTimerListed(timer))
            continue;
        (timer->previous ? timer->previous->next : g_frame.timerHead) = timer->next;
        (timer->next ? timer->next->previous : g_frame.timerTail) = timer->previous;
        HostFree(timer);
    }
}

// Asks for one record per service id. The host's answers arrive in the data fields of this same
// array, which StoreHostServices reads and then releases with the matching std::free.
_Action* GenerateActionsForServiceRequest(int32_t* count)
{
    // The host's allocator is not known yet: the request comes from the library's own heap.
    auto* request = static_cast<_Action*>(std::calloc(kStationServiceCount, sizeof(_Action)));
    if (!request)
        return nullptr;
    for (int32_t i = 0; i < kStationServiceCount; ++i)
        request[i].code = kStationServiceIds[i];
    request[0].mark = 1;
    *count = kStationServiceCount;
    return request;
}

// Files each answer by its code and not by its position, so the order does not matter, and codes
// outside the list are ignored.
void StoreHostServices(_Action* actions, int32_t count)
{
    for (int32_t i = 0; actions && i < count; ++i) {
        const int32_t slot = SlotIndex(actions[i].code);
        if (slot >= 0)
            g_frame.slots[slot] = actions[i].data;
    }
    std::free(actions);
}

// Only compares the address of window and never reads through it, so it can be asked about a
// window that may be gone. The root must not be null.
bool InTree(DLLBaseWindow* root, DLLBaseWindow* window)
{
    if (root == window)
        return true;
    for (DLLBaseWindow* child : root->Children())
        if (InTree(child, window))
            return true;
    return false;
}

// Routes a window command into the station's tree and returns the number of records added. The
// meaning of a and b depends on the code: for a draw b is the image, for a timer a is the timer,
// for keys both carry key data, and for the mouse b packs the point and a holds the modifier bits.
int32_t GenerateActionsForWindowEvent(intptr_t a, intptr_t b, int32_t code, _Action** actions, int32_t* count)
{
    DLLBaseWindow* top = GetStationTopWindow();
    if (g_frame.hovered && (!top || !InTree(top, g_frame.hovered)))
        g_frame.hovered = nullptr; // the window went with its tree
    if (!top)
        return 0;
    const int32_t before = *count;
    switch (code) {
    case DLLCMD_DRAW:
        top->Draw(0, reinterpret_cast<GxImage3*>(b));
        return 0;
    case DLLCMD_TIMER: {
        auto* timer = reinterpret_cast<TimerInfo*>(a);
        // The tick may arrive after the timer was released or its owner left the tree, so both are
        // looked up before the owner is called.
        if (timer && IsTimerListed(timer) && timer->owner && InTree(top, timer->owner))
            timer->owner->WMTimer(timer, actions, count);
        return *count - before;
    }
    case DLLCMD_INVALIDATE:
        DLLBaseWindow::InvalidateWin(top);
        return 0;
    case DLLCMD_CHAR:
    case 19:
    case DLLCMD_KEYUP:
    case DLLCMD_KEYDOWN:
    case DLLCMD_SYSKEYUP: {
        // Keys carry key data, not a point: they go to the focus window of the tree.
        int32_t added = 0;
        top->SendKeyMessage(code, static_cast<char>(a & 0xFF), static_cast<unsigned char>(b & 0xFF),
                            static_cast<unsigned int>(a), static_cast<long>(b), actions, count, &added);
        return added;
    }
    default: break;
    }
    // The low 16 bits are x and the next 16 are y: 0x00190154 gives x 340 and y 25.
    const GxPoint screen{static_cast<int32_t>(b & 0xFFFF), static_cast<int32_t>((b >> 16) & 0xFFFF)};
    g_frame.mouseModifiers = code == DLLCMD_MOUSEENTER || code == DLLCMD_MOUSELEAVE ? 0 : static_cast<int32_t>(a & (kMouseCtrl | kMouseShift));
    // The host windows of a leave or an enter are not station windows; the station is told null.
    DLLBaseWindow* found = code == DLLCMD_MOUSELEAVE ? nullptr : top->FindWin(screen);
    if (!found) {
        if (DLLBaseWindow* hovered = g_frame.hovered) {
            // Cleared before the call, so that a command nested in the handler does not find the
            // old window still hovered.
            g_frame.hovered = nullptr;
            hovered->WMMouseLeave(nullptr, actions, count);
        }
        return *count - before;
    }
    // The old window is told to leave before the new one is entered, and each is given the other.
    // A move then goes on to WMMouseMove, while an enter ends here.
    if ((code == DLLCMD_MOUSEMOVE || code == DLLCMD_MOUSEENTER) && found != g_frame.hovered) {
        DLLBaseWindow* previous = g_frame.hovered;
        if (previous)
            previous->WMMouseLeave(found, actions, count);
        g_frame.hovered = found;
        found->WMMouseEnter(previous, screen, actions, count);
        if (code == DLLCMD_MOUSEENTER)
            return *count - before;
    }
    StationRect rect{};
    DLLBaseWindow::GetWindowRect(found, &rect);
    // Handlers get a point relative to their own window: screen x 350 over a window whose left is
    // 340 becomes 10.
    const GxPoint point{screen.x - rect.left, screen.y - rect.top};
    switch (code) {
    case DLLCMD_MOUSEMOVE: found->WMMouseMove(point, actions, count); break;
    case DLLCMD_LBUTTONDOWN: found->WMLButtonDown(point, actions, count); break;
    case DLLCMD_LBUTTONUP: found->WMLButtonUp(point, actions, count); break;
    case DLLCMD_RBUTTONDOWN: found->WMRButtonDown(point, actions, count); break;
    case DLLCMD_RBUTTONUP: found->WMRButtonUp(point, actions, count); break;
    default: break;
    }
    return *count - before;
}

} // namespace

// Fields without a parameter stay zero from AppendAction. The returned pointer holds only until
// the next append, which may move the array.
_Action* AddAction(_Action** actions, int32_t* count, int32_t code, int32_t target, intptr_t value, intptr_t data, intptr_t pointer,
                   int32_t operation, int32_t n)
{
    _Action* a = AppendAction(actions, count);
    if (a) {
        a->code = code;
        a->target = target;
        a->value = value;
        a->data = data;
        a->pointer = pointer;
        a->operation = operation;
        a->count = n;
    }
    return a;
}

int32_t AppendActions(const std::vector<_Action>& records, _Action** actions, int32_t* count)
{
    int32_t added = 0;
    for (const _Action& r : records)
        if (_Action* slot = AppendAction(actions, count)) {
            // Copying the whole record would overwrite the mark that AppendAction put on the first
            // one, and DLLFinishedCommand would then not release the array.
            const uint8_t mark = slot->mark;
            *slot = r;
            slot->mark = mark;
            ++added;
        }
    return added;
}

void SetWidgetNow(int32_t id, int32_t kind, intptr_t value, intptr_t pointer, int32_t count)
{
    _Action a{};
    a.code = DLLACTION_WIDGETSETTING;
    a.target = id;
    a.operation = kind;
    a.value = value;
    a.pointer = pointer;
    a.count = count;
    ApplyWidgetActionNow(a);
}

int32_t ListChoiceNow(int32_t id)
{
    auto apply = Slot<DLLServiceApplyWidgetAction>(DLLSERVICE_APPLYWIDGETACTION);
    const StationConstants& s = GetStationConstants();
    int32_t chosen = -1;
    _Action a{};
    a.code = DLLACTION_WIDGETVALUE;
    a.target = id;
    a.operation = 4;
    // The answer is written through this pointer into the local variable, which stays -1 if the
    // service is missing.
    a.pointer = reinterpret_cast<intptr_t>(&chosen);
    if (apply)
        apply(&a, s.widgets, s.widgetCount);
    return chosen;
}

int32_t MouseModifiers()
{
    return g_frame.mouseModifiers;
}

// Grows the array by one zeroed record with the host's realloc, so *actions may move and pointers
// to earlier records become invalid. A null array with a count of 0 is a valid start. On failure
// it returns null and leaves the array and the count as they were.
_Action* AppendAction(_Action** actions, int32_t* count)
{
    auto realloc = Slot<DLLServiceRealloc>(DLLSERVICE_REALLOC);
    if (!actions || !count || *count < 0 || !realloc)
        return nullptr;
    auto* grown = static_cast<_Action*>(realloc(*actions, (static_cast<size_t>(*count) + 1) * sizeof(_Action)));
    if (!grown)
        return nullptr;
    *actions = grown;
    _Action* record = &grown[*count];
    std::memset(record, 0, sizeof(_Action));
    // Has to follow the memset, which clears this same field when the first record is added. The
    // mark makes DLLFinishedCommand release the array.
    grown[0].mark = 1;
    ++*count;
    return record;
}

// Only puts the timer at the end of the list; the host hears of it through AppendTimerActions. The
// list keeps ownership, so callers end a timer with RemoveTimer and do not free it.
TimerInfo* AddTimer(DLLBaseWindow* owner, int32_t id, int32_t interval)
{
    auto* timer = static_cast<TimerInfo*>(HostAlloc(sizeof(TimerInfo)));
    if (!timer)
        return nullptr;
    std::memset(timer, 0, sizeof(TimerInfo));
    timer->id = id;
    timer->interval = interval;
    timer->owner = owner;
    timer->previous = g_frame.timerTail;
    (g_frame.timerTail ? g_frame.timerTail->next : g_frame.timerHead) = timer;
    g_frame.timerTail = timer;
    return timer;
}

std::vector<WidgetDefinition> SonarScreenTable(int32_t* members, const char* const (&bitmaps)[6], const int32_t (&widths)[6],
                                               std::initializer_list<WidgetDefinition> own)
{
    // The order of the buttons from left to right; bitmaps and widths are indexed the same way,
    // whatever the order of members.
    static const int32_t kStations[6] = {9040, 9050, 9030, 9010, 9020, 9060};
    std::vector<WidgetDefinition> table;
    for (int32_t i = 0; i < 6; ++i)
        table.push_back({nullptr, kStations[i], 470 + 50 * i, 15, widths[i], 2, 1, bitmaps[i], 28 + i, 5, 0, 0, 0, "SWO_WINSEL.WAV", 0, 0, {}});
    // The group row uses x for the number of members and y to say that the array still holds ids.
    table.push_back({members, 81, 6, 1, 0, 0, 0, nullptr, 0, 10, 0, 0, 1, nullptr, 0, 0, {}});
    table.insert(table.end(), own);
    return table;
}

void ShowStation(DLLBaseWindow* top, std::initializer_list<DLLBaseWindow*> load)
{
    if (top)
        top->Show();
    for (DLLBaseWindow* w : load)
        if (w)
            w->loadMemObjects();
}

int32_t HideStation(DLLBaseWindow* top, bool unloadChildren)
{
    if (!top)
        return 0;
    // Reaches the direct children only, not their children or the top window itself.
    if (unloadChildren)
        for (DLLBaseWindow* child : top->Children())
            child->unloadMemObjects();
    top->Hide();
    return 0;
}

// True means that id was another sonar station and the switch has been queued; false leaves the id
// to the caller.
bool ShowOtherSonarStation(int32_t id, int32_t own, _Action** actions, int32_t* count)
{
    if (!IsOtherSonarStation(id, own))
        return false;
    const _Action r = ShowStationRecord(id);
    AddAction(actions, count, r.code, r.target, r.value, r.data);
    return true;
}

_Action FontRequest()
{
    // Static, because the record carries these addresses out of the function and the host reads
    // them later.
    static const char kFont[] = "dicotbold_font.bmp", kFolder[] = "fonts";
    _Action r{};
    r.code = DLLACTION_LOADFONT;
    r.target = -1;
    r.value = reinterpret_cast<intptr_t>(kFont);
    r.data = reinterpret_cast<intptr_t>(kFolder);
    return r;
}

_Action* AddFontRequest(_Action** actions, int32_t* count)
{
    const _Action r = FontRequest();
    return AddAction(actions, count, r.code, r.target, r.value, r.data);
}

StationSaveRecord* SaveRequest(intptr_t b)
{
    auto* record = reinterpret_cast<StationSaveRecord*>(b);
    return record && record->stream ? record : nullptr;
}

void WriteSavedBlock(StationSaveRecord& record, const std::vector<uint8_t>& block)
{
    record.stream->Write(block.data(), static_cast<uint32_t>(block.size()));
}

// Lowest byte first, as ReadSavedWord expects: 0x01020304 is written as 04 03 02 01.
void WriteSavedWord(StationSaveRecord& record, uint32_t value)
{
    WriteSavedBlock(record, {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)});
}

// Leaves *value alone when it returns false. The top byte is widened to uint32_t before its shift,
// because a byte of 0x80 or more moved up by 24 does not fit a signed int.
bool ReadSavedWord(StationSaveRecord* saved, int32_t* value)
{
    uint8_t bytes[4] = {};
    if (!saved || !saved->stream || saved->stream->Read(bytes, 4) != 1)
        return false;
    *value = static_cast<int32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | uint32_t(bytes[3]) << 24);
    return true;
}

// Frees the payload of a widget setting aimed at one of the targets. The pointer is zeroed
// afterwards, so a second call for the same reply returns false and frees nothing.
bool FreeSettingPayload(_Action& reply, std::initializer_list<int32_t> targets)
{
    if (reply.code != DLLACTION_WIDGETSETTING || reply.count <= 0 || !reply.pointer)
        return false;
    for (int32_t target : targets)
        if (reply.target == target) {
            HostFree(reinterpret_cast<void*>(reply.pointer));
            reply.pointer = 0;
            return true;
        }
    return false;
}

void FreeReplyData(_Action& reply)
{
    HostFree(reinterpret_cast<void*>(reply.data));
    reply.data = 0;
}

// 0 stands both for an unknown id and for an element whose widget is not set.
intptr_t ElementWidget(int32_t id)
{
    const WidgetDefinition* d = GetWidgetDefinition(id, 0, nullptr);
    return d ? reinterpret_cast<intptr_t>(d->widget) : 0;
}

// Only marks the timer. It stays in the list until a command has carried its stop record and
// finished, and a pointer that is not in the list is ignored.
void RemoveTimer(TimerInfo* timer)
{
    if (timer && IsTimerListed(timer))
        timer->state = kTimerRemoved;
}

namespace {
// A design rectangle scaled by the host's design scale: 64-bit products; a zero denominator
// leaves the axis as it is.
ElementRect ScaledByDesign(ElementRect r)
{
    int32_t xn = 1, xd = 1, yn = 1, yd = 1;
    if (auto scale = HostDesignScale())
        scale(&xn, &xd, &yn, &yd);
    // The division drops the fraction: 15 scaled by 3 over 2 gives 22.
    auto scaled = [](int32_t v, int32_t n, int32_t dd) { return dd ? static_cast<int32_t>(int64_t(v) * n / dd) : v; };
    return {scaled(r.x, xn, xd), scaled(r.y, yn, yd), scaled(r.width, xn, xd), scaled(r.height, yn, yd)};
}
} // namespace

// Returns the first record with this id, or null with an index of -1. With rescale set the record
// itself is changed, so asking twice scales it twice; ScaledElementRect gives the scaled rectangle
// and leaves the table alone.
WidgetDefinition* GetWidgetDefinition(int32_t id, int32_t rescale, int32_t* index)
{
    const StationConstants& station = GetStationConstants();
    // The override is searched over its own count: an ".sdf" may hold fewer records.
    WidgetDefinition* definitions = g_frame.overrideDefinitions ? g_frame.overrideDefinitions : station.widgets;
    const int32_t count = g_frame.overrideDefinitions ? g_frame.overrideCount : station.widgetCount;
    for (int32_t i = 0; definitions && i < count; ++i) {
        WidgetDefinition& d = definitions[i];
        if (d.id != id)
            continue;
        if (rescale) {
            const ElementRect r = ScaledByDesign({d.x, d.y, d.width, d.height});
            d.x = r.x;
            d.y = r.y;
            d.width = r.width;
            d.height = r.height;
        }
        if (index)
            *index = i;
        return &d;
    }
    if (index)
        *index = -1;
    return nullptr;
}

std::optional<ElementRect> ScaledElementRect(int32_t id)
{
    const WidgetDefinition* d = GetWidgetDefinition(id, 0, nullptr);
    if (!d)
        return std::nullopt;
    return ScaledByDesign({d->x, d->y, d->width, d->height});
}

int32_t CommandDepth()
{
    return static_cast<int32_t>(g_frame.depth);
}

// Returns null until the host has supplied its allocator. Blocks from here go back through
// HostFree and not std::free.
void* HostAlloc(size_t size)
{
    if (auto hook = Slot<DLLServiceHook>(DLLSERVICE_RESERVED_ALLOC))
        hook(0, 0);
    auto allocate = Slot<DLLServiceMalloc>(DLLSERVICE_HOSTALLOC);
    return allocate ? allocate(size) : nullptr;
}

void HostFree(void* block)
{
    if (auto hook = Slot<DLLServiceHook>(DLLSERVICE_RESERVED_FREE))
        hook(0, 0);
    if (auto release = Slot<DLLServiceFree>(DLLSERVICE_HOSTFREE))
        release(block);
}

intptr_t HostServiceSlot(int32_t id)
{
    const int32_t slot = SlotIndex(id);
    return slot >= 0 ? g_frame.slots[slot] : 0;
}

GxLayer3Base* HostLayer() { return reinterpret_cast<GxLayer3Base*>(HostServiceSlot(DLLSERVICE_LAYER)); }

void ApplyWidgetActionNow(const _Action& action)
{
    auto apply = Slot<DLLServiceWidgetAction>(DLLSERVICE_DOWIDGETACTION);
    WidgetDefinition* d = GetWidgetDefinition(action.target, 0, nullptr);
    if (!apply || !d)
        return;
    // The service takes a pointer it may write through, so it gets a copy; whatever it writes
    // there is dropped.
    _Action a = action;
    apply(d, &a);
}
DLLServiceSendActions HostSendActions() { return Slot<DLLServiceSendActions>(DLLSERVICE_SENDACTIONS); }
DLLServiceSubText HostSubText() { return Slot<DLLServiceSubText>(DLLSERVICE_SUBTEXT); }
// False means that the service is missing; true says only that the call was made. The entry lives
// no longer than this call.
bool RegisterHostOrder(int32_t code, int32_t key, OrderLabelFunction label, OrderExecuteFunction execute, int32_t value)
{
    const auto reg = Slot<DLLServiceRegisterName>(DLLSERVICE_REGISTERNAME);
    if (!reg)
        return false;
    const OrderRegistration entry{code, key, label, execute, value};
    reg(&entry);
    return true;
}

DLLServiceDesignScale HostDesignScale() { return Slot<DLLServiceDesignScale>(DLLSERVICE_DESIGNSCALE); }

// ---- The eight exports --------------------------------------------------------------------

STATION_EXPORT int32_t DLLGetUserInterfaceElements(WidgetDefinition** out)
{
    const StationConstants& station = GetStationConstants();
    if (out)
        *out = station.widgets;
    return station.widgetCount;
}

STATION_EXPORT int32_t DLLGetIDDefinitions(IDDefinition** out)
{
    const StationConstants& station = GetStationConstants();
    if (out)
        *out = station.ids;
    return station.idCount;
}

STATION_EXPORT WidgetDefinition* DLLSetWidgetDefinitionOverRide(WidgetDefinition* definitions, int32_t count)
{
    // The table is kept by address and must stay valid while it is set. Passing null brings
    // GetWidgetDefinition back to the station's own table.
    g_frame.overrideDefinitions = definitions;
    g_frame.overrideCount = definitions && count > 0 ? count : 0;
    return definitions;
}

STATION_EXPORT int32_t DLLGetUniqueDLLID()
{
    return GetStationConstants().uniqueId;
}

STATION_EXPORT const char* DLLGetGraphicsGroup()
{
    return GetStationConstants().graphicsGroup;
}

STATION_EXPORT const char* DLLGetScreenGraphic()
{
    return GetStationConstants().screenGraphic;
}

// Pushes an entry for each command, even an unknown one or one without records, so each call needs
// its own DLLFinishedCommand. *out is written only when there are records.
STATION_EXPORT int32_t DLLHandleCommand(intptr_t a, intptr_t b, int32_t code, _Action** out)
{
    _Action* actions = nullptr;
    int32_t count = 0;
    switch (code) {
    case DLLCMD_MESSAGE: GenerateActionsForHostMessage(a, b, &actions, &count); break;
    case DLLCMD_LOADMEMOBJECTS: GenerateActionsForLoadMemObjects(a, b, &actions, &count); break;
    case DLLCMD_UNLOADMEMOBJECTS: GenerateActionsForUnLoadMemObjects(a, b, &actions, &count); break;
    case DLLCMD_GETSERVICES: actions = GenerateActionsForServiceRequest(&count); break;
    case DLLCMD_EXIT: OnExit(&actions, &count); break;
    case DLLCMD_NONE: break;
    case DLLCMD_STARTEVENT: {
        // The save record is fetched before the station starts, and the answer is read from this
        // request's data. Without the send service data stays 0 and the station gets a null
        // record.
        _Action request{};
        request.code = DLLACTION_SAVERECORD;
        request.pointer = 1;
        if (auto send = HostSendActions())
            send(-1, &request, 1);
        GenerateActionsForDLLStartEvent(a, b, &actions, &count, reinterpret_cast<StationSaveRecord*>(request.data));
        break;
    }
    case DLLCMD_MOUSEMOVE:
    case DLLCMD_LBUTTONDOWN:
    case DLLCMD_LBUTTONUP:
    case DLLCMD_RBUTTONDOWN:
    case DLLCMD_RBUTTONUP:
    case DLLCMD_DRAW:
    case DLLCMD_TIMER:
    case DLLCMD_INVALIDATE:
    case DLLCMD_MOUSELEAVE:
    case DLLCMD_MOUSEENTER:
    case DLLCMD_CHAR:
    case 19:
    case DLLCMD_KEYUP:
    case DLLCMD_KEYDOWN:
    case DLLCMD_SYSKEYUP: GenerateActionsForWindowEvent(a, b, code, &actions, &count); break;
    default: break;
    }
    // Comes after the handlers, so that timers they add or remove go out with this command, and
    // before the push, because an append may move the array.
    if (AnnouncesTimers(code))
        AppendTimerActions(&actions, &count);
    PushCommand(code, actions, count);
    if (count > 0 && out)
        *out = actions;
    return count;
}

// The station sees the replies first, while the array and the timers it names still exist. Removed
// timers are freed next, then the array, and the pop comes last and gives the finished code.
STATION_EXPORT int32_t DLLFinishedCommand(intptr_t)
{
    const CommandEntry finished = g_frame.current;
    HandleActionReplies(finished.actions, finished.count);
    if (finished.code == DLLCMD_LOADMEMOBJECTS)
        FinishLoadMemObjects();
    bool ownHeap = false;
    if (AnnouncesTimers(finished.code))
        ReleaseRemovedTimers(finished.actions, finished.count);
    else if (finished.code == DLLCMD_GETSERVICES && finished.actions) {
        StoreHostServices(finished.actions, finished.count);
        // StoreHostServices has already freed this array and has also filled the slot of the
        // host's release function, so without the flag the array would be freed twice.
        ownHeap = true;
    }
    if (!ownHeap && finished.actions && finished.actions[0].mark)
        if (auto release = Slot<DLLServiceFree>(DLLSERVICE_FREE))
            release(finished.actions);
    g_frame.current.actions = nullptr;
    g_frame.current.count = 0;
    return PopCommand();
}
