// The two-dimensional file series: MAT-files written by scipy, grid files
// written by hand and by the converter, inline values, and what a written
// scene keeps.
#include "AnalysisFixture.h"
#include "TestSupport.h"
#include "TestWindow.h"

#include <elements/qvData2Element.h>
#include <nodes/qvData2RNFloatFile.h>
#include <qvDebug.h>
#include <qvSuiteAll.h>

#include <Inventor/SbViewportRegion.h>
#include <Inventor/actions/SoCallbackAction.h>
#include <Inventor/actions/SoGetBoundingBoxAction.h>
#include <Inventor/nodes/SoCallback.h>
#include <Inventor/nodes/SoOrthographicCamera.h>
#include <Inventor/nodes/SoScale.h>
#include <Inventor/nodes/SoSeparator.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <vector>

namespace {

void putBigEndian(std::vector<unsigned char> &out, float f)
{
    // The bits are copied through memcpy rather than by a pointer cast, then sent most significant
    // byte first, so 1.0f goes out as 3F 80 00 00.
    uint32_t v;
    memcpy(&v, &f, 4);
    for (int s = 24; s >= 0; s -= 8)
        out.push_back((unsigned char)(v >> s));
}

// Callers cast counts to uint32_t so that this overload, not the float one, writes them as
// integers.
void putBigEndian(std::vector<unsigned char> &out, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        out.push_back((unsigned char)(v >> s));
}

// A grid file of the given scales and magnitudes (phases 0.5).
std::vector<unsigned char> gridBytes(const std::vector<float> &x, const std::vector<float> &y,
                                     const std::vector<float> &mags)
{
    // The buffer is three header floats, then the x and y counts as 32-bit words (20 bytes so
    // far), then the x scale, the y scale, and one magnitude and phase pair per cell. For example,
    // gridBytes({0, 1}, {100, 200}, {1, 2, 3, 4}) is 20 + 8 + 8 + 32 = 68 bytes. This is the
    // figure the cut case below reports after losing 3 bytes.
    std::vector<unsigned char> b;
    putBigEndian(b, 5.0f);
    putBigEndian(b, 1.0f);
    putBigEndian(b, 0.0f);
    putBigEndian(b, (uint32_t)x.size());
    putBigEndian(b, (uint32_t)y.size());
    for (float v : x)
        putBigEndian(b, v);
    for (float v : y)
        putBigEndian(b, v);
    // Cells follow the order of mags, and each is paired with the phase 0.5. A complete file needs
    // x.size() * y.size() magnitudes, but nothing here checks that.
    for (float m : mags) {
        putBigEndian(b, m);
        putBigEndian(b, 0.5f);
    }
    return b;
}

// A little-endian MAT-file of full double matrices (column-major values)
// and, where triplets are given, one sparse matrix.
struct MatBytes {
    std::vector<unsigned char> bytes;
    // Writes a 32-bit word least significant byte first, as the little-endian format needs.
    void word(uint32_t v)
    {
        for (int s = 0; s < 32; s += 8)
            bytes.push_back((unsigned char)(v >> s));
    }
    // Each matrix is five header words (type, rows m, columns n, a zero, and the name length
    // counting its terminator), then the name with its NUL, then the values as 8-byte
    // little-endian doubles. The value count is never checked against m * n, so a header can
    // announce sizes that the bytes do not back.
    MatBytes &matrix(const std::string &name, int32_t m, int32_t n, const std::vector<double> &values,
                     int type = 0)
    {
        for (int32_t w : {type, m, n, 0, (int32_t)name.size() + 1})
            word((uint32_t)w);
        bytes.insert(bytes.end(), name.c_str(), name.c_str() + name.size() + 1);
        for (double d : values) {
            uint64_t v;
            memcpy(&v, &d, 8);
            for (int s = 0; s < 64; s += 8)
                bytes.push_back((unsigned char)(v >> s));
        }
        // Returning *this lets one expression chain several matrices into a single file, as the
        // cases below do.
        return *this;
    }
    // A scalar is a full 1x1 matrix of type 0.
    MatBytes &scalar(const std::string &name, double value) { return matrix(name, 1, 1, {value}); }
};

// dir and haveScipy are static, so the scipy files are written once and shared by every test of
// the suite.
class Data2File : public ::testing::Test {
  protected:
    static std::string dir;
    static bool haveScipy;

