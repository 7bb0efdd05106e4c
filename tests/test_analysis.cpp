// Analysis-file routines: container header, info entries, octave
// addressing, the frame cache, spectra and phase handling.
#include "AnalysisFixture.h"
#include "TestSupport.h"

#include <genutils.h>

#include <gtest/gtest.h>

#include <climits>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <unistd.h>
#include <vector>

namespace {

// Fixture for tests that write an analysis file. Each test gets its own temporary directory and an
// a.aqt path in it. The module's frame cache is emptied before and after each test, because that
// cache outlives any one opened file and a window left by an earlier test could otherwise answer
// reads.
class AnalysisFile : public ::testing::Test {
  protected:
    // Made once per test object, so no two tests share files; TearDown removes it along with
    // everything the test wrote there, such as b.aqt or s.aqt.
    std::string dir = makeTempDir();
    std::string path = dir + "/a.aqt";
    void SetUp() override { resetCache(); }
    void TearDown() override
    {
        resetCache();
        std::system(("rm -rf '" + dir + "'").c_str());
    }
    // Reading file frame -1 empties the cache, as CacheKeepsOverlapAndReadsOnlyMissingFrames
    // checks (base -1 and no frames afterwards); the dummy only has to declare one bin so that the
    // one-cell buffer matches it.
    static void resetCache()
    {
        CQTINFO dummy{};
        cpx cell[1];
        dummy.nBins = 1;
        ReadCQTFileFrame(&dummy, -1, cell);
    }
    // Uses EXPECT rather than ASSERT because a fatal assertion cannot be used in a function that
    // returns a pointer; each caller asserts the result itself before using it.
    CQTINFO *open()
    {
        CQTINFO *cqi = nullptr;
        EXPECT_NE(OpenCQTPVfile(path.c_str(), &cqi), nullptr);
        return cqi;
    }
};

// Every bin of file frame k has magnitude k + 1.
cpx frameNumbered(long k, int) { return cpx{(float)(k + 1), 0.0f}; }

} // namespace

TEST_F(AnalysisFile, HeaderIsBigEndianAndDecodes)
{
    AqtLayout layout;
    ASSERT_EQ(writeAqt(path, layout, frameNumbered), PVE_OK);
    // The raw header bytes are read back directly, so the byte order is checked without the
    // decoder; bytes 12 to 15 hold dataFormat.
    std::ifstream in(path, std::ios::binary);
    unsigned char head[16];
    in.read((char *)head, sizeof head);
    const unsigned char magic[4] = {0x00, 0x07, 0xe6, 0x62};  // 517730
    EXPECT_EQ(std::vector<unsigned char>(head, head + 4), std::vector<unsigned char>(magic, magic + 4));
    EXPECT_EQ(head[15], 36);  // dataFormat, most significant byte first

    CQTINFO *cqi = open();
    ASSERT_NE(cqi, nullptr);
    // The default layout has 2 bins, 3 octaves and 7 frames, a hop of 64 at 8000 Hz, and
    // frequencies from 100 to 800 Hz.
    EXPECT_EQ(cqi->nBins, 2);
    EXPECT_EQ(cqi->nOcts, 3);
    EXPECT_EQ(cqi->totalFrames, 7);
    EXPECT_EQ(cqi->hopSize, 64);
    EXPECT_EQ(cqi->kernLen, 256);
    // Three hops of 64 samples at 8000 Hz is 0.024 s, the time of octave 0's fourth and last frame
    // (file frames 0, 2, 4 and 6).
    EXPECT_FLOAT_EQ(cqi->duration, 3 * 64 / 8000.0f);
    EXPECT_FLOAT_EQ(cqi->qFactor, 16.0f);
    // The guard band is the top frequency over the Nyquist frequency: 800 / (8000 / 2) = 0.2.
    EXPECT_FLOAT_EQ(cqi->guardBand, 800.0f / 4000.0f);
    EXPECT_STREQ(cqi->desc, "noname");
    EXPECT_STREQ(cqi->pvh->info, "Q=16.00;octs=3.00;");
    FreeCQTInfo(cqi);
}

