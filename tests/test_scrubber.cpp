// The scrubbing engine heard through the paced recording device, and the
// audio-port layer over ALSA.
#include "SoundFiles.h"
#include "TestSupport.h"

#include <audio/audio.h>
#include <nodes/qvAudio/Scrubber.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <sys/stat.h>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Truncates to whole microseconds, so 0.6 becomes 600000 µs.
void sleepSeconds(double s)
{
    std::this_thread::sleep_for(std::chrono::microseconds((long)(s * 1e6)));
}

// Threads of this process.
long fileFrames(const std::string &path, int channels)
{
    // Gives the number of whole frames in a raw float recording. It divides the byte size by the
    // size of one interleaved frame, so with 4-byte floats a stereo file of 8000 bytes gives 1000
    // frames and any partial trailing frame is dropped. A file that does not exist yet counts as 0
    // frames, which lets tests check that nothing was recorded.
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return 0;
    return (long)(st.st_size / (off_t)(sizeof(float) * channels));
}

// The sound files are written once for the whole suite and shared by all tests. Each test gets its
// own recording file by pointing QV_AUDIO_DEVICE at it before creating an engine.
class ScrubberTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        // Created once per suite, so every test resolves file names against the same temporary
        // directory.
        dir = new std::string(makeTempDir());
        // stereo.wav holds kFrames, 3 s at 44100 Hz. Checks index the signal with k % kFrames, so
        // recordings that run past the file's end are compared with its start.
        ASSERT_TRUE(writeSoundFile(file("stereo.wav"), 2, 44100, testSignal(kFrames, 2)));
        // 2 s at 48000 Hz, or 96000 frames. It shows that queue and block sizes follow the file
        // rate and that 1.5 s maps to frame 72000.
        ASSERT_TRUE(writeSoundFile(file("mono48k.wav"), 1, 48000, testSignal(2 * 48000, 1)));
        // Each channel of the wide files holds a constant, so a port's recording shows which file
        // channels it carries. 4410 frames is 0.1 s.
        for (int channels : {12, 16}) {
            std::vector<float> s(4410 * (size_t)channels);
            // i % channels is the channel of interleaved sample i. With 16 channels, sample 17 is
            // channel 1 and holds 2/32 = 0.0625.
            for (size_t i = 0; i < s.size(); ++i)
                s[i] = (float)(i % (size_t)channels + 1) / 32.0f; // channel c holds (c + 1) / 32
            ASSERT_TRUE(writeSoundFile(file("ch" + std::to_string(channels) + ".wav"), channels,
                                       44100, s));
        }
    }
    void SetUp() override
    {
        // The static counter gives every SetUp call a fresh path (rec1.raw, rec2.raw, …),
        // including the repeated calls inside WideFilesUsePortsOfEightChannels, so no recording
        // mixes with an earlier one.
        static int n = 0;
        record = *dir + "/rec" + std::to_string(++n) + ".raw";
        useDevice("paced:" + record);
    }
    // After each test the device is pointed at a paced sink writing to /dev/null, so no engine
    // created later writes into this test's recording.
    void TearDown() override { setenv("QV_AUDIO_DEVICE", "paced:/dev/null", 1); }
    // The overwrite flag of 1 replaces any earlier spec. Tests call this before creating the
    // engine that should use the device.
    void useDevice(const std::string &spec) { setenv("QV_AUDIO_DEVICE", spec.c_str(), 1); }
    static std::string file(const std::string &name) { return *dir + "/" + name; }

    // 3 × 44100 = 132300 frames.
    static constexpr long kFrames = 3 * 44100;
    static std::string *dir;
    std::string record;
};
std::string *ScrubberTest::dir = nullptr;

