// The widget base.
#include "Pravel/BaseWidget.h"

#include <cstring>

#include "Pravel/ToolTip.h"
#include "Pravel/Toolkit.h"

namespace {
ClickSoundServices* g_sounds = nullptr;
// Every widget's tool tip is a hint area unless a test installs another maker.
ToolTipFactory g_toolTips = MakeHintAreaToolTip;

// Copies at most size - 1 characters into a buffer zeroed beforehand, so the result is terminated
// even when the text is cut. Null text gives an empty string.
void CopyText(char* out, size_t size, const char* text)
{
    std::memset(out, 0, size);
    if (text)
        std::strncpy(out, text, size - 1);
}
} // namespace

void SetClickSoundServices(ClickSoundServices* services) { g_sounds = services; }
ClickSoundServices* GetClickSoundServices() { return g_sounds; }
void SetToolTipFactory(ToolTipFactory factory) { g_toolTips = factory ? factory : MakeHintAreaToolTip; }

BaseWidget::BaseWidget() : font(GetDefaultFont()) {}

BaseWidget::BaseWidget(int32_t widgetId, int32_t px, int32_t py, int32_t pw, int32_t ph)
    : BaseWindow(nullptr, "Widget", px, py, pw, ph, widgetId), font(GetDefaultFont())
{
}

// The base constructor has already added the parent's corner to x and y, so both are screen
// coordinates by the time they are scaled. Scaling needs the parent's scaled flag as well as the
// scale argument.
BaseWidget::BaseWidget(BaseWindow* parentWindow, int32_t widgetId, int32_t px, int32_t py, int32_t pw, int32_t ph, int32_t scale)
    : BaseWindow(parentWindow, "Widget", px, py, pw, ph, widgetId), font(GetDefaultFont())
{
    if (parentWindow && parentWindow->scaled && scale) {
        ScaleToScreen(&x, &y, parentWindow);
        ScaleToScreen(&w, &h, nullptr);
    }
    InvalidateThisWin();
    // From here on the parent's destructor deletes the widget, so it must have been made with new.
    if (parentWindow)
        parentWindow->AddChild(this);
}

BaseWidget::~BaseWidget()
{
    // The handle goes back through the installed services, so widgets with a streamed sound must
    // be deleted before the services are removed.
    if (clickStreamed && clickPlay && g_sounds)
        g_sounds->ReleasePlayHandle(clickPlay);
    clickPlay = nullptr;
    // The tip is in neither of the widget's lists, so the base destructor would not reach it. The
    // base part is still whole here, and the tip's destructor may need it to unlink itself.
    delete toolTip;
    toolTip = nullptr;
}

// Replaces the base drawing: DrawBody paints in place of the background bitmap, and only children
// follow, not overlays.
void BaseWidget::Draw(int32_t force)
{
    if (!visible)
        return;
    if (redrawCount > 0 || force) {
        // A forced draw with a count of 0 must not push the count below zero.
        if (redrawCount > 0)
            --redrawCount;
        if (GxImage3* s = GetClippingImage())
            DrawBody(s);
    }
    for (size_t i = 0; i < children.Count(); ++i)
        if (BaseWindow* c = children.At(i); c->visible == 1)
            c->Draw(force);
}

// With a pointer bitmap of its own, an enabled widget remembers the layer's present pointer for
// WMMouseLeave; otherwise the base sets the default one.
void BaseWidget::WMMouseEnter(BaseWindow* previous, int32_t px, int32_t py)
{
    if (cursorName[0] && enabled && layer) {
        savedCursor = layer->GetCursorName();
        hasSavedCursor = true;
        layer->SetCursor(cursorName, true);
        return;
    }
    BaseWindow::WMMouseEnter(previous, px, py);
}

void BaseWidget::WMMouseLeave(BaseWindow* next)
{
    if (toolTip)
        toolTip->WMMouseLeave(next);
    // The flag decides, not the text, so a saved name that is empty is restored as well.
    if (hasSavedCursor && layer)
        layer->SetCursor(savedCursor.c_str(), true);
    hasSavedCursor = false;
    savedCursor.clear();
}

void BaseWidget::WMMouseMove(int32_t px, int32_t py)
{
    if (toolTip)
        toolTip->WMMouseMove(px, py);
}

void BaseWidget::ShowToolTip(int32_t show)
{
    if (toolTip)
        toolTip->ShowToolTip(show);
}