TEST(AnalysisInfo, EntriesAndDefaults)
{
    float v = 0;
    // GrabInfoArg returns 1 and stores the number when the key is found, and 0 otherwise; a space
    // after a semicolon is skipped, and an entry without '=' does not count.
    EXPECT_EQ(GrabInfoArg("Q=12.00;octs=5.00;", "Q", &v), 1);
    EXPECT_FLOAT_EQ(v, 12.0f);
    EXPECT_EQ(GrabInfoArg("Q=12.00; octs=5.00;", "octs", &v), 1);
    EXPECT_FLOAT_EQ(v, 5.0f);
    EXPECT_EQ(GrabInfoArg("Qual=3;", "Q", &v), 1);  // a longer key starting with it matches
    EXPECT_FLOAT_EQ(v, 3.0f);
    EXPECT_EQ(GrabInfoArg("", "Q", &v), 0);
    EXPECT_EQ(GrabInfoArg("octs=4;", "Q", &v), 0);
    EXPECT_EQ(GrabInfoArg("Q;", "Q", &v), 0);

    // PutInfoArg appends key=value; with two decimals. When a size is given, an entry that would
    // not fit whole is left out: "Q=12.00;" takes 9 of the 12 bytes with its terminator, and
    // "octs=5.00;" would need 10 more.
    char info[40] = "";
    PutInfoArg(info, "Q", 12.0);
    PutInfoArg(info, "octs", 5.0);
    EXPECT_STREQ(info, "Q=12.00;octs=5.00;");
    char small[12] = "";
    PutInfoArg(small, "Q", 12.0, sizeof small);
    PutInfoArg(small, "octs", 5.0, sizeof small);  // no room left: not appended
    EXPECT_STREQ(small, "Q=12.00;");
}

TEST_F(AnalysisFile, InfoQAndOctsAndTheirDefaults)
{
    AqtLayout layout;
    layout.nOcts = 5;
    layout.q = 12.0f;
    ASSERT_EQ(writeAqt(path, layout, frameNumbered), PVE_OK);
    // Q and the octave count come from the info string the writer puts in, not from defaults.
    CQTINFO *cqi = open();
    ASSERT_NE(cqi, nullptr);
    EXPECT_FLOAT_EQ(cqi->qFactor, 12.0f);
    EXPECT_EQ(cqi->nOcts, 5);
    FreeCQTInfo(cqi);

    // Empty info: Q 16 and 6 octaves, so the frequency ratio must be 64.
    layout.nOcts = 6;
    // Clearing the first character empties the info string, so the decoder falls back to its
    // defaults.
    ASSERT_EQ(writeAqt(path, layout, frameNumbered, [](PVSTRUCT *pvh) { pvh->info[0] = '\0'; }), PVE_OK);
    cqi = open();
    ASSERT_NE(cqi, nullptr);
    EXPECT_FLOAT_EQ(cqi->qFactor, 16.0f);
    EXPECT_EQ(cqi->nOcts, 6);
    FreeCQTInfo(cqi);

    layout.nOcts = 5;
    ASSERT_EQ(writeAqt(path, layout, frameNumbered, [](PVSTRUCT *pvh) { pvh->info[0] = '\0'; }), PVE_OK);
    // Six octaves against a ratio of 32: refused, the process goes on.
    testing::internal::CaptureStderr();
    const char *reason = nullptr;
    // The three-argument form also hands back a reason text; the refusal returns null rather than
    // ending the process.
    EXPECT_EQ(OpenCQTPVfile(path.c_str(), &cqi, &reason), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "DecodeCQT: octs=6 inconsistent w/ fRatio 32.00\n");
    EXPECT_STREQ(reason, "its octave count does not match its frequency range");
    // A refused file leaves the out pointer null.
    EXPECT_EQ(cqi, nullptr);
}

