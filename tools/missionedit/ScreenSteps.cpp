// The editor screen's own steps: input through the window tree (click, drag, move, key), the bar's
// menus, the selection, the edit mode and the map's view.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Pravel/BaseWindow.h"
#include "Pravel/ChartWindow.h"
#include "Pravel/MenuPopUp.h"
#include "Velmora/editor/EditorMap.h"
#include "Velmora/editor/EditorMapObject.h"
#include "Velmora/media/dem/DemGrid.h"
#include "platform/window/AppWindow.h"
#include "platform/window/InputScript.h"
#include "tools/missionedit/Session.h"
#include "tools/missionedit/StepWords.h"

namespace missionedit {

namespace {

// Holds modifier keys down for the length of one input step.
class HeldKeys {
public:
    // Presses the keys at once; the destructor releases them, so they come up even when the step
    // throws halfway.
    explicit HeldKeys(const std::vector<int32_t>& keys) : m_keys(keys)
    {
        for (int32_t k : m_keys)
            platform::SetKeyDown(k, true);
    }
    ~HeldKeys()
    {
        for (int32_t k : m_keys)
            platform::SetKeyDown(k, false);
    }
    // A copy would release the same keys a second time, while the first holder still needs them
    // down.
    HeldKeys(const HeldKeys&) = delete;
    HeldKeys& operator=(const HeldKeys&) = delete;

private:
    std::vector<int32_t> m_keys;
};

// The pixel word as a design-screen coordinate.
int32_t Pixel(long v, const std::string& word)
{
    // Takes 0 to 32767. The test is made on the long, before narrowing, so a huge number is
    // refused instead of wrapping into a valid pixel.
    if (v < 0 || v >= 0x8000)
        throw StepError{"not a screen pixel: " + word};
    return static_cast<int32_t>(v);
}

} // namespace

// Sorts log lines by their opening word; a line with none of these prefixes prints nothing.
void Session::ScreenLog(const std::string& line)
{
    // The screen's own log in the tool's words: the steps print areas, boxes and files themselves.
    if (line.rfind("area ", 0) == 0) {
        // The map's area, whichever step or click chose it, with its bounds.
        const std::vector<std::string> words = SplitWords(line, ' ');
        double maxX = 0, maxY = 0;
        // With the fourth word `fallback` the grid is not asked and both bounds print as 0.0. The
        // document's own flag adds the same ending but leaves the real bounds in place.
        const bool failed = words.size() > 3 && words[3] == "fallback";
        if (!failed)
            m_solution->GetGridBounds(&maxX, &maxY);
        std::printf("area %s %s %.1f %.1f%s\n", words.size() > 2 ? words[1].c_str() : "0", words.size() > 2 ? words[2].c_str() : "0", maxX, maxY,
                    failed || m_document->areaFallback ? " fallback" : "");
    } else if (line.rfind("select ", 0) == 0)
        std::printf("selected %s\n", line.substr(7).c_str());
    else if (line.rfind("mode ", 0) == 0 || line.rfind("mapview ", 0) == 0)
        std::printf("%s\n", line.c_str());
}

// Each branch tests the word count together with the name, so a known step with too few words
// falls through to false like an unknown one. Bad values in a recognised step throw instead.
bool Session::ScreenInputStep(const Step& w)
{
    const std::string& s = w[0];
    const size_t n = w.size();
    // Pointer input enters at the editor's parent, so coordinates are those of the whole screen.
    // It is null without an editor, which is why NeedScreen stands ahead of its use in the
    // branches below.
    BaseWindow* top = m_editor ? m_editor->GetParent() : nullptr;
    auto pixel = [&](size_t i) { return Pixel(Integer(w[i]), w[i]); };
    if (s == "select" && n >= 2) {
        EditorMapObject* o = w[1] == "none" ? nullptr : Object(w[1]);
        if (m_editor) {
            // The map logs the change.
            m_editor->Map()->Select(o);
        } else {
            // With no map to do it, the selection marks are changed by hand: the old object's mark
            // goes off unless the same object is chosen again.
            if (m_document->selection && m_document->selection != o)
                m_document->selection->SetSelected(0);
            m_document->selection = o;
            if (o)
                o->SetSelected(1);
            std::printf("selected %s\n", o ? std::to_string(o->serial).c_str() : "none");
        }
    } else if (s == "mode" && n >= 2) {
        NeedScreen(s);
        const long mode = Integer(w[1]);
        if (mode < 0 || mode > 19)
            throw StepError{"modes are 0-19"};
        EditorMap* map = m_editor->Map();
        // Kept to compare with the mode after the call.
        const int32_t was = map->EditMode();
        map->SetEditMode(static_cast<int32_t>(mode));
        // An unchanged mode logs nothing.
        if (map->EditMode() == was)
            std::printf("mode %d\n", was);
    } else if ((s == "click" || s == "move") && n >= 3) {
        NeedScreen(s);
        const int32_t x = pixel(1), y = pixel(2);
        bool right = false;
        std::vector<int32_t> held;
        // Only a click reads the extra words; a move ignores them.
        for (size_t i = 3; i < n && s == "click"; ++i) {
            if (w[i] == "right")
                right = true;
            else if (w[i] == "shift")
                held.push_back(platform::VK_SHIFT);
            else if (w[i] == "ctrl")
                held.push_back(platform::VK_CONTROL);
            else if (w[i] == "end")
                held.push_back(platform::VK_END);
            else
                throw StepError{"a click takes right, shift, ctrl or end, not " + w[i]};
        }
        // Lives to the end of this branch, so the keys are down for the move, the press and the
        // release alike.
        const HeldKeys keys(held);
        // The pointer comes to the point first, as a hand's would.
        top->DispatchMouseMove(x, y);
        if (s == "click") {
            if (right) {
                top->DispatchRButtonDown(x, y);
                top->DispatchRButtonUp(x, y);
            } else {
                top->DispatchLButtonDown(x, y);
                top->DispatchLButtonUp(x, y);
            }
        }
    } else if (s == "drag" && n >= 5) {
        NeedScreen(s);
        const int32_t x1 = pixel(1), y1 = pixel(2), x2 = pixel(3), y2 = pixel(4);
        const long steps = n >= 6 ? Integer(w[5]) : 4;
        if (steps < 1 || steps > 1000)
            throw StepError{"a drag takes 1-1000 moves"};
        top->DispatchMouseMove(x1, y1);
        top->DispatchLButtonDown(x1, y1);
        // `drag 100 100 200 140 4` moves through 125,110, 150,120 and 175,130 to 200,140. The
        // division comes last to keep the fractions, and the limits on pixels and steps keep the
        // product within 32 bits.
        for (long i = 1; i <= steps; ++i)
            top->DispatchMouseMove(static_cast<int32_t>(x1 + (x2 - x1) * i / steps), static_cast<int32_t>(y1 + (y2 - y1) * i / steps));
        top->DispatchLButtonUp(x2, y2);
    } else if (s == "key" && n >= 2) {
        NeedScreen(s);
        // Trailing "ctrl" and "shift" are held while the key goes down and up.
        Step name(w.begin() + 1, w.end());
        std::vector<int32_t> held;
        // One word is left in place, so `key ctrl` presses ctrl itself, while `key a ctrl shift`
        // presses a with both held.
        while (name.size() > 1 && (name.back() == "ctrl" || name.back() == "shift")) {
            held.push_back(name.back() == "ctrl" ? platform::VK_CONTROL : platform::VK_SHIFT);
            name.pop_back();
        }
        const HeldKeys keys(held);
        KeyStep(Joined(name));
    } else if (s == "dump" && n >= 2) {
        // An unset function tests false here, so the step fails with a message rather than calling
        // it.
        if (!dumpScreen || !dumpScreen(w[1]))
            throw StepError{"cannot write " + w[1]};
    } else if (s == "menu" && n >= 2) {
        NeedScreen(s);
        MenuPopUp* menu = m_editor->FindMenu(w[1]);
        if (!menu)
            throw StepError{"no menu " + w[1]};
        for (int32_t i = 0; i < menu->ItemCount(); ++i) {
            const MenuItem& item = menu->Item(i);
            std::printf("item %d %d %d %s\n", item.id, item.enabled ? 1 : 0, item.checked ? 1 : 0, Quoted(item.text).c_str());
        }
    } else if (s == "copy" && n >= 2) {
        std::vector<EditorMapObject*> picked;
        // All the words are looked up before the selection is touched.
        for (size_t i = 1; i < n; ++i)
            picked.push_back(Object(w[i]));
        // One object is copied as the selection, several as the multi-selection.
        if (picked.size() == 1) {
            Run({"select", w[1]});
        } else {
            // The single selection is emptied before the list is filled, so that the copy rests on
            // the list.
            Run({"select", "none"});
            m_document->multiSelection.Clear();
            for (EditorMapObject* o : picked) {
                // An object named twice is listed once: `copy 4 4 7` gives a list of two.
                if (!m_document->multiSelection.Contains(o))
                    m_document->multiSelection.Append(o);
                o->SetSelected(1);
            }
        }
        m_document->Copy();
    } else if (s == "paste" && n >= 3) {
        NeedArea();
        size_t at = 1;
        double gx = 0, gy = 0;
        Point(w, at, &gx, &gy);
        m_document->Paste(gx, gy);
    } else if (s == "hit" && n >= 3) {
        NeedScreen(s);
        bool shift = false, end = false;
        for (size_t i = 3; i < n; ++i) {
            if (w[i] == "shift")
                shift = true;
            else if (w[i] == "end")
                end = true;
            else
                throw StepError{"a hit takes shift or end, not " + w[i]};
        }
        // The map's origin is taken off: with the map at 200,30, pixel 250,90 is tested as 50,60.
        EditorMap* map = m_editor->Map();
        // The map takes pixels of its own; a miss changes nothing: the selection as it stands.
        if (!map->HitTest(pixel(1) - map->x, pixel(2) - map->y, shift, end))
            std::printf("selected %s\n", m_document->selection ? std::to_string(m_document->selection->serial).c_str() : "none");
        std::string members;
        // Rewind and Next move the list's own cursor, so the walk is enclosed in a push and a pop.
        m_document->multiSelection.PushCursor();
        m_document->multiSelection.Rewind();
        while (EditorMapObject* o = m_document->multiSelection.Next())
            members += (members.empty() ? "" : ",") + std::to_string(o->serial);
        m_document->multiSelection.PopCursor();
        std::printf("multi %s\n", members.empty() ? "-" : members.c_str());
    } else if (s == "view" && n >= 3) {
        NeedArea();
        double gx = 0, gy = 0, a = 0, b = 0;
        const std::vector<std::string> pair = SplitWords(w[1], ',');
        // Latitude and longitude are tried first; only a word that does not parse so is read as
        // X,Y.
        if (ParseLatLonPair(w[1], a, b)) {
            if (!LatLonToDemGrid(m_solution->GetElevationGrid(), a, b, &gx, &gy))
                throw StepError{"not a position: " + w[1]};
        } else if (pair.size() == 2) {
            size_t at = 0;
            Point(pair, at, &gx, &gy);
        } else {
            throw StepError{"a view takes LAT,LON or X,Y"};
        }
        const double zoom = Real(w[2]);
        // Written as a negation so that a NaN, which fails every comparison, is refused too.
        if (!(zoom > 0))
            throw StepError{"a view takes a width in kilometres above 0"};
        m_map->SetViewDirect(gx, gy, zoom);
        std::string line;
        if (MapViewLine(*m_map, *m_solution, line))
            std::printf("%s\n", line.c_str());
    } else {
        return false;
    }
    return true;
}

// Builds a one-line input script, posts the messages it yields and then pumps them to the top
// window. The caller must have checked for the screen, since the editor is used here untested.
void Session::KeyStep(const std::string& name)
{
    // As a key of an input script: the window layer's messages, translated into characters as the
    // game's pump does, to the window with the focus.
    const std::string line = "0 key " + name + "\n";
    std::vector<platform::ScriptedEvent> events;
    std::string why;
    if (!platform::ParseInputScript(reinterpret_cast<const uint8_t*>(line.data()), line.size(), events, &why) || events.empty())
        throw StepError{"not a key: " + name};
    std::vector<platform::WindowMessage> messages;
    platform::MessagesFromScriptedEvent(events[0], nullptr, messages);
    // Everything is posted before the pump starts, so the key's messages keep their order.
    for (const platform::WindowMessage& m : messages)
        platform::PostWindowMessage(nullptr, m.message, m.wParam, m.lParam);
    BaseWindow* top = m_editor->GetParent();
    platform::WindowMessage m;
    // The posted messages and the characters they make; nothing else waits in the tool's queue.
    for (int i = 0; i < 16 && platform::PeekWindowMessage(m, true); ++i) {
        if (m.message == platform::WM_TIMER)
            continue;
        platform::TranslateWindowMessage(m);
        top->DispatchWindowMessage(m.message, m.wParam, m.lParam);
    }
}

} // namespace missionedit
