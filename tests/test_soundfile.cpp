// The sound-file layer: samples as sox decodes them in every layout and
// format; mixing, resampling, 16-bit delivery, exact seeking, damaged
// files; and a real-time reader that allocates nothing while it plays.
// seeking; and a real-time reader that allocates nothing while it plays.
#include "SoundFiles.h"
#include "TestSupport.h"

#include <dmedia/dmedia.h>
#include <nodes/qvAudio/RingSound.h>
#include <soundfile/qvSoundFile.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <new>

#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

// Counts every operator new of the process (the sound library's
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

    // The file's float frames as sox decodes them.
    static std::vector<float> peerFrames(const std::string &file, int *channels)
    {
        *channels = 2;
        return soxFloats(file);
    }
    static std::string *dir;
};
std::string *SoundFileLayer::dir = nullptr;

TEST_F(SoundFileLayer, SamplesAsTheLibraryMapsThemInEveryLayout)
{
    for (const char *name : {"u8.wav", "s8.aiff", "s16.aiff", "s24.wav", "s32.aiff", "f32.wav",
                             "f64.wav", "s16.au"}) {
        int channels = 0;
        std::vector<float> expected = peerFrames(path(name), &channels);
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
        // (32-bit integers are rounded to floats by sox and by us alike,
        // not always to the same float.)
        for (size_t i = 0; i < expected.size(); ++i)
            ASSERT_NEAR(got[i], expected[i], 6e-8) << name << " sample " << i;
    }
}

TEST_F(SoundFileLayer, MixingResamplingAndSixteenBits)
{
    int channels = 0;
    std::vector<float> stereo = peerFrames(path("s16.aiff"), &channels);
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
    ASSERT_TRUE(writeSoundFile(path("inf.aifc"), 1, INFINITY, {0, 1, 0, 1}, AiffcFile));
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
        {"channels.snd", nextHeader(8000, 809485), "Too many channels"},
        {"many.snd", nextHeader(8000, 300), "has 300 channels; at most 256 are read"},
        {"fast.snd", nextHeader(200000000, 1), "has a rate of 2e+08 Hz; 1 to 1e+07 Hz are read"},
    };
    for (const Case &c : cases) {
        std::ofstream(path(c.name), std::ios::binary)
            .write((const char *)c.bytes.data(), (std::streamsize)c.bytes.size());
        EXPECT_EQ(qvSoundFile::open(path(c.name).c_str()), nullptr) << c.name;
        int number = 0;
        std::string text = dmGetError(&number, nullptr);
        EXPECT_NE(number, 0) << c.name;
        EXPECT_NE(text.find(c.reason), std::string::npos) << text;
    }
    // A container that claims far more than the file holds opens with the
    // frames it holds.
    std::ifstream in(path("f32.wav"), std::ios::binary);
    std::vector<char> wave((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(wave.size(), 8u);
    for (const unsigned int claim : {0x20000230u, (unsigned int)wave.size() - 8 + (1u << 20)}) {
        for (int i = 0; i < 4; ++i)
            wave[4 + i] = (char)(claim >> (8 * i));
        std::ofstream(path("claims.wav"), std::ios::binary).write(wave.data(), (std::streamsize)wave.size());
        std::unique_ptr<qvSoundFile> opened(qvSoundFile::open(path("claims.wav").c_str()));
        ASSERT_NE(opened, nullptr) << dmGetError(nullptr, nullptr);
        EXPECT_EQ(opened->getFrameCount(), 11025) << claim;
    }
    ASSERT_TRUE(writeSoundFile(path("huge.aifc"), 1, 1.4e20, {0, 1, 0, 1}, AiffcFile));
    EXPECT_EQ(qvSoundFile::open(path("huge.aifc").c_str()), nullptr);

    std::unique_ptr<qvSoundFile> f(qvSoundFile::open(path("f32.wav").c_str()));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->setVirtualRate(22050.0 * 200000.0), -1);
    EXPECT_EQ(f->setVirtualRate(22050.0 / 200000.0), -1);
    EXPECT_EQ(f->setVirtualRate(22050.0 * 4.0), 0);
}