TEST_F(AnalysisFile, RefusedContainers)
{
    AqtLayout layout;
    // A frame format of 34, in place of the writer's 36, is refused outright.
    ASSERT_EQ(writeAqt(path, layout, frameNumbered, [](PVSTRUCT *pvh) { pvh->frameFormat = 34; }), PVE_OK);
    CQTINFO *cqi = nullptr;
    testing::internal::CaptureStderr();
    EXPECT_EQ(OpenCQTPVfile(path.c_str(), &cqi), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "DecodeCQT: PV file is not float,cq,polr(36,34)\n");
    EXPECT_EQ(cqi, nullptr);

    // A second channel only draws a warning; the file still opens.
    ASSERT_EQ(writeAqt(path, layout, frameNumbered, [](PVSTRUCT *pvh) { pvh->channels = 2; }), PVE_OK);
    testing::internal::CaptureStderr();
    EXPECT_NE(OpenCQTPVfile(path.c_str(), &cqi), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "DecodeCQTPV: warning: chans = 2 != 1\n");
    FreeCQTInfo(cqi);

    {
        // A five-byte file is shorter than the 56 bytes the header read asks for.
        std::ofstream out(path, std::ios::binary);
        out << "short";
    }
    testing::internal::CaptureStderr();
    EXPECT_EQ(OpenCQTPVfile(path.c_str(), &cqi), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "PVRdH: wanted 56 got 5\n");

    // The writer itself refuses a wrong magic number with PVE_NPV, and opening a file that does
    // not exist gives null.
    ASSERT_EQ(writeAqt(path, layout, frameNumbered, [](PVSTRUCT *pvh) { pvh->magic = 1; }), PVE_NPV);
    EXPECT_EQ(OpenCQTPVfile((dir + "/missing.aqt").c_str(), &cqi), nullptr);

    // Frequencies the octave count cannot be checked against.
    for (float minFreq : {0.0f, -5.0f, NAN}) {
        // Each minimum frequency goes into an otherwise good file; zero, negative and NaN all
        // fail, and each message begins with the same text.
        ASSERT_EQ(writeAqt(path, layout, frameNumbered, [minFreq](PVSTRUCT *pvh) { pvh->minFreq = minFreq; }),
                  PVE_OK);
        testing::internal::CaptureStderr();
        EXPECT_EQ(OpenCQTPVfile(path.c_str(), &cqi), nullptr) << minFreq;
        EXPECT_NE(testing::internal::GetCapturedStderr().find("DecodeCQT: PV file has unusable frequencies (min "),
                  std::string::npos) << minFreq;
    }
    // Rates so low that the time of a frame is no finite number.
    for (float rate : {1e-38f, 1e-44f}) {
        // A hop of 64 divided by 1e-38 is 6.4e39, and divided by 1e-44 is 6.4e45; both are past
        // the float range, so the frame time is infinite.
        ASSERT_EQ(writeAqt(path, layout, frameNumbered, [rate](PVSTRUCT *pvh) { pvh->samplingRate = rate; }),
                  PVE_OK);
        const char *reason = nullptr;
        testing::internal::CaptureStderr();
        EXPECT_EQ(OpenCQTPVfile(path.c_str(), &cqi, &reason), nullptr) << rate;
        EXPECT_NE(testing::internal::GetCapturedStderr().find("DecodeCQT: PV file has unusable sizes (rate "),
                  std::string::npos) << rate;
        EXPECT_STREQ(reason, "unusable rate, hop or frame size in its header");
    }
}

TEST(AnalysisErrors, TextsOfTheErrorCodes)
{
    // Codes 0 to -5 have fixed texts. Any other code gets "Unspecified error : " followed by the
    // number, and a long number comes out cut after "-123456".
    EXPECT_STREQ(PVErrMsg(0), "No PV error");
    EXPECT_STREQ(PVErrMsg(-1), "Cannot open PV file");
    EXPECT_STREQ(PVErrMsg(-2), "Object/file not PVOC");
    EXPECT_STREQ(PVErrMsg(-3), "No memory for PVOC");
    EXPECT_STREQ(PVErrMsg(-4), "Error reading PVOC file");
    EXPECT_STREQ(PVErrMsg(-5), "Error writing PVOC file");
    EXPECT_STREQ(PVErrMsg(-17), "Unspecified error : -17");
    EXPECT_STREQ(PVErrMsg(-123456789), "Unspecified error : -123456");
    PVProgName = "prog";
    // PVDie prints the program name, the text and the file in parentheses, then exits with status
    // 1; an empty file name drops the parentheses. EXPECT_EXIT runs it in a child process, so the
    // test goes on.
    EXPECT_EXIT(PVDie(-2, "x.aqt"), ::testing::ExitedWithCode(1), "^prog: error: Object/file not PVOC \\(x.aqt\\)\n$");
    EXPECT_EXIT(PVDie(-4, ""), ::testing::ExitedWithCode(1), "^prog: error: Error reading PVOC file\n$");
    // A negative count makes Mymalloc end the process, naming the caller's tag and the product -1
    // × 8 = -8.
    EXPECT_DEATH(Mymalloc(-1, 8, "tag"), "Mymalloc fail \\(from tag\\): wanted -1 of 8 = -8");
}

