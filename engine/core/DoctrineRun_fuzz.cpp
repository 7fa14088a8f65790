// Arbitrary bytes as a doctrine file, compiled and run on a small started world through every
// kind of run: no crash, and the step limit ends a doctrine that never would.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

#include "engine/core/DoctrineInterpreter.h"
#include "engine/core/DoctrineScript.h"
#include "engine/core/EngineTesting.h"
#include "engine/core/GameDatabaseBuilder.h"
#include "engine/core/GameMessageHandler.h"
#include "engine/core/SimEngine.h"
#include "engine/core/SimWorld.h"
#include "engine/MsgQ.h"
#include "engine/platforms/PlatformMotion.h"

// Each input becomes the text of one doctrine, which is compiled and run for three own platforms
// in turn against a second platform: the update run, the track events, then a run without a track.
// The engine and its small database are built on the first call and kept for the life of the
// process. Platforms, track and queued messages are cleared away after each round, so the next one
// starts with room to work.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    namespace fs = std::filesystem;
    // The process id in the folder name keeps fuzzers running side by side from overwriting each
    // other's doctrine file.
    static const fs::path root = fs::temp_directory_path() / ("velmora_doctrine_fuzz_" + std::to_string(::getpid()));
    static GameDatabaseBuilder* db = [] {
        auto* d = new GameDatabaseBuilder;
        d->AddFrigate("Kestrel");
        d->AddSubmarine("Varg");
        d->AddTorpedo("Mk9");
        return d;
    }();
    static SimEngine* engine = [] {
        auto* e = new SimEngine();
        StartEngineWith(*e, *db);
        fs::create_directories(root / "Doctrine");
        e->World().databaseFolder = root.string();
        e->World().Doctrine().SetStepLimit(100'000);
        // No game reads the messages: a full queue drops them instead of waiting for room.
        e->World().running = false;
        return e;
    }();
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a doctrine opens it.
    std::ofstream(root / "Doctrine" / "fuzz.txt", std::ios::binary).write(reinterpret_cast<const char*>(data),
                                                                          static_cast<std::streamsize>(size));
    for (int16_t entity = 0; entity < 3; ++entity) {
        SimPlatform* own = SimPlatform::Create(*engine, entity, 1, false);
        SimPlatform* other = SimPlatform::Create(*engine, 1, 2, false);
        if (!own || !other)
            return 0;
        own->Motion()->InitMotion(0, 0, entity == 1 ? -60 : 0, 45, 0, 0);
        other->Motion()->InitMotion(2000, -1500, -100, 300, 0, 0);
        {
            // The inner scope ends the track before the platform it was built on is deleted.
            Track track(other, 0);
            own->doctrine = std::make_unique<DoctrineScript>(*own, "fuzz", &track);
            DoctrineScript& d = *own->doctrine;
            d.Evaluate(*own);
            d.RunNewTrack(*own, &track);
            d.RunEngaging(*own, &track);
            d.RunWeaponAway(*own, &track, other);
            d.RunLostTrack(*own, &track);
            d.RunOnceFor(*own, nullptr);
            // The word SetDoctrine only leaves a name pending. It is taken up after the last use
            // of d, which refers to the doctrine that own holds.
            own->ApplyPendingDoctrine();
        }
        engine->World().DeletePlatform(own);
        engine->World().DeletePlatform(other);
        MsgQ& sent = *engine->FromEngineQueue();
        while (sent.PeekRead())
            sent.ReleaseRead();
    }
    return 0;
}
