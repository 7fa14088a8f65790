// Test support for the editor's panels and property dialogs: the editor test world with a text
// catalog of the test's own and an editor screen without a world over it.
#pragma once
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "Velmora/editor/EditorTesting.h"
#include "Velmora/editor/MissionEditor.h"

class EditorPanelTest : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        TestFont();
        // The document again, its questions answered by answer.
        EditorServices services;
        services.solution = &solution;
        services.database = &db;
        services.messageBox = [this](int32_t text, const std::string& shown, int32_t, uint32_t) {
            boxes.push_back(text);
            boxTexts.push_back(shown);
            const auto own = answers.find(text);
            return own == answers.end() ? answer : own->second;
        };
        services.isKnownInterface = [](int32_t classNumber) { return classNumber == 10; };
        document.reset();
        document = std::make_unique<EditorDocument>(view.get(), services);
    }
    // A catalog of these texts replaces the fixture's.
    void Texts(const char* source)
    {
        std::vector<uint8_t> catalog;
        ASSERT_TRUE(CompileTextCatalog(source, catalog, nullptr));
        std::ofstream("PanelTexts.cat", std::ios::binary).write(reinterpret_cast<const char*>(catalog.data()), static_cast<std::streamsize>(catalog.size()));
        FreeTextLibrary();
        ASSERT_TRUE(LoadTextLibrary("PanelTexts.dll"));
    }
    int32_t answer = 1; // 1 Yes or OK, 0 No
    // Answers of the document's boxes by their text, where they differ from answer.
    std::map<int32_t, int32_t> answers;

    // The editor screen, its boxes recorded and answered as the document's, its dialogs run by
    // runDialog (Cancel without).
    std::unique_ptr<MissionEditor> Screen(std::function<int32_t(FramedDialog&, const char*)> runDialog = nullptr)
    {
        MissionEditorServices s;
        s.worldFolder = "no-world";
        s.settingsPath = "no-editor.ini";
        s.messageBox = [this](int32_t text, const std::string&, int32_t, uint32_t) {
            boxes.push_back(text);
            return answer;
        };
        s.runDialog = runDialog ? std::move(runDialog) : [](FramedDialog&, const char*) { return 4; };
        auto editor = std::make_unique<MissionEditor>(panel.get(), 800, 600, s);
        editor->loadMemObjects();
        return editor;
    }
};