// Sizes a header cannot record, or that do not fit in memory arithmetic,
// give no block.
TEST(AnalysisContainer, BlockSizesBeyondTheHeaderAreRefused)
{
    // Each case gives the data and info block sizes and the code PVAlloc must return. Data sizes a
    // 32-bit field cannot hold (2^31, LONG_MAX, LONG_MIN) fail, and so does an info size of
    // LONG_MAX. A data size of -1 and an info size of LONG_MIN are accepted.
    struct Case {
        long data, info;
        long code;
    } cases[] = {{LONG_MAX, 4, PVE_MALLOC}, {0, LONG_MAX, PVE_MALLOC}, {1L << 31, 4, PVE_MALLOC},
                 {LONG_MIN, 4, PVE_MALLOC}, {0, LONG_MIN, PVE_OK}, {-1, 4, PVE_OK}, {16, 4, PVE_OK}};
    for (const Case &c : cases) {
        PVSTRUCT *h = nullptr;
        EXPECT_EQ(PVAlloc(&h, c.data, c.info), c.code) << c.data << " " << c.info;
        // A block is handed back exactly when the code is PVE_OK.
        EXPECT_EQ(h == nullptr, c.code != PVE_OK);
        if (h) {
            // The data size is kept in the header's 32-bit field, so -1 stays -1.
            EXPECT_EQ(h->dataBsize, (int32_t)c.data);
            // An info size of 4 and an info size of LONG_MIN both give a header of PV_FIXED_BYTES
            // + 4.
            EXPECT_EQ(h->headBsize, PV_FIXED_BYTES + 4);
        }
        // Called with null for the refused cases too.
        PVFree(h);
    }
}

// File frames interleave the octaves: a frame's octave is the number of one bits its index ends
// in. So 4 (binary 100) is octave 0, 5 (101) is octave 1, 11 (1011) is octave 2 and 7 (111) is
// octave 3.
TEST(AnalysisFrames, OctaveOfFileFrame)
{
    const long frames[] = {0, 4, 5, 11, 7, 1, 3, 1048575, 4194303};
    // 1048575 is 2^20 − 1 and ends in 20 one bits; 4194303 is 2^22 − 1 with 22, yet its octave is
    // still 20.
    const int octaves[] = {0, 0, 1, 2, 3, 1, 2, 20, 20};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(OctOfFileFrame(frames[i]), octaves[i]) << frames[i];
}

TEST_F(AnalysisFile, SevenFramesSplitIntoFourTwoAndOne)
{
    AqtLayout layout;  // 7 frames, 3 octaves
    ASSERT_EQ(writeAqt(path, layout, frameNumbered), PVE_OK);
    CQTINFO *cqi = open();
    ASSERT_NE(cqi, nullptr);
    // The time between octave-0 frames: one hop of 64 samples at 8000 Hz.
    const float tpf = 64 / 8000.0f;
    // Six values: 3 octaves of 2 bins each, with octave 2 first and octave 0 last.
    std::vector<cpx> spec(6);

    // Past the end each octave's range is its last frame alone: file
    // frames 6 (octave 0), 5 (octave 1) and 3 (octave 2). The time and
    // period keep every kernel weight above underflow.
    SpecOfCQTFile(cqi, 20 * tpf, 4 * tpf, spec.data());
    EXPECT_FLOAT_EQ(spec[4].mag, 7.0f);  // the top octave is the last block
    EXPECT_FLOAT_EQ(spec[5].mag, 7.0f);
    EXPECT_FLOAT_EQ(spec[2].mag, 6.0f);
    EXPECT_FLOAT_EQ(spec[0].mag, 4.0f);

    // Linear variant at 2 frames of the top octave: frame 2 of octave 0
    // (file frame 4), frame 1 of octave 1 (file 5), half way between
    // frame 0 of octave 2 (file 3) and its missing frame 1.
    SimpleSpecOfCQTFile(cqi, 2 * tpf, 0.0, spec.data());
    EXPECT_FLOAT_EQ(spec[4].mag, 5.0f);
    EXPECT_FLOAT_EQ(spec[2].mag, 6.0f);
    // The missing frame counts as zero: (4 + 0) / 2 = 2.
    EXPECT_FLOAT_EQ(spec[0].mag, 2.0f);
    FreeCQTInfo(cqi);
}

