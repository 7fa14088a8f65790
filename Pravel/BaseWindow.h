// The toolkit's window: a rectangle of the design screen with children, overlays and an attached
// pop-up, painted once per frame from the root, and the dispatch of the application window's
// messages to the window under the mouse or with the focus.
#pragma once
#include <cstdint>

#include "Pravel/WindowList.h"
#include "Velmora/graphics/GxLayer3Base.h"

struct TimerEvent;
namespace platform {
struct AppWindow;
}

class BaseWindow {
public:
    static constexpr int32_t kNameSize = 32;
    static constexpr int32_t kBitmapNameSize = 35;

    BaseWindow();
    // x and y are relative to the parent's top-left corner. The creator attaches the window with
    // AddChild or AddOverlay on the parent.
    BaseWindow(BaseWindow* parent, const char* name, int32_t x, int32_t y, int32_t w, int32_t h, int32_t id, GxLayer3Base* layer = nullptr);
    virtual ~BaseWindow();
    BaseWindow(const BaseWindow&) = delete;
    BaseWindow& operator=(const BaseWindow&) = delete;

    virtual int32_t GetKind();
    virtual int32_t GetTypeCode();
    virtual void Draw(int32_t force);
    virtual int32_t DrawWindow(GxImage3* surface);
    virtual void Show();
    virtual void Hide();
    virtual void loadMemObjects();
    virtual void unloadMemObjects();
    virtual void WMTimer(TimerEvent* event, uintptr_t userData);
    virtual void WMLButtonDown(int32_t x, int32_t y);
    virtual void WMLButtonUp(int32_t x, int32_t y);
    virtual void WMMouseEnter(BaseWindow* previous, int32_t x, int32_t y);
    virtual void WMMouseLeave(BaseWindow* next);
    virtual void WMMouseMove(int32_t x, int32_t y);
    virtual int32_t WMChar(int32_t code, int32_t kind);
    virtual int32_t WMKeyDown(int32_t virtualKey, intptr_t keyData);
    virtual int32_t WMKeyUp(int32_t virtualKey, intptr_t keyData);
    virtual int32_t WMSysKeyDown(int32_t virtualKey, intptr_t keyData);
    virtual int32_t WMSysKeyUp(int32_t virtualKey, intptr_t keyData);
    virtual void WMRButtonDown(int32_t x, int32_t y);
    virtual void WMRButtonUp(int32_t x, int32_t y);
    virtual void WMSetFocus();
    virtual void WMKillFocus();
    virtual void WMMouseWheel(uintptr_t wParam, intptr_t lParam);
    // Values are pointer-sized: commands carry addresses of records, nodes and windows.
    virtual int32_t handleCommand(int32_t id, intptr_t value);
    virtual int32_t handleScroll(int32_t position, intptr_t source);
    virtual intptr_t handleMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);
    virtual void InvalidateThisWin();
    virtual void GetCursorClientPos(GxPoint* point);
    virtual void MoveWindow(int32_t x, int32_t y, int32_t w, int32_t h);
    virtual void Conceal();
    virtual void Reveal();
    virtual BaseWindow* FindWin(int32_t x, int32_t y);
    virtual void ShowToolTip(int32_t show);
    virtual int32_t DispatchLButtonDown(int32_t x, int32_t y);
    virtual int32_t DispatchLButtonUp(int32_t x, int32_t y);
    virtual int32_t Reserved37(intptr_t value);
    virtual int32_t DispatchRButtonDown(int32_t x, int32_t y);
    virtual int32_t DispatchRButtonUp(int32_t x, int32_t y);
    virtual int32_t DispatchMouseMove(int32_t x, int32_t y);
    virtual int32_t GetX();
    virtual int32_t GetY();

    // Tree.
    void AddChild(BaseWindow* window);
    int32_t RemoveChild(BaseWindow* window);
    void AddOverlay(BaseWindow* window);
    int32_t RemoveOverlay(BaseWindow* window);
    static void Reparent(BaseWindow* window, BaseWindow* newParent, bool asOverlay);
    void AttachPopup(BaseWindow* window);
    BaseWindow* GetParent() const { return parent; }
    BaseWindow* FindChildById(int32_t id);
    BaseWindow* FindWinById(int32_t id);
    int32_t IsConcealed() const { return concealed; }
    // Null or empty clears; a name that does not fit is refused (false) and the old one stays.
    bool SetBitmapName(const char* name);
    static void GetWindowRect(const BaseWindow* window, GxRect* rect);
    static void GetClientRect(const BaseWindow* window, GxRect* rect);
    GxImage3* GetClippingImage();
    TimerEvent* StartTimer(uintptr_t userData, uint32_t interval);
    void StopTimer(TimerEvent* event);

    // Invalidation.
    void InvalidateTree();
    static void InvalidateWin(BaseWindow* window);
    void InvalidateWinById(int32_t id);
    void InvalidateAt(int32_t x, int32_t y);

    // Messages of the application window, for the root; nonzero when consumed.
    intptr_t DispatchWindowMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);
    intptr_t DispatchKeyMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);

    GxLayer3Base* layer = nullptr;
    int32_t visible = 0;
    int32_t x = 0, y = 0, w = 0, h = 0;
    int32_t id = 0;
    int32_t spare = -1;
    uint8_t scaled = 0;
    char name[kNameSize] = {};
    char bitmapName[kBitmapNameSize] = {};
    BaseWindow* parent = nullptr;
    WindowList children;
    WindowList overlays;
    GxImage3* background = nullptr;
    int32_t focusOnHover = 1;
    int32_t redrawCount = 0;
    BaseWindow* popup = nullptr;
    int32_t concealed = 0;
    int32_t unloaded = 1;
    GxImage3* surface = nullptr;

