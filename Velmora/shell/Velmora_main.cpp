// The game program Velmora: the shell on the services this build has.
#include "Velmora/command/DLLHostWindow.h"
#include "Velmora/command/MissionServices.h"
#include "Velmora/media/dem/DemDatabase.h"
#include "Velmora/shell/GameShell.h"
#include "Velmora/shell/ShellSound.h"

namespace {

// Sound in a mission comes from the played submarine's station folder.
class GameSoundWorld final : public ShellSoundWorld {
public:
    std::string StationFolder() const override
    {
        const std::string& folder = GetStationFolder();
        return folder.empty() ? ShellSoundWorld::StationFolder() : folder;
    }
};

// The terrain manager stands for now as the world elevation database being open.
class GameServices final : public MissionServices {
public:
    bool CreateTerrainManager() override
    {
        m_world = OpenDem("VeltDEM.dem");
        return m_world != nullptr;
    }
    void DestroyTerrainManager() override
    {
        CloseDem(m_world);
        m_world = nullptr;
    }
    void CreateSoundManager() override { StartShellSound(ShellSoundStartup(), &m_sound); }
    void DestroySoundManager() override { StopShellSound(); }
    void StopMusic() override { StopShellMusic(); }
    void PlayFrontEndMusic() override { ::PlayFrontEndMusic(); }

private:
    DemDatabase* m_world = nullptr;
    GameSoundWorld m_sound;
};

} // namespace

int main(int argc, char** argv)
{
    GameServices services;
    return GameMain(argc, argv, services);
}
