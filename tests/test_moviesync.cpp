// Picture and sound of rendered movies in step: a click in the sound file
// passes "now" in the waveform on the frame whose sound holds the click.
// The waveform is one pixel wide with some hundred samples a column, so
// it is drawn as column spans (the renderer's own test draws a wide line).
#include "SoundFiles.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

const double kRate = 22050;
const int kFps = 30;
const int kWidth = 640, kHeight = 480;

// A scene that shows the waveform of the sound beside it, one second
// either side of "now" at the middle column, and plays it.
std::string writeScene(const std::string &dir)
{
    std::string path = dir + "/click.iv";
    FILE *f = std::fopen(path.c_str(), "w");
    if (f == nullptr)
        return "";
    std::fputs("#Inventor V2.1 ascii\nSeparator {\n qvSuite {}\n qvTime { speed 0 }\n"
               " OrthographicCamera { position 0 0 5 height 2.2 }\n"
               " LightModel { model BASE_COLOR }\n BaseColor { rgb 1 1 1 }\n"
               " qvData1RFloatFile { filename \"click.wav\" }\n"
               " qvLine { past 1 future 1 }\n qvAudio {}\n}\n",
               f);
    std::fclose(f);
    return path;
}

// Column of the tallest stroke in a frame (top row first, RGB); -1 where
// no column has one.
int spikeColumn(const unsigned char *rgb)
{
    int best = -1, bestCount = 40;
    for (int x = 0; x < kWidth; ++x) {
        int count = 0;
        for (int y = 0; y < kHeight; ++y) {
            const unsigned char *p = rgb + ((size_t)y * kWidth + x) * 3;
            if (p[0] > 128 && p[1] > 128 && p[2] > 128)
                ++count;
        }
        if (count > bestCount)
            best = x, bestCount = count;
    }
    return best;
}

TEST(MovieSync, ClickIsSeenAtNowOnTheFrameItIsHeard)
{
    const std::string dir = makeTempDir();
    // Three seconds of near silence with a click at 1.5 s.
    std::vector<float> sound((size_t)(3 * kRate), 0.0f);
    const size_t click = (size_t)(1.5 * kRate);
    for (size_t i = click; i < click + 3; ++i)
        sound[i] = 0.9f;
    ASSERT_TRUE(writeSoundFile(dir + "/click.wav", 1, kRate, sound));
    const std::string scene = writeScene(dir);
    ASSERT_FALSE(scene.empty());

    ProgramResult r = runProgram("cd '" + dir + "' && '" + binaryPath("qvRenderer") +
                                 "' -b -o sync.mov -t 1 -l 1 '" + scene + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string movie = dir + "/sync.mov";

    // The sound: one second from 1 s, the click half way.
    std::string raw = runProgram("ffmpeg -v error -i '" + movie + "' -map 0:a -f s16le -").out;
    std::vector<short> audio(raw.size() / 2);
    std::memcpy(audio.data(), raw.data(), audio.size() * 2);
    ASSERT_NEAR((double)audio.size(), kRate, 2);
    size_t loudest = 0;
    for (size_t i = 0; i < audio.size(); ++i)
        if (std::abs(audio[i]) > std::abs(audio[loudest]))
            loudest = i;
    ASSERT_GT(audio[loudest], 20000);
    const int heard = (int)(loudest * kFps / kRate);

    // The pictures: the click moves right to left through the middle.
    std::string video = runProgram("ffmpeg -v error -i '" + movie +
                                   "' -map 0:v -f rawvideo -pix_fmt rgb24 -").out;
    const size_t frameBytes = (size_t)kWidth * kHeight * 3;
    const int frames = (int)(video.size() / frameBytes);
    ASSERT_EQ(frames, 31);
    int seen = -1;
    double nearest = 1e9;
    int previous = kWidth;
    for (int n = 0; n < frames; ++n) {
        const int column =
            spikeColumn((const unsigned char *)video.data() + (size_t)n * frameBytes);
        ASSERT_GE(column, 0) << "frame " << n;
        EXPECT_LT(column, previous) << "frame " << n;
        previous = column;
        const double off = std::fabs(column + 0.5 - kWidth / 2.0);
        if (off < nearest)
            nearest = off, seen = n;
    }
    EXPECT_EQ(seen, heard);
    EXPECT_EQ(heard, 15);
    // One frame moves the click a thirtieth of a second: some seven
    // pixels; at "now" it stands within a pixel or two of the middle.
    EXPECT_LT(nearest, 2.5);
}

} // namespace
