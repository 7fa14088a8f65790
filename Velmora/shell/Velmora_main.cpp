// The game program Velmora: the shell on the services this build has.
#include "Velmora/command/DLLHostWindow.h"
#include "Velmora/command/MissionServices.h"
#include "Velmora/command/MissionSoundWorld.h"
#include "Velmora/media/dem/DemDatabase.h"
#include "Velmora/shell/GameShell.h"
#include "Velmora/shell/ShellSound.h"

namespace {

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
    MissionSoundWorld m_sound;
};

} // namespace

int main(int argc, char** argv)
{
    GameServices services;
    return GameMain(argc, argv, services);
}
