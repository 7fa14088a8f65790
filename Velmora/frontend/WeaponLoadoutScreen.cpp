// The weapon loadout screen and the submarine whose station it hosts.
#include "Velmora/frontend/WeaponLoadoutScreen.h"

#include "Pravel/SimpleButton.h"
#include "Pravel/Toolkit.h"
#include "Velmora/command/ControllerTable.h"
#include "Velmora/command/DLLHostWindow.h"
#include "Velmora/command/LoadoutFile.h"
#include "Velmora/command/StationTexts.h"
#include "Velmora/db/GameDatabase.h"
#include "Velmora/frontend/FrontEndScreens.h"
#include "Velmora/frontend/MissionSelectionScreen.h"
#include "Velmora/graphics/GxLayer3Base.h"
#include "Velmora/multiplayer/MPSession.h"
#include "Velmora/shell/GameShell.h"
#include "Velmora/shell/InstallPaths.h"
#include "Velmora/shell/MainWindow.h"
#include "Velmora/shell/ScreenTable.h"
#include "Velmora/simclient/EntityMirror.h"
#include "Velmora/simclient/GameScenario.h"
#include "platform/Paths.h"

ControllerDefinition* LoadoutSubmarine()
{
    ControllerTable* table = GetControllerTable();
    if (!table)
        return nullptr;
    ScenarioManager* manager = FrontEndScenario();
    const ScenarioEntity* player = manager ? manager->GetEntityToControl() : nullptr;
    const GameDatabase* database = FrontEndDatabase();
    if (player && database) {
        const EntityRecord* entity = nullptr;
        if (database->FindEntityIndex(player->entityRecord, &entity) >= 0 && entity)
            if (const ClassRecord* cls = database->GetClassRecord(entity->classLink))
                return table->Find(cls->recordNumber);
        return nullptr;
    }
    const std::string& folder = Shell().options.loadout;
    for (ControllerDefinition& d : table->definitions)
        if (!folder.empty() && platform::EqualsNoCase(d.name, folder))
            return &d;
    return nullptr;
}

WeaponLoadoutScreen::WeaponLoadoutScreen(BaseWindow* parent, int32_t width, int32_t height)
    : BaseWindow(parent, "WeaponLoadout", 0, 0, width, height, kScreenWeaponLoadout)
{
}

WeaponLoadoutScreen::~WeaponLoadoutScreen()
{
    DropHost();
}

void WeaponLoadoutScreen::DropHost()
{
    if (m_host) {
        if (popup == m_host)
            AttachPopup(nullptr);
        RemoveOverlay(m_host);
        delete m_host; // hides and unloads the station, which closes the loadout document
        m_host = nullptr;
        UnloadSubTextLibrary();
    }
    if (m_lentDatabase)
        SetMirrorDatabase(nullptr);
    m_lentDatabase = false;
}

void WeaponLoadoutScreen::loadMemObjects()
{
    if (!layer)
        return;
    GxArchiveReader& archive = *layer->Services().archive;
    archive.SetArchiveDirectory(layer->Services().graphicsFolder.c_str());
    archive.SelectArchive("Ordwain");
    if (children.Count() == 0) {
        struct ButtonSpec {
            int32_t id, x, y;
            const char* bitmap;
        };
        for (const ButtonSpec& b : {ButtonSpec{kCancel, 495, 550, "WL_CANCEL_x495y550.bmp"}, ButtonSpec{kOk, 640, 550, "WL_OK_x640y550.bmp"}})
            new SimpleButton(this, b.id, b.x, b.y, 120, 40, b.bitmap, 2, SimpleButton::kPush);
    }
    if (!background)
        background = LoadScaledBitmap("WL_BKG.bmp", -1);
    ControllerTable* table = GetControllerTable();
    ControllerDefinition* submarine = LoadoutSubmarine();
    const std::string interfaceFolder = GetInstallFolders().interface;
    if (!m_host && table && submarine && platform::IsBareName(submarine->name) && LoadSubTextLibrary(*submarine, interfaceFolder)) {
        // The stations' routers open the loadout of the submarine that is current; before a
        // mission they answer the station from the front end's database (its weapons, what the
        // loadout file may name, and the book's pages of the weapons' classes).
        table->current = submarine;
        if (!MirrorDatabase() && FrontEndDatabase()) {
            SetMirrorDatabase(FrontEndDatabase());
            m_lentDatabase = true;
        }
        const std::string folder = platform::JoinPath(interfaceFolder, submarine->name);
        SetStationFolder(folder);
        StationEntry entry;
        entry.file = "Ordwain.DLL";
        m_host = CreateStationHost(*submarine, entry, "Ordwain.DLL", this, folder);
        if (m_host) {
            AttachPopup(m_host); // shown and loaded with the screen; drawn as its overlay
        } else {
            UnloadSubTextLibrary();
            DropHost();
        }
    }
    BaseWindow::loadMemObjects();
    InvalidateTree();
}

void WeaponLoadoutScreen::unloadMemObjects()
{
    DropHost();
    if (layer && background) {
        layer->FreeImage(background);
        background = nullptr;
    }
    BaseWindow::unloadMemObjects();
}

int32_t WeaponLoadoutScreen::WMChar(int32_t code, int32_t)
{
    if (code == 13)
        return handleCommand(kOk, 0);
    if (code == 27)
        return handleCommand(kCancel, 0);
    return 0;
}

int32_t WeaponLoadoutScreen::handleCommand(int32_t command, intptr_t)
{
    const int32_t id = ((command >> 16) & 0xFFFF) == 2 ? kOk : command & 0xFFFF;
    if (id != kOk && id != kCancel)
        return 1;
    if (id == kOk && m_host)
        m_host->handleCommand(15002, 0);
    // Back to the game room in a session, else to the briefing of the chosen mission; a loadout
    // opened without one returns to the menu.
    const bool briefing = FrontEndScenario() && FrontEndScenario()->GetEntityToControl();
    ShowScreen(GetSession() ? kScreenMultiplayer : briefing ? kScreenTextBrief : kScreenMainMenu, true);
    // Leaving closed the station's document, which writes a kept loadout: the player hears of a
    // write that failed (the old file stays as it was).
    const LoadoutWriteFailure failure = TakeLoadoutWriteFailure();
    if (id == kOk && !failure.file.empty())
        ShowWriteFailure(1710, failure.file, failure.reason);
    return 1;
}