    static void SetUpTestSuite()
    {
        qvTestInit();
        dir = makeTempDir();
        // spec is the values 1 to 12 laid out in 3 rows of 4. The low file sets one entry to -2e6,
        // bare carries no rate or interval, and wide carries a 1x2 SampleFreq.
        const std::string script =
            "import numpy as np, scipy.io as sio\n"
            "d = '" + dir + "/'\n"
            "spec = np.arange(1., 13.).reshape(3, 4)\n"
            "sio.savemat(d + 'spec.mat', {'spec': spec, 'SampleFreq': 8000.0}, format='4')\n"
            "sio.savemat(d + 'interval.mat', {'spec': spec, 'Interval': 0.5, 'SampleFreq': 8000.0}, format='4')\n"
            "low = spec.copy(); low[0, 0] = -2e6\n"
            "sio.savemat(d + 'low.mat', {'spec': low, 'SampleFreq': 8000.0}, format='4')\n"
            "sio.savemat(d + 'bare.mat', {'spec': spec}, format='4')\n"
            "sio.savemat(d + 'wide.mat', {'spec': spec, 'SampleFreq': np.array([[1., 2.]])}, format='4')\n";
        {
            // The inner scope closes the stream, so the script is on disk before python3 runs it.
            std::ofstream py(dir + "/w.py");
            py << script;
        }
        // haveScipy records whether the script exited with status 0.
        haveScipy = runProgram("/usr/bin/python3 '" + dir + "/w.py'").status == 0;
    }
    // Removes the whole directory once, after the suite's last test.
    static void TearDownTestSuite() { std::system(("rm -rf '" + dir + "'").c_str()); }

    void skipWithoutScipy()
    {
        if (!haveScipy)
            GTEST_SKIP() << "scipy is not available";
    }

    // Reads the scene and traverses it once; the node is the first
    // qvData2RNFloatFile of the scene.
    struct Scene {
        // root holds the reference taken in loadText, and the destructor drops it. node is only a
        // pointer into that tree.
        SoSeparator *root = nullptr;
        qvData2RNFloatFile *node = nullptr;
        std::string err;
        ~Scene()
        {
            if (root)
                root->unref();
        }
    };
    void load(Scene &s, const std::string &body)
    {
        // The qvSuite comes first inside the Separator with the temporary directory as its
        // directories field; the tests name their files there by bare name.
        loadText(s, "#Inventor V2.1 ascii\nSeparator { qvSuite { directories \"" + dir + "\" } " + body + " }\n");
    }
    // Each scene is read afresh, as by a new program: its warnings print.
    void loadText(Scene &s, const std::string &text)
    {
        qvDebug::forgetWarnings();
        s.root = readSceneString(text);
        ASSERT_NE(s.root, nullptr);
        // The reference keeps the tree alive across the repeated traversals some tests make, until
        // ~Scene.
        s.root->ref();
        // Only direct children of root are scanned; if several matched, the last would be kept,
        // but each scene here has one.
        for (int i = 0; i < s.root->getNumChildren(); ++i)
            if (s.root->getChild(i)->isOfType(qvData2RNFloatFile::getClassTypeId()))
                s.node = (qvData2RNFloatFile *)s.root->getChild(i);
        ASSERT_NE(s.node, nullptr);
        // The first traversal runs at once, so whatever the node prints while reading its file
        // lands in s.err.
        traverse(s);
    }
    void traverse(Scene &s)
    {
        // Each call replaces s.err, so a later traversal shows only its own output, never the
        // load's.
        testing::internal::CaptureStderr();
        SoGetBoundingBoxAction box(SbViewportRegion(100, 100));
        box.apply(s.root);
        s.err = testing::internal::GetCapturedStderr();
    }
    // Copies the multi-value field into a vector so that a whole array can be compared in one
    // expectation.
    static std::vector<float> values(const SoMFFloat &f)
    {
        return std::vector<float>(f.getValues(0), f.getValues(0) + f.getNum());
    }
};

std::string Data2File::dir;
bool Data2File::haveScipy = false;

// The truncating open means that saving over a file replaces its old contents entirely, which the
// retry test relies on.
void save(const std::string &path, const std::vector<unsigned char> &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write((const char *)bytes.data(), (std::streamsize)bytes.size());
}

} // namespace

