// A detection routed into one of 500 existing contacts (number lookup, contact lookup, the sample
// folded in), beside a plain scan of a vector by platform id and a push into a vector of samples.
#include <benchmark/benchmark.h>

#include <vector>

#include "Velmora/simclient/ContactManager.h"

namespace {

constexpr int kContacts = 500;

ContactWorld BenchWorld()
{
    ContactWorld w;
    // Six arrays of their own letters: 500 contacts need more than one letter's 99 numbers.
    w.sensor = [](int32_t mount, int32_t, double, ContactSensorInfo& out) {
        static const char kLetters[6] = {'S', 'T', 'R', 'E', 'W', 'I'};
        if (mount < 0 || mount >= 6)
            return false;
        out.letter = static_cast<uint8_t>(kLetters[mount]);
        out.kind = 7;
        return true;
    };
    return w;
}

void BM_ReportDetectionIntoExistingContact(benchmark::State& state)
{
    ContactManager m(BenchWorld());
    DetectionReport d;
    d.mount = 2;
    d.letter = 'S';
    d.bearing = 45;
    for (int i = 0; i < kContacts; ++i) {
        d.contactId = 1000 + i;
        d.mount = i % 6;
        uint8_t n = 0;
        m.ReportDetection(d, n);
    }
    if (m.Contacts().size() != kContacts)
        state.SkipWithError("the contacts were not all made");
    int i = 0;
    for (auto _ : state) {
        const int k = (i * 37) % kContacts;
        d.contactId = 1000 + k;
        d.mount = k % 6;
        d.time = 10.0 + (i % 100) * 0.5; // inside one two-minute window: folded in
        uint8_t n = 0;
        m.ReportDetection(d, n);
        benchmark::DoNotOptimize(n);
        ++i;
    }
}
BENCHMARK(BM_ReportDetectionIntoExistingContact);

struct PlainTrack {
    int32_t id;
    std::vector<double> samples;
};

void BM_PlainScanAndPush(benchmark::State& state)
{
    std::vector<PlainTrack> tracks(kContacts);
    for (int i = 0; i < kContacts; ++i)
        tracks[static_cast<size_t>(i)].id = 1000 + i;
    int i = 0;
    for (auto _ : state) {
        const int32_t id = 1000 + (i * 37) % kContacts;
        for (PlainTrack& t : tracks)
            if (t.id == id) {
                t.samples.push_back(45.0);
                if (t.samples.size() > 64)
                    t.samples.clear();
                break;
            }
        ++i;
    }
    benchmark::DoNotOptimize(tracks.data());
}
BENCHMARK(BM_PlainScanAndPush);

} // namespace
