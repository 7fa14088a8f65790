// The sample station: a small plug-in on the station frame that exercises every part of it (a
// button with a counter read-out, a text that blinks on a 500 ms timer, a radio group with a
// member no definition has, a top window with a child, a 4-byte saved block). Its windows also
// report their mouse and key events as records, so a host can watch the frame's routing.
#include <cstring>

#include "simshared/EngineServices.h"
#include "stations/frame/StationFrame.h"
#include "stations/sample/SampleStation.h"

#ifndef SAMPLE_STATION_ID
// Used only when the build gives no id of its own. The same macro goes into the station constants
// and to the top window's constructor, so the two agree whichever value is in force.
#define SAMPLE_STATION_ID 9990
#endif

namespace {

// Three entries, matching the 3 after the id in the radio row of g_widgets. The last has no row
// there, so code that looks members up must cope with finding none.
int32_t g_radioMembers[] = {kSampleRadioOne, kSampleRadioTwo, kSampleUnknownMember};

WidgetDefinition g_widgets[] = {
    {nullptr, kSampleButton, 40, 40, 0, 2, 0, "SAMPLE_PRESS.bmp", 1, 5, 0, 0, 0, nullptr, 0, 0, {}},
    {nullptr, kSampleReadOut, 40, 100, 80, 20, 0, nullptr, 0, 11, 0x0000FF00, 0, 0, nullptr, 9999, 0, {}},
    {nullptr, kSampleText, 40, 140, 0, 0, 0, "Sample station", 0, 1, 0x00FFFFFF, 0, 0, nullptr, 0, 0, {}},
    {g_radioMembers, kSampleRadio, 3, 1, 0, 0, 0, nullptr, 0, 10, 0, 0, 0, nullptr, 0, 0, {}},
    {nullptr, kSampleRadioOne, 40, 200, 0, 2, 1, "SAMPLE_ONE.bmp", 0, 5, 0, 0, 0, nullptr, 0, 0, {}},
    {nullptr, kSampleRadioTwo, 100, 200, 0, 2, 1, "SAMPLE_TWO.bmp", 0, 5, 0, 0, 0, nullptr, 0, 0, {}},
    {nullptr, kSampleArea, 100, 100, 200, 150, 0, nullptr, 0, 17, 0, 0, 0, nullptr, 0, 0, {}},
};

IDDefinition g_ids[] = {
    {"DLLACTION_SAMPLE_PRESS", kSampleButton, kSampleButton, "Counts one press of the sample button"},
};

// Built from the two tables above, so it stands after them: within one source file, globals are
// initialised in the order they are defined.
const StationConstants g_station = StationTable(g_widgets, g_ids, SAMPLE_STATION_ID, "sample", "sample.bmp");

class SampleWindow;
// Null also means "not started": the start event refuses to run while this is set, and OnExit
// clears it.
SampleWindow* g_top = nullptr;
TimerInfo* g_blinkTimer = nullptr;
// Null while the child has no timer running. A left press in the child sets it; a right press
// there or OnExit clears it.
TimerInfo* g_childTimer = nullptr;
// Records carry this variable's address, so it has to live at file scope and not in a function.
int32_t g_counter = 0;
bool g_textShown = true;

// Fills the four fields the reports share. Returns the new record so that a caller can add to it,
// or null when none was appended, which the load and unload handlers turn into a count of 1 or 0.
_Action* Trace(_Action** actions, int32_t* count, int32_t code, int32_t tag, intptr_t value, intptr_t data)
{
    _Action* record = AppendAction(actions, count);
    if (record) {
        record->code = code;
        record->target = tag;
        record->value = value;
        record->data = data;
    }
    return record;
}

// Sends the address of the counter and not its number. Callers therefore change g_counter first
// and call this afterwards.
void ShowCounter(_Action** actions, int32_t* count)
{
    if (_Action* record = AppendAction(actions, count)) {
        record->code = DLLACTION_WIDGETSETTING;
        record->target = kSampleReadOut;
        record->operation = 2;
        record->value = 0;
        record->data = 1;
        record->pointer = reinterpret_cast<intptr_t>(&g_counter);
    }
}

class SampleWindow : public DLLBaseWindow {
public:
    // Only a window without a parent passes the station id to the base; the child passes 0. The
    // tag tells the two apart in drawing, in the timer presses and in the records.
    SampleWindow(DLLBaseWindow* parent, const char* name, int32_t tag, int32_t x, int32_t y, int32_t w, int32_t h)
        : DLLBaseWindow(parent, name, x, y, w, h, HostLayer(), parent ? 0 : SAMPLE_STATION_ID), m_tag(tag)
    {
    }
    int32_t Tag() const { return m_tag; }