TEST_F(Data2File, MatFileColumnsAreStepsAndRowsFrequencies)
{
    skipWithoutScipy();
    Scene s;
    load(s, "qvData2RNFloatFile { filename \"spec.mat\" }");
    // MAT-files hold matrices column by column, so each of the 4 columns (steps) appears in turn
    // with its 3 row values: 1, 5, 9, then 2, 6, 10.
    EXPECT_EQ(values(s.node->data), (std::vector<float>{1, 5, 9, 2, 6, 10, 3, 7, 11, 4, 8, 12}));
    ASSERT_EQ(s.node->dim2.getNum(), 3);
    // Row positions are spaced by half the rate over the row count: 8000 / 2 / 3 = 1333.33 Hz,
    // giving 0, 1333.33 and 2666.67.
    EXPECT_FLOAT_EQ(s.node->dim2[0], 0.0f);
    EXPECT_FLOAT_EQ(s.node->dim2[1], 1333.3334f);
    EXPECT_FLOAT_EQ(s.node->dim2[2], 2666.6667f);
    EXPECT_EQ(s.node->interval.getValue(), 0.0f);
    EXPECT_EQ(s.node->getNum(), 4);
    EXPECT_EQ(s.node->getNum2(), 3);
    EXPECT_NE(s.err.find("WARNING! _readFileMatlab: readmatMatrixData\nName: spec\nN: 4\nM: 3\n is Full !! \n"),
              std::string::npos);
    EXPECT_NE(s.err.find("WARNING! _readFileMatlab: No matMatrixInterval found in file  or not used!"),
              std::string::npos);
    EXPECT_NE(s.err.find("WARNING! _readFileMatlab: read matrix!\nSampleFreq Value: 8000\n"), std::string::npos);
    EXPECT_EQ(s.err.find("doAction() error"), std::string::npos);
    // The real class reported is the plain qvData2RNFloat, not the file node's type; compare
    // PublishesItselfWithItsOwnType.
    EXPECT_EQ(s.node->getRealClassTypeId(), qvData2RNFloat::getClassTypeId());

    // Loaded values count as defaults: not written, and never read again.
    EXPECT_TRUE(s.node->data.isDefault());
    EXPECT_TRUE(s.node->dim2.isDefault());
    const std::string written = writeSceneString(s.root);
    EXPECT_NE(written.find("filename\t\"spec.mat\""), std::string::npos) << written;
    EXPECT_EQ(written.find("dim2"), std::string::npos);
    EXPECT_EQ(written.find("data"), std::string::npos);
    // A second traversal must print nothing, which also shows that no warning from the load is
    // repeated.
    traverse(s);
    EXPECT_EQ(s.err, "");
}

TEST_F(Data2File, MatFileScalings)
{
    skipWithoutScipy();
    struct Case {
        const char *scaling;
        float dim0, dim1;
    };
    // For ERB, the 0 Hz row works out as 11.17 ln(312 / 14675) + 43 = 11.17 * -3.851 + 43, which
    // is about -0.0145.
    const Case cases[] = {
        {"PITCH", 0.0f, 3.3911f},
        {"LOG", 0.0f, 3.3911f},
        {"ERB", -0.01451f, 11.17f * std::log((1333.3334f + 312) / (1333.3334f + 14675)) + 43},
        {"BARK", 0.0f, 26.81f / (1 + 1960 / 1333.3334f) - 0.53f},
    };
    for (const Case &c : cases) {
        Scene s;
        load(s, std::string("qvData2RNFloatFile { filename \"spec.mat\" dim2Scaling ") + c.scaling + " }");
        EXPECT_NEAR(s.node->dim2[0], c.dim0, 1e-4) << c.scaling;
        EXPECT_NEAR(s.node->dim2[1], c.dim1, 1e-4) << c.scaling;
    }
    // DB gives frequencies the level scale of grid-file positions, 20
    // log10(f^2); 0 Hz stays at 0.
    Scene db;
    load(db, "qvData2RNFloatFile { filename \"spec.mat\" dim2Scaling DB }");
    // The repeat summaries are flushed into the checked text, so a warning held back as a repeat
    // would still be seen.
    const std::string dbErr = db.err + flushWarningRepeats();
    EXPECT_EQ(dbErr.find("dim2Scaling"), std::string::npos) << dbErr;
    EXPECT_EQ(db.node->dim2[0], 0.0f);
    // 20 log10(1333.33^2) = 40 log10(1333.33), which is about 125.0.
    EXPECT_NEAR(db.node->dim2[1], 20 * std::log10(1333.3334f * 1333.3334f), 1e-4);
    EXPECT_NEAR(db.node->dim2[2], 20 * std::log10(2666.6667f * 2666.6667f), 1e-4);
    // A value outside the enumeration: one warning for the file, not one
    // a row, and the frequencies as they are.
    Scene odd;
    // The node is first loaded under a name that reads nothing. The out-of-range enumeration is
    // then set directly, which the parser would not accept from text, and the real file is named
    // before traversing.
    loadText(odd, "#Inventor V2.1 ascii\nSeparator { qvSuite { directories \"" + dir +
                      "\" } qvData2RNFloatFile { filename \"none\" } }");
    odd.node->dim2Scaling.setValue(9);
    odd.node->filename = "spec.mat";
    traverse(odd);
    const std::string oddErr = odd.err + flushWarningRepeats();
    EXPECT_EQ(countOccurrences(oddErr, "Unknown enumeration value of field 'dim2Scaling'"), 1) << oddErr;
    EXPECT_FLOAT_EQ(odd.node->dim2[2], 2666.6667f);

    Scene low;
    load(low, "qvData2RNFloatFile { filename \"low.mat\" dataScaling LOG }");
    // The squared value sits inside the log, so LOG turns the second entry 5 into log10(25), about
    // 1.398.
    EXPECT_NEAR(low.node->data[0], std::log10(400.0f), 1e-5);  // below -1e6: -20 first
    EXPECT_NEAR(low.node->data[1], std::log10(25.0f), 1e-5);
    Scene plain;
    load(plain, "qvData2RNFloatFile { filename \"low.mat\" }");
    // Without a scaling, the entry below -1e6 simply comes out as -20.
    EXPECT_EQ(plain.node->data[0], -20.0f);
    Scene pitch;
    load(pitch, "qvData2RNFloatFile { filename \"spec.mat\" dataScaling PITCH }");
    const std::string pitchErr = pitch.err + flushWarningRepeats();
    EXPECT_EQ(countOccurrences(pitchErr, "Unknown enumeration value of field 'dataScaling'\n"), 1);
    // PITCH is not a data scaling: the warning prints once, and the other 11 of the 12 values are
    // counted as repeats, leaving the data unscaled.
    EXPECT_EQ(repeatCount(pitchErr, "Unknown enumeration value of field 'dataScaling'"), 11) << pitchErr;
    EXPECT_EQ(pitch.node->data[1], 5.0f);
}

