// The audio file series: sound files made by sox, read through the
// scene, mixed, resampled, and the warnings of files that do not read.
#include "SoundFiles.h"
#include "TestSupport.h"

#include <qvDebug.h>
#include <qvSuiteAll.h>

#include <Inventor/SbViewportRegion.h>
#include <Inventor/SoInput.h>
#include <Inventor/actions/SoGetBoundingBoxAction.h>
#include <Inventor/nodes/SoSeparator.h>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace {

// Each test reads a scene through load(), and TearDown releases it; the sound files are shared and
// made once for the whole suite.
class AudioFileNode : public ::testing::Test {
  protected:
    // Runs once, before any test: the stereo and mono sources are synthesized first, because the
    // later sox calls read them to make raw 32-bit float peers (mixed to one channel, resampled to
    // 1000 Hz, or as is) that the tests compare node data against.
    static void SetUpTestSuite()
    {
        qvTestInit();
        // Held in a static so the static helpers, path() among them, can reach it.
        dir = new std::string(makeTempDir());
        sox("-n -r 44100 -c 2 -b 16 " + path("stereo.aiff") + " synth 1 sine 440 sine 1500");
        sox("-n -r 8000 -c 1 -b 16 " + path("mono.wav") + " synth 0.5 sine 300");
        sox(path("stereo.aiff") + " -t f32 -c 1 " + path("stereo_mixed.f32"));
        sox(path("stereo.aiff") + " -t f32 -c 1 -r 1000 " + path("stereo_1k.f32"));
        sox(path("mono.wav") + " -t f32 " + path("mono.f32"));
        // Files no reader should take: one without samples, one with an infinite rate, and one of
        // plain text.
        writeSoundFile(path("empty.wav"), 1, 44100, {});
        writeSoundFile(path("endless.aifc"), 1, INFINITY, {0, 1, 0, 1}, AiffcFile);
        std::ofstream(path("notes.txt")) << "not a sound file\n";
    }
    // A fatal assertion here returns only from sox(), so a failed command marks the test failed
    // while SetUpTestSuite goes on to the next command.
    static void sox(const std::string &args)
    {
        ProgramResult r = runProgram("sox " + args);
        ASSERT_EQ(r.status, 0) << args << "\n" << r.err;
    }
    // Needs dir, so it is valid only after SetUpTestSuite has run.
    static std::string path(const std::string &name) { return *dir + "/" + name; }

    // Reads a scene holding one file node, applies the action `times`
    // times; returns the node (owned by root) and the warnings.
    qvData1RFloatFile *load(const std::string &fields, std::string *err = nullptr, int times = 1)
    {
        // The scene holds a qvSuite node and then the file node, which makes the file node child
        // 1, the index returned at the end.
        root = readSceneString("#Inventor V2.1 ascii\n qvSuite {}\n qvData1RFloatFile { " +
                               fields + " }\n");
        // On a parse failure nothing is ref'd and root stays null, so TearDown has nothing to
        // release.
        if (root == nullptr)
            return nullptr;
        // Released in TearDown; the returned node is valid only until then.
        root->ref();
        // Without caching, every apply traverses the file node again instead of reusing a stored
        // box, which callers passing times > 1 depend on.
        root->boundingBoxCaching = SoSeparator::OFF;
        // Only output printed while the action runs ends up in err.
        testing::internal::CaptureStderr();
        SoGetBoundingBoxAction bbox(SbViewportRegion(10, 10));
        // The bounding box traversal is what makes the node read its file.
        for (int i = 0; i < times; ++i)
            bbox.apply(root);
        std::string e = testing::internal::GetCapturedStderr();
        if (err != nullptr)
            *err = e;
        return (qvData1RFloatFile *)root->getChild(1);
    }
    // Cases within a test start afresh too: their warnings print again.
    void TearDown() override
    {
        // Tests call TearDown in the middle and then load again; resetting root to null keeps the
        // final TearDown from unref'ing the same root twice.
        if (root != nullptr)
            root->unref();
        root = nullptr;
        qvDebug::forgetWarnings();
    }
    // Paths are placed in the scene text as quoted strings.
    static std::string quoted(const std::string &s) { return "\"" + s + "\""; }

