// Contact numbers per letter and the shared tracker channels.
#include "Velmora/simclient/ContactManager.h"

#include <cmath>
#include <cstdlib>

#include "Velmora/shell/DebugPrint.h"
#include "Velmora/simclient/SaveFields.h"

namespace {

std::unique_ptr<ContactManager> g_contacts;
constexpr int32_t kMaxSpeedRing = 65535;

} // namespace

ChannelTracker::~ChannelTracker() { delete[] SpeedRing; }

void ChannelTracker::Assign(int32_t mount, double t, double bearing, double range, int32_t frequency)
{
    MountIndex = mount;
    AssignTime = t;
    TrackBearing = bearing;
    TrackRange = range;
    TrackFrequency = frequency;
    Held = 0;
    Tracking = 1;
    TrackNumber = 0;
}

void ChannelTracker::SetSize(int32_t n)
{
    if (n <= SpeedRingSize || n > kMaxSpeedRing)
        return;
    delete[] SpeedRing;
    SpeedRing = new uint16_t[static_cast<size_t>(n)]();
    SpeedRingSize = static_cast<uint16_t>(n);
    SpeedNewest = SpeedOldest = 0;
}

void ChannelTracker::PushSpeed(double, double knots)
{
    // An empty ring has nowhere to put it.
    if (SpeedRingSize == 0 || !SpeedRing)
        return;
    SpeedNewest = static_cast<uint16_t>((SpeedNewest + 1) % SpeedRingSize);
    if (SpeedNewest == SpeedOldest)
        SpeedOldest = static_cast<uint16_t>((SpeedOldest + 1) % SpeedRingSize);
    SpeedRing[SpeedNewest] = static_cast<uint16_t>(static_cast<int32_t>(knots + 0.5));
}

bool ChannelTracker::Update(int32_t mount, double t, int32_t level, int32_t contactId, double bearing, double width,
                            double range, int32_t frequency, double course, double speed, int32_t signal, uint8_t classA,
                            uint8_t classB)
{
    if (mount != MountIndex)
        return false;
    if (Tracking) {
        if (t - AssignTime > 30.0) {
            Tracking = 0;
        } else {
            const bool bearingOk = std::abs(static_cast<int64_t>(TrackBearing) - static_cast<int64_t>(bearing)) <= width + 1;
            const bool rangeOk = !(TrackRange > 0 && range > 0)
                                 || std::fabs(std::trunc(TrackRange - range)) < 0.1 * TrackRange;
            const bool frequencyOk = (TrackFrequency == -1 && frequency == -1)
                                     || std::abs(TrackFrequency - frequency) < TrackFrequency / 5;
            if (bearingOk && rangeOk && frequencyOk) {
                Held = 1;
                HeldContact = static_cast<int16_t>(contactId);
                Tracking = 0;
            }
        }
    }
    if (!Held || HeldContact != static_cast<int16_t>(contactId))
        return false;
    TrackBearing = bearing;
    if (range > 0 && TrackRange > 0 && std::fabs(range - TrackRange) < 0.1 * TrackRange)
        TrackRange = range;
    if (course >= 0)
        TrackCourse = course;
    if (speed >= 0)
        TrackSpeed = speed;
    TrackLevel = static_cast<uint8_t>(level);
    if (frequency > 0 && TrackFrequency > 0 && std::abs(frequency - TrackFrequency) < TrackFrequency / 10)
        TrackFrequency = frequency;
    if (signal != 0)
        TrackStrength = static_cast<uint16_t>(signal > level ? 4 * signal - 3 * level : signal);
    if (classA)
        ClassA = classA;
    if (classB)
        ClassB = classB;
    UpdateTime = t;
    return true;
}