TEST_F(Data2File, IntervalFromTheFileUnlessTheSceneSetsIt)
{
    skipWithoutScipy();
    Scene fromFile;
    load(fromFile, "qvData2RNFloatFile { filename \"interval.mat\" }");
    // With no interval in the scene, the file's Interval of 0.5 is used.
    EXPECT_EQ(fromFile.node->interval.getValue(), 0.5f);
    EXPECT_NE(fromFile.err.find("WARNING! _readFileMatlab: read matMatrixInterval\nInterval Value: 0.5\n"),
              std::string::npos);

    Scene scene;
    // Here the scene's 0.25 wins, and the file's value is reported as unused.
    load(scene, "qvData2RNFloatFile { interval 0.25 filename \"interval.mat\" }");
    EXPECT_EQ(scene.node->interval.getValue(), 0.25f);
    EXPECT_NE(scene.err.find("No matMatrixInterval found in file  or not used!"), std::string::npos);

    // The scene's interval is enough where the file has neither variable.
    Scene bare;
    load(bare, "qvData2RNFloatFile { interval 0.25 filename \"bare.mat\" }");
    EXPECT_EQ(bare.err.find("no fileformat fits file"), std::string::npos) << bare.err;
    EXPECT_EQ(bare.node->data.getNum(), 12);
    EXPECT_EQ(bare.node->getNum(), 4);
    EXPECT_EQ(bare.node->interval.getValue(), 0.25f);
    // Lacking SampleFreq, the rate is taken as 44100, so the rows sit 44100 / 2 / 3 = 7350 Hz
    // apart.
    EXPECT_FLOAT_EQ(bare.node->dim2[1], 44100.0f / 3 / 2);

    Scene wide;
    load(wide, "qvData2RNFloatFile { filename \"wide.mat\" }");
    // wide.mat has no Interval and an unusable rate, so neither variable is left to rely on.
    EXPECT_NE(wide.err.find("Variable 'SampleFreq' is not of size 1x1 !"), std::string::npos);
    EXPECT_NE(wide.err.find("SampleFreq Value: 44100\n"), std::string::npos);
    // Neither usable variable: the grid reader is tried and refuses too;
    // nothing half-read stays in the node.
    EXPECT_NE(wide.err.find("no fileformat fits file: " + dir + "/wide.mat"), std::string::npos);
    EXPECT_NE(wide.err.find("doAction() error file read,  filename: wide.mat"), std::string::npos);
    EXPECT_TRUE(wide.node->data.isDefault());
    EXPECT_EQ(wide.node->data.getNum(), 1);
}

