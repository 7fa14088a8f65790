// A host for station plug-ins outside the game: loads and binds a plug-in, fakes the host
// services, acts on the timer records, records every action and checks that commands and
// finishes pair up. The tests of the frame and the stationprobe tool drive plug-ins through it.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "simshared/EngineServices.h"
#include "simshared/motion/MemorySaveStream.h"
#include "stations/StationPublic.h"

class GxLayer3D3D;

// The host services, one set for every plug-in of the process (as the game has one table).
class TestServices {
public:
    static TestServices& Get();
    // Back to the defaults; blocks still allocated stay counted.
    void Reset();

    // What the host answers for a service id (0 for ids it does not answer: 325, 326, unknown).
    intptr_t Answer(int32_t id) const;
    size_t LiveBlocks() const { return live.size(); }
    bool Owns(const void* block) const { return live.count(block) != 0; }
    // The 800 x 600 memory screen of service 450's layer.
    GxImage3* Screen();
    GxLayer3D3D* Layer();

    std::vector<std::string> faults; // foreign and double frees
    std::set<const void*> live;
    int32_t designScale[4] = {800, 800, 600, 600};
    // Service 513 with station -1: the answer written into data, per action code.
    std::map<int32_t, intptr_t> sendAnswers;
    // When set, the game's own first router answers 513 with station -1 before sendAnswers (a
    // test hands it the game's router to give stations the real database and settings).
    int32_t (*hostRouter)(_Action* records, int32_t count) = nullptr;
    // A launch (15621) reaches the game's routers from a station's own window too, and the game
    // answers with the new weapon's id in the record's pointer: the ids handed out count up from
    // this one (0: launches are not answered).
    int32_t nextWeaponId = 0;
    // Every call of 513: the station, the count and a copy of the first record.
    struct Sent {
        int32_t station;
        int32_t count;
        _Action first;
    };
    std::vector<Sent> sent;
    // Service 541's answer: null, or a record over this stream.
    MemorySaveStream* loadStream = nullptr;
    // Every crew report asked for (service 535): role, message, value, second value.
    std::vector<std::array<int32_t, 4>> voices;
    // Orders-menu entries registered (service 520) and not unregistered (521) since the reset.
    std::vector<OrderRegistration> orders;
    StationSaveRecord loadRecord{};

private:
    TestServices() = default;
    std::unique_ptr<GxLayer3D3D> m_layer;
    GxImage3* m_screen = nullptr;
};

// One plug-in: bound exports, running timers and the commands sent to it.
class TestStation {
public:
    TestStation() = default;
    ~TestStation();
    TestStation(const TestStation&) = delete;
    TestStation& operator=(const TestStation&) = delete;

    // Loads the library and binds the eight exports (any may be missing). False with a reason.
    bool Load(const std::string& path, std::string* error);
    void Unload();
    // The names of the eight exports that the library has, sorted.
    std::vector<std::string> ExportNames() const;

    struct Result {
        int32_t count = 0;
        std::vector<_Action> records; // as the host left them, before the finish
        int32_t finished = 0;         // what DLLFinishedCommand returned
    };
    // Sends one command, acts on its records (fills services for 10, starts and stops timers,
    // then the hook), then calls DLLFinishedCommand.
    Result Command(int32_t code, intptr_t a, intptr_t b);
    // Sends command 11 once for each running timer, in the order they started; returns the results.
    std::vector<Result> Tick();

    // Called for each record while the host acts on it (after the timer handling).
    std::function<void(TestStation&, _Action&, int32_t command)> onRecord;
    // Command 10's answer comes back reordered, with service 1350's record carrying an unknown id.
    bool shuffleServices = false;
    // Records acted on, in order, with the command that produced them.
    std::vector<std::pair<int32_t, _Action>> log;
    // Running timers by host handle.
    std::map<intptr_t, TimerInfo*> timers;
    std::vector<std::string> faults;

    DLLGetUserInterfaceElementsFunction getElements = nullptr;
    DLLGetIDDefinitionsFunction getIds = nullptr;
    DLLSetWidgetDefinitionOverRideFunction setOverride = nullptr;
    DLLGetUniqueDLLIDFunction getId = nullptr;
    DLLGetGraphicsGroupFunction getGroup = nullptr;
    DLLGetScreenGraphicFunction getScreen = nullptr;
    DLLHandleCommandFunction handle = nullptr;
    DLLFinishedCommandFunction finish = nullptr;

private:
    void Act(_Action* records, int32_t count, int32_t code);
    void* m_module = nullptr;
    intptr_t m_nextHandle = 1;
    int32_t m_open = 0; // commands handled and not yet finished
};
