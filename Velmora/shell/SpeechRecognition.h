// Voice commands on the window thread: the recogniser's start and stop, the listening, active and
// always-on switches, and message 1214, which takes the recognised phrases off the queue and hands
// each parsed phrase to the game's rule handler.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "platform/speech/SpeechGrammar.h"

namespace platform {
struct AppWindow;
}

constexpr uint32_t kSpeechMessage = 1214;

// What recognition needs of the game, handed in at start.
struct SpeechServices {
    std::string grammarPath;               // the command grammar (JSGF)
    std::string scriptPath;                // --speech-script: the script backend
    std::string audioPath;                 // --speech-audio: the file backend; with neither, the microphone
    bool stepped = false;                  // a stepped clock: the file is decoded in place, not on a thread
    std::function<bool()> simulationRunning;
    std::function<void(const platform::SpeechParse&)> runRule;
    std::function<void(const char*)> reply; // a line to the crew log
};

// Makes and starts the recogniser once; true when running (also when it already was). On
// failure nothing is kept and the reason is written to *why. Listening starts off, voice
// commands active.
bool StartSpeechRecognition(platform::AppWindow* window, SpeechServices services, std::string* why);
void StopSpeechRecognition();
bool IsSpeechRecognitionRunning();
// Whether voice commands can be had: the recogniser runs, or this build can decode speech, so
// switching them on in the options starts them at the next start.
bool SpeechRecognitionAvailable();
// Push-to-talk: ignored while always on; otherwise, while the recogniser and the simulation run
// and voice commands are active, switches listening.
void SetSpeechListening(bool on);
bool IsSpeechListening();
void SetSpeechActive(bool on);
bool IsSpeechActive();
void SetSpeechAlwaysOn(bool on);
bool IsSpeechAlwaysOn();
// Minimizing turns always-on and active off (and pauses listening); restoring puts them back.
void SpeechMinimized(bool minimized);
// Message 1214: while the simulation runs, every waiting event; otherwise they are dropped and
// listening goes off.
void OnSpeechMessage();
// Each mission frame, with the game time: the script backend releases its due lines.
void SpeechFrame(int64_t gameMs);

// The reply to speech that matches nothing.
constexpr const char* kSpeechNotUnderstood = "I do not understand that command sir.";