TEST_F(ScrubberTest, SpeedOnePlaysFileInRealTime)
{
    auto s = std::make_unique<Scrubber>();
    // SetSpeed returns 1 when the value changes; the default speed is 0, as
    // UnchangedSpeedOrPositionSendsNothing shows. Setting it before loading means playback starts
    // once the file opens.
    EXPECT_EQ(s->SetSpeed(1.0), 1);
    Clock::time_point start = Clock::now();
    s->ReinitSound(file("stereo.wav").c_str());
    // The queue is 0.1 s at the file rate (4410 frames) and a block is half of that (2205 frames).
    EXPECT_EQ(s->GetQueueFrames(), 4410);
    EXPECT_EQ(s->GetBlockFrames(), 2205);
    EXPECT_EQ(s->GetOpenPortCount(), 1);
    sleepSeconds(0.6);
    // Read before destroying the engine. Destroying it ends playback, so the recording is complete
    // before it is read.
    long played = s->GetFilePos();
    s.reset();
    double elapsed = std::chrono::duration<double>(Clock::now() - start).count();

    std::vector<float> rec = readFloats(record);
    long frames = (long)rec.size() / 2;
    // The device consumes at 44 100 frames a second; the queue and one
    // computed block run ahead of it.
    EXPECT_GE(frames, (long)(0.5 * 44100));
    // The bound is the frames consumed in the elapsed time plus the queue and one block that may
    // be ahead. For example, 0.62 s gives 27342 + 4410 + 2205 = 33957.
    EXPECT_LE(frames, (long)(elapsed * 44100) + 4410 + 2205);
    // The file position can lead what the device has recorded by up to a block plus the queue.
    EXPECT_NEAR(played, frames, 2205 + 4410);
    // Every recorded frame must match the file from frame 0 on, so no frame was dropped, repeated
    // or inserted before the end.
    for (long k = 0; k < frames; ++k)
        for (int c = 0; c < 2; ++c)
            ASSERT_NEAR(rec[(size_t)(k * 2 + c)], testSample(k % kFrames, c), 2e-6) << k;
}

TEST_F(ScrubberTest, SpeedZeroHoldsTheLastFrame)
{
    auto s = std::make_unique<Scrubber>();
    s->SetSpeed(1.0);
    s->ReinitSound(file("stereo.wav").c_str());
    sleepSeconds(0.25);
    s->SetSpeed(0.0);
    // Frames recorded when the speed went to zero; this is the reference for where the held run
    // may begin.
    long atCommand = fileFrames(record, 2);
    long position = s->GetFilePos();
    sleepSeconds(0.25);
    // With speed 0 the file position stays frozen.
    EXPECT_EQ(s->GetFilePos(), position);
    s.reset();

    std::vector<float> rec = readFloats(record);
    long frames = (long)rec.size() / 2;
    // The recording keeps growing by more than a queue after the command. The device goes on
    // playing the held frame rather than stopping.
    ASSERT_GT(frames, atCommand + 4410);
    // The held run starts at a block boundary, within one block of the command.
    long h = frames - 1;
    // Walks back from the end while each frame equals the one after it in both channels, stopping
    // at 0 so index -1 is never read.
    while (h > 0 && rec[(size_t)(h - 1) * 2] == rec[(size_t)h * 2] &&
           rec[(size_t)(h - 1) * 2 + 1] == rec[(size_t)h * 2 + 1])
        --h;
    // rec[h] is the last computed frame; everything after it repeats it.
    EXPECT_LE(h, atCommand + 2205);
    // rec[h] ends a block, so h + 1 is a multiple of 2205. For example, h = 13229 gives 13230 = 6
    // × 2205.
    EXPECT_EQ((h + 1) % 2205, 0) << h;
    // The held frame is the file's own sample h, so playback up to the hold was unbroken from the
    // start.
    EXPECT_NEAR(rec[(size_t)h * 2], testSample(h, 0), 2e-6);
}

TEST_F(ScrubberTest, PositionChangeTakesEffectWithinOneBlock)
{
    auto s = std::make_unique<Scrubber>();
    s->SetSpeed(1.0);
    s->ReinitSound(file("stereo.wav").c_str());
    sleepSeconds(0.2);
    const long target = 100000;
    // 100000 lies inside the 132300-frame file, so the new position plays real samples.
    EXPECT_EQ(s->SetFilePos(target), 1);
    long atCommand = fileFrames(record, 2);
    sleepSeconds(0.2);
    s.reset();

    std::vector<float> rec = readFloats(record);
    long frames = (long)rec.size() / 2;
    long jump = -1;
    // Searches one block either side of the frame count at the command for the first frame
    // matching the target in both channels. k >= 0 guards against a command that comes early in
    // the recording.
    for (long k = atCommand - 2205; k <= atCommand + 2205 && k < frames; ++k)
        if (k >= 0 && std::fabs(rec[(size_t)k * 2] - testSample(target, 0)) < 2e-6 &&
            std::fabs(rec[(size_t)k * 2 + 1] - testSample(target, 1)) < 2e-6) {
            jump = k;
            break;
        }
    ASSERT_GE(jump, 0) << "the new position never played";
    EXPECT_GE(jump, atCommand - 2205);
    // Every frame after the jump follows the file from the target onward, so the change was clean
    // and playback ran on at speed 1.
    for (long k = jump; k < frames; ++k)
        ASSERT_NEAR(rec[(size_t)k * 2], testSample(target + k - jump, 0), 2e-6) << k;
}

