// The right-hand column of the editor screen: the property panel of the selected map object, or
// the scenario panel when nothing is selected.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "Velmora/editor/AirCorridorPanel.h"

class BaseWindow;
class EditorDocument;
class EditorMapObject;

class SidePanelSet {
public:
    enum Slot : int32_t { kPlatform, kCorridor, kGoal, kStation, kLabel, kScenario, kSlotCount };

    // The panels' controls go into parent, the editor screen's window.
    SidePanelSet(BaseWindow* parent, EditorDocument& document, PanelDialogRunner runDialog);
    ~SidePanelSet();
    SidePanelSet(const SidePanelSet&) = delete;
    SidePanelSet& operator=(const SidePanelSet&) = delete;

    // Every property panel hidden; the scenario panel shown when asked, else hidden too.
    void HideAll(bool showScenario);
    // Only the panel of the object's kind shows it; a kind without a panel leaves the column empty.
    void ShowFor(EditorMapObject* object);
    // The panel of the object's kind copies its controls into it; the mission counts as modified
    // even for a kind without a panel.
    void ApplyTo(EditorMapObject* object);
    // A control's notification to the property panels (not the label panel, which has no
    // commands); the scenario panel's answer.
    int32_t HandleCommand(int32_t command, int32_t value);

    // The slot serving a map object kind for showing and applying, or -1.
    static int32_t SlotForKind(int32_t kind);
    EditorPanel* Panel(int32_t slot) const { return m_panels[static_cast<size_t>(slot)].get(); }
    // The slot shown, -1 for an empty column.
    int32_t ShownSlot() const { return m_shown; }
    // "platform", "waypoint", "corridor", "goal", "station", "label", "scenario" or "none".
    const char* ShownName() const;
    // The windows a panel made in the parent, in creation order.
    const std::vector<BaseWindow*>& Controls(int32_t slot) const { return m_controls[static_cast<size_t>(slot)]; }

private:
    EditorDocument& m_document;
    std::array<std::unique_ptr<EditorPanel>, kSlotCount> m_panels;
    std::array<std::vector<BaseWindow*>, kSlotCount> m_controls;
    int32_t m_shown = -1;
    int32_t m_shownKind = 0;
};
