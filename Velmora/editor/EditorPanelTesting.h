// Test support for the editor's panels and property dialogs: the editor test world with a text
// catalog of the test's own and an editor screen without a world over it.
#pragma once
#include <fstream>
#include <functional>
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
    // The editor screen, its boxes answered Yes and its dialogs run by runDialog (Cancel without).
    std::unique_ptr<MissionEditor> Screen(std::function<int32_t(FramedDialog&, const char*)> runDialog = nullptr)
    {
        MissionEditorServices s;
        s.worldFolder = "no-world";
        s.settingsPath = "no-editor.ini";
        s.messageBox = [](int32_t, const std::string&, int32_t, uint32_t) { return 1; };
        s.runDialog = runDialog ? std::move(runDialog) : [](FramedDialog&, const char*) { return 4; };
        auto editor = std::make_unique<MissionEditor>(panel.get(), 800, 600, s);
        editor->loadMemObjects();
        return editor;
    }
};
