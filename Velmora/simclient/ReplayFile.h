// The mission replay file "replay.dat": a 552-byte header, then records of a kind, a payload of
// the size the kind fixes and the kind again (so the file walks both ways). What the tactical map
// shows goes in: entities and contacts as they appear, their motion orders, states, solutions,
// symbols and labels (each change written as the state before and the state after), removals and
// the end of the mission. The recorder appends them while a mission runs and hands the file so far
// to a saved game.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class SaveStreamInterface;

namespace replay {

inline constexpr size_t kHeaderSize = 552;
inline constexpr int32_t kKinds = 10;
// Above this a file is not ours to play (a mission of many hours stays far below).
inline constexpr size_t kMaxFileBytes = size_t(256) << 20;

enum Kind : int32_t {
    kEntityCreated = 0,
    kContactCreated = 1,
    kMotionOrder = 2,
    kMotionValue = 3,
    kEntityState = 4,
    kContactSolution = 5,
    kSymbolChange = 6,
    kCarried = 7,
    kRemoved = 8,
    kMissionEnd = 9,
};

// The payload's size for kinds 0..9; 0 for any other.
size_t PayloadSize(int32_t kind);

struct Header {
    double latitude = 0, longitude = 0;
    int32_t month = 1;
    std::string gridName, terrainName; // cut to 259 characters
};
std::vector<uint8_t> WriteHeader(const Header& header);
// False for fewer than 552 bytes, another version, or a grid name without its terminator.
bool ReadHeader(const uint8_t* data, size_t size, Header& out);

// How an object looks on the map: its kind code, symbol cell and colour, label and name.
struct Look {
    int32_t objectKind = 3, column = 0, row = 0, colour = 0;
    std::string label, name; // cut to 79 and 255 characters
    bool hitMark = false;
    int32_t alliance = 0;
};

// Where a contact stands: its solution, or a sensor's position with the bearing and range of its
// newest sample (then x, y are the sensor's and speed and course the sample's values).
struct Fix {
    double x = 0, y = 0, z = 0, speed = 0, course = 0;
    bool fromSample = false;
    double bearing = 0, range = 0;
    int32_t slot = 0, sensorKind = -1;
    double solutionTime = 0;
};

// One record of any kind, with the fields its kind carries.
struct Record {
    int32_t kind = kMissionEnd;
    double time = 0;      // time of day (s)
    int32_t id = -1;      // the object's serial (every kind but the mission's end)
    double stateTime = 0; // entity kinds 0, 3, 4: the motion state's time
    Look look;            // kinds 0, 1, 4 (no name), 6
    // Kind 0.
    bool setUp = false;
    int32_t mass = 0;
    double shape = 0;
    int32_t motionMode = 3;
    bool carried = false; // also kind 7
    int32_t host = -1;
    bool playerName = false;
    // Kinds 1 and 5.
    Fix fix;
    // Kind 2: a motion order; kind 3: the speed in value.
    double orderTime = 0, duration = 0, value = 0;
    int32_t channel = 0;
    // Kind 4: position and attitude (degrees).
    double x = 0, y = 0, z = 0, heading = 0, pitch = 0, roll = 0;
};

// The record as it stands in the file: kind, payload, kind.
std::vector<uint8_t> EncodeRecord(const Record& record);

enum class ReadResult { kRecord, kEnd, kError };
// Reads the record that starts at offset (at or past the header). kEnd exactly at the file's end;
// kError, with the reason, for a record cut short, a kind outside 0..9, a trailing kind that
// differs, or a time, position or motion value that is not a finite number.
ReadResult ReadRecord(const uint8_t* data, size_t size, size_t offset, Record& out, std::string* why);
// The record that ends just before offset (for walking back); kEnd at the header.
ReadResult ReadRecordBefore(const uint8_t* data, size_t size, size_t offset, Record& out, size_t& start, std::string* why);

// Records while a mission runs: one file, created anew for each mission.
class Recorder {
public:
    Recorder() = default;
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    bool Open(const std::string& path, std::string* why = nullptr);
    void Close();
    bool IsOpen() const { return m_file != nullptr; }
    void WriteHeader(const Header& header);
    // Appends the record unless recording is paused or no file is open.
    void Append(const Record& record);
    void SetPaused(bool paused) { m_paused = paused; }
    bool Paused() const { return m_paused; }
    const std::string& Path() const { return m_path; }
    // The mission's start time of day: records carry game times as times of day.
    double dayStart = 0;

    // A saved game's replay section: the file so far as a length and its bytes (0 without a file).
    bool WriteState(SaveStreamInterface& stream);
    // Puts the saved bytes in place of what this mission recorded since it started and goes on
    // recording after them. False (the file left as it was) for a length below 0, above the limit
    // or past the section, or bytes that do not start with a replay header.
    bool ReadState(SaveStreamInterface& stream, std::string* why = nullptr);

private:
    void Put(const std::vector<uint8_t>& bytes);
    std::FILE* m_file = nullptr;
    std::string m_path;
    bool m_paused = false;
};

// The mission's recorder (none outside a mission); RecordEvent is a no-op without it.
Recorder* GetRecorder();
void SetRecorder(Recorder* recorder);
void RecordEvent(const Record& record);

// The mission's own recorder: "replay.dat" in folder, created anew for each mission; the header
// unless a saved game is being loaded (its replay section then brings the file so far), and
// recording from the mission's start time of day on. False (and no recorder) when the file cannot
// be created.
bool StartMissionReplay(const std::string& folder, const Header& header, double dayStart, bool loading);
// The mission's end as the last record, then the file closed and the recorder gone.
void EndMissionReplay(double gameTime);

} // namespace replay