TEST_F(ScrubberTest, UnchangedSpeedOrPositionSendsNothing)
{
    Scrubber s;
    s.ReinitSound(file("mono48k.wav").c_str());
    // The baseline is taken after loading, so only the setter calls below are counted.
    long commands = s.GetCommandCount();
    // Speed 0, position 0 and ratio 1 are already in force after loading, so these calls return 0
    // and send no command.
    EXPECT_EQ(s.SetSpeed(0.0), 0);
    EXPECT_EQ(s.SetFilePos(0), 0);
    EXPECT_EQ(s.SetIORateRatio(1.0), 0);
    EXPECT_EQ(s.GetCommandCount(), commands);
    // 1.5 s × 48000 Hz = 72000 frames. A repeat of the same time then returns 0.
    EXPECT_EQ(s.SetFileTime(1.5), 1);
    EXPECT_EQ(s.GetFilePos(), 72000);
    EXPECT_DOUBLE_EQ(s.GetFileTime(), 1.5);
    EXPECT_EQ(s.SetFileTime(1.5), 0);
    EXPECT_EQ(s.SetSpeed(-1.0), 1);
    EXPECT_EQ(s.GetSpeed(), -1.0);
    // Exactly two commands were sent: the new file time and the new speed.
    EXPECT_EQ(s.GetCommandCount(), commands + 2);
    // At 48000 Hz the queue is 0.1 s (4800 frames) and a block is half of that (2400 frames).
    EXPECT_EQ(s.GetQueueFrames(), 4800);
    EXPECT_EQ(s.GetBlockFrames(), 2400);
}

TEST_F(ScrubberTest, WideFilesUsePortsOfEightChannels)
{
    struct Case {
        int channels, ports;
        const char *printed;
    } cases[] = {{16, 2, "setting up 2 ports\n"}, {12, 1, ""}, {2, 1, ""}};
    for (const Case &c : cases) {
        // Calling SetUp again gives each case a fresh recording path and device spec.
        SetUp();
        auto s = std::make_unique<Scrubber>();
        s->SetSpeed(1.0);
        testing::internal::CaptureStdout();
        s->ReinitSound(file(c.channels == 2 ? "stereo.wav" : "ch" + std::to_string(c.channels) + ".wav").c_str());
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed) << c.channels;
        EXPECT_EQ(s->GetPortCount(), c.ports);
        EXPECT_EQ(s->GetOpenPortCount(), c.ports);
        sleepSeconds(0.15);
        s.reset();
        // The stereo case checks only the port counts; its recording is not examined.
        if (c.channels == 2)
            continue;
        // 16 / 2 gives 8 channels per port; 12 / 1 gives 12.
        int perPort = c.channels / c.ports;
        for (int p = 0; p < c.ports; ++p) {
            // The first port records to the test's path and later ports add ".1", ".2" and so on.
            std::string path = p == 0 ? record : record + "." + std::to_string(p);
            std::vector<float> rec = readFloats(path);
            // Each port recorded more than 4410 frames, the length of the wide files.
            ASSERT_GT(rec.size(), (size_t)perPort * 4410) << path;
            ASSERT_EQ(rec.size() % (size_t)perPort, 0u);
            // Port p carries channels p * 8 ...; the ports start aligned
            // (the first port's leading silence is what aligns them).
            size_t last = rec.size() - (size_t)perPort;
            // For example, port 1 channel 0 of the 16-channel file must hold file channel 8, (8 +
            // 1) / 32 = 0.28125.
            for (int ch = 0; ch < perPort; ++ch)
                EXPECT_NEAR(rec[last + (size_t)ch], (float)(p * perPort + ch + 1) / 32.0f, 1e-6)
                    << "port " << p << " channel " << ch;
        }
    }
}