    SoSeparator *root = nullptr;
    static std::string *dir;
};
std::string *AudioFileNode::dir = nullptr;

TEST_F(AudioFileNode, TypesRegistered)
{
    // Each pair gives a type name and the name its parent type must have.
    for (auto names : {std::make_pair("qvData1RFloatFile", "qvData1RFloat"),
                       std::make_pair("qvAudio", "Node")}) {
        SoType t = SoType::fromName(names.first);
        ASSERT_FALSE(t.isBad()) << names.first;
        EXPECT_STREQ(t.getParent().getName().getString(), names.second);
        EXPECT_TRUE(t.canCreateInstance());
    }
}

TEST_F(AudioFileNode, StereoFileMixedToOneChannelAtItsRate)
{
    std::string err;
    qvData1RFloatFile *n = load("filename " + quoted(path("stereo.aiff")), &err);
    ASSERT_NE(n, nullptr);
    // The text, "There are2" included, is matched exactly as the node prints it.
    EXPECT_NE(err.find(": WARNING! readFile(): We only can deal with one channel data! There are2 "
                       "channels. We mix to one!\n"),
              std::string::npos)
        << err;
    // The channel mix must be the only warning.
    EXPECT_EQ(countOccurrences(err, "WARNING!"), 1) << err;
    // With no interval in the scene, the node takes the file's own rate of 1/44100 s a sample.
    EXPECT_FLOAT_EQ(n->interval.getValue(), (float)(1.0 / 44100));
    ASSERT_EQ(n->getNum(), 44100);
    // The last sample comes 44099 intervals after time 0, which is 44099/44100 s.
    EXPECT_NEAR(n->getTimeMax(), 44099.0 / 44100, 1e-6);
    std::vector<float> mixed = readFloats(path("stereo_mixed.f32"));
    ASSERT_EQ(mixed.size(), 44100u);
    for (int i = 0; i < 44100; ++i)
        ASSERT_NEAR(n->data[i], mixed[(size_t)i], 1e-4) << i;
    // Samples taken from a file leave the data field at its default, so they are not written out
    // with the scene.
    EXPECT_TRUE(n->data.isDefault());
    EXPECT_EQ(n->getFilePath(), SbString(path("stereo.aiff").c_str()));
}

TEST_F(AudioFileNode, SceneIntervalResamples)
{
    qvData1RFloatFile *n = load("interval 0.001 filename " + quoted(path("stereo.aiff")));
    ASSERT_NE(n, nullptr);
    EXPECT_FLOAT_EQ(n->interval.getValue(), 0.001f);
    // Sized to what the file gives at 1000 Hz, not to its own frame count.
    ASSERT_EQ(n->getNum(), 1000);
    EXPECT_NEAR(n->getTimeMax(), 0.999, 1e-5);
    std::vector<float> peer = readFloats(path("stereo_1k.f32"));
    ASSERT_EQ(peer.size(), 1000u);
    double error = 0;
    // Twenty samples at each end are skipped, where the two resamplers are allowed to differ most.
    for (int i = 20; i < 980; ++i)
        error = std::max(error, (double)std::fabs(n->data[i] - peer[(size_t)i]));
    EXPECT_LT(error, 0.02);
    double rms = 0;
    for (int i = 20; i < 980; ++i)
        rms += n->data[i] * n->data[i];
    EXPECT_GT(std::sqrt(rms / 960), 0.1); // the 440 Hz tone is kept

    // Upsampled, more samples than the file has bytes: all of them arrive.
    TearDown();
    // 0.5 s at 1e-5 s a sample gives 50000 samples from the 4000 frames in the file.
    n = load("interval 0.00001 filename " + quoted(path("mono.wav")));
    ASSERT_NE(n, nullptr);
    ASSERT_EQ(n->getNum(), 50000);
    rms = 0;
    // A window near the end shows that the tail carries the tone and is not zero.
    for (int i = 40000; i < 49000; ++i)
        rms += n->data[i] * n->data[i];
    EXPECT_GT(std::sqrt(rms / 9000), 0.1);
}

