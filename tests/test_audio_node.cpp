// The audio node in rendered scenes: loading, position correction against
// scene time, speed, reloading and the scenes it refuses.
#include <gtest/gtest.h>

#include "SoundFiles.h"
#include "TestSupport.h"
#include "TestWindow.h"

#include <nodes/qvAudio/Scrubber.h>
#include <qvDebug.h>
#include <qvSuiteAll.h>

#include <Inventor/nodes/SoSeparator.h>

#include <misc/qvSceneReader.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

namespace {

class AudioNode : public ::testing::Test {
  protected:
    // Runs once for the whole suite: a 3 s mono file and a 1 s stereo file at 44100 Hz are written
    // into one directory shared by every test.
    static void SetUpTestSuite()
    {
        qvTestInit();
        dir = new std::string(makeTempDir());
        ASSERT_TRUE(writeSoundFile(path("mono.wav"), 1, 44100, testSignal(3 * 44100, 1)));
        ASSERT_TRUE(writeSoundFile(path("stereo.wav"), 2, 44100, testSignal(44100, 2)));
    }
    static std::string path(const std::string &name) { return *dir + "/" + name; }

    void SetUp() override
    {
        // Every test renders into its own 32 × 32 window.
        window = std::make_unique<TestWindow>(32, 32);
        ASSERT_TRUE(window->isOpen());
    }
    void TearDown() override
    {
        if (root != nullptr)
            root->unref();
    }
    // Builds one separator holding, in order, the suite node, the clock T, the given data nodes
    // and the audio node A, then finds T and A by their DEF names.
    void read(const std::string &data)
    {
        root = readSceneString("#Inventor V2.1 ascii\n Separator { qvSuite {}\n DEF T qvTime {}\n " +
                               data + "\n DEF A qvAudio {} }\n");
        ASSERT_NE(root, nullptr);
        root->ref();
        clock = (qvTime *)SoNode::getByName("T");
        audio = (qvAudio *)SoNode::getByName("A");
        ASSERT_NE(clock, nullptr);
        ASSERT_NE(audio, nullptr);
    }
    // Renders at a scene time; answers what went to the error stream.
    std::string renderAt(double seconds, float speed = 0.0f)
    {
        // The speed field is assigned only when it differs from the wanted value.
        if (clock->speed.getValue() != speed)
            clock->speed = speed;
        clock->time = SbTime(seconds);
        testing::internal::CaptureStderr();
        // Everything the render prints to the error stream is captured and returned, so callers
        // can count warnings.
        window->render(root);
        return testing::internal::GetCapturedStderr();
    }
    Scrubber *engine() { return audio->getScrubber(); }

