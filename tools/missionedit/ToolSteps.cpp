// The map tools' steps: the selection band, the minefield, the air corridor and the task-group
// templates, each the command or mode that starts the tool and then the presses a hand makes; and
// the scenario tree's views.
#include <cstdio>
#include <string>

#include "Velmora/editor/EditorDocument.h"
#include "Velmora/editor/EditorGroup.h"
#include "Velmora/editor/EditorMap.h"
#include "Velmora/editor/ScenarioPanel.h"
#include "Velmora/editor/ScenarioTree.h"
#include "Velmora/editor/SidePanelSet.h"
#include "Velmora/editor/ThreeDPreview.h"
#include "Velmora/shell/ConfigFile.h"
#include "tools/missionedit/Session.h"

namespace missionedit {

// Each map tool is started by its edit mode or command and then worked through ScreenInputStep
// with step words built here, so it takes the same path as a script's own clicks and drags. A
// known first word with too few words after it answers false, just as a foreign one does.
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
            // The band's result is read back from the document's selection: the serials joined by
            // commas, or - when it caught nothing.
            m_document->multiSelection.Rewind();
            while (EditorMapObject* o = m_document->multiSelection.Next())
                multi += (multi.empty() ? "" : ",") + std::to_string(o->serial);
            std::printf("multi %s\n", multi.empty() ? "-" : multi.c_str());
        }
    } else if (s == "corridor" && n >= 5) {
        NeedScreen(s);
        m_editor->handleCommand(8114, 0);
        ScreenInputStep({"click", w[1], w[2]});
        // The pointer is moved to the second end before the press there, as a hand would move it.
        ScreenInputStep({"move", w[3], w[4]});
        ScreenInputStep({"click", w[3], w[4]});
    } else if (s == "template" && n >= 4) {
        NeedScreen(s);
        // 0 marks a name that is none of the three, and no command is sent for it.
        const int32_t command = w[1] == "sag" ? 64500 : w[1] == "arg" ? 64600 : w[1] == "cvbg" ? 64700 : 0;
        if (!command)
            throw StepError{"templates are sag, arg and cvbg, not " + w[1]};
        m_editor->handleCommand(command, 0);
        ScreenInputStep({"click", w[2], w[3]});
    } else if (s == "tree" && n >= 2) {
        NeedScreen(s);
        const long view = Integer(w[1]);
        if (view < 0 || view >= ScenarioTree::kViews)
            throw StepError{"tree views are 0-4"};
        auto* panel = m_editor->Panels() ? dynamic_cast<ScenarioPanel*>(m_editor->Panels()->Panel(SidePanelSet::kScenario)) : nullptr;
        if (!panel)
            throw StepError{"no scenario panel"};
        // As a click on the view's tab.
        panel->HandleCommand(ScenarioPanel::kTabs, static_cast<int32_t>(view));
        ScenarioTree& tree = *panel->Tree();
        // Taken after the view is switched, so the numbers printed below are the ones that choose
        // takes in the same step.
        const std::vector<TreeNode*> nodes = tree.AllNodes();
        for (size_t i = 0; i < nodes.size(); ++i) {
            const NodeData* d = tree.DataOf(nodes[i]);
            std::string data = "-";
            // The node's type decides the cast: type 9 holds a group, printed as g and its id, the
            // others a map object, printed by its serial.
            if (d && d->object && d->type == 9)
                data = "g" + std::to_string(static_cast<EditorGroup*>(d->object)->id);
            else if (d && d->object)
                data = std::to_string(static_cast<EditorMapObject*>(d->object)->serial);
            // One less than the node's depth, so a node of depth 1 prints 0.
            std::printf("node %zu %d %s %s%s\n", i, nodes[i]->depth - 1, data.c_str(), Quoted(nodes[i]->text).c_str(),
                        nodes[i]->selected ? " chosen" : "");
        }
        if (n >= 4 && w[2] == "choose") {
            const long k = Integer(w[3]);
            if (k < 0 || static_cast<size_t>(k) >= nodes.size())
                throw StepError{"no node " + w[3]};
            tree.Choose(nodes[static_cast<size_t>(k)]);
        }
    } else if (s == "preview" && n >= 2) {
        EditorMapObject* o = Object(w[1]);
        auto* platform = o && o->GetKind() == kEditorPlatform ? static_cast<EditorPlatform*>(o) : nullptr;
        if (!platform)
            throw StepError{"preview needs a platform"};
        ThreeDPreview* preview = m_document->preview;
        // Off the screen there is no window: the flags it would give its scene.
        const int32_t flags = preview && preview->GetWorldScene() ? preview->SceneFlags()
                                                                  : ThreeDPreview::FlagsFor(g_config.Want3DClouds, g_config.WaterParticles);
        // With no preview the name is looked up in the database for the same entity.
        const std::string model = preview ? preview->ModelName(platform->entity) : ThreeDPreview::ModelNameOf(m_db, platform->entity);
        // Seconds to minutes, split into hours and minutes in the line below: 45000 seconds would
        // be 750 minutes and print 12:30.
        const int32_t minutes = static_cast<int32_t>(ThreeDPreview::kTimeOfDay / 60);
        std::printf("preview %d 0x%X %02d:%02d %s\n", platform->serial, flags, minutes / 60, minutes % 60, model.empty() ? "-" : model.c_str());
        // The line above is printed without a screen too. With one, the platform is selected
        // first, since the command itself names no object.
        if (m_editor) {
            m_editor->Map()->Select(platform);
            m_editor->handleCommand(19702, 0);
        }
    } else {
        return false;
    }
    return true;
}

} // namespace missionedit