    void DrawWindow(GxImage3* image) override
    {
        GxImage3* view = GetClippingImage(image);
        if (!layer || !view || !view->pixels)
            return;
        layer->SetColor(m_tag == kSampleTopTag ? 0x00402010 : 0x0000A0FF);
        // The far corner is the last pixel and not the size: a view 200 wide is filled from column
        // 0 to 199.
        layer->DrawRectangle(view, 0, 0, view->width - 1, view->height - 1);
    }
    int32_t WMMouseMove(GxPoint p, _Action** a, int32_t* n) override { return Point(kSampleTraceMove, p, a, n); }
    // The test for null keeps a second press from overwriting the pointer, which would leave the
    // first timer running with no way to remove it.
    int32_t WMLButtonDown(GxPoint p, _Action** a, int32_t* n) override
    {
        // The child starts a second timer on a press; the host learns of it with a later command.
        if (m_tag == kSampleChildTag && !g_childTimer)
            g_childTimer = AddTimer(this, kSampleChildTimerId, 1000);
        return Point(kSampleTraceLButtonDown, p, a, n);
    }
    int32_t WMLButtonUp(GxPoint p, _Action** a, int32_t* n) override { return Point(kSampleTraceLButtonUp, p, a, n); }
    int32_t WMRButtonDown(GxPoint p, _Action** a, int32_t* n) override
    {
        if (m_tag == kSampleChildTag && g_childTimer) {
            // Removed twice on purpose: the frame must still release it once.
            RemoveTimer(g_childTimer);
            RemoveTimer(g_childTimer);
            // Null lets the next left press start a new timer, and keeps OnExit from removing this
            // one again.
            g_childTimer = nullptr;
        }
        return Point(kSampleTraceRButtonDown, p, a, n);
    }
    int32_t WMRButtonUp(GxPoint p, _Action** a, int32_t* n) override { return Point(kSampleTraceRButtonUp, p, a, n); }
    int32_t WMMouseEnter(DLLBaseWindow* left, GxPoint screen, _Action** a, int32_t* n) override
    {
        Trace(a, n, kSampleTraceEnter, m_tag, TagOf(left), PackStationPoint(screen.x, screen.y));
        return 1;
    }
    int32_t WMMouseLeave(DLLBaseWindow* entered, _Action** a, int32_t* n) override
    {
        Trace(a, n, kSampleTraceLeave, m_tag, TagOf(entered), 0);
        return 1;
    }
    // The blink timer is not traced. Its flag is flipped before the record is chosen, so the first
    // tick, from true to false, conceals the text and the second reveals it. Other timers only
    // leave a trace.
    int32_t WMTimer(TimerInfo* timer, _Action** a, int32_t* n) override
    {
        if (timer->id == kSampleBlinkTimerId) {
            g_textShown = !g_textShown;
            if (_Action* record = AppendAction(a, n)) {
                record->code = g_textShown ? DLLACTION_REVEAL : DLLACTION_CONCEAL;
                record->target = kSampleText;
            }
            return 1;
        }
        Trace(a, n, kSampleTraceTimer, m_tag, timer->id, 0);
        return 1;
    }
    int32_t WMKeyDown(int32_t key, int32_t data, _Action** a, int32_t* n) override
    {
        Trace(a, n, kSampleTraceKeyDown, m_tag, key, data);
        // This key yields two records, the trace and then the read-out; other keys yield the trace
        // alone.
        if (key == 0x26) {
            ++g_counter;
            ShowCounter(a, n);
        }
        return 1;
    }
    int32_t WMKeyUp(int32_t key, int32_t data, _Action** a, int32_t* n) override
    {
        Trace(a, n, kSampleTraceKeyUp, m_tag, key, data);
        return 1;
    }
    int32_t WMChar(int32_t character, int32_t flags, _Action** a, int32_t* n) override
    {
        Trace(a, n, kSampleTraceChar, m_tag, character, flags);
        return 1;
    }

private:
    // A null pointer and a window of another class both fail the cast and give 0. Window tags
    // start at 1, so 0 can't be mistaken for one.
    static intptr_t TagOf(DLLBaseWindow* window)
    {
        auto* sample = dynamic_cast<SampleWindow*>(window);
        return sample ? sample->m_tag : 0;
    }
    int32_t Point(int32_t code, GxPoint p, _Action** a, int32_t* n)
    {
        Trace(a, n, code, m_tag, p.x, p.y);
        return 1;
    }
    int32_t m_tag;
};


} // namespace