TEST_F(AnalysisFile, UnknownDataSizeGivesNoFramesAndZeroSpectra)
{
    AqtLayout layout;
    // -1 frames makes the writer record an unknown data size.
    layout.frames = -1;
    ASSERT_EQ(writeAqt(path, layout, frameNumbered), PVE_OK);
    CQTINFO *cqi = open();
    ASSERT_NE(cqi, nullptr);
    EXPECT_EQ(cqi->totalFrames, -1);
    EXPECT_EQ(cqi->duration, 0.0f);
    // Filled with 9 so that the zeros checked below must come from SpecOfCQTFile.
    std::vector<cpx> spec(6, cpx{9, 9});
    SpecOfCQTFile(cqi, 0.01, 0.0, spec.data());
    for (const cpx &c : spec) {
        EXPECT_EQ(c.mag, 0.0f);
        EXPECT_EQ(c.pha, 0.0f);
    }
    FreeCQTInfo(cqi);
}

TEST_F(AnalysisFile, CacheKeepsOverlapAndReadsOnlyMissingFrames)
{
    AqtLayout layout;
    // With one bin each frame is a single cell, so the cell read back is the whole frame.
    layout.nBins = 1;
    layout.nOcts = 1;
    layout.frames = 10000;
    layout.minFreq = 1000.0f;
    ASSERT_EQ(writeAqt(path, layout, frameNumbered), PVE_OK);
    CQTINFO *cqi = open();
    ASSERT_NE(cqi, nullptr);
    cpx cell{};
    long base, frames;
    int atEof;

    // CQTFramesReadFromFile counts every frame read from disk, so the difference shows what each
    // call read.
    long before = CQTFramesReadFromFile();
    // The first read fills a window of 2560 frames starting at frame 0.
    ASSERT_EQ(ReadCQTFileFrame(cqi, 0, &cell), 1);
    EXPECT_EQ(cell.mag, 1.0f);
    CQTCacheState(&base, &frames, &atEof);
    EXPECT_EQ(base, 0);
    EXPECT_EQ(frames, 2560);
    EXPECT_EQ(CQTFramesReadFromFile() - before, 2560);

    before = CQTFramesReadFromFile();
    // Frame 3000 lies past the window, so the window moves ahead in 512-frame steps until it holds
    // 3000: 3000 − 2560 = 440 rounds up to base 512. The overlap 512..2559 is kept.
    ASSERT_EQ(ReadCQTFileFrame(cqi, 3000, &cell), 1);
    EXPECT_EQ(cell.mag, 3001.0f);
    CQTCacheState(&base, &frames, &atEof);
    EXPECT_EQ(base, 512);
    EXPECT_EQ(frames, 2560);
    EXPECT_EQ(CQTFramesReadFromFile() - before, 512);  // frames 2560..3071
    ASSERT_EQ(ReadCQTFileFrame(cqi, 512, &cell), 1);
    EXPECT_EQ(cell.mag, 513.0f);  // kept from the first fill
    EXPECT_EQ(CQTFramesReadFromFile() - before, 512);

    // Backwards: the 512 frames before the base are read in front.
    before = CQTFramesReadFromFile();
    ASSERT_EQ(ReadCQTFileFrame(cqi, 100, &cell), 1);
    EXPECT_EQ(cell.mag, 101.0f);
    CQTCacheState(&base, &frames, &atEof);
    EXPECT_EQ(base, 0);
    EXPECT_EQ(frames, 2560);
    EXPECT_EQ(CQTFramesReadFromFile() - before, 512);
    ASSERT_EQ(ReadCQTFileFrame(cqi, 2559, &cell), 1);
    EXPECT_EQ(cell.mag, 2560.0f);

    // Far ahead, no overlap: refilled from the aligned frame below, up to
    // the end of the file.
    ASSERT_EQ(ReadCQTFileFrame(cqi, 9999, &cell), 1);
    EXPECT_EQ(cell.mag, 10000.0f);
    CQTCacheState(&base, &frames, &atEof);
    EXPECT_EQ(base, 9728);
    EXPECT_EQ(frames, 272);
    EXPECT_EQ(atEof, 1);
    cell.mag = 5;
    // Frame 10000 is past the end: 0 is returned and the cell is zeroed.
    EXPECT_EQ(ReadCQTFileFrame(cqi, 10000, &cell), 0);
    EXPECT_EQ(cell.mag, 0.0f);

    // Frame -1 empties the cache, which is what resetCache relies on.
    EXPECT_EQ(ReadCQTFileFrame(cqi, -1, &cell), 0);
    CQTCacheState(&base, &frames, &atEof);
    EXPECT_EQ(base, -1);
    EXPECT_EQ(frames, 0);
    FreeCQTInfo(cqi);
}

