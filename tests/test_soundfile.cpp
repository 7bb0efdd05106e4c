// The sound-file layer: samples as the audio-file library maps them, read
// directly or through the library; mixing, resampling, 16-bit delivery,
// seeking; and a real-time reader that allocates nothing while it plays.
#include "SoundFiles.h"
#include "TestSupport.h"

#include <dmedia/dmedia.h>
#include <nodes/qvAudio/RingSound.h>
#include <soundfile/qvSoundFile.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <new>

#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

// Counts every operator new of the process (the audio-file library's
// included), for the allocation test.
static std::atomic<long> newCount{0};
void *operator new(std::size_t n)
{
    ++newCount;
    if (void *p = std::malloc(n == 0 ? 1 : n))
        return p;
    throw std::bad_alloc();
}
void *operator new[](std::size_t n) { return operator new(n); }
void *operator new(std::size_t n, const std::nothrow_t &) noexcept
{
    ++newCount;
    return std::malloc(n == 0 ? 1 : n);
}
void *operator new[](std::size_t n, const std::nothrow_t &t) noexcept { return operator new(n, t); }
void operator delete(void *p, const std::nothrow_t &) noexcept { std::free(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { std::free(p); }
void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t) noexcept { std::free(p); }

namespace {

class SoundFileLayer : public ::testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        dir = new std::string(makeTempDir());
        // One stereo signal in the layouts sox writes.
        sox("-n -r 22050 -c 2 " + path("source.wav") + " synth 0.5 sine 300 sine 1100 gain -1");
        for (const char *f : {"u8.wav -e unsigned -b 8", "s16.aiff -b 16", "s24.wav -b 24",
                              "s32.aiff -e signed -b 32", "f32.wav -e float -b 32",
                              "f64.wav -e float -b 64", "s16.au -b 16", "s8.aiff -b 8"}) {
            std::string spec = f;
            std::string name = spec.substr(0, spec.find(' '));
            sox(path("source.wav") + " " + spec.substr(spec.find(' ') + 1) + " " + path(name));
        }
    }
    static void sox(const std::string &args)
    {
        ProgramResult r = runProgram("sox " + args);
        ASSERT_EQ(r.status, 0) << args << "\n" << r.err;
    }
    static std::string path(const std::string &name) { return *dir + "/" + name; }

    // The audio-file library's own float frames of a file.
    static std::vector<float> libraryFrames(const std::string &file, int *channels)
    {
        AFfilehandle h = afOpenFile(file.c_str(), "r", AF_NULL_FILESETUP);
        if (h == AF_NULL_FILEHANDLE)
            return {};
        afSetVirtualSampleFormat(h, AF_DEFAULT_TRACK, AF_SAMPFMT_FLOAT, 32);
        *channels = afGetChannels(h, AF_DEFAULT_TRACK);
        long frames = (long)afGetFrameCount(h, AF_DEFAULT_TRACK);
        std::vector<float> v((size_t)(frames * *channels));
        int got = afReadFrames(h, AF_DEFAULT_TRACK, v.data(), (int)frames);
        v.resize((size_t)(std::max(got, 0) * *channels));
        afCloseFile(h);
        return v;
    }
    static std::string *dir;
};
std::string *SoundFileLayer::dir = nullptr;