protected:
    void SetVisibleRecursive(int32_t flag);
    // Button dispatch shared by the four Dispatch operations.
    BaseWindow* ButtonTarget(int32_t sx, int32_t sy);
};

// Dispatch state of the toolkit (one each).
void RegisterRootWindow(BaseWindow* window);
void UnregisterRootWindow(BaseWindow* window);
const WindowList& RootWindows();
// Deletes the root pop-up windows still registered (the toolkit's shut-down, while the layer
// they draw with still exists).
void DestroyRootWindows();
void InvalidateRootWindows();
void BroadcastCommandToRoots(int32_t kind, int32_t id, intptr_t value);
void BroadcastCommandToDialogs(int32_t id);

void SetFocusWindow(BaseWindow* window);
BaseWindow* GetFocusWindow();
void SetCaptureWindow(BaseWindow* window);
void ReleaseCaptureWindow();
BaseWindow* GetCaptureWindow();
void RestoreFocusWindow();
void SetModalWindow(BaseWindow* window);
BaseWindow* GetHoverWindow();
// The four input references as a dialog keeps them while it is shown; a restore skips (nulls)
// windows deleted meanwhile.
struct InputWindows {
    BaseWindow *focus = nullptr, *capture = nullptr, *savedFocus = nullptr, *savedCapture = nullptr;
};
InputWindows SaveInputWindows();
void RestoreInputWindows(const InputWindows& saved);

int32_t SendChar(BaseWindow* window, int32_t code, int32_t kind);
int32_t SendKeyDown(BaseWindow* window, int32_t virtualKey, intptr_t keyData);
int32_t SendSysKeyDown(BaseWindow* window, int32_t virtualKey, intptr_t keyData);
int32_t SendKeyUp(BaseWindow* window, int32_t virtualKey, intptr_t keyData);
int32_t SendSysKeyUp(BaseWindow* window, int32_t virtualKey, intptr_t keyData);
int32_t SendWindowCommand(BaseWindow* window, int32_t id, intptr_t value);
void SendScroll(BaseWindow* window, int32_t position, intptr_t source);

// When 0, auto-repeated key and character messages are swallowed.
extern uint8_t KeyRepeatEnabled;
void SetCommandMessage(uint32_t message); // "WM_COMMAND_FOR_BW", registered by the shell
uint32_t GetCommandMessage();
void SetWheelMessage(uint32_t message);   // "MSWHEEL_ROLLMSG"
uint32_t GetWheelMessage();
void SetRedrawPassCount(int32_t passes);
int32_t GetRedrawPassCount();
void SetApplicationWindow(platform::AppWindow* window);
platform::AppWindow* GetApplicationWindow();
// Clears focus, capture, hover, saved windows and the last mouse position (tests, shutdown).
void ResetDispatchState();
