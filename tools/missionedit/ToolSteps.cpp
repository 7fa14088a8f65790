// The map tools' steps: the selection band, the minefield, the air corridor and the task-group
// templates, each the command or mode that starts the tool and then the presses a hand makes.
#include <cstdio>
#include <string>

#include "Velmora/editor/EditorDocument.h"
#include "Velmora/editor/EditorMap.h"
#include "tools/missionedit/Session.h"

namespace missionedit {

bool Session::ToolStep(const Step& w)
{
    const std::string& s = w[0];
    const size_t n = w.size();
    if ((s == "band" || s == "minefield") && n >= 5) {
        NeedScreen(s);
        m_editor->Map()->SetEditMode(s == "band" ? 7 : 4);
        // The minefield's dialog opens on the release and takes the dialog steps that follow.
        ScreenInputStep({"drag", w[1], w[2], w[3], w[4]});
        if (s == "band") {
            std::string multi;
            m_document->multiSelection.Rewind();
            while (EditorMapObject* o = m_document->multiSelection.Next())
                multi += (multi.empty() ? "" : ",") + std::to_string(o->serial);
            std::printf("multi %s\n", multi.empty() ? "-" : multi.c_str());
        }
    } else if (s == "corridor" && n >= 5) {
        NeedScreen(s);
        m_editor->handleCommand(8114, 0);
        ScreenInputStep({"click", w[1], w[2]});
        ScreenInputStep({"move", w[3], w[4]});
        ScreenInputStep({"click", w[3], w[4]});
    } else if (s == "template" && n >= 4) {
        NeedScreen(s);
        const int32_t command = w[1] == "sag" ? 64500 : w[1] == "arg" ? 64600 : w[1] == "cvbg" ? 64700 : 0;
        if (!command)
            throw StepError{"templates are sag, arg and cvbg, not " + w[1]};
        m_editor->handleCommand(command, 0);
        ScreenInputStep({"click", w[2], w[3]});
    } else {
        return false;
    }
    return true;
}

} // namespace missionedit