TEST_F(ScrubberTest, DeviceRateReadBackKeepsRealTime)
{
    // The device spec fixes the device at 48000 Hz, so a stereo file at 44100 Hz is played through
    // a ratio of 48000/44100.
    useDevice("paced,rate=48000:" + record);
    auto s = std::make_unique<Scrubber>();
    s->SetSpeed(1.0);
    s->ReinitSound(file("stereo.wav").c_str());
    // Output rate over file rate, as SetIORateRatio takes it.
    EXPECT_DOUBLE_EQ(s->GetIORateRatio(), 48000.0 / 44100.0);
    // The block size stays 2205 frames of the file, whatever the device rate.
    EXPECT_EQ(s->GetBlockFrames(), 2205);
    EXPECT_EQ(s->SetOutputRate(44100), 0); // asked for already
    // 96000 is a new request and returns 1, but the device keeps 48000, as the unchanged ratio on
    // the next line shows.
    EXPECT_EQ(s->SetOutputRate(96000), 1);
    EXPECT_DOUBLE_EQ(s->GetIORateRatio(), 48000.0 / 44100.0);
    EXPECT_EQ(s->SetIORateRatio(48000.0 / 44100.0), 0); // the ratio in force
    Clock::time_point start = Clock::now();
    // The file position advances at the file rate. 0.5 s should give about 22050 frames, within a
    // block plus 1000.
    long before = s->GetFilePos();
    sleepSeconds(0.5);
    long advanced = s->GetFilePos() - before;
    double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    // Real time in file frames, give or take a block.
    EXPECT_NEAR((double)advanced, elapsed * 44100, 2205 + 1000);
    // A device that takes every rate follows a new ratio.
    s.reset();
    // A separate recording path for the second engine, on a device with no fixed rate.
    useDevice("paced:" + record + ".free");
    s = std::make_unique<Scrubber>();
    s->ReinitSound(file("stereo.wav").c_str());
    EXPECT_DOUBLE_EQ(s->GetIORateRatio(), 1.0);
    EXPECT_EQ(s->SetIORateRatio(2.0), 1);
    EXPECT_DOUBLE_EQ(s->GetIORateRatio(), 2.0);
    EXPECT_EQ(s->SetIORateRatio(2.0), 0);
    // 88200 = 2 × 44100 is the rate the ratio of 2.0 already asked for, so nothing is sent.
    EXPECT_EQ(s->SetOutputRate(88200), 0);
}

TEST_F(ScrubberTest, RateTheDeviceRefusesIsReportedOnceAndPlaybackGoesOn)
{
    auto s = std::make_unique<Scrubber>();
    s->SetSpeed(1.0);
    // ReinitSound returns 1 when the file was loaded and its ports opened.
    ASSERT_EQ(s->ReinitSound(file("stereo.wav").c_str()), 1);
    testing::internal::CaptureStderr();
    // A ratio of 100 asks for 4410000 Hz. The device refuses, the call returns -1 and the library
    // error is printed.
    EXPECT_EQ(s->SetIORateRatio(100.0), -1);
    EXPECT_EQ(s->SetIORateRatio(100.0), 0); // not asked again
    std::string err = testing::internal::GetCapturedStderr();
    // The error is printed once for the two identical requests.
    EXPECT_EQ(countOccurrences(err, ": audio library error\n"), 1) << err;
    EXPECT_NE(err.find("Call: ("), std::string::npos) << err;
    // The refused ratio is not kept; the ratio stays 1.0.
    EXPECT_DOUBLE_EQ(s->GetIORateRatio(), 1.0);
    long before = s->GetFilePos();
    sleepSeconds(0.3);
    // About 13230 frames should pass in 0.3 s; more than a queue proves playback went on.
    EXPECT_GT(s->GetFilePos() - before, 4410);
}

