// Steps on the editor's mission-wide dialogs: the aircraft alert dialog's rows and counters.
#include <cstdio>

#include "Velmora/editor/AircraftAlertDialog.h"
#include "tools/missionedit/Session.h"

namespace missionedit {

// Answers the two alert steps on an open aircraft alert dialog and returns false for any other
// word. A click goes through the shown row itself, and the dialog's refusal fields are read back
// afterwards; the listing prints each shown row and then the dialog's counters.
bool Session::AlertDialogStep(FramedDialog& dialog, const Step& w)
{
    const std::string what = w.size() > 1 ? w[1] : "";
    if (what != "alert" && what != "alerts")
        return false;
    auto* alerts = dynamic_cast<AircraftAlertDialog*>(&dialog);
    if (!alerts)
        throw StepError{m_dialogs.back() + " is not the alert dialog"};
    const std::vector<AlertRow*>& rows = alerts->ShownRows();
    if (what == "alert") {
        if (w.size() < 4)
            throw StepError{"dialog alert needs ROW BUTTON"};
        const long row = Integer(w[2]), button = Integer(w[3]);
        if (row < 0 || row >= static_cast<long>(rows.size()))
            throw StepError{"no shown row " + w[2]};
        if (button < 1 || button > 3)
            throw StepError{"alert buttons are 1-3"};
        // Cleared first, so a value found after the click comes from this click and not from an
        // earlier refusal.
        alerts->refusedText = 0;
        // Rows are typed from 0 but buttons from 1: `alert 2 3` clicks rows[2] with button index
        // 2.
        rows[static_cast<size_t>(row)]->Click(static_cast<int32_t>(button - 1));
        Flush();
        if (alerts->refusedText)
            std::printf("alertfull %d %d\n", alerts->refusedCount, alerts->refusedText);
        return true;
    }
    for (size_t j = 0; j < rows.size(); ++j)
        std::printf("alertrow %zu %d %d\n", j, rows[j]->state, rows[j]->slot ? rows[j]->slot->spare : -1);
    const AircraftAlertDialog& d = *alerts;
    std::printf("alertcount %d %d %d %d %d %d %d %d %d\n", d.alert5, d.alert15, d.alert30, d.capacityA, d.capacityB, d.usedA, d.usedB,
                d.flexibleOnAlert5, d.h);
    return true;
}

} // namespace missionedit