const StationConstants& GetStationConstants()
{
    return g_station;
}

DLLBaseWindow* GetStationTopWindow()
{
    return g_top;
}

// The words of a are x (low) and y (high), those of b width and height. Returns how many records
// this call added, not the total in *count.
int32_t GenerateActionsForDLLStartEvent(intptr_t a, intptr_t b, _Action** actions, int32_t* count, StationSaveRecord* saved)
{
    const int32_t before = *count;
    if (g_top)
        return 0;
    const int32_t x = LowWord(a), y = HighWord(a);
    const int32_t w = LowWord(b), h = HighWord(b);
    g_top = new SampleWindow(nullptr, "SampleTop", kSampleTopTag, x, y, w, h);
    // The child's offset is added to the top window's origin: with x at 50 and an area x of 100 it
    // starts at 150. Without a definition there is simply no child.
    if (const WidgetDefinition* area = GetWidgetDefinition(kSampleArea, 1, nullptr))
        new SampleWindow(g_top, "SampleArea", kSampleChildTag, x + area->x, y + area->y, area->width, area->height);
    g_blinkTimer = AddTimer(g_top, kSampleBlinkTimerId, 500);
    // A block that can't be read resets the counter to 0; with no block at all it keeps its value.
    // This comes before ShowCounter so that the read-out starts from the restored number.
    if (saved && !ReadSavedWord(saved, &g_counter))
        g_counter = 0;
    ShowCounter(actions, count);
    return *count - before;
}