bool ChannelTracker::Save(SaveStreamInterface& stream) const
{
    SaveOut o(stream);
    o.I32(TrackerNumber);
    o.I32(MountIndex);
    o.U8(Held);
    o.U8(Tracking);
    o.Zeros(6);
    o.F64(AssignTime);
    o.F64(UpdateTime);
    o.I16(HeldContact);
    o.Zeros(6);
    o.F64(TrackBearing);
    o.F64(TrackRange);
    o.F64(TrackCourse);
    o.F64(TrackSpeed);
    o.I32(TrackFrequency);
    o.U16(TrackStrength);
    o.U8(TrackLevel);
    o.Zeros(5);
    o.U8(TrackSlot);
    o.U8(TrackNumber);
    o.U16(SpeedNewest);
    o.U16(SpeedOldest);
    o.U16(SpeedRingSize);
    o.U8(ClassA);
    o.U8(ClassB);
    if (SpeedRing && SpeedRingSize > 0) {
        o.U16(1);
        for (uint16_t i = 0; i < SpeedRingSize; ++i)
            o.U16(SpeedRing[i]);
    } else {
        o.U16(0);
    }
    o.Marker();
    return o.ok;
}

bool ChannelTracker::Load(SaveStreamInterface& stream)
{
    SaveIn in(stream);
    TrackerNumber = in.I32();
    MountIndex = in.I32();
    Held = in.U8();
    Tracking = in.U8();
    in.Skip(6);
    AssignTime = in.Finite();
    UpdateTime = in.Finite();
    HeldContact = in.I16();
    in.Skip(6);
    TrackBearing = in.Finite();
    TrackRange = in.Finite();
    TrackCourse = in.Finite();
    TrackSpeed = in.Finite();
    TrackFrequency = in.I32();
    TrackStrength = in.U16();
    TrackLevel = in.U8();
    in.Skip(5);
    TrackSlot = in.U8();
    TrackNumber = in.U8();
    const uint16_t newest = in.U16(), oldest = in.U16(), size = in.U16();
    ClassA = in.U8();
    ClassB = in.U8();
    delete[] SpeedRing;
    SpeedRing = nullptr;
    SpeedRingSize = SpeedNewest = SpeedOldest = 0;
    if (in.Flag()) {
        if (size == 0 || newest >= size || oldest >= size)
            return false;
        SpeedRing = new uint16_t[size]();
        SpeedRingSize = size;
        for (uint16_t i = 0; i < size; ++i)
            SpeedRing[i] = in.U16();
        SpeedNewest = newest;
        SpeedOldest = oldest;
    }
    return in.Marker();
}

ContactManager::ContactManager()
{
    m_numbers[kMergedLetter] = std::make_unique<Table>();
    m_numbers[kMergedLetter]->fill(0);
}

ContactManager::~ContactManager()
{
    for (ChannelTracker* c : m_channels)
        delete c;
}

ContactManager::Table* ContactManager::GetNumberTable(uint8_t letter)
{
    if (!m_numbers[letter]) {
        m_numbers[letter] = std::make_unique<Table>();
        m_numbers[letter]->fill(0);
    } else if (!m_mounts[letter]) {
        m_mounts[letter] = std::make_unique<Table>();
        m_mounts[letter]->fill(0);
    }
    return m_numbers[letter].get();
}

SensorTracker** ContactManager::AllocateChannels(int32_t first, int32_t& count)
{
    if (first < 0 || first >= kChannels || count <= 0) {
        count = 0;
        return nullptr;
    }
    if (first + count > kChannels) {
        DebugPrint("ContactManager: channels %d..%d cut at %d\n", first, first + count - 1, kChannels - 1);
        count = kChannels - first;
    }
    for (int32_t i = first; i < first + count; ++i) {
        if (!m_channels[static_cast<size_t>(i)]) {
            m_channels[static_cast<size_t>(i)] = new ChannelTracker;
            m_channels[static_cast<size_t>(i)]->TrackerNumber = i;
        }
    }
    return reinterpret_cast<SensorTracker**>(&m_channels[static_cast<size_t>(first)]);
}