int32_t BaseWidget::GetState() { return state; }
void BaseWidget::SetState(int32_t value) { state = value; }

// A streamed sound has one handle that is restarted, so quick clicks cut the sound short instead
// of piling up. A wave gets a new play for each click.
void BaseWidget::PlayClickSound()
{
    if (!clickEnabled || !ClickSoundsEnabled() || !g_sounds)
        return;
    if (clickPlay) {
        if (g_sounds->GetSoundVolume(clickPlay) != ClickSoundVolume())
            g_sounds->SetSoundVolume(clickPlay, ClickSoundVolume());
        g_sounds->RestartSound(clickPlay);
    } else if (clickWave) {
        g_sounds->PlayWaveOnce(clickWave);
    }
}

int32_t BaseWidget::GetHeight() { return h; }
void BaseWidget::SetFont(Font* newFont) { font = newFont; }
Font* BaseWidget::GetFont() { return font; }

void BaseWidget::SetDefaultCursor()
{
    if (layer)
        layer->SetCursor(GetDefaultCursorName(), true);
}

void BaseWidget::Enable(int32_t flag) { enabled = flag; }

void BaseWidget::SetCursorBitmap(const char* bitmap)
{
    if (!bitmap || !bitmap[0]) {
        cursorName[0] = 0;
        return;
    }
    // A name that is too long leaves both the widget's old name and the tip's unchanged.
    if (std::strlen(bitmap) > static_cast<size_t>(kMaxCursorNameLength))
        return;
    CopyText(cursorName, sizeof cursorName, bitmap);
    if (toolTip)
        toolTip->SetCursorBitmap(bitmap);
}

void BaseWidget::DrawBody(GxImage3*) {}
void BaseWidget::ConcealWidget() { Conceal(); }
void BaseWidget::RevealWidget() { Reveal(); }

// Takes a position relative to the parent, with -1 keeping a value. Unlike MoveWindow it neither
// shifts the children nor asks for a repaint, so the caller must see to both.
void BaseWidget::SetPosition(int32_t px, int32_t py, int32_t pw, int32_t ph)
{
    const int32_t baseX = parent ? parent->GetX() : 0, baseY = parent ? parent->GetY() : 0;
    if (px != -1)
        x = px + baseX;
    if (py != -1)
        y = py + baseY;
    if (pw != -1)
        w = pw;
    if (ph != -1)
        h = ph;
}

void BaseWidget::SetWidgetName(const char* widgetName)
{
    CopyText(typeName, sizeof typeName, widgetName);
    CopyText(name, sizeof name, widgetName);
}

void* BaseWidget::SetClickSound(const char* fileName, int32_t streamed)
{
    clickStreamed = streamed;
    if (!g_sounds || !fileName)
        return nullptr;
    if (streamed) {
        // The old handle must go back before its only pointer is overwritten.
        if (clickPlay)
            g_sounds->ReleasePlayHandle(clickPlay);
        clickPlay = g_sounds->PlayWaveFile(fileName);
        return clickPlay;
    }
    clickWave = g_sounds->GetWaveHandle(fileName);
    return clickWave;
}

void BaseWidget::SetToolTip(const char* text, int32_t, int32_t, int32_t)
{
    // The old tip goes first whatever the new text is, so an empty or null text simply removes it.
    delete toolTip;
    toolTip = nullptr;
    if (!text || !text[0] || !g_toolTips)
        return;
    // The tip's id follows the widget's: widget 40 gets tip 41.
    toolTip = g_toolTips(this, id + 1, text, GetDefaultCursorName(), w, h);
    if (!toolTip)
        return;
    toolTip->SetArea(GxRect{x, y, x + w, y + h});
    toolTip->PassButtonsTo(this);
    // Owned by the widget, but neither drawn nor hit-tested as a child.
    RemoveChild(toolTip);
    // Which list the tip joined depends on its maker, so both are tried.
    RemoveOverlay(toolTip);
}

void BaseWidget::SetToolTipText(const char* text)
{
    if (toolTip)
        toolTip->SetText(text);
}

void BaseWidget::SetToolTipTextColor(uint32_t colour)
{
    if (toolTip)
        toolTip->SetTextColor(colour);
}

void BaseWidget::SetToolTipBackColor(uint32_t colour)
{
    if (toolTip)
        toolTip->SetBackColor(colour);
}
