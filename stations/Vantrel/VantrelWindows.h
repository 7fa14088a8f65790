// The motion-analysis station's windows: the top window (arrow keys pan), the solution plot
// (own track, bearing lines, solution line, residual strip, mouse edits, the station timer) and
// the cursor bearing and range read-out.
#pragma once
#include <cstdint>
#include <vector>

#include "stations/GameObjects.h"
#include "stations/StationPublic.h"
#include "stations/Wexbase/DLLBaseWindow.h"

class ContactSolutionModel;

// The host's text services and the font the read-outs draw with.
struct VantrelText {
    DLLServiceDrawText draw = nullptr;
    DLLServiceMeasureText measure = nullptr;
    DLLServiceSetTextColor colour = nullptr;
    HostFont* font = nullptr;
};


class VantrelTopWindow final : public DLLBaseWindow {
public:
    VantrelTopWindow(int32_t x, int32_t y, int32_t w, int32_t h, GxLayer3Base* layer, ContactSolutionModel& model);
    int32_t WMKeyDown(int32_t key, int32_t keyData, _Action** actions, int32_t* count) override;
    DLLBaseWindow* plot = nullptr;

private:
    ContactSolutionModel& m_model;
};

class SolutionPlotWindow final : public DLLBaseWindow {
public:
    SolutionPlotWindow(DLLBaseWindow* parent, int32_t x, int32_t y, int32_t w, int32_t h, GxLayer3Base* layer,
                       ContactSolutionModel& model, VantrelText& text);
    ~SolutionPlotWindow() override;
    void DrawWindow(GxImage3* image) override;
    void loadMemObjects() override;
    void unloadMemObjects() override;
    int32_t WMLButtonDown(GxPoint point, _Action** actions, int32_t* count) override;
    int32_t WMLButtonUp(GxPoint point, _Action** actions, int32_t* count) override;
    int32_t WMMouseMove(GxPoint point, _Action** actions, int32_t* count) override;
    int32_t WMRButtonDown(GxPoint point, _Action** actions, int32_t* count) override;
    int32_t WMRButtonUp(GxPoint point, _Action** actions, int32_t* count) override;
    int32_t WMTimer(TimerInfo* timer, _Action** actions, int32_t* count) override;

    // Renders the plot into the output image (made on activation).
    void Render();
    GxImage3* Output() const { return m_output; }
    DLLBaseWindow* cursor = nullptr;
    int32_t createdX = 0, createdY = 0; // relative to the station

private:
    void DrawBearingLines(const ContactTrackInterface& track, double start, GxImage3* image);
    ContactSolutionModel& m_model;
    VantrelText& m_text;
    GxImage3* m_plot = nullptr;
    GxImage3* m_output = nullptr;
};

class CursorReadoutWindow final : public DLLBaseWindow {
public:
    CursorReadoutWindow(DLLBaseWindow* parent, int32_t x, int32_t y, int32_t w, int32_t h, GxLayer3Base* layer,
                        ContactSolutionModel& model, VantrelText& text, SolutionPlotWindow* plot);
    void DrawWindow(GxImage3* image) override;
    int32_t WMLButtonDown(GxPoint point, _Action** actions, int32_t* count) override;
    int32_t WMLButtonUp(GxPoint point, _Action** actions, int32_t* count) override;
    int32_t WMMouseMove(GxPoint point, _Action** actions, int32_t* count) override;
    int32_t WMRButtonDown(GxPoint point, _Action** actions, int32_t* count) override;

private:
    GxPoint ToPlot(GxPoint point) const;
    ContactSolutionModel& m_model;
    VantrelText& m_text;
    SolutionPlotWindow* m_plotWindow;
};
