// The CONTROLS tab: the key bindings in three categories, rebinding a command to the next key
// pressed and swapping keys when the new one is taken.
#pragma once
#include <cstdint>
#include <string>

#include "Velmora/frontend/OptionsPanel.h"

class RadioGroup;
class listbox;

class EditCommandPanel : public OptionsPanel {
public:
    enum : int32_t { kList = 506, kGeneral = 507, kMap = 508, k3D = 509 };

    EditCommandPanel(BaseWindow* parent, OptionsHost& host);
    ~EditCommandPanel() override;
    void Refresh() override;
    void LoadFromSettings() override;
    // The bindings into the tables and the configuration strings; the edit stays open until
    // FinishApply.
    void ApplyToSettings() override;
    // "Hotkeys.txt" is written only once the configuration it goes with was (written), then the
    // edit ends.
    void FinishApply(bool written);
    void Revert() override;
    void ResetDefaults(int32_t mode) override;
    void loadMemObjects() override;
    void unloadMemObjects() override;
    int32_t DrawWindow(GxImage3* surface) override;
    int32_t handleCommand(int32_t id, intptr_t value) override;
    int32_t WMKeyDown(int32_t virtualKey, intptr_t keyData) override;
    int32_t WMSysKeyDown(int32_t virtualKey, intptr_t keyData) override;
    int32_t WMKeyUp(int32_t virtualKey, intptr_t keyData) override;
    int32_t WMSysKeyUp(int32_t virtualKey, intptr_t keyData) override;
    int32_t WMChar(int32_t code, int32_t kind) override;

    void FillList();
    void SetWaiting(bool on);
    bool Waiting() const { return waiting; }
    int32_t RowToBindingIndex(int32_t row) const;
    // -1 when the binding is not in the current category.
    int32_t BindingIndexToRow(int32_t binding) const;
    // Each state byte has bit 7 set while the key is down; null reads the keyboard.
    bool CaptureKey(int32_t virtualKey, intptr_t keyData, const uint8_t* shift, const uint8_t* ctrl, const uint8_t* alt);
    int32_t Category() const { return category; }
    int32_t SelectedRow() const { return selectedRow; }
    listbox* List() const { return list; }

private:
    std::string RowText(int32_t binding, int32_t keyCode) const;
    bool editing = false;
    listbox* list = nullptr;
    RadioGroup* categories = nullptr;
    bool filled = false;
    int32_t selectedRow = -1;
    bool waiting = false;
    int32_t category = 0;
    bool swallowChar = false;
};
