// The window base of every station: a tree of rectangles in screen pixels that the station frame
// draws, hit-tests and feeds mouse, timer and key events. Lives in libWexbase.so, which every
// station links; the order of the virtual operations is the one stations are written against.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Velmora/graphics/GxImage3.h"
#include "Velmora/graphics/GxLayer3Base.h"
#include "stations/StationPublic.h"

#define WEXBASE_EXPORT __attribute__((visibility("default")))

// The key-event codes (the command codes 18-22).
using EventType = int32_t;

struct StationRect {
    int32_t left, top, right, bottom;
};

class WEXBASE_EXPORT DLLBaseWindow {
public:
    // Top windows get a null parent and the station rectangle; children their element rectangle.
    // A window made with a parent is added to it. flag is 0, or the station id of a main window.
    DLLBaseWindow(DLLBaseWindow* parent, const char* name, int32_t x, int32_t y, int32_t width, int32_t height,
                  GxLayer3Base* layer, int32_t flag);
    DLLBaseWindow(const DLLBaseWindow&) = delete;
    DLLBaseWindow& operator=(const DLLBaseWindow&) = delete;

    virtual int32_t WindowKind() { return 0; }
    virtual ~DLLBaseWindow();
    // Paints this window's own part (nothing by default: the host painted the station bitmap).
    virtual void DrawWindow(GxImage3* image);
    virtual void Show();
    virtual void Hide();
    virtual void loadMemObjects() {}
    virtual void unloadMemObjects() {}
    // DrawWindow, then the children in the order they were added; concealed subtrees are skipped.
    virtual void Draw(int32_t force, GxImage3* image);
    // Mouse and timer handlers: the point is relative to the window; each may append to the action
    // array (through the frame) and returns how many records it added.
    virtual int32_t WMLButtonDown(GxPoint point, _Action** actions, int32_t* count);
    virtual int32_t WMLButtonUp(GxPoint point, _Action** actions, int32_t* count);
    virtual int32_t WMMouseMove(GxPoint point, _Action** actions, int32_t* count);
    virtual int32_t WMRButtonDown(GxPoint point, _Action** actions, int32_t* count);
    virtual int32_t WMRButtonUp(GxPoint point, _Action** actions, int32_t* count);
    virtual int32_t WMTimer(TimerInfo* timer, _Action** actions, int32_t* count);
    virtual int32_t WMMouseEnter(DLLBaseWindow* left, GxPoint screenPoint, _Action** actions, int32_t* count);
    virtual int32_t WMMouseLeave(DLLBaseWindow* entered, _Action** actions, int32_t* count);
    virtual int32_t handleCommand(uint32_t id, long value);
    // Key handlers: 1 when the key was used. Records they append are counted by SendKeyMessage.
    virtual int32_t WMChar(int32_t character, int32_t flags, _Action** actions, int32_t* count);
    virtual int32_t WMSysChar(int32_t character, int32_t flags, _Action** actions, int32_t* count);
    virtual int32_t WMKeyUp(int32_t key, int32_t keyData, _Action** actions, int32_t* count);
    virtual int32_t WMKeyDown(int32_t key, int32_t keyData, _Action** actions, int32_t* count);
    virtual int32_t WMSysKeyUp(int32_t key, int32_t keyData, _Action** actions, int32_t* count);
    // Kept so that the operations after them stay in their places; they do nothing.
    virtual void SpareOperation1() {}
    virtual void SpareOperation2() {}
    virtual void SpareOperation3(int32_t, int32_t) {}
    virtual int32_t SpareOperation4(int32_t, int32_t) { return 0; }
    virtual void InvalidateThisWin();
    // Moves the window and its subtree by the same offset; sets the new size.
    virtual void MoveWindow(int32_t x, int32_t y, int32_t width, int32_t height);
    virtual void Reveal();
    // The innermost shown window under a screen point (later siblings first), or null outside.
    virtual DLLBaseWindow* FindWin(GxPoint screenPoint);
    // A view of this window's part of the image (an image of the whole station window), clipped
    // to the image.
    virtual GxImage3* GetClippingImage(GxImage3* image);
    virtual int32_t GetX() { return x; }
    virtual int32_t GetY() { return y; }

    void AddChild(DLLBaseWindow* child);
    void Conceal();
    bool IsConcealed() const { return m_concealed; }
    bool IsInvalid() const { return m_invalid; }
    DLLBaseWindow* Parent() const { return m_parent; }
    const std::vector<DLLBaseWindow*>& Children() const { return m_children; }
    const std::string& Name() const { return m_name; }
    int32_t Flag() const { return m_flag; }
    // Key events go to the focus window of the tree (the top window until one is set).
    void SetFocus();
    DLLBaseWindow* FocusWindow();

    static void GetWindowRect(DLLBaseWindow* window, StationRect* rect);
    static void InvalidateWin(DLLBaseWindow* window);
    // Delivers key event code 18-22 to the focus window, then up its parents until one uses it.
    // added receives the number of records the handlers appended.
    void SendKeyMessage(EventType code, char character, unsigned char flags, unsigned int key, long keyData,
                        _Action** actions, int32_t* count, int32_t* added);

    // Read directly by stations.
    int32_t x, y, width, height;
    int32_t holdLamps; // while non-zero the periscope leaves its lamp bar as it is
    int32_t holdView;  // while non-zero the periscope view does not render
    GxLayer3Base* layer;

private:
    DLLBaseWindow* Root();
    int32_t DeliverKey(EventType code, int32_t first, int32_t second, _Action** actions, int32_t* count);

    DLLBaseWindow* m_parent = nullptr;
    std::vector<DLLBaseWindow*> m_children;
    std::string m_name;
    int32_t m_flag = 0;
    bool m_concealed = false;
    bool m_invalid = true;
    DLLBaseWindow* m_focus = nullptr; // kept on the top window
    GxImage3 m_clip;
};