TEST_F(ScrubberTest, FileTheDeviceCannotTakeIsReportedAndNotPlayed)
{
    const std::string name = file("twoMHz.wav");
    // 20000 frames at 2 MHz is 0.01 s, a rate the paced device refuses.
    ASSERT_TRUE(writeSoundFile(name, 1, 2000000, testSignal(20000, 1)));
    auto s = std::make_unique<Scrubber>();
    s->SetSpeed(1.0);
    testing::internal::CaptureStderr();
    // ReinitSound returns 0 when the file is not played.
    EXPECT_EQ(s->ReinitSound(name.c_str()), 0);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Scrubber.cpp: audio library error\nCall: ("), std::string::npos) << err;
    EXPECT_NE(err.find("\"" + name + "\": the audio device does not take it; not played."),
              std::string::npos) << err;
    // After the refusal no port is open and the engine reports no frames and time 0.
    EXPECT_EQ(s->GetOpenPortCount(), 0);
    EXPECT_EQ(s->GetFrameCount(), 0);
    EXPECT_EQ(s->GetFileTime(), 0.0);
    sleepSeconds(0.05);
    // Nothing was recorded. A recording file that was never created also counts as 0 frames.
    EXPECT_EQ(fileFrames(record, 1), 0);
    // The engine stays usable.
    EXPECT_EQ(s->ReinitSound(file("stereo.wav").c_str()), 1);
    EXPECT_EQ(s->GetOpenPortCount(), 1);
}

// A device whose queue is shorter than a block still plays every frame in
// order, in real time.
TEST_F(ScrubberTest, QueueShorterThanABlockStillPlays)
{
    // The device queue of 1000 frames is shorter than one 2205-frame block.
    useDevice("paced,queue=1000:" + record);
    auto s = std::make_unique<Scrubber>();
    s->SetSpeed(1.0);
    Clock::time_point start = Clock::now();
    ASSERT_EQ(s->ReinitSound(file("stereo.wav").c_str()), 1);
    EXPECT_EQ(s->GetOpenPortCount(), 1);
    sleepSeconds(0.4);
    s.reset();
    double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    std::vector<float> rec = readFloats(record);
    long frames = (long)rec.size() / 2;
    // At least 0.3 s of audio in the 0.4 s slept.
    EXPECT_GE(frames, (long)(0.3 * 44100));
    // The bound allows the device's queue of 1000 frames plus one block ahead of real time.
    EXPECT_LE(frames, (long)(elapsed * 44100) + 1000 + 2205);
    // Only channel 0 is compared, frame by frame in order.
    for (long k = 0; k < frames; ++k)
        ASSERT_NEAR(rec[(size_t)(k * 2)], testSample(k % kFrames, 0), 2e-6) << k;
}

// Callers on several threads at once, as an interface thread and a
// rendering thread are: no deadlock, every command carried out.
TEST_F(ScrubberTest, CommandsFromSeveralThreadsAtOnce)
{
    auto s = std::make_unique<Scrubber>();
    ASSERT_EQ(s->ReinitSound(file("stereo.wav").c_str()), 1);
    std::atomic<bool> done(false);
    // Polls every 100 ms for up to 600 polls (60 s). If the callers have not finished by then,
    // _Exit ends the process at once without running destructors, so a deadlock fails the run
    // instead of hanging it.
    std::thread watchdog([&done] {
        for (int i = 0; i < 600 && !done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!done) {
            std::fprintf(stderr, "commands from two threads did not complete in 60 s\n");
            std::_Exit(1);
        }
    });
    const long before = s->GetCommandCount();
    const int perThread = 300;
    // Thread a sets speeds 1 and 2 and positions 1000 + i; thread b sets speeds 3 and 4 and
    // positions 3000 + i. Each call therefore brings a new value, which gives at least 2 × 300 =
    // 600 commands.
    auto send = [&](double base) {
        for (int i = 0; i < perThread; ++i) {
            s->SetSpeed(base + (i % 2));
            s->SetFilePos((long)(base * 1000) + i);
            (void)s->GetFileTime();
        }
    };
    std::thread a(send, 1.0), b(send, 3.0);
    // Polls the getters while the writers run, until done is set.
    std::thread reader([&] {
        while (!done) {
            (void)s->GetFilePos();
            (void)s->GetIORateRatio();
            (void)s->GetOpenPortCount();
        }
    });
    a.join();
    b.join();
    // Set only after both writers have joined, which ends the reader and stops the watchdog from
    // firing.
    done = true;
    reader.join();
    watchdog.join();
    // Each call changed speed and position (the values alternate).
    EXPECT_GE(s->GetCommandCount() - before, 2 * perThread);
    EXPECT_EQ(s->GetOpenPortCount(), 1);
}

TEST_F(ScrubberTest, FailedLoadPlaysNothingAndStaysUsable)
{
    auto s = std::make_unique<Scrubber>();
    s->SetSpeed(1.0);
    testing::internal::CaptureStderr();
    s->ReinitSound(file("missing.wav").c_str());
    // A missing file gives exactly this one line on stderr.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "\"" + file("missing.wav") + "\": can't stat.\n");
    EXPECT_EQ(s->GetOpenPortCount(), 0);
    // Without a loaded file the setters still take new values and report the change.
    EXPECT_EQ(s->SetFilePos(100), 1);
    EXPECT_EQ(s->SetSpeed(2.0), 1);
    EXPECT_EQ(s->GetFileTime(), 0.0);
    sleepSeconds(0.05);
    // Nothing was recorded while no file was loaded.
    EXPECT_EQ(fileFrames(record, 2), 0);
    s->ReinitSound(file("stereo.wav").c_str());
    EXPECT_EQ(s->GetOpenPortCount(), 1);
    sleepSeconds(0.05);
    s.reset();
    // Frames exist only once the second load has played.
    EXPECT_GT(fileFrames(record, 2), 0);
}

TEST_F(ScrubberTest, FilesBeyondTheEnginesRangeAreNotPlayed)
{
    struct Case {
        int channels;
        double rate;
        const char *message;
    } cases[] = {{40, 44100, "40 channels are more than 4 ports of 8; not played.\n"},
                 {1, 15, "a rate of 15 Hz is too low to play; not played.\n"}};
    for (const Case &c : cases) {
        std::string name = file("range" + std::to_string(c.channels) + ".wav");
        ASSERT_TRUE(writeSoundFile(name, c.channels, c.rate, testSignal(100, c.channels)));
        Scrubber s;
        s.SetSpeed(1.0);
        testing::internal::CaptureStderr();
        s.ReinitSound(name.c_str());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "\"" + name + "\": " + c.message);
        EXPECT_EQ(s.GetOpenPortCount(), 0);
        // The position can still be set after the refusal.
        EXPECT_EQ(s.SetFilePos(10), 1);
    }
}