TEST_F(AudioFileNode, MonoWaveAtItsOwnRate)
{
    std::string err;
    // startTime moves the first sample to 2 s and leaves the sample values unchanged.
    qvData1RFloatFile *n = load("startTime 2 filename " + quoted(path("mono.wav")), &err);
    ASSERT_NE(n, nullptr);
    // A one-channel file is not mixed, so nothing is printed.
    EXPECT_EQ(err, "");
    EXPECT_FLOAT_EQ(n->interval.getValue(), 1.0f / 8000);
    std::vector<float> peer = readFloats(path("mono.f32"));
    ASSERT_EQ(n->getNum(), 4000);
    ASSERT_EQ(peer.size(), 4000u);
    for (int i = 0; i < 4000; ++i)
        ASSERT_FLOAT_EQ(n->data[i], peer[(size_t)i]) << i;
    EXPECT_FLOAT_EQ(n->getTimeMin(), 2.0f);
    // The run-time type reported is the parent qvData1RFloat type.
    EXPECT_FLOAT_EQ(n->getRealClassTypeId() == qvData1RFloat::getClassTypeId(), true);
}

TEST_F(AudioFileNode, InlineDataOrEmptyNameNeverOpensAFile)
{
    std::string err;
    // Inline data takes precedence, so the missing file is never opened and no warning appears.
    qvData1RFloatFile *n = load("data [1, 2, 3] filename " + quoted(path("missing.wav")), &err);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(err, "");
    EXPECT_EQ(n->getNum(), 3);
    TearDown();
    // With no fields at all there is no file name, and the node holds its single default sample.
    n = load("", &err);
    EXPECT_EQ(err, "");
    EXPECT_EQ(n->getNum(), 1);
}

TEST_F(AudioFileNode, MissingFileWarnsInOrderOnceAndIsReadWhenItAppears)
{
    std::string name = path("later.wav");
    // Makes sure the file is absent even if an earlier run left it behind.
    std::remove(name.c_str());
    std::string err;
    // Three traversals: the first prints the warnings, and the other two must not print them
    // again.
    ASSERT_NE(load("filename " + quoted(name), &err, 3), nullptr);
    const std::string order[] = {"readFile() ERROR: cannot open file" + name,
                                 "readFile() ERROR: cannot find file" + name,
                                 "readFile(): Cant't stat file:",
                                 "doAction() error file read,  filename: " + name};
    // Each search starts just past the previous match, so the warnings have to appear in this
    // order.
    size_t at = 0;
    for (const std::string &w : order) {
        size_t found = err.find(": WARNING! " + w + "\n", at);
        ASSERT_NE(found, std::string::npos) << w << "\n" << err;
        at = found + 1;
    }
    // The later traversals leave the missing file alone.
    err += flushWarningRepeats();
    for (const std::string &w : order)
        EXPECT_EQ(countOccurrences(err, ": WARNING! " + w + "\n"), 1) << err;
    EXPECT_EQ(countOccurrences(err, "repeated"), 0) << err;
    EXPECT_EQ(countOccurrences(err, "Inventor read error: Can't open file"), 1) << err;  // the scene reader's own report

    // The same root is traversed again without TearDown; the node now reads the file silently and
    // gets mono.wav's 0.5 s at 8000 Hz, which is 4000 samples.
    ASSERT_EQ(runProgram("cp '" + path("mono.wav") + "' '" + name + "'").status, 0);
    testing::internal::CaptureStderr();
    SoGetBoundingBoxAction bbox(SbViewportRegion(10, 10));
    bbox.apply(root);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(((qvData1RFloatFile *)root->getChild(1))->getNum(), 4000);
}