TEST_F(AnalysisFile, SecondFileNeverSeesTheFirstFilesFrames)
{
    AqtLayout layout;
    ASSERT_EQ(writeAqt(path, layout, frameNumbered), PVE_OK);
    const std::string other = dir + "/b.aqt";
    ASSERT_EQ(writeAqt(other, layout, [](long, int) { return cpx{-5, 0}; }), PVE_OK);
    cpx cells[2];
    CQTINFO *first = open();
    // Reading frame 3 of the first file fills the cache with that file's frames.
    ASSERT_EQ(ReadCQTFileFrame(first, 3, cells), 1);
    EXPECT_EQ(cells[0].mag, 4.0f);
    FreeCQTInfo(first);
    CQTINFO *second = nullptr;
    ASSERT_NE(OpenCQTPVfile(other.c_str(), &second), nullptr);
    // Frame 3 again, now of the second file, must be read from that file and not answered from the
    // first file's cache.
    ASSERT_EQ(ReadCQTFileFrame(second, 3, cells), 1);
    EXPECT_EQ(cells[0].mag, -5.0f);
    FreeCQTInfo(second);
}

TEST(AnalysisPhases, UnwrapAndMask)
{
    const float in[2] = {3.0f, -3.0f};
    float out[2];
    // The jump from 3 to -3 is -6, so 2π is added: -3 + 6.2832 = 3.2832.
    UnwrapPhases(in, 1, out, 1, 2, 0.0);
    EXPECT_FLOAT_EQ(out[0], 3.0f);
    EXPECT_NEAR(out[1], 3.2832f, 1e-4);

    // A steady advance of 1 radian per frame, wrapped, comes back whole.
    float wrapped[8], unwrapped[8];
    // std::remainder folds each phase into [-π, π], so the values for 4 to 7 come out negative.
    for (int i = 0; i < 8; ++i)
        wrapped[i] = std::remainder(1.0f * i, 2 * (float)M_PI);
    UnwrapPhases(wrapped, 1, unwrapped, 1, 8, 1.0);
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(unwrapped[i], 1.0f * i, 1e-5) << i;
    // In place, with strides.
    float pairs[6] = {3.0f, 9, -3.0f, 9, 3.0f, 9};
    // With strides of 2, input and output share one array and only the even slots are touched; the
    // odd slots keep their 9.
    UnwrapPhases(pairs, 2, pairs, 2, 3, 0.0);
    EXPECT_NEAR(pairs[2], 3.2832f, 1e-4);
    EXPECT_NEAR(pairs[4], 3.0f, 1e-4);
    EXPECT_EQ(pairs[1], 9.0f);

    const float phases[3] = {4.0f, -4.0f, 3.0f};
    float masked[3];
    // MaskPhases folds each value into [-π, π]: 4 − 2π = -2.2832 and -4 + 2π = 2.2832, while 3 is
    // already inside.
    MaskPhases(phases, 1, masked, 1, 3);
    EXPECT_NEAR(masked[0], -2.2832f, 1e-4);
    EXPECT_NEAR(masked[1], 2.2832f, 1e-4);
    EXPECT_EQ(masked[2], 3.0f);
}