TEST_F(ScrubberTest, MissingDeviceSkipsPlayback)
{
    // The spec names no device, so opening the port fails.
    useDevice("qv_no_such_device");
    auto s = std::make_unique<Scrubber>();
    s->SetSpeed(1.0);
    testing::internal::CaptureStderr();
    s->ReinitSound(file("stereo.wav").c_str());
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("error opening port: "), std::string::npos) << err;
    EXPECT_NE(err.find("qv_no_such_device"), std::string::npos) << err;
    EXPECT_EQ(s->GetOpenPortCount(), 0);
    // Without a port the position is still taken and read back as set.
    EXPECT_EQ(s->SetFilePos(1000), 1);
    EXPECT_EQ(s->GetFilePos(), 1000);
}

TEST_F(ScrubberTest, DestroyingWhilePlayingEndsTheThread)
{
    // A first engine starts whatever helper threads the runtime keeps.
    std::make_unique<Scrubber>().reset();
    // Its own thread may be listed for a moment after its join: the count
    // once it has stood still for a fifth of a second.
    int threadsBefore = threadCount();
    // Polls every 20 ms until the count has stayed the same for 10 polls in a row (0.2 s), giving
    // up after 200 polls (4 s).
    for (int still = 0, i = 0; still < 10 && i < 200; ++i) {
        usleep(20000);
        const int now = threadCount();
        still = now == threadsBefore ? still + 1 : 0;
        threadsBefore = now;
    }
    // The engine before may still be listed for a moment after its join.
    for (int i = 0; i < 3; ++i) {
        auto s = std::make_unique<Scrubber>();
        // While an engine exists, the settled count is one above the baseline. The previous
        // iteration's engine was destroyed while playing at speed 2.5.
        EXPECT_EQ(settledThreadCount(threadsBefore + 1), threadsBefore + 1);
        s->SetSpeed(2.5);
        s->ReinitSound(file("stereo.wav").c_str());
        sleepSeconds(0.02);
    }
    {
        // Even an engine that never loads a file adds one thread.
        Scrubber idle; // never loaded
        EXPECT_EQ(settledThreadCount(threadsBefore + 1), threadsBefore + 1);
    }
    // With every engine destroyed, the count returns to the baseline.
    EXPECT_EQ(settledThreadCount(threadsBefore), threadsBefore);
    // Nothing plays into the device once the engines are gone.
    const long frames = fileFrames(record, 2);
    EXPECT_GT(frames, 0);
    sleepSeconds(0.15);
    // The recording size is unchanged 0.15 s later.
    EXPECT_EQ(fileFrames(record, 2), frames);
}