// One stereo signal, a sweep over a tone, in every format users bring,
// written by sox and ffmpeg.
class SoundFileFormats : public ::testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        dir = new std::string(makeTempDir());
        run("sox -n -r 44100 -c 2 -b 16 " + path("source.wav") +
            " synth 2 sine 200-8000 sine 440 gain -3");
        run("sox " + path("source.wav") + " -r 48000 " + path("source48k.wav"));
        for (const Format &f : formats())
            run(std::string(f.peer) + " " + path(f.name));
    }
    static void TearDownTestSuite() { delete dir; }
    static void run(const std::string &command)
    {
        std::string line = command;
        const size_t at = line.find("SRC");
        if (at != std::string::npos)
            line.replace(at, 3, path("source.wav"));
        ProgramResult r = runProgram(line);
        ASSERT_EQ(r.status, 0) << line << "\n" << r.err;
    }
    static std::string path(const std::string &name) { return *dir + "/" + name; }

    struct Format {
        const char *name;
        const char *peer; // makes the file of the source
        double rate;
        double minSnr; // dB against the source; 0: exact
    };
    static std::vector<Format> formats()
    {
        return {
            {"s16.wav", "sox SRC -b 16", 44100, 0},
            {"s24.wav", "sox SRC -b 24", 44100, 0},
            {"f32.wav", "sox SRC -e float -b 32", 44100, 0},
            {"s16.aiff", "sox SRC", 44100, 0},
            {"s16.au", "sox SRC", 44100, 0},
            {"s16.caf", "sox SRC", 44100, 0},
            {"s16.w64", "sox SRC", 44100, 0},
            {"sox.flac", "sox SRC", 44100, 0},
            {"ffmpeg.flac", "ffmpeg -v error -i SRC -c:a flac", 44100, 0},
            {"sox.ogg", "sox SRC -C 3", 44100, 20},
            {"ffmpeg.ogg", "ffmpeg -v error -i SRC -c:a libvorbis -q:a 3", 44100, 20},
            {"ffmpeg.opus", "ffmpeg -v error -i SRC -c:a libopus -b:a 96k -ar 48000", 48000, 20},
            {"ffmpeg.mp3", "ffmpeg -v error -i SRC -c:a libmp3lame -b:a 160k", 44100, 20},
        };
    }
    static std::string *dir;
};
std::string *SoundFileFormats::dir = nullptr;

// Frame counts as the source's (encoder delay and padding trimmed), values
// within the codec's tolerance, aligned with the source.
TEST_F(SoundFileFormats, FramesAndValuesAsTheSource)
{
    const std::vector<float> source44 = soxFloats(path("source.wav"));
    const std::vector<float> source48 = soxFloats(path("source48k.wav"));
    ASSERT_EQ(source44.size(), 88200u * 2);
    for (const Format &fmt : formats()) {
        const std::vector<float> &source = fmt.rate == 48000 ? source48 : source44;
        std::unique_ptr<qvSoundFile> f(qvSoundFile::open(path(fmt.name).c_str()));
        ASSERT_NE(f, nullptr) << fmt.name << ": " << dmGetError(nullptr, nullptr);
        EXPECT_EQ(f->getRate(), fmt.rate) << fmt.name;
        EXPECT_EQ(f->getChannels(), 2) << fmt.name;
        ASSERT_EQ(f->getFrameCount(), (long long)source.size() / 2) << fmt.name;
        std::vector<float> got(source.size());
        ASSERT_EQ(f->readFrames(got.data(), f->getFrameCount() + 10), f->getFrameCount()) << fmt.name;
        if (fmt.minSnr == 0) {
            for (size_t i = 0; i < got.size(); ++i)
                ASSERT_EQ(got[i], source[i]) << fmt.name << " sample " << i;
            continue;
        }
        double signal = 0, noise = 0;
        for (size_t i = 0; i < got.size(); ++i) {
            signal += (double)source[i] * source[i];
            noise += ((double)got[i] - source[i]) * ((double)got[i] - source[i]);
        }
        EXPECT_GT(10 * std::log10(signal / noise), fmt.minSnr) << fmt.name;
    }
}

// A frame read after a seek is the frame read in sequence, at random
// places and backward in the reader's steps; and the reader plays the
// file backward frame by frame.
TEST_F(SoundFileFormats, SeekingIsExact)
{
    for (const Format &fmt : formats()) {
        std::unique_ptr<qvSoundFile> f(qvSoundFile::open(path(fmt.name).c_str()));
        ASSERT_NE(f, nullptr) << fmt.name;
        const long long frames = f->getFrameCount();
        std::vector<float> all((size_t)frames * 2);
        ASSERT_EQ(f->readFrames(all.data(), frames), frames) << fmt.name;
        std::vector<float> piece(300 * 2);
        unsigned seed = 12345;
        std::vector<long long> places;
        for (int k = 0; k < 40; ++k) {
            seed = seed * 1103515245u + 12345u;
            places.push_back((long long)(seed >> 8) % (frames - 300));
        }
        for (long long at = frames - 1024; at > 0; at -= 1024)
            places.push_back(at);
        for (long long at : places) {
            ASSERT_EQ(f->seekFrame(at), at) << fmt.name;
            ASSERT_EQ(f->readFrames(piece.data(), 300), 300) << fmt.name << " at " << at;
            for (size_t i = 0; i < piece.size(); ++i)
                ASSERT_EQ(piece[i], all[(size_t)at * 2 + i]) << fmt.name << " at " << at << " + " << i / 2;
        }

        RingSound r(4, 4);
        ASSERT_NE(r.Initialize(path(fmt.name).c_str()), 0) << fmt.name;
        const long n = 10000;
        std::vector<float> out((size_t)n * 2);
        r.GetFrames(out.data(), (int)n, -1.0f);
        for (long k = 0; k < n; ++k) {
            const long frame = (long)((frames - k) % frames); // 0, last, last - 1, ...
            for (int c = 0; c < 2; ++c)
                ASSERT_NEAR(out[(size_t)(k * 2 + c)], all[(size_t)frame * 2 + c], 2e-6)
                    << fmt.name << " output frame " << k;
        }
    }
}