TEST(AnalysisInterpolation, WeightsOfTheKernels)
{
    const float ramp[5] = {0, 1, 2, 3, 4};
    float out;
    // Gaussian weights sum to one: a constant stays, a ramp's centre stays.
    const float ones[5] = {2, 2, 2, 2, 2};
    // SetupInterpVal takes the frame count and the position first and the kernel kind last;
    // DoInterpVal then applies those weights to the given samples.
    SetupInterpVal(5, 0.0, 1.0, 0.01, 0);
    DoInterpVal(ones, 1, &out);
    EXPECT_NEAR(out, 2.0f, 1e-5);
    SetupInterpVal(5, 2.0, 1.0, 0.01, 0);
    DoInterpVal(ramp, 1, &out);
    EXPECT_NEAR(out, 2.0f, 1e-5);
    // InterpolateValue does the same in one call, again with the kernel kind last.
    InterpolateValue(ones, 1, 5, 1.3, &out, 4.0, 0);
    EXPECT_NEAR(out, 2.0f, 1e-5);

    // Windowed sinc at a whole position gives the sample itself.
    InterpolateValue(ramp, 1, 5, 3.0, &out, 1.0, 1);
    EXPECT_EQ(out, 3.0f);
    SetupInterpVal(5, 3.0, 1.0, 0.01, 1);
    DoInterpVal(ramp, 1, &out);
    EXPECT_NEAR(out, 3.0f, 1e-5);

    // Derivative kernel: zero at the ends, slope of a ramp inside.
    SetupInterpVal(5, 0.0, 1.0, 0.5, 2);
    DoInterpVal(ramp, 1, &out);
    EXPECT_EQ(out, 0.0f);
    SetupInterpVal(5, 2.0, 1.0, 0.5, 2);
    DoInterpVal(ramp, 1, &out);
    EXPECT_NEAR(out, 2.0f, 1e-4);  // one per frame over 0.5 s frames

    std::vector<float> many(600, 1.0f);
    testing::internal::CaptureStderr();
    // Beyond 550 frames a warning is printed, yet the weights still hold a constant at its value.
    SetupInterpVal(600, 300.0, 1.0, 0.01, 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "SetupInterp: frames 600 > 550\n");
    DoInterpVal(many.data(), 1, &out);
    EXPECT_NEAR(out, 1.0f, 1e-4);

    testing::internal::CaptureStderr();
    // print_vec writes the label, then each value with three decimals, to the error stream.
    print_vec(ramp, 3, "ramp");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ramp:   0.000   1.000   2.000\n");
}

TEST_F(AnalysisFile, SteadyBinKeepsItsMagnitudeAtEveryTime)
{
    AqtLayout layout;
    layout.nBins = 4;
    layout.nOcts = 3;
    layout.frames = 2000;
    layout.rate = 8000.0f;
    layout.hop = 32;
    const float f0 = 100.0f;
    // Bin 1 of every octave's frames holds 3.5 with the phase of a steady
    // tone at its centre frequency; every other bin is silent.
    ASSERT_EQ(writeAqt(path, layout,
                       [&](long k, int b) {
                           if (b != 1)
                               return cpx{0, 0};
                           const int o = OctOfFileFrame(k);
                           // The bin 1 frequency for octave o is f0 · 2^(2−o) · 2^(1/4): octave 0
                           // gives 100 · 4 · 1.189 ≈ 475.7 Hz, and octave 2 about 118.9 Hz.
                           const double f = f0 * std::ldexp(1.0, 2 - o) * std::pow(2.0, 0.25);
                           // The time of file frame k is (k + 1) / 2 hops of 32 samples at 8000
                           // Hz; for example, k = 3 gives 2 × 0.004 = 0.008 s.
                           const double t = (double)(k + 1) / 2 * 32 / 8000.0;
                           return cpx{3.5f, (float)std::remainder(2 * M_PI * f * t, 2 * M_PI)};
                       }),
              PVE_OK);
    CQTINFO *cqi = open();
    ASSERT_NE(cqi, nullptr);
    std::vector<cpx> spec(12);
    const int rows = 20;
    // Twenty rows spread evenly from 0 to the file's duration, each analysed with the reciprocal
    // of the row spacing as its period.
    const double step = cqi->duration / (rows - 1);
    for (int r = 0; r < rows; ++r) {
        SpecOfCQTFile(cqi, r * step, 1.0 / step, spec.data());
        for (int o = 0; o < 3; ++o) {
            // Bin 1 of octave o sits at index o · 4 + 1; its magnitude must stay 3.5 at every row,
            // whatever the phases do in between.
            EXPECT_NEAR(spec[o * 4 + 1].mag, 3.5f, 1e-4) << "row " << r << " octave " << o;
            EXPECT_EQ(spec[o * 4].mag, 0.0f);
            EXPECT_LE(std::fabs(spec[o * 4 + 1].pha), (float)M_PI + 1e-5f);
        }
    }
    FreeCQTInfo(cqi);
}