// The port layer over ALSA, through a file PCM over the null device.
TEST_F(ScrubberTest, AlsaFilePortWritesFloatFrames)
{
    std::string raw = *dir + "/alsa.raw";
    // The device spec makes the ALSA output write raw samples to the file raw.
    useDevice("file:'" + raw + "',raw");
    ALpv pv;
    pv.param = AL_RATE;
    // The rate is passed in fixed point through alDoubleToFixed and set on the default output
    // before the port opens.
    pv.value.ll = alDoubleToFixed(44100.0);
    ASSERT_EQ(alSetParams(AL_DEFAULT_OUTPUT, &pv, 1), 0);
    ALconfig config = alNewConfig();
    ASSERT_EQ(alSetChannels(config, 2), 0);
    ASSERT_EQ(alSetSampFmt(config, AL_SAMPFMT_FLOAT), 0);
    ASSERT_EQ(alSetFloatMax(config, 1.0), 0);
    ASSERT_EQ(alSetQueueSize(config, 4410), 0);
    ALport port = alOpenPort("Output Port", "w", config);
    ASSERT_NE(port, nullptr) << alGetErrorString(errno);
    alFreeConfig(config);
    ASSERT_EQ(alGetParams(AL_DEFAULT_OUTPUT, &pv, 1), 0);
    EXPECT_DOUBLE_EQ(alFixedToDouble(pv.value.ll), 44100.0);
    EXPECT_GE(alGetFD(port), 0);
    EXPECT_EQ(alSetFillPoint(port, 2205), 0);
    std::vector<float> frames = testSignal(3000, 2);
    // 3000 signal frames and 100 zero frames bring the port's frame number to 3100.
    ASSERT_EQ(alWriteFrames(port, frames.data(), 3000), 0);
    ASSERT_EQ(alZeroFrames(port, 100), 0);
    stamp_t msc = 0, ust = 0;
    EXPECT_EQ(alGetFrameNumber(port, &msc), 0);
    EXPECT_EQ(msc, 3100);
    EXPECT_EQ(alGetFrameTime(port, &msc, &ust), 0);
    // The frame time carries a positive system timestamp.
    EXPECT_GT(ust, 0);
    ASSERT_EQ(alClosePort(port), 0);

    std::vector<float> rec = readFloats(raw);
    // The file holds exactly 3100 stereo frames, or 6200 floats. The signal part must match bit
    // for bit.
    ASSERT_EQ(rec.size(), 3100u * 2);
    for (size_t i = 0; i < frames.size(); ++i)
        ASSERT_EQ(rec[i], frames[i]) << i;
    for (size_t i = frames.size(); i < rec.size(); ++i)
        ASSERT_EQ(rec[i], 0.0f);
}

TEST_F(ScrubberTest, PortErrorsCarryTheirText)
{
    ALconfig config = alNewConfig();
    // A channel count of 0 is rejected with a negative return and errno set to AL_BAD_CHANNELS.
    EXPECT_LT(alSetChannels(config, 0), 0);
    EXPECT_EQ(errno, AL_BAD_CHANNELS);
    EXPECT_LT(alSetQueueSize(config, 0), 0);
    // The error text names the rejected value.
    EXPECT_STREQ(alGetErrorString(errno), "bad queue size 0");
    // Opening with this config returns no port.
    EXPECT_EQ(alOpenPort("x", "r", config), nullptr);
    alFreeConfig(config);
}

} // namespace