uint8_t ContactManager::Step(uint8_t letter, const Table& numbers)
{
    const uint8_t start = m_next[letter];
    uint8_t next = start;
    do {
        next = static_cast<uint8_t>((next + 1) % kNumbers);
        if (next == 0)
            next = 1;
    } while (next != start && numbers[next] != 0);
    return next;
}

uint8_t ContactManager::AssignNumber(uint8_t letter, int32_t mount, int32_t entityId)
{
    Table* numbers = m_numbers[letter].get();
    if (!numbers)
        numbers = GetNumberTable(letter);
    const uint8_t n = Step(letter, *numbers);
    m_next[letter] = n;
    (*numbers)[n] = entityId;
    if (Table* mounts = m_mounts[letter].get())
        (*mounts)[n] = mount;
    return n;
}

uint8_t ContactManager::FindNumber(uint8_t letter, int32_t mount, int32_t entityId)
{
    const Table* numbers = m_numbers[letter].get();
    if (!numbers)
        return 0;
    const Table* mounts = m_mounts[letter].get();
    uint8_t found = 0;
    for (int n = kNumbers - 1; n >= 1; --n)
        if ((*numbers)[static_cast<size_t>(n)] == entityId && (!mounts || (*mounts)[static_cast<size_t>(n)] == mount))
            found = static_cast<uint8_t>(n);
    return found;
}

uint8_t ContactManager::NextMergedNumber() { return Step(kMergedLetter, *m_numbers[kMergedLetter]); }

void ContactManager::ReportDetection(const DetectionReport& report, uint8_t& number)
{
    if (number == 0)
        number = FindNumber(report.letter, report.mount, report.contactId);
    if (number == 0)
        number = AssignNumber(report.letter, report.mount, report.contactId);
    if (trackHook)
        trackHook(report, number);
}

bool ContactManager::Save(SaveStreamInterface& stream) const
{
    SaveOut o(stream);
    o.Bytes(m_next.data(), m_next.size());
    for (const auto* tables : {&m_numbers, &m_mounts}) {
        for (const auto& t : *tables) {
            o.U16(t ? 1 : 0);
            if (t)
                for (int32_t v : *t)
                    o.I32(v);
        }
        o.Marker();
    }
    for (const ChannelTracker* c : m_channels) {
        o.U16(c ? 1 : 0);
        if (c && o.ok && !c->Save(stream))
            return false;
    }
    o.Marker();
    return o.ok;
}

bool ContactManager::Load(SaveStreamInterface& stream)
{
    SaveIn in(stream);
    std::array<uint8_t, kLetters> next{};
    in.Bytes(next.data(), next.size());
    std::array<std::unique_ptr<Table>, kLetters> numbers, mounts;
    for (auto* tables : {&numbers, &mounts}) {
        for (auto& t : *tables) {
            if (!in.Flag())
                continue;
            t = std::make_unique<Table>();
            t->fill(0);
            for (int32_t& v : *t)
                v = in.I32();
        }
        in.Marker();
    }
    if (!in.ok)
        return false;
    for (uint8_t& n : next)
        if (n >= kNumbers)
            return false;
    std::array<std::unique_ptr<ChannelTracker>, kChannels> channels;
    for (auto& c : channels) {
        if (!in.Flag())
            continue;
        c = std::make_unique<ChannelTracker>();
        if (!c->Load(stream))
            return false;
    }
    if (!in.Marker())
        return false;
    m_next = next;
    m_numbers = std::move(numbers);
    if (!m_numbers[kMergedLetter])
        m_numbers[kMergedLetter] = std::make_unique<Table>();
    m_mounts = std::move(mounts);
    for (size_t i = 0; i < channels.size(); ++i) {
        delete m_channels[i];
        m_channels[i] = channels[i].release();
    }
    return true;
}

ContactManager* GetContactManager() { return g_contacts.get(); }
void CreateContactManager() { g_contacts = std::make_unique<ContactManager>(); }
void DestroyContactManager() { g_contacts.reset(); }