TEST_F(AnalysisFile, WriterRoundTrips)
{
    AqtLayout layout;
    ASSERT_EQ(writeAqt(path, layout, frameNumbered), PVE_OK);
    PVSTRUCT *whole = nullptr;
    ASSERT_EQ(PVReadFile(path.c_str(), &whole), PVE_OK);
    // A frame is 2 bins × 2 floats × 4 bytes = 16 bytes, so 7 frames make 112.
    EXPECT_EQ(whole->dataBsize, 7 * 16);
    EXPECT_EQ(whole->frameBsize, 16);
    EXPECT_FLOAT_EQ(whole->maxFreq, 800.0f);
    EXPECT_FLOAT_EQ(whole->minFreq, 100.0f);
    EXPECT_EQ(whole->freqFormat, 2);
    const float *data = PVDataPtr(whole);
    EXPECT_EQ(data[0], 1.0f);
    // Frame 6 starts at float 6 × 4 = 24, and its bin 1 is at 26.
    EXPECT_EQ(data[24], 7.0f);  // frame 6, bin 0
    EXPECT_EQ(data[26], 7.0f);  // frame 6, bin 1

    // Header first with an unknown size, frames appended, size set at close.
    whole->dataBsize = -1;
    const std::string streamed = dir + "/s.aqt";
    // PVOpenWrHdr accepts a header whose dataBsize is -1, a size not yet known.
    FILE *file = PVOpenWrHdr(streamed.c_str(), whole);
    ASSERT_NE(file, nullptr);
    const unsigned char frame[16] = {0x3f, 0x80, 0, 0, 0, 0, 0, 0, 0x40, 0, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 3; ++i)
        fwrite(frame, 1, sizeof frame, file);
    // Closing writes the real size back into the header and into whole: 3 frames × 16 = 48.
    EXPECT_EQ(PVCloseWrHdr(file, whole), PVE_OK);
    EXPECT_EQ(whole->dataBsize, 48);
    PVFree(whole);
    CQTINFO *cqi = nullptr;
    ASSERT_NE(OpenCQTPVfile(streamed.c_str(), &cqi), nullptr);
    EXPECT_EQ(cqi->totalFrames, 3);
    cpx cells[2];
    ASSERT_EQ(ReadCQTFileFrame(cqi, 2, cells), 1);
    EXPECT_EQ(cells[0].mag, 1.0f);
    EXPECT_EQ(cells[1].mag, 2.0f);
    FreeCQTInfo(cqi);

    PVSTRUCT bad{};
    bad.magic = 5;
    // A header with a wrong magic number gets no file.
    EXPECT_EQ(PVOpenWrHdr(streamed.c_str(), &bad), nullptr);
    // Data cut short of the size the header gives.
    ASSERT_EQ(writeAqt(path, layout, frameNumbered), PVE_OK);
    std::ifstream probe(path, std::ios::binary | std::ios::ate);
    const long length = (long)probe.tellg();
    // Cutting 10 bytes leaves 102 of the 112 data bytes the header promises, so the read fails
    // with PVE_RDERR.
    ASSERT_EQ(truncate(path.c_str(), length - 10), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(PVReadFile(path.c_str(), &whole), PVE_RDERR);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "PVRead: wanted 112 got 102\n");
}