TEST_F(SoundFileLayer, SamplesAsTheLibraryMapsThemInEveryLayout)
{
    for (const char *name : {"u8.wav", "s8.aiff", "s16.aiff", "s24.wav", "s32.aiff", "f32.wav",
                             "f64.wav", "s16.au"}) {
        int channels = 0;
        std::vector<float> expected = libraryFrames(path(name), &channels);
        ASSERT_EQ(channels, 2) << name;
        ASSERT_EQ(expected.size(), 11025u * 2) << name;
        std::unique_ptr<qvSoundFile> f(qvSoundFile::open(path(name).c_str()));
        ASSERT_NE(f, nullptr) << name;
        EXPECT_EQ(f->getFrameCount(), 11025) << name;
        EXPECT_EQ(f->getRate(), 22050.0) << name;
        // Read in two pieces around a seek back, as the reader does.
        std::vector<float> got(expected.size());
        ASSERT_EQ(f->seekFrame(6000), 6000);
        ASSERT_EQ(f->readFrames(got.data() + 6000 * 2, 6000), 11025 - 6000) << name;
        ASSERT_EQ(f->seekFrame(0), 0);
        ASSERT_EQ(f->readFrames(got.data(), 6000), 6000) << name;
        for (size_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ(got[i], expected[i]) << name << " sample " << i;
    }
}

TEST_F(SoundFileLayer, MixingResamplingAndSixteenBits)
{
    int channels = 0;
    std::vector<float> stereo = libraryFrames(path("s16.aiff"), &channels);
    std::unique_ptr<qvSoundFile> f(qvSoundFile::open(path("s16.aiff").c_str()));
    ASSERT_NE(f, nullptr);
    std::vector<float> head(100 * 2);
    ASSERT_EQ(f->readFrames(head.data(), 100), 100); // directly, then through the library
    ASSERT_EQ(f->setVirtualChannels(1), 0);
    EXPECT_EQ(f->getVirtualChannels(), 1);
    std::vector<float> mono(11025);
    ASSERT_EQ(f->readFrames(mono.data(), 11025), 11025 - 100);
    for (int i = 0; i < 11025 - 100; ++i)
        ASSERT_NEAR(mono[(size_t)i], 0.5f * (stereo[(size_t)(i + 100) * 2] + stereo[(size_t)(i + 100) * 2 + 1]), 1e-6) << i;

    ASSERT_EQ(f->setVirtualRate(1000.0), 0);
    EXPECT_EQ(f->getVirtualFrameCount(), 500);
    ASSERT_EQ(f->seekFrame(0), 0);
    std::vector<float> slow(600);
    EXPECT_EQ(f->readFrames(slow.data(), 600), 500);
    EXPECT_EQ(f->readFrames(slow.data(), 600), 0);
    // 16-bit frames are the float frames rounded to the 16-bit grid.
    ASSERT_EQ(f->seekFrame(250), 250);
    std::vector<float> floats(10);
    ASSERT_EQ(f->readFrames(floats.data(), 10), 10);
    ASSERT_EQ(f->setVirtualSampleFormat(qvSoundFile::INT16), 0);
    EXPECT_EQ(f->getVirtualFrameSize(), 2);
    ASSERT_EQ(f->seekFrame(250), 250);
    short shorts[10];
    ASSERT_EQ(f->readFrames(shorts, 10), 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_NEAR(shorts[i], floats[(size_t)i] * 32768.0f, 0.51f) << i;
}

TEST_F(SoundFileLayer, FailuresAreRecorded)
{
    EXPECT_EQ(qvSoundFile::open(path("missing.wav").c_str()), nullptr);
    int number = 0;
    EXPECT_STRNE(dmGetError(&number, nullptr), "");
    EXPECT_NE(number, 0);
    std::unique_ptr<qvSoundFile> f(qvSoundFile::open(path("f32.wav").c_str()));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->seekFrame(-1), -1);
    EXPECT_EQ(f->seekFrame(11026), -1);
    EXPECT_EQ(f->setVirtualRate(0.0), -1);
    EXPECT_EQ(f->setVirtualChannels(0), -1);
    EXPECT_EQ(f->readFrames(nullptr, 10), -1);
}

// A 16-bit mono WAV file holding the given samples whose data chunk
// claims dataBytes.
std::vector<unsigned char> claimingWave(uint32_t dataBytes, const std::vector<int16_t> &samples)
{
    std::vector<unsigned char> b;
    auto text = [&](const char *t) { b.insert(b.end(), t, t + 4); };
    auto word = [&](uint32_t v, int size) {
        for (int i = 0; i < size; ++i)
            b.push_back((unsigned char)(v >> (8 * i)));
    };
    text("RIFF");
    word(36 + dataBytes, 4);
    text("WAVE");
    text("fmt ");
    word(16, 4);
    word(1, 2);
    word(1, 2);
    word(8000, 4);
    word(16000, 4);
    word(2, 2);
    word(16, 2);
    text("data");
    word(dataBytes, 4);
    for (int16_t x : samples)
        word((uint16_t)x, 2);
    return b;
}

// A header may claim more frames than the file holds: the layer counts
// what is there, and a rate that is no number is refused.
TEST_F(SoundFileLayer, FramesAreWhatTheFileHolds)
{
    // (The library itself walks slowly through a RIFF size of 2^32 - 1.)
    for (uint32_t claim : {0x7fffff00u, 0x10000000u, 8u}) {
        const std::vector<unsigned char> bytes = claimingWave(claim, {1000, -1000, 2000, -2000});
        std::ofstream(path("claim.wav"), std::ios::binary).write((const char *)bytes.data(), (std::streamsize)bytes.size());
        std::unique_ptr<qvSoundFile> f(qvSoundFile::open(path("claim.wav").c_str()));
        ASSERT_NE(f, nullptr) << claim;
        EXPECT_EQ(f->getFrameCount(), 4) << claim;
        EXPECT_EQ(f->getVirtualFrameCount(), 4) << claim;
        float frames[8] = {0};
        EXPECT_EQ(f->readFrames(frames, 8), 4) << claim;
        EXPECT_NEAR(frames[3], -2000.0f / 32768.0f, 1e-6) << claim;
    }
    ASSERT_TRUE(writeSoundFile(path("inf.aifc"), 1, INFINITY, {0, 1, 0, 1}, AF_FILE_AIFFC));
    EXPECT_EQ(qvSoundFile::open(path("inf.aifc").c_str()), nullptr);
    int number = 0;
    EXPECT_NE(std::string(dmGetError(&number, nullptr)).find("rate"), std::string::npos);
}

// A NeXT/Sun header: 16-bit samples at the given rate and channel count.
std::vector<unsigned char> nextHeader(uint32_t rate, uint32_t channels)
{
    std::vector<unsigned char> b;
    auto word = [&](uint32_t v) {
        for (int i = 3; i >= 0; --i)
            b.push_back((unsigned char)(v >> (8 * i)));
    };
    for (char c : std::string(".snd"))
        b.push_back((unsigned char)c);
    word(24);
    word(8);
    word(3);
    word(rate);
    word(channels);
    b.resize(b.size() + 8, 0);
    return b;
}

// Headers that claim what no buffer or resampler should be sized by are
// refused with what they claim; a change of rate beyond the bound too.
TEST_F(SoundFileLayer, ClaimsBeyondWhatIsReadAreRefused)
{
    struct Case {
        const char *name;
        std::vector<unsigned char> bytes;
        const char *reason;
    } cases[] = {
        {"channels.snd", nextHeader(8000, 809485), "has 809485 channels; at most 256 are read"},
        {"fast.snd", nextHeader(200000000, 1), "has a rate of 2e+08 Hz; 1 to 1e+07 Hz are read"},
    };
    for (const Case &c : cases) {
        std::ofstream(path(c.name), std::ios::binary)
            .write((const char *)c.bytes.data(), (std::streamsize)c.bytes.size());
        EXPECT_EQ(qvSoundFile::open(path(c.name).c_str()), nullptr) << c.name;
        int number = 0;
        std::string text = dmGetError(&number, nullptr);
        EXPECT_EQ(number, qvSoundFile::kRefused) << c.name;
        EXPECT_NE(text.find(c.reason), std::string::npos) << text;
    }
    // A container that claims far more than the file holds is refused
    // before the library walks the claim; one cut short by a little opens.
    std::ifstream in(path("f32.wav"), std::ios::binary);
    std::vector<char> wave((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(wave.size(), 8u);
    for (const unsigned int claim : {0x20000230u, (unsigned int)wave.size() - 8 + (1u << 20)}) {
        for (int i = 0; i < 4; ++i)
            wave[4 + i] = (char)(claim >> (8 * i));
        std::ofstream(path("claims.wav"), std::ios::binary).write(wave.data(), (std::streamsize)wave.size());
        std::unique_ptr<qvSoundFile> opened(qvSoundFile::open(path("claims.wav").c_str()));
        int number = 0;
        const std::string text = dmGetError(&number, nullptr);
        if (claim == 0x20000230u) {
            EXPECT_EQ(opened, nullptr);
            EXPECT_EQ(number, qvSoundFile::kRefused);
            EXPECT_NE(text.find("claims 536871480 bytes but holds " + std::to_string(wave.size())),
                      std::string::npos)
                << text;
        } else {
            EXPECT_NE(opened, nullptr) << text;
        }
    }
    ASSERT_TRUE(writeSoundFile(path("huge.aifc"), 1, 1.4e20, {0, 1, 0, 1}, AF_FILE_AIFFC));
    EXPECT_EQ(qvSoundFile::open(path("huge.aifc").c_str()), nullptr);

    std::unique_ptr<qvSoundFile> f(qvSoundFile::open(path("f32.wav").c_str()));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->setVirtualRate(22050.0 * 200000.0), -1);
    EXPECT_EQ(f->setVirtualRate(22050.0 / 200000.0), -1);
    EXPECT_EQ(f->setVirtualRate(22050.0 * 4.0), 0);
}

TEST_F(SoundFileLayer, ReaderAllocatesNothingWhilePlaying)
{
    for (const char *name : {"s16.aiff", "f32.wav"}) {
        RingSound r(4, 4);
        ASSERT_NE(r.Initialize(path(name).c_str()), 0);
        std::vector<float> out(2205 * 2);
        for (float speed : {1.0f, 2.5f, -1.0f, 10.0f, 0.0f, -37.0f}) {
            long before = newCount;
            for (int block = 0; block < 40; ++block)
                r.GetFrames(out.data(), 2205, speed);
            EXPECT_EQ(newCount - before, 0) << name << " at speed " << speed;
        }
    }
}

} // namespace
