// Voice commands' switches on the window thread, with the script backend: listening follows
// push-to-talk and always-on, a minimized game stops listening, and each event is handled once.
#include "Velmora/shell/SpeechRecognition.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/FileIO.h"
#include "platform/speech/SpeechRecognizer.h"
#include "platform/window/AppWindow.h"

namespace {

struct SpeechRunLog {
    std::vector<int32_t> rules;
    std::vector<std::string> replies;
};

SpeechServices ScriptSpeech(SpeechRunLog& log, bool& simulation, const std::string& script)
{
    const std::string path = "speech-script.txt";
    EXPECT_TRUE(platform::WriteWholeFileAtomic(path, script.data(), script.size()));
    SpeechServices s;
    s.grammarPath = VELMORA_SOURCE_DIR "/content/speech/commands.gram";
    s.scriptPath = path;
    s.simulationRunning = [&simulation] { return simulation; };
    s.runRule = [&log](const platform::SpeechParse& p) { log.rules.push_back(p.rule); };
    s.reply = [&log](const char* text) { log.replies.push_back(text); };
    return s;
}

} // namespace

TEST(SpeechRecognitionTest, ListeningFollowsTheSwitchesAndAMinimize)
{
    SpeechRunLog log;
    bool simulation = false;
    std::string why;
    // The options offer voice commands when the build can decode speech, and whenever they run.
    EXPECT_EQ(SpeechRecognitionAvailable(), platform::SpeechDecoderBuilt());
    ASSERT_TRUE(StartSpeechRecognition(nullptr, ScriptSpeech(log, simulation, "100 all stop\n200 sonar screen\n300 ?\n400 hello\n500 all stop\n"), &why)) << why;
    EXPECT_TRUE(SpeechRecognitionAvailable());
    EXPECT_TRUE(IsSpeechActive());
    EXPECT_FALSE(IsSpeechListening());
    // Without a running simulation push-to-talk does nothing.
    SetSpeechListening(true);
    EXPECT_FALSE(IsSpeechListening());
    simulation = true;
    SetSpeechListening(true);
    EXPECT_TRUE(IsSpeechListening());
    SpeechFrame(150);
    OnSpeechMessage();
    EXPECT_EQ(log.rules, std::vector<int32_t>{212});
    SetSpeechListening(false);
    SpeechFrame(250); // heard by nobody
    OnSpeechMessage();
    EXPECT_EQ(log.rules.size(), 1u);
    SetSpeechAlwaysOn(true);
    EXPECT_TRUE(IsSpeechListening());
    SetSpeechListening(false); // push-to-talk is ignored while always on
    EXPECT_TRUE(IsSpeechListening());
    // A false recognition and text outside the grammar each get the reply once.
    SpeechFrame(450);
    OnSpeechMessage();
    EXPECT_EQ(log.replies, (std::vector<std::string>{kSpeechNotUnderstood, kSpeechNotUnderstood}));
    // Minimized: nothing listens (the capture pauses); restored: as before.
    SpeechMinimized(true);
    EXPECT_FALSE(IsSpeechListening());
    EXPECT_FALSE(IsSpeechAlwaysOn());
    EXPECT_FALSE(IsSpeechActive());
    SpeechFrame(550);
    SpeechMinimized(false);
    EXPECT_TRUE(IsSpeechListening());
    EXPECT_TRUE(IsSpeechAlwaysOn());
    EXPECT_TRUE(IsSpeechActive());
    OnSpeechMessage();
    EXPECT_EQ(log.rules.size(), 1u);
    StopSpeechRecognition();
    EXPECT_FALSE(IsSpeechRecognitionRunning());
    EXPECT_FALSE(IsSpeechActive());
    SetSpeechAlwaysOn(false);
    platform::ResetMessageQueue();
}

TEST(SpeechRecognitionTest, ABadScriptOrGrammarStartsNothing)
{
    SpeechRunLog log;
    bool simulation = true;
    std::string why;
    EXPECT_FALSE(StartSpeechRecognition(nullptr, ScriptSpeech(log, simulation, "soon all stop\n"), &why));
    EXPECT_NE(why.find(":1: expected a time"), std::string::npos) << why;
    SpeechServices s = ScriptSpeech(log, simulation, "100 all stop\n");
    s.grammarPath = "speech-script.txt"; // not a grammar
    EXPECT_FALSE(StartSpeechRecognition(nullptr, s, &why));
    EXPECT_NE(why.find("#JSGF"), std::string::npos) << why;
    EXPECT_FALSE(IsSpeechRecognitionRunning());
}

TEST(SpeechRecognitionTest, WhatIsHeardBetweenMissionsOrdersNothing)
{
    SpeechRunLog log;
    bool simulation = true;
    std::string why;
    ASSERT_TRUE(StartSpeechRecognition(nullptr, ScriptSpeech(log, simulation, "100 all stop\n200 sonar screen\n"), &why)) << why;
    SetSpeechAlwaysOn(true);
    ASSERT_TRUE(IsSpeechListening());
    // The mission ends with the microphone open; the phrase heard then is not kept for the next.
    simulation = false;
    SpeechFrame(150);
    OnSpeechMessage();
    EXPECT_FALSE(IsSpeechListening());
    simulation = true;
    SetSpeechAlwaysOn(true); // the next mission starts
    EXPECT_TRUE(IsSpeechListening());
    OnSpeechMessage();
    EXPECT_TRUE(log.rules.empty());
    SpeechFrame(250);
    OnSpeechMessage();
    EXPECT_EQ(log.rules, std::vector<int32_t>{229});
    StopSpeechRecognition();
    SetSpeechAlwaysOn(false);
    platform::ResetMessageQueue();
}

TEST(SpeechRecognitionTest, WithoutAMicrophoneTheStartSaysWhy)
{
    // Neither script nor file: the microphone, here SDL's disk driver with no input file.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILEIN", "no-such-input.raw", 1);
    SpeechRunLog log;
    bool simulation = true;
    SpeechServices s = ScriptSpeech(log, simulation, "");
    s.scriptPath.clear();
    std::string why;
    EXPECT_FALSE(StartSpeechRecognition(nullptr, s, &why));
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    unsetenv("SDL_DISKAUDIOFILEIN");
    EXPECT_FALSE(IsSpeechRecognitionRunning());
    const char* reason = platform::SpeechDecoderBuilt() ? "no capture device (Couldn't open no-such-input.raw)" : "no speech decoder";
    EXPECT_NE(why.find(reason), std::string::npos) << why;
}