TEST_F(Data2File, GridFileValuesBecomeLevels)
{
    // The x scale is in steps of 0.01, which becomes the interval. The y scale is 100 and 200 Hz.
    // The six magnitudes include 0 and very large values.
    save(dir + "/three.grid", gridBytes({0, 0.01f, 0.02f}, {100, 200}, {0, 1e6f, 1e20f, 1, 2, 3}));
    Scene s;
    load(s, "qvData2RNFloatFile { filename \"three.grid\" }");
    EXPECT_FLOAT_EQ(s.node->interval.getValue(), 0.01f);
    ASSERT_EQ(s.node->dim2.getNum(), 2);
    // A position is 20 log10(f^2): 100 Hz gives 80 and 200 Hz gives 92.04.
    EXPECT_FLOAT_EQ(s.node->dim2[0], 80.0f);
    EXPECT_NEAR(s.node->dim2[1], 92.0412f, 1e-3);
    ASSERT_EQ(s.node->data.getNum(), 6);
    EXPECT_EQ(s.node->data[0], -10.0f);
    // The level is 10 log10(m^2 / 1.801): m = 1e6 gives 120 - 2.555 = 117.445.
    EXPECT_NEAR(s.node->data[1], 117.4449f, 1e-3);
    EXPECT_EQ(s.node->data[2], 1000.0f);
    EXPECT_NEAR(s.node->data[3], -2.5551f, 1e-3);  // 10 log10(1 / 1.801)
    EXPECT_EQ(s.node->getNum(), 3);
    // The MAT reader is tried first and warns before the grid reader takes the file.
    EXPECT_NE(s.err.find("No matMatrixData found in file!"), std::string::npos);
    EXPECT_EQ(s.err.find("doAction() error"), std::string::npos);

    // A grid node writes its values; read again, the scene does not need
    // the file.
    const std::string written = writeSceneString(s.root);
    EXPECT_NE(written.find("dim2"), std::string::npos);
    EXPECT_NE(written.find("interval"), std::string::npos);
    // Removing the file means the second scene can only take its values from the written text.
    std::remove((dir + "/three.grid").c_str());
    Scene again;
    loadText(again, written);
    EXPECT_EQ(again.err, "");
    ASSERT_EQ(again.node->data.getNum(), 6);
    for (int k = 0; k < 6; ++k)
        EXPECT_NEAR(again.node->data[k], s.node->data[k], 1e-3);  // as precise as the text
    EXPECT_FLOAT_EQ(again.node->interval.getValue(), 0.01f);
}

TEST_F(Data2File, GridFileWrittenByTheConverter)
{
    AqtLayout layout;
    layout.nBins = 12;
    layout.nOcts = 4;
    layout.frames = 400;
    layout.rate = 8000;
    layout.hop = 16;
    layout.minFreq = 100;
    // 12 bins in each of 4 octaves give the 48 columns below. The callback makes index 3 loud
    // (magnitude 1000) and every other cell 0.
    ASSERT_EQ(writeAqt(dir + "/in.aqt", layout, [](long, int b) { return cpx{b == 3 ? 1000.0f : 0.0f, 0}; }), PVE_OK);
    ProgramResult r = runProgram("'" + binaryPath("spectconv") + "' '" + dir + "/in.aqt' '" + dir + "/conv.grid' 11");
    ASSERT_EQ(r.status, 0) << r.err;
    Scene s;
    load(s, "qvData2RNFloatFile { filename \"conv.grid\" }");
    EXPECT_EQ(s.node->getNum(), 11);
    EXPECT_EQ(s.node->getNum2(), 48);
    // The span of 199 hops of 16 samples at 8000 Hz is 0.398 s, spread over the 10 gaps between 11
    // rows: 0.0398 s.
    EXPECT_NEAR(s.node->interval.getValue(), (199 * 16 / 8000.0f) / 10, 1e-6);
    // A lowest frequency of 100 Hz becomes 20 log10(100^2) = 80.
    EXPECT_NEAR(s.node->dim2[0], 80.0f, 1e-4);
    // Magnitude 1000 squared is 1e6, so the level is 10 log10(1e6 / 1.801), which is about 57.45.
    const float loud = 10 * std::log10(1e6f / 1.801f);
    for (int i = 0; i < 11; ++i) {
        EXPECT_NEAR(*s.node->getValue(i, 3), loud, 1e-2) << i;
        // Cells of magnitude 0 come out at -10, as in GridFileValuesBecomeLevels.
        EXPECT_EQ(*s.node->getValue(i, 4), -10.0f) << i;
    }
    float lo, hi;
    s.node->getValueMinMax(lo, hi);
    EXPECT_NEAR(hi, loud, 1e-2);
}

