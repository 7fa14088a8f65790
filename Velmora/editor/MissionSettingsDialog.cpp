// The mission settings dialog.
#include "Velmora/editor/MissionSettingsDialog.h"

#include "Pravel/ComboBox.h"
#include "Pravel/EditBox.h"
#include "Pravel/EditControl.h"
#include "Pravel/StaticText.h"
#include "Pravel/Toolkit.h"
#include "Velmora/editor/EditorDialogFrame.h"
#include "Velmora/editor/EditorDocument.h"
#include "Velmora/editor/EditorPanel.h"
#include "Velmora/missions/MissionText.h"

namespace {

// One item per text, the one of shownText chosen.
ComboBox* Choice(BaseWindow* dialog, int32_t id, int32_t y, const int32_t* texts, int32_t count, int32_t shownText)
{
    ComboBox* combo = DialogComboBox(dialog, id, 0x50200003, 200, y, 150, 100);
    // Items go in by ascending value of the setting, so an item's index can be stored as the value
    // itself: the third bottom type has index 2 and is bottomType 2.
    for (int32_t i = 0; i < count; ++i)
        combo->AddItem(EditorText(texts[i]), nullptr, 0, 0, 0, i);
    // When shownText matches none of the texts, SelectItem is not called.
    for (int32_t i = 0; i < count; ++i)
        if (texts[i] == shownText) {
            combo->SelectItem(i);
            break;
        }
    return combo;
}

// True only for Yes; the answer 0, for No, gives false.
bool Ask(EditorDocument& document, int32_t textId) { return document.ShowMessage(textId, 919, kEditorIconQuestion) == 1; }

} // namespace

// Fills the controls from the document and changes nothing in it; the values go back only through
// Validate.
MissionSettingsDialog::MissionSettingsDialog(BaseWindow* owner, EditorDocument& document)
    : FramedDialog(owner, 1, 0, 380, 450), m_document(document)
{
    DialogLabel(this, 190, 20, 476, StaticText::kAlignCentre);
    const EditorDocument& d = document;
    DialogLabel(this, 40, 50, 477);
    m_seaState = SpinControl(this, kSeaState, 200, 50, 1, 5, d.seaState, kDialogGround);
    DialogLabel(this, 40, 100, 478);
    m_hour = SpinControl(this, kHour, 200, 100, 0, 23, d.timeOfDay, kDialogGround);
    DialogLabel(this, 40, 150, 479);
    const int32_t bottoms[] = {GetBottomTypeTextId(0), GetBottomTypeTextId(1), GetBottomTypeTextId(2)};
    m_bottom = Choice(this, kBottom, 150, bottoms, 3, GetBottomTypeTextId(d.bottomType));
    DialogLabel(this, 40, 200, 480);
    int32_t months[12];
    // Months count from 1 but the list from 0, so March, month 3, sits at index 2. Validate adds
    // the 1 back.
    for (int32_t m = 0; m < 12; ++m)
        months[m] = GetMonthTextId(m + 1);
    m_month = Choice(this, kMonth, 200, months, 12, GetMonthTextId(d.month));
    DialogLabel(this, 40, 250, 481);
    const int32_t weathers[] = {GetWeatherTextId(0), GetWeatherTextId(1), GetWeatherTextId(2), GetWeatherTextId(3)};
    m_weather = Choice(this, kWeather, 250, weathers, 4, GetWeatherTextId(d.weather));
    DialogLabel(this, 40, 300, 620);
    const int32_t profiles[] = {GetSoundProfileTextId(0), GetSoundProfileTextId(1), GetSoundProfileTextId(2)};
    m_soundSpeed = Choice(this, kSoundSpeed, 300, profiles, 3, GetSoundProfileTextId(d.ssp));
    DialogLabel(this, 40, 350, 621);
    m_cloudHeight = SpinControl(this, kCloudHeight, 200, 350, 300, 8000, d.cloudHeight, kDialogGround);
    ApplyEditorDialogFrame(this);
    AddEditorDialogButtons(this, w, h);
    SetFocusWindow(m_seaState->edit);
}

// Checks the typed numbers in turn. The first one that is unreadable or out of range shows its own
// box and returns 0; 1 is returned once the last setting is stored.
int32_t MissionSettingsDialog::Validate()
{
    int32_t value = 0;
    // The reading is tested first, so value is compared only after a number was really read.
    if (!ReadWholeNumber(m_cloudHeight->edit, &value) || value < 1000 || value > 20000) {
        EditorDialogBox(670);
        return 0;
    }
    m_document.cloudHeight = value;
    if (!ReadWholeNumber(m_seaState->edit, &value) || value < 0 || value > 5) {
        EditorDialogBox(677);
        return 0;
    }
    m_document.seaState = value;
    if (!ReadWholeNumber(m_hour->edit, &value) || value < 0 || value > 23) {
        EditorDialogBox(678);
        return 0;
    }
    // The shift needs both the new and the old hour, so it must come before timeOfDay is
    // overwritten. Going from 6 to 9 asks question 675: Yes calls ShiftTimes(9, 6), No changes the
    // hour alone. An unchanged hour asks nothing.
    if (value != m_document.timeOfDay && Ask(m_document, 675))
        m_document.ShiftTimes(value, m_document.timeOfDay);
    m_document.timeOfDay = value;
    // A box left without a choice keeps its setting.
    if (m_bottom->GetSelectedIndex() >= 0)
        m_document.bottomType = m_bottom->GetSelectedIndex();
    // A negative index means no choice; without this test, -1 would be stored as month 0, outside
    // 1 to 12.
    if (m_month->GetSelectedIndex() >= 0)
        m_document.month = m_month->GetSelectedIndex() + 1;
    if (m_weather->GetSelectedIndex() >= 0)
        m_document.weather = m_weather->GetSelectedIndex();
    if (m_soundSpeed->GetSelectedIndex() >= 0)
        m_document.ssp = m_soundSpeed->GetSelectedIndex();
    return 1;
}
