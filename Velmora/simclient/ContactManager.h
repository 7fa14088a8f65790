// The numbering half of the player's contacts: a number from 1 to 99 per sensor letter for each
// platform a sensor reports, the mount that gave it, and the tracker channels the own ship's
// sensor units share. Detections go on to the contact tracks through one hook.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "stations/GameObjects.h"

class SaveStreamInterface;

// A tracker channel: the game's side of a station's tracker.
class ChannelTracker final : public SensorTracker {
public:
    ChannelTracker() = default;
    ~ChannelTracker() override;
    ChannelTracker(const ChannelTracker&) = delete;
    ChannelTracker& operator=(const ChannelTracker&) = delete;

    void Assign(int32_t mount, double t, double bearing, double range, int32_t frequency) override;
    void SetSize(int32_t n) override;
    void PushSpeed(double t, double knots);
    // A detection on the tracker's mount: true when the tracker takes or keeps it.
    bool Update(int32_t mount, double t, int32_t level, int32_t contactId, double bearing, double width, double range,
                int32_t frequency, double course, double speed, int32_t signal, uint8_t classA, uint8_t classB);
    bool Save(SaveStreamInterface& stream) const;
    bool Load(SaveStreamInterface& stream);
};

// What a detection tells the contact tracks (filled in by the contacts when they exist).
struct DetectionReport {
    double time = 0;
    int32_t mount = 0;
    int32_t contactId = 0;
    int32_t signal = 0;
    double bearing = 0, range = -1, course = -1, speed = 0;
    int32_t observer = 0;
    uint8_t letter = 0;
};

class ContactManager {
public:
    static constexpr int kLetters = 256;
    static constexpr int kNumbers = 100;
    static constexpr int kChannels = 256;
    static constexpr uint8_t kMergedLetter = 'M';
    using Table = std::array<int32_t, kNumbers>;

    ContactManager();
    ~ContactManager();

    // The letter's number table (made on first request); a second request makes its mount table.
    Table* GetNumberTable(uint8_t letter);
    // The mount table of a letter, null until a second unit uses the letter.
    Table* MountTable(uint8_t letter) { return m_mounts[letter].get(); }
    // The channel records from first on (made when missing); a range past the last channel is
    // cut short. count receives the channels handed out.
    SensorTracker** AllocateChannels(int32_t first, int32_t& count);
    // The next free number of the letter, given to the platform (1..99, 1 after 99).
    uint8_t AssignNumber(uint8_t letter, int32_t mount, int32_t entityId);
    // The lowest number of the letter standing for the platform (and the mount, when the letter
    // has a mount table); 0 when none.
    uint8_t FindNumber(uint8_t letter, int32_t mount, int32_t entityId);
    uint8_t NextMergedNumber();
    // A detection for the contact tracks; number in and out. Numbers are given here, the tracks
    // through the hook.
    void ReportDetection(const DetectionReport& report, uint8_t& number);
    std::function<void(const DetectionReport&, uint8_t number)> trackHook;

    bool Save(SaveStreamInterface& stream) const;
    bool Load(SaveStreamInterface& stream);

private:
    uint8_t Step(uint8_t letter, const Table& numbers);

    std::array<uint8_t, kLetters> m_next{};
    std::array<std::unique_ptr<Table>, kLetters> m_numbers;
    std::array<std::unique_ptr<Table>, kLetters> m_mounts;
    std::array<ChannelTracker*, kChannels> m_channels{};
};

ContactManager* GetContactManager();
void CreateContactManager();
void DestroyContactManager();