TEST_F(Data2File, RefusedGridFiles)
{
    struct Case {
        const char *name;
        std::vector<unsigned char> bytes;
        const char *warning;
    };
    // 68 bytes less 3 leaves 65, short of the 68 that the counts need.
    std::vector<unsigned char> cut = gridBytes({0, 1}, {100, 200}, {1, 2, 3, 4});
    cut.resize(cut.size() - 3);
    std::vector<unsigned char> huge = gridBytes({0, 1}, {100}, {1, 2});
    // Bytes 12 to 19 are the two count words, so both become 4294967295.
    for (int i = 12; i < 20; ++i)
        huge[i] = 0xff;
    // 28 bytes whose sizes announce, wrapped around 64 bits, 28 bytes.
    std::vector<unsigned char> wrap = gridBytes({}, {}, {});
    // The first 12 header bytes are kept and the counts replaced, then the buffer is padded with
    // zeros to 28 bytes.
    wrap.resize(12);
    putBigEndian(wrap, (uint32_t)1488759251u);
    putBigEndian(wrap, (uint32_t)1548835385u);
    wrap.resize(28, 0);
    // tiny.grid is shorter than the 20-byte header. span.grid's x scale spans 6e38, which is past
    // the float range. zero.grid's 0 Hz has the position 20 log10(0).
    const Case cases[] = {
        {"empty.grid", gridBytes({}, {}, {}), "_readFileGrid() numSpecs: 0 numPerSpec0"},
        {"nocols.grid", gridBytes({0, 1}, {}, {}), "_readFileGrid() numSpecs: 2 numPerSpec0"},
        {"one.grid", gridBytes({0}, {100, 200}, {1, 2}), "_readFileGrid() numSpecs: 1 gives no interval"},
        {"cut.grid", cut, "_readFileGrid() file holds 65 bytes, numSpecs: 2 numPerSpec: 2 need 68"},
        {"huge.grid", huge, "numSpecs: 4294967295 numPerSpec: 4294967295"},
        {"tiny.grid", {1, 2, 3}, "_readFileGrid() file too short for a grid"},
        {"wrap.grid", wrap, "_readFileGrid() file holds 28 bytes, numSpecs: 1488759251 numPerSpec: 1548835385"},
        {"nan.grid", gridBytes({NAN, 1}, {100}, {1, 2}), "_readFileGrid() x scale value 0 is nan, not a time"},
        {"inf.grid", gridBytes({0, 1, INFINITY}, {100}, {1, 2, 3}), "_readFileGrid() x scale value 2 is inf"},
        {"span.grid", gridBytes({-3e38f, 3e38f}, {100}, {1, 2}), "_readFileGrid() x scale gives the interval inf"},
        {"zero.grid", gridBytes({0, 1}, {0, 100}, {1, 2, 3, 4}), "_readFileGrid() y scale value 0 (0) gives the position -inf"},
    };
    for (const Case &c : cases) {
        save(dir + "/" + c.name, c.bytes);
        Scene s;
        load(s, std::string("qvData2RNFloatFile { filename \"") + c.name + "\" }");
        EXPECT_NE(s.err.find(c.warning), std::string::npos) << c.name << "\n" << s.err;
        EXPECT_NE(s.err.find("readFile() ERROR: no fileformat fits file: "), std::string::npos) << c.name;
        // Every refusal leaves the node's data at its single default value.
        EXPECT_TRUE(s.node->data.isDefault()) << c.name;
        EXPECT_EQ(s.node->data.getNum(), 1) << c.name;
    }
}

// MAT-files that give no usable values, scale or rate: each refused or
// defaulted with a warning, without sizing anything by numbers that the
// file's contents do not back.
TEST_F(Data2File, MatFilesWithoutUsableContent)
{
    const std::vector<double> values = {1, 2, 3, 4};
    struct Case {
        const char *name;
        MatBytes file;
        const char *scaling;
        const char *warning;
        bool reads;
    };
    // huge-empty.mat announces 100000000 rows but carries no values, and sparse-rows.mat is a
    // sparse matrix with a single row. In both, the reader must not size storage from the header
    // alone.
    const Case cases[] = {
        {"huge-empty.mat", MatBytes().matrix("ab", 100000000, 0, {}), "NO_SCALING",
         "_readFileMatlab: No matMatrixData found in file!", false},
        {"sparse-rows.mat", MatBytes().matrix("sp", 1, 3, {1e8, 1, 1}, 2), "NO_SCALING",
         "_readFileMatlab: No matMatrixData found in file!", false},
        {"empty.mat", MatBytes().matrix("s", 3, 0, {}).scalar("SampleFreq", 8000), "NO_SCALING",
         "_readFileMatlab: matMatrixData s is empty, no data!", false},
        {"sparse.mat", MatBytes().matrix("sp", 2, 3, {1, 2, 1, 2, 5, 6}, 2).scalar("SampleFreq", 8000),
         "NO_SCALING", "_readFileMatlab: matMatrixData sp is sparse, no data!", false},
        {"nan-interval.mat",
         MatBytes().matrix("s", 2, 2, values).scalar("Interval", NAN).scalar("SampleFreq", 8000), "NO_SCALING",
         "_readFileMatlab: Variable 'Interval' is nan, not a finite number !", true},
        {"inf-interval.mat", MatBytes().matrix("s", 2, 2, values).scalar("Interval", INFINITY), "NO_SCALING",
         "_readFileMatlab: Variable 'Interval' is inf, not a finite number !", false},
        {"inf-rate.mat", MatBytes().matrix("s", 2, 2, values).scalar("Interval", 0.5).scalar("SampleFreq", INFINITY),
         "NO_SCALING", "_readFileMatlab: Variable 'SampleFreq' is inf, not a usable rate !", true},
        {"huge-rate.mat", MatBytes().matrix("s", 2, 2, values).scalar("Interval", 0.5).scalar("SampleFreq", 1e300),
         "NO_SCALING", "_readFileMatlab: Variable 'SampleFreq' is 1e+300, not a usable rate !", true},
        {"zero-rate.mat", MatBytes().matrix("s", 2, 2, values).scalar("Interval", 0.5).scalar("SampleFreq", 0),
         "LOG", "_readFileMatlab: Variable 'SampleFreq' is 0, not a usable rate !", true},
        {"negative-rate.mat", MatBytes().matrix("s", 2, 2, values).scalar("Interval", 0.5).scalar("SampleFreq", -8000),
         "LOG", "_readFileMatlab: Variable 'SampleFreq' is -8000, not a usable rate !", true},
        {"tiny-rate.mat", MatBytes().matrix("s", 2, 2, values).scalar("SampleFreq", 1e-38), "DB",
         "_readFileMatlab: dim2 value 1 is -inf with dim2Scaling DB", false},
    };
    for (const Case &c : cases) {
        save(dir + "/" + c.name, c.file.bytes);
        Scene s;
        load(s, std::string("qvData2RNFloatFile { filename \"") + c.name + "\" dim2Scaling " + c.scaling + " }");
        EXPECT_NE(s.err.find("WARNING! " + std::string(c.warning) + "\n"), std::string::npos) << c.name << "\n" << s.err;
        EXPECT_EQ(s.err.find("no fileformat fits file") == std::string::npos, c.reads) << c.name << "\n" << s.err;
        if (c.reads) {
            // The 2x2 matrix read gives 2 steps, and every position and the interval must be
            // finite.
            EXPECT_EQ(s.node->getNum(), 2) << c.name;
            for (int i = 0; i < s.node->dim2.getNum(); ++i)
                EXPECT_TRUE(std::isfinite(s.node->dim2[i])) << c.name;
            EXPECT_TRUE(std::isfinite(s.node->interval.getValue())) << c.name;
        } else {
            EXPECT_EQ(s.node->data.getNum(), 1) << c.name;
            EXPECT_EQ(s.node->dim2.getNum(), 1) << c.name;
        }
    }
}