// Damaged files: what is left of a truncated file is read; empty files,
// files of other contents and cut headers give the reader's message.
TEST_F(SoundFileFormats, DamagedFiles)
{
    std::vector<std::string> names;
    for (const Format &fmt : formats()) {
        std::ifstream in(path(fmt.name), std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_GT(bytes.size(), 1000u);
        for (size_t keep : {bytes.size() / 2, (size_t)40, (size_t)0}) {
            const std::string cut = path("cut" + std::to_string(keep) + "." + fmt.name);
            std::ofstream(cut, std::ios::binary).write(bytes.data(), (std::streamsize)keep);
            std::unique_ptr<qvSoundFile> f(qvSoundFile::open(cut.c_str()));
            if (f == nullptr) {
                EXPECT_NE(std::string(dmGetError(nullptr, nullptr)).find(cut), std::string::npos)
                    << fmt.name << " cut to " << keep;
                continue;
            }
            // What opens delivers no more than it counts and seeks within it.
            const long long frames = f->getFrameCount();
            EXPECT_LE(frames, 88200 * 2) << fmt.name;
            std::vector<float> all((size_t)std::max(frames, 1LL) * 2);
            const long long got = f->readFrames(all.data(), frames);
            EXPECT_LE(got, frames) << fmt.name;
            if (frames > 100)
                f->seekFrame(frames / 3);
        }
    }
    // Zero length, and words named as a sound file: the reader's messages.
    std::ofstream(path("empty.wav"));
    std::ofstream(path("words.mp3")) << "not a sound at all, only words\n";
    for (const char *name : {"empty.wav", "words.mp3"}) {
        EXPECT_EQ(qvSoundFile::open(path(name).c_str()), nullptr) << name;
        int number = 0;
        const std::string text = dmGetError(&number, nullptr);
        EXPECT_NE(number, 0) << name;
        EXPECT_EQ(text.rfind("cannot open sound file \"" + path(name) + "\": ", 0), 0u) << text;
        RingSound r(4, 4);
        testing::internal::CaptureStderr();
        EXPECT_EQ(r.Initialize(path(name).c_str()), 0);
        // (The MP3 decoder says what it tried before.)
        const std::string err = testing::internal::GetCapturedStderr();
        const std::string message = "\"" + path(name) + "\": unsupported file format.\n";
        ASSERT_GE(err.size(), message.size()) << err;
        EXPECT_EQ(err.substr(err.size() - message.size()), message);
    }
}

// Compressed files decoded as they play allocate nothing either.
TEST_F(SoundFileFormats, ReaderAllocatesNothingWhilePlaying)
{
    for (const Format &fmt : formats()) {
        RingSound r(4, 4);
        ASSERT_NE(r.Initialize(path(fmt.name).c_str()), 0) << fmt.name;
        std::vector<float> out(2205 * 2);
        for (float speed : {1.0f, -1.0f, 10.0f, -37.0f}) {
            long before = newCount;
            for (int block = 0; block < 40; ++block)
                r.GetFrames(out.data(), 2205, speed);
            EXPECT_EQ(newCount - before, 0) << fmt.name << " at speed " << speed;
        }
    }
}

// A file named for another format is read by its contents.
TEST_F(SoundFileFormats, ContentsDecideNotTheName)
{
    for (const char *name : {"ffmpeg.mp3", "sox.flac", "ffmpeg.opus"}) {
        const std::string misnamed = path(std::string("misnamed-") + name + ".wav");
        std::ifstream in(path(name), std::ios::binary);
        std::ofstream(misnamed, std::ios::binary) << in.rdbuf();
        std::unique_ptr<qvSoundFile> right(qvSoundFile::open(path(name).c_str()));
        std::unique_ptr<qvSoundFile> f(qvSoundFile::open(misnamed.c_str()));
        ASSERT_NE(f, nullptr) << name << ": " << dmGetError(nullptr, nullptr);
        EXPECT_EQ(f->getFrameCount(), right->getFrameCount()) << name;
        float a[200], b[200];
        ASSERT_EQ(f->seekFrame(5000), 5000);
        ASSERT_EQ(right->seekFrame(5000), 5000);
        ASSERT_EQ(f->readFrames(a, 100), 100);
        ASSERT_EQ(right->readFrames(b, 100), 100);
        EXPECT_EQ(std::memcmp(a, b, sizeof a), 0) << name;
    }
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
