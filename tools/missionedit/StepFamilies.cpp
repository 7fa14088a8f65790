// The step families of the tool's other files: each answers false for a step that is not its own.
#include "tools/missionedit/Session.h"

namespace missionedit {

bool Session::FamilyStep(const Step& w)
{
    return ScreenInputStep(w) || PanelStep(w) || StatementStep(w) || ToolStep(w);
}

bool Session::FamilyDialogStep(FramedDialog& dialog, const Step& w)
{
    return AlertDialogStep(dialog, w) || SlideTreeStep(dialog, w) || TreeDialogStep(dialog, w);
}

} // namespace missionedit
