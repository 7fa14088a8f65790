// Text box speed: laying out a long briefing in mark-up, and a log box taking many lines.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Pravel/FontTesting.h"
#include "Pravel/TextBox.h"

namespace {

// Times two workloads on text boxes: laying out about 100 KB of mark-up in a new box, and
// appending 10,000 lines to a box that follows its end. Both first call the function below, whose
// static font world is built once, outside the timed loops, and stays for the boxes made in them.
TestFontWorld& TheWorld()
{
    static TestFontWorld world("textbox_bench_font");
    return world;
}

// About 100 KB of briefing: coloured paragraphs, links and line breaks.
std::string Briefing()
{
    std::string text;
    // The size is checked before each contact, so the text ends with a whole paragraph and link,
    // slightly over the limit.
    for (int i = 0; text.size() < 100 * 1024; ++i) {
        text += "<COLOR=255 255 255>Contact " + std::to_string(i) + " was last reported on bearing " + std::to_string(i * 7 % 360) +
                ", closing at twelve knots; the escort group will hold station to the north while the convoy turns.\n \n<end>";
        text += "<COLOR=0 255 0 LINK=\"" + std::to_string(i) + "\",\"\",\"\">Show on the chart<end>";
    }
    return text;
}

void MarkupBriefing(benchmark::State& state)
{
    TheWorld();
    const std::string briefing = Briefing();
    for (auto _ : state) {
        TextBox box(nullptr, 1, 0, 0, 560, 400, nullptr, nullptr, 1);
        // Copying is timed too; the 0 below makes the text owned, so the box does not rely on this
        // vector.
        std::vector<char> text(briefing.begin(), briefing.end());
        box.SetMarkupText(text.data(), static_cast<int32_t>(text.size()), 0);
        benchmark::DoNotOptimize(box.MarkupLines().size());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(briefing.size()));
}
BENCHMARK(MarkupBriefing)->Unit(benchmark::kMillisecond);

void LogBoxAppends(benchmark::State& state)
{
    TheWorld();
    for (auto _ : state) {
        TextBox box(nullptr, 1, 0, 0, 400, 200, nullptr, nullptr, 1);
        box.SetLineLimit(16);
        for (int i = 0; i < 10000; ++i)
            box.AppendText("Sonar: new contact bearing 274, designated Sierra 12", TextBox::kDefaultColour, 1);
        benchmark::DoNotOptimize(box.GetLineCount());
    }
}
BENCHMARK(LogBoxAppends)->Unit(benchmark::kMillisecond);

} // namespace