    static std::string *dir;
    std::unique_ptr<TestWindow> window;
    SoSeparator *root = nullptr;
    qvTime *clock = nullptr;
    qvAudio *audio = nullptr;
};
std::string *AudioNode::dir = nullptr;

// Must match the node's output byte for byte, spelling included.
const char *kPositioning = "WARNING! GLRender: Positioning of play position neccessary!\n";

TEST_F(AudioNode, CorrectsOnlyDriftAboveATenthOfASecond)
{
    read("qvData1RFloatFile { filename \"" + path("mono.wav") + "\" }");
    // First render at 2 s: the engine starts at 0, so it is moved to 2 × 44100 = 88200 with one
    // warning.
    std::string err = renderAt(2.0);
    EXPECT_EQ(countOccurrences(err, kPositioning), 1) << err;
    EXPECT_EQ(engine()->GetChannels(), 1);
    EXPECT_EQ(engine()->GetFilePos(), 88200);

    // A drift of 0.05 s is under the 0.1 s limit: no move and no warning.
    err = renderAt(2.05);
    EXPECT_EQ(err, "");
    EXPECT_EQ(engine()->GetFilePos(), 88200);

    // A drift of 0.2 s moves the engine to 2.2 × 44100 = 97020, and the next render moves it back
    // to 1.9 × 44100 = 83790.
    err = renderAt(2.2);
    EXPECT_EQ(engine()->GetFilePos(), 97020);
    err += renderAt(1.9);
    EXPECT_EQ(engine()->GetFilePos(), 83790);
    // The warning was printed once; the two later corrections are counted.
    err += flushWarningRepeats();
    EXPECT_EQ(countOccurrences(err, kPositioning), 0) << err;
    EXPECT_EQ(repeatCount(err, "WARNING! GLRender: Positioning of play position neccessary!"), 2) << err;
}

TEST_F(AudioNode, TimeZeroAlwaysPositionsAtFrameZero)
{
    read("qvData1RFloatFile { filename \"" + path("mono.wav") + "\" }");
    renderAt(1.0);
    // One second is 44100 frames.
    EXPECT_EQ(engine()->GetFilePos(), 44100);
    long commands = engine()->GetCommandCount();
    EXPECT_EQ(renderAt(0.0), "");
    EXPECT_EQ(engine()->GetFilePos(), 0);
    // Time 0 moves the engine to frame 0 without the warning, using exactly one command to the
    // engine.
    EXPECT_EQ(engine()->GetCommandCount(), commands + 1);
    // Playing: the position runs on between renders; time 0 brings it back.
    renderAt(0.0, 1.0f);
    EXPECT_EQ(engine()->GetSpeed(), 1.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    EXPECT_GT(engine()->GetFilePos(), 0);
    clock->time = SbTime::zero();
    testing::internal::CaptureStderr();
    window->render(root);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // After 120 ms of play, time 0 must bring the position back under 4410 frames, which is 0.1 s.
    EXPECT_LT(engine()->GetFilePos(), 2205 * 2);
}

TEST_F(AudioNode, SpeedFromTheSceneAndTimesPastTheEnd)
{
    read("qvData1RFloatFile { filename \"" + path("mono.wav") + "\" }");
    // The clock's speed, here backwards, is passed on to the engine.
    renderAt(1.0, -1.0f);
    EXPECT_EQ(engine()->GetSpeed(), -1.0);
    renderAt(1.0, 0.0f);
    EXPECT_EQ(engine()->GetSpeed(), 0.0);
    // 3.5 s in a 3 s file is 0.5 s into the loop: no correction needed.
    engine()->SetFileTime(0.5);
    EXPECT_EQ(renderAt(3.5), "");
}

TEST_F(AudioNode, ChangedFilenameReloads)
{
    read("DEF D qvData1RFloatFile { filename \"" + path("mono.wav") + "\" }");
    qvData1RFloatFile *data = (qvData1RFloatFile *)SoNode::getByName("D");
    renderAt(0.0);
    EXPECT_EQ(engine()->GetChannels(), 1);
    // Changing the filename makes the next render load the stereo file.
    data->filename = path("stereo.wav").c_str();
    data->data.setValue(0.0f); // the series itself keeps its samples
    data->data.setDefault(TRUE);
    renderAt(0.0);
    EXPECT_EQ(engine()->GetChannels(), 2);
    data->filename = path("mono.wav").c_str();
    renderAt(0.0);
    EXPECT_EQ(engine()->GetChannels(), 1);
    // Back on the mono file, the engine again holds all 3 × 44100 frames.
    EXPECT_EQ(engine()->GetFrameCount(), 3 * 44100);
}

TEST_F(AudioNode, RefusesOtherSeriesWithoutEndingTheProcess)
{
    const char *warning = "WARNING! GLRender:: Wrong class type of qvData node:qvData1RFloatFile\n"
                          "No audio playback! Only nodes of type 'qvData1RFloatFile' accepted!\n";
    // A series not read from a file is refused, so the engine is left with speed 0 and no
    // channels.
    read("qvData1RFloat { data [1, 2, 3] }");
    std::string err = renderAt(1.0, 1.0f);
    EXPECT_EQ(countOccurrences(err, warning), 1) << err;
    // Every frame refuses it again; the warning is counted, not repeated.
    err = renderAt(1.0, 1.0f);
    err += flushWarningRepeats();
    EXPECT_EQ(countOccurrences(err, warning), 0) << err;
    EXPECT_EQ(repeatCount(err, "WARNING! GLRender:: Wrong class type of qvData node:qvData1RFloatFile"), 1)
        << err;
    EXPECT_EQ(engine()->GetSpeed(), 0.0);
    EXPECT_EQ(engine()->GetChannels(), 0);
    // Ends the scene by hand before reading another; forgetWarnings lets the same warning print in
    // full once more.
    TearDown();
    qvDebug::forgetWarnings();
    // A file node wrapped in its own Separator draws the same refusal.
    read("Separator { qvData1RFloatFile { filename \"" + path("mono.wav") + "\" } }");
    EXPECT_EQ(countOccurrences(renderAt(1.0), warning), 1);
}

TEST_F(AudioNode, FileThatDoesNotLoadIsNotRetried)
{
    read("qvData1RFloatFile { data [0, 1] filename \"" + path("missing.wav") + "\" }");
    std::string err = renderAt(1.0);
    EXPECT_EQ(countOccurrences(err, "missing.wav\": can't stat.\n"), 1) << err;
    // The failed load is not tried again on the next render, so nothing is printed and no port is
    // open.
    EXPECT_EQ(renderAt(1.0), "");
    EXPECT_EQ(engine()->GetOpenPortCount(), 0);
}

// Content the device cannot play: reported once, the viewer goes on.
TEST_F(AudioNode, ContentTheDeviceRefusesIsReportedOnce)
{
    // The second case needs a file sampled at 2 MHz.
    ASSERT_TRUE(writeSoundFile(path("twoMHz.wav"), 1, 2000000, testSignal(4000, 1)));
    struct Case {
        const char *file;
        float ratio;
        int frames; // what the engine then has loaded
    } cases[] = {{"mono.wav", 100.0f, 3 * 44100}, {"twoMHz.wav", 1.0f, 0}};
    for (const Case &c : cases) {
        TearDown();
        read("qvData1RFloatFile { filename \"" + path(c.file) + "\" }");
        // In the first case, a ratio of 100 is set on the mono file.
        audio->IORateRatio = c.ratio;
        // Three renders while playing give one report only. Afterwards the ratio is back to 1, and
        // the frame count shows whether the file stayed loaded.
        std::string err = renderAt(0.5, 1.0f);
        err += renderAt(0.5, 1.0f) + renderAt(0.5, 1.0f);
        EXPECT_EQ(countOccurrences(err, ": audio library error\n"), 1) << c.file << "\n" << err;
        EXPECT_EQ(engine()->GetFrameCount(), c.frames) << c.file;
        EXPECT_DOUBLE_EQ(engine()->GetIORateRatio(), 1.0) << c.file;
    }
}

TEST_F(AudioNode, LongFileNamesWork)
{
    // A path of more than 274 characters: 120 for the directory and 154 for the file name.
    std::string deep = *dir + "/" + std::string(120, 'd');
    std::string name = deep + "/" + std::string(150, 'n') + ".wav";
    ASSERT_EQ(runProgram("mkdir -p '" + deep + "'").status, 0);
    ASSERT_TRUE(writeSoundFile(name, 2, 44100, testSignal(1000, 2)));
    read("qvData1RFloatFile { filename \"" + name + "\" }");
    renderAt(0.0);
    EXPECT_EQ(engine()->GetChannels(), 2);
    EXPECT_EQ(engine()->GetFrameCount(), 1000);
}

} // namespace

// A scene that is only read holds no audio thread: the scene library's
// reader drops the nodes of a damaged file without freeing them, and each
// would otherwise keep an engine running. The first render starts it; the
// scene's end ends it.
TEST_F(AudioNode, OnlyARenderedNodeHoldsAnAudioThread)
{
    const int before = threadCount();
    qvSceneReader::Options quiet;
    quiet.printReaderErrors = false;
    // Two damaged scenes: one with an unknown field in a later node, and one whose text ends
    // inside a node.
    for (const char *text : {"#Inventor V2.1 ascii\nSeparator { qvAudio { } Cube { noSuchField 1 } }\n",
                             "#Inventor V2.1 ascii\nSeparator { qvAudio { } Cube {\n"}) {
        const qvSceneReader::Result r = qvSceneReader::readBuffer(text, std::strlen(text), "damaged", quiet);
        EXPECT_FALSE(r.ok()) << text;
    }
    // After both reads, no audio thread is left running.
    EXPECT_EQ(settledThreadCount(before), before);

    read("qvData1RFloatFile { filename \"" + path("mono.wav") + "\" }");
    // Reading alone leaves the node without an engine and starts no thread.
    EXPECT_EQ(engine(), nullptr);
    EXPECT_EQ(threadCount(), before);
    renderAt(1.0);
    ASSERT_NE(engine(), nullptr);
    EXPECT_EQ(engine()->GetChannels(), 1);
    // The first render creates the engine and exactly one thread.
    EXPECT_EQ(threadCount(), before + 1);
    root->unref();
    // Cleared so that TearDown does not release the scene a second time.
    root = nullptr;
    EXPECT_EQ(settledThreadCount(before), before);
}
