// The voice commands' module state on the window thread.
#include "Velmora/shell/SpeechRecognition.h"

#include <memory>

#include "Velmora/shell/DebugPrint.h"
#include "platform/FileIO.h"
#include "platform/speech/SpeechRecognizer.h"
#include "platform/window/AppWindow.h"

namespace {

// Everything that lives from start to stop. The backends are made with a reference to queue, so
// backend is declared after it and is destroyed before it.
struct SpeechModule {
    SpeechServices services;
    platform::SpeechGrammar grammar;
    platform::SpeechEventQueue queue;
    std::unique_ptr<platform::SpeechBackend> backend;
    bool listening = false;
    // Saved by a minimize, put back by the restore.
    bool minimized = false, activeBefore = false, alwaysOnBefore = false;
};

std::unique_ptr<SpeechModule> g_speech;
// The two switches live outside the module. Start sets active and stop clears it, but neither
// touches always-on, which can therefore be set before the recogniser exists.
bool g_active = false;
bool g_alwaysOn = false;

// False as well when there is no recogniser or no callback was handed in.
bool SimulationRuns() { return g_speech && g_speech->services.simulationRunning && g_speech->services.simulationRunning(); }

// Each change of listening ends here, so the flag, the debug line and the backend stay in step.
// Asking for the state already set does nothing.
void SwitchListening(bool on)
{
    if (!g_speech || g_speech->listening == on)
        return;
    DebugPrint(on ? "Listening..............\n" : "Not listening................\n");
    g_speech->listening = on;
    g_speech->backend->SetListening(on);
}

} // namespace

bool StartSpeechRecognition(platform::AppWindow* window, SpeechServices services, std::string* why)
{
    // When it already runs, the new window and services are dropped and the first ones stay in
    // use.
    if (g_speech)
        return true;
    // Built in a local and moved to g_speech only at the end, so each early return discards the
    // half-made module.
    auto module = std::make_unique<SpeechModule>();
    std::vector<uint8_t> bytes;
    std::string reason;
    // The grammar may be at most 1 << 20 = 1,048,576 bytes.
    if (!platform::ReadWholeFile(services.grammarPath, bytes, size_t(1) << 20)) {
        if (why)
            *why = services.grammarPath + ": cannot be read";
        return false;
    }
    if (!module->grammar.Load(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), &reason)) {
        if (why)
            *why = services.grammarPath + ":" + reason;
        return false;
    }
    // A script wins over an audio file, and the microphone is used only when both paths are empty.
    if (!services.scriptPath.empty()) {
        std::vector<platform::SpeechScriptLine> lines;
        if (!platform::LoadSpeechScript(services.scriptPath, lines, &reason)) {
            if (why)
                *why = reason;
            return false;
        }
        module->backend = platform::MakeScriptSpeechBackend(std::move(lines), module->queue);
    } else if (!services.audioPath.empty()) {
        module->backend = platform::MakeWaveSpeechBackend(services.audioPath, services.grammarPath, module->queue, &reason, services.stepped);
    } else {
        module->backend = platform::MakeMicrophoneSpeechBackend(services.grammarPath, module->queue, &reason);
    }
    if (!module->backend) {
        if (why)
            *why = reason;
        return false;
    }
    // The recogniser's thread wakes the window thread; the events wait on the queue.
    module->queue.SetNotifier([window] { platform::PostWindowMessage(window, kSpeechMessage, 0, 0); });
    // Moved only now, because the steps above still read the paths. Moving the module below moves
    // just its pointer, so the backend's reference to the queue stays good.
    module->services = std::move(services);
    g_speech = std::move(module);
    g_active = true;
    return true;
}

void StopSpeechRecognition()
{
    if (g_speech) {
        g_speech->backend.reset(); // joins a decoding thread before the queue goes
        g_speech.reset();
    }
    g_active = false;
}

bool IsSpeechRecognitionRunning() { return g_speech != nullptr; }
bool SpeechRecognitionAvailable() { return g_speech != nullptr || platform::SpeechDecoderBuilt(); }
bool IsSpeechListening() { return g_speech && g_speech->listening; }

void SetSpeechListening(bool on)
{
    if (g_alwaysOn || !g_speech || !SimulationRuns() || !g_active)
        return;
    SwitchListening(on);
}

// Switching off also ends listening, but switching on only sets the flag: listening resumes
// through SetSpeechListening or SetSpeechAlwaysOn.
void SetSpeechActive(bool on)
{
    if (!g_speech || !SimulationRuns())
        return;
    g_active = on;
    if (!on)
        SwitchListening(false);
}

bool IsSpeechActive() { return g_active; }

void SetSpeechAlwaysOn(bool on)
{
    // The choice is kept even when no recogniser or simulation runs; only the listening itself
    // waits for both.
    g_alwaysOn = on;
    if (g_speech && SimulationRuns())
        SwitchListening(on);
}

bool IsSpeechAlwaysOn() { return g_alwaysOn; }

void SpeechMinimized(bool minimized)
{
    // A repeated minimize must not get through: it would save the switches already cleared, and
    // the restore would then put back false for both.
    if (!g_speech || g_speech->minimized == minimized)
        return;
    SpeechModule& m = *g_speech;
    m.minimized = minimized;
    if (minimized) {
        m.activeBefore = g_active;
        m.alwaysOnBefore = g_alwaysOn;
        g_alwaysOn = false;
        g_active = false;
        // Without this the capture device would stay open behind a minimized game.
        SwitchListening(false);
    } else {
        g_active = m.activeBefore;
        // Going through the setter starts listening again if always-on was set. Listening by
        // push-to-talk is not resumed.
        SetSpeechAlwaysOn(m.alwaysOnBefore);
    }
}

void OnSpeechMessage()
{
    if (!g_speech)
        return;
    platform::SpeechEvent event;
    if (!SimulationRuns()) {
        // Heard between missions (always on): dropped, so that it cannot order the next mission,
        // and the microphone closes until a mission switches listening on again.
        while (g_speech->queue.Take(event)) {
        }
        SwitchListening(false);
        return;
    }
    // g_speech is tested on each pass because a handler called in the loop may have stopped
    // recognition.
    while (g_speech && g_speech->queue.Take(event)) {
        platform::SpeechParse parse;
        if (event.recognised) {
            DebugPrint("Recognized string................\n");
            // A phrase that parses is finished here, even without a rule handler. Recognised words
            // outside the grammar fall through to the same reply as unrecognised speech.
            if (g_speech->grammar.Parse(event.text, parse)) {
                if (g_speech->services.runRule)
                    g_speech->services.runRule(parse);
                continue;
            }
        } else {
            DebugPrint("Unrecognized string................\n");
        }
        if (g_speech->services.reply)
            g_speech->services.reply(kSpeechNotUnderstood);
    }
}

void SpeechFrame(int64_t gameMs)
{
    if (g_speech)
        g_speech->backend->Pump(gameMs);
}