int32_t GenerateActionsForHostMessage(intptr_t a, intptr_t b, _Action** actions, int32_t* count)
{
    const int32_t before = *count;
    // Tested ahead of the general kHostMessage branch below, so a save writes the block and
    // appends nothing.
    if (a == HostMessageCommand(kHostMessageSave)) {
        if (StationSaveRecord* record = SaveRequest(b))
            WriteSavedWord(*record, static_cast<uint32_t>(g_counter));
    } else if (a == kSampleButton) {
        ++g_counter;
        ShowCounter(actions, count);
    } else if (a == kSampleRescale) {
        int32_t index = 0;
        const WidgetDefinition* area = GetWidgetDefinition(kSampleArea, 1, &index);
        // When no definition is found, x and width are both reported as -1.
        Trace(actions, count, kSampleRescale, index, area ? area->x : -1, area ? area->width : -1);
    } else if (a == kSampleRegisterOrder) {
        // The label is a string literal, so the pointer stays valid after this call returns.
        const auto label = [](int32_t, int32_t, int32_t, intptr_t) -> const char* { return "Sample order"; };
        const bool taken = RegisterHostOrder(kSampleRegisterOrder, kSampleRegisterOrder, label, nullptr, 7);
        Trace(actions, count, kSampleRegisterOrder, 0, taken ? 1 : 0, 0);
    } else if (a == kSampleFreePayload) {
        // A high word of 0x0003 gives count 3 and a 16-byte block; 0x8003 gives count 3 and no
        // block.
        const int32_t high = HighWord(b);
        _Action reply{};
        reply.code = DLLACTION_WIDGETSETTING;
        reply.target = LowWord(b);
        reply.count = high & 0x7FFF;
        void* block = (high & 0x8000) ? nullptr : HostAlloc(16);
        reply.pointer = reinterpret_cast<intptr_t>(block);
        const bool freed = FreeSettingPayload(reply, {kSampleText, kSampleRadio});
        // The address is kept in block because reply.pointer is read again after the call. The
        // host can then compare the two, and must free the block itself when value is 0.
        if (_Action* record = Trace(actions, count, kSampleFreePayload, 0, freed ? 1 : 0, reply.pointer))
            record->pointer = reinterpret_cast<intptr_t>(block);
    } else if (a == kSampleReportDepth) {
        Trace(actions, count, kSampleReportDepth, 0, CommandDepth(), 0);
    } else if (a == kSampleMoveArea) {
        if (_Action* record = AppendAction(actions, count)) {
            record->code = DLLACTION_MOVEWIDGET;
            record->target = 10;
            record->value = 20;
            record->operation = -1;
            record->count = -1;
        }
    } else if (a == kSampleBurst) {
        // Each append is tested separately, so one that gives no record doesn't stop the rest. The
        // records all point at the same counter.
        for (int i = 0; i < 29; ++i)
            if (_Action* record = AppendAction(actions, count)) {
                record->code = DLLACTION_WIDGETSETTING;
                record->target = kSampleText;
                record->operation = 2;
                record->pointer = reinterpret_cast<intptr_t>(&g_counter);
            }
    } else if (a == kSampleReportServices) {
        for (int32_t id : kStationServiceIds)
            Trace(actions, count, kSampleReportServices, id, 0, HostServiceSlot(id));
    } else if (LowWord(a) == kHostMessage) {
        Trace(actions, count, kSampleTraceMessage, HighWord(a), b, 0);
    } else if (a >= 13728 && a <= 13730) {
        // Here the whole of a is the id, so 13729 arrives as target 13729; the branch above takes
        // the id from the high word.
        Trace(actions, count, kSampleTraceMessage, static_cast<int32_t>(a), b, 0);
    }
    return *count - before;
}

// Before the start event there are no windows to load, but the record is still appended.
int32_t GenerateActionsForLoadMemObjects(intptr_t, intptr_t, _Action** actions, int32_t* count)
{
    if (g_top)
        g_top->loadMemObjects();
    return Trace(actions, count, kSampleTraceLoad, 0, 0, 0) ? 1 : 0;
}

int32_t GenerateActionsForUnLoadMemObjects(intptr_t, intptr_t, _Action** actions, int32_t* count)
{
    if (g_top)
        g_top->unloadMemObjects();
    return Trace(actions, count, kSampleTraceUnload, 0, 0, 0) ? 1 : 0;
}

int32_t OnExit(_Action** actions, int32_t* count)
{
    Trace(actions, count, kSampleTraceExit, 0, 0, 0);
    // Timers go before the windows, since they were created for them and must not outlive them.
    RemoveTimer(g_blinkTimer);
    RemoveTimer(g_childTimer);
    g_blinkTimer = g_childTimer = nullptr;
    delete g_top;
    // Lets a later start event build the windows again.
    g_top = nullptr;
    return 0;
}

// Replies are ignored here; the freeing of a reply's payload is exercised by kSampleFreePayload
// instead.
void HandleActionReplies(_Action*, int32_t) {}

void FinishLoadMemObjects() {}