TEST_F(Data2File, MissingFileWarnsAndInlineDataNeverOpensIt)
{
    Scene s;
    load(s, "qvData2RNFloatFile { filename \"nowhere.mat\" }");
    const size_t open = s.err.find("WARNING! readFile() ERROR: cannot open filenowhere.mat");
    const size_t find = s.err.find("WARNING! readFile() ERROR: cannot find filenowhere.mat");
    const size_t stat = s.err.find("WARNING! readFile(): Cant't stat file:nowhere.mat");
    const size_t action = s.err.find("WARNING! doAction() error file read,  filename: nowhere.mat");
    EXPECT_NE(open, std::string::npos) << s.err;
    // The four warnings must come in this order: open, find, stat, then the action's own.
    EXPECT_LT(open, find);
    EXPECT_LT(find, stat);
    EXPECT_LT(stat, action);
    EXPECT_NE(action, std::string::npos);

    Scene inline_;
    // With data and dim2 given inline, nothing is printed, so the named file is never tried. Four
    // values over 2 rows make 2 steps.
    load(inline_, "qvData2RNFloatFile { filename \"nowhere.mat\" data [1, 2, 3, 4] dim2 [10, 20] }");
    EXPECT_EQ(inline_.err, "");
    EXPECT_EQ(inline_.node->getNum(), 2);

    Scene none;
    // A node with no filename and no data stays silent too.
    load(none, "qvData2RNFloatFile { }");
    EXPECT_EQ(none.err, "");
}

// A file that failed is not read at every traversal: only once it
// appears or changes, or the node names another file.
TEST_F(Data2File, FailedFileIsTriedAgainOnlyWhenItOrItsNameChanges)
{
    const std::vector<unsigned char> good = gridBytes({0, 0.01f, 0.02f}, {100, 200}, {1, 2, 3, 4, 5, 6});
    const std::vector<unsigned char> bad = {1, 2, 3};
    for (const char *name : {"later.grid", "damaged.grid"}) {
        const std::string path = dir + "/" + name;
        // Removing the file first clears anything left from an earlier run or test. damaged.grid
        // is then recreated as 3 bytes that no reader accepts.
        std::remove(path.c_str());
        if (std::string(name) == "damaged.grid")
            save(path, bad);
        Scene s;
        load(s, std::string("qvData2RNFloatFile { filename \"") + name + "\" }");
        EXPECT_NE(s.err.find(std::string("doAction() error file read,  filename: ") + name), std::string::npos)
            << s.err;
        // Every traversal reaches the node.
        s.root->boundingBoxCaching = SoSeparator::OFF;
        for (int i = 0; i < 3; ++i) {
            traverse(s);
            EXPECT_EQ(s.err + flushWarningRepeats(), "") << name;
        }
        // Writing the good file changes it on disk, so the next traversal reads it and finds 3
        // steps.
        save(path, good);
        traverse(s);
        EXPECT_EQ(s.err.find("doAction() error"), std::string::npos) << s.err;
        EXPECT_EQ(s.node->getNum(), 3) << name;

        // The same file under another name is read as that name.
        Scene other;
        load(other, std::string("qvData2RNFloatFile { filename \"") + name + ".missing\" }");
        EXPECT_NE(other.err.find("cannot open file"), std::string::npos);
        // Changing the filename alone makes the node read again, now finding the file that exists.
        other.node->filename = name;
        traverse(other);
        EXPECT_EQ(other.node->getNum(), 3) << name << "\n" << other.err;
    }
}

