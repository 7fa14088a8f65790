// Fuzz target: arbitrary bytes as a goal's stored script read into the statement editor's rows; the
// rows stay within their bound and build the same text twice.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Velmora/editor/StatementEditor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StatementLists lists;
    lists.platforms = [] { return std::vector<StatementItem>{{"K7V", 2}, {"Brenn", 3}}; };
    lists.driveable = [] { return std::vector<StatementItem>{{"Tern", 1}}; };
    lists.goals = [](const std::string& mission) {
        return mission.empty() ? std::vector<StatementItem>{{"Sink", 1}, {"Hold", 3}} : std::vector<StatementItem>{{"Land", 7}};
    };
    lists.campaignMissions = [] { return std::vector<StatementItem>{{"First", 0}, {"Second", 1}}; };
    lists.campaignMode = [size] { return size % 2 == 1; };
    StatementEditor editor(lists);
    const std::string text(reinterpret_cast<const char*>(data), size);
    editor.ParseStatement(text.c_str());
    if (editor.Rows().empty() || editor.Rows().size() > StatementEditor::kMaxRows || editor.StatementRows().size() > StatementEditor::kMaxRows)
        std::abort();
    std::string first, second;
    const bool valid = editor.BuildStatement(first);
    if (editor.BuildStatement(second) != valid || first != second)
        std::abort();
    return 0;
}