TEST_F(AudioFileNode, UnreadableFilesWarn)
{
    // Each case pairs a file with the text of its first warning, which the file name follows.
    struct Case {
        std::string file, first;
    } cases[] = {
        {path("notes.txt"), "readFile(): (afOpenFile) Unsupported file format. file: "},
        {path("empty.wav"), "readFile(): File contains no samples!. file: "},
        // (libsndfile takes an infinite rate for its largest.)
        {path("endless.aifc"), "readFile(): sound file \"" + path("endless.aifc") + "\" has a rate of 6.71089e+07 Hz; 1 to 1e+07 Hz are read. file: "},
    };
    for (const Case &c : cases) {
        std::string err;
        qvData1RFloatFile *n = load("filename " + quoted(c.file), &err);
        ASSERT_NE(n, nullptr);
        // If b is missing it equals npos, the largest value, so b < d fails; checking d against
        // npos is therefore enough.
        size_t a = err.find(c.first + c.file + "\n");
        size_t b = err.find("readFile() ERROR: no fileformat fits file: " + c.file + "\n");
        size_t d = err.find("doAction() error file read,  filename: " + c.file + "\n");
        EXPECT_NE(a, std::string::npos) << err;
        EXPECT_TRUE(a < b && b < d && d != std::string::npos) << err;
        // A failed read leaves the single default sample.
        EXPECT_EQ(n->getNum(), 1);
        // Reset between cases so that each case's warnings print afresh.
        TearDown();
    }
}

// A header that claims a billion frames in a file of four: the node holds
// the four.
TEST_F(AudioFileNode, HeaderClaimingMoreThanTheFileHolds)
{
    const unsigned char wave[] = {'R', 'I', 'F', 'F', 0x24, 0xff, 0xff, 0x7f, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                                  16, 0, 0, 0, 1, 0, 1, 0, 0x40, 0x1f, 0, 0, 0x80, 0x3e, 0, 0, 2, 0, 16, 0,
                                  'd', 'a', 't', 'a', 0, 0xff, 0xff, 0x7f, 0, 0x40, 0, 0xc0, 0, 0x20, 0, 0xe0};
    // Binary mode writes the bytes exactly as given.
    std::ofstream(path("claim.wav"), std::ios::binary).write((const char *)wave, sizeof wave);
    std::string err;
    qvData1RFloatFile *n = load("filename " + quoted(path("claim.wav")), &err);
    ASSERT_NE(n, nullptr);
    // The oversized frame count in the header causes no warning.
    EXPECT_EQ(err, "");
    ASSERT_EQ(n->getNum(), 4);
    EXPECT_EQ(n->data[0], 0.5f);
    EXPECT_EQ(n->data[3], -0.25f);
    EXPECT_EQ(n->interval.getValue(), 1.0f / 8000);
}

// Intervals no file can be read at: a warning with the reason, the node
// without samples, the program running.
TEST_F(AudioFileNode, IntervalsBeyondReachAreRefused)
{
    // A step far too small, a negative one and zero: each must be refused.
    for (const char *step : {"1e-30", "-1", "0"}) {
        std::string err;
        qvData1RFloatFile *n = load(std::string("interval ") + step + " filename " + quoted(path("mono.wav")), &err);
        ASSERT_NE(n, nullptr) << step;
        EXPECT_EQ(n->getNum(), 1) << step;
        EXPECT_NE(err.find("doAction() error file read,  filename: " + path("mono.wav")), std::string::npos)
            << step << "\n" << err;
        EXPECT_EQ(err.find("-9223372036854775808"), std::string::npos) << err;
        TearDown();
    }
}

TEST_F(AudioFileNode, FoundThroughSearchPathAndWrittenWithoutSamples)
{
    // Adding the temp directory to SoInput's search list lets the bare name resolve; it is removed
    // at the end so later tests are not affected.
    SoInput::addDirectoryLast(dir->c_str());
    qvData1RFloatFile *n = load("filename \"mono.wav\"");
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->getNum(), 4000);
    std::string text = writeSceneString(root);
    // The name is written as it was given, not as the path it resolved to.
    EXPECT_NE(text.find("filename\t\"mono.wav\""), std::string::npos) << text;
    // The interval taken from the file is written out: 1/8000 = 0.000125.
    EXPECT_NE(text.find("interval\t0.000125"), std::string::npos) << text;
    // No data field appears, because it stayed at its default.
    EXPECT_EQ(text.find("data"), std::string::npos) << text;
    SoInput::removeDirectory(dir->c_str());
}

} // namespace