namespace {
// The callback gets no user data here, so it reports through these globals.
SoType publishedType;
const qvDataBase *publishedNode = nullptr;
void recordCB(void *, SoAction *action)
{
    // The element is read from the state at the probe, which comes after the data node in the same
    // separator.
    publishedType = qvData2Element::getType(action->getState());
    publishedNode = qvData2Element::getPtr(action->getState(), nullptr);
}
} // namespace

TEST_F(Data2File, PublishesItselfWithItsOwnType)
{
    Scene s;
    load(s, "qvData2RNFloatFile { data [1, 2] }");
    SoCallback *probe = new SoCallback;
    probe->setCallback(recordCB);
    // The probe is appended as the root's last child, so it runs after the node has set the
    // element.
    s.root->addChild(probe);
    SoCallbackAction walk;
    walk.apply(s.root);
    // The element carries the file node's own type, although getRealClassTypeId gives the plain
    // class.
    EXPECT_EQ(publishedType, qvData2RNFloatFile::getClassTypeId());
    EXPECT_EQ(publishedNode, s.node);
}

// What a user opens: a surface drawn from a MAT-file written by scipy and
// from a grid file written by the converter.
TEST_F(Data2File, SurfaceShowsMatFileAndGridFile)
{
    skipWithoutScipy();
    AqtLayout layout;
    layout.nBins = 12;
    layout.nOcts = 4;
    layout.frames = 400;
    layout.rate = 8000;
    layout.hop = 16;
    layout.minFreq = 100;
    // Magnitudes cycle through 100 to 700 as (k + b) % 7, so the surface has relief in both
    // directions.
    ASSERT_EQ(writeAqt(dir + "/shown.aqt", layout,
                       [](long k, int b) { return cpx{(float)(1 + (k + b) % 7) * 100.0f, 0}; }),
              PVE_OK);
    ASSERT_EQ(runProgram("'" + binaryPath("spectconv") + "' '" + dir + "/shown.aqt' '" + dir +
                         "/shown.grid' 11").status, 0);
    TestWindow window(160, 120);
    ASSERT_TRUE(window.isOpen());
    for (const char *file : {"interval.mat", "shown.grid"}) {
        Scene s;
        load(s, std::string("OrthographicCamera { } LightModel { model BASE_COLOR } "
                            "Material { diffuseColor 1 1 1 } qvTime { time 0.01 } "
                            "qvData2RNFloatFile { filename \"") + file + "\" } "
                            "qvSurface { past 1 future 1 }");
        // Bring the axes to comparable lengths: 2 s of time, values and
        // frequencies of any range.
        float lo, hi, zlo, zhi;
        testing::internal::CaptureStderr();
        // Stderr is captured and thrown away, so warnings from these queries do not clutter the
        // output.
        s.node->getValueMinMax(lo, hi);
        s.node->getDim2MinMax(zlo, zhi);
        testing::internal::GetCapturedStderr();
        SoScale *scale = new SoScale;
        // Scaling y by 1 over the value range and z by 2 over the frequency range brings both to
        // lengths comparable with the 2 s of time.
        scale->scaleFactor.setValue(1, 1 / (hi - lo), 2 / (zhi - zlo));
        // The scale is inserted just after the data node, so it lies between the data and the
        // qvSurface.
        s.root->insertChild(scale, s.root->findChild(s.node) + 1);
        // Child 0 is the qvSuite, so child 1 is the OrthographicCamera from the scene text.
        SoOrthographicCamera *camera = (SoOrthographicCamera *)s.root->getChild(1);
        camera->orientation.setValue(SbRotation(SbVec3f(1, 0, 0), -0.6f));
        // viewAll runs after the scale is inserted, so the camera frames the scaled surface.
        camera->viewAll(s.root, SbViewportRegion(160, 120));
        testing::internal::CaptureStderr();
        window.render(s.root);
        testing::internal::GetCapturedStderr();
        // With a white material and BASE_COLOR lighting, the drawn surface shows as bright pixels,
        // and more than 200 of them are required.
        EXPECT_GT(window.count([](const TestWindow::Pixel &p) { return p.r > 200 && p.g > 200; }), 200)
            << file;
    }
}
