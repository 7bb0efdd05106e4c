// Grid classes: the file byte for byte, reading back, traces, and the
// range checks that end the process.
#include <misc/d3d_gridcompl.h>

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

namespace {

// Tests for D3D_GridCompl's binary file format, its read checks, its range checks and its
// constructor that loads from a file name. A 2 x 3 grid built by fill2x3 is written and compared
// byte for byte with expected2x3, then read back together with the trace that write and read print
// to stderr. Other tests feed read files that hold zero sizes, too few bytes, or sizes far beyond
// the file length, and expect a refusal that leaves the grid empty. The GridFile fixture gives
// each test a fresh temporary directory and removes it afterwards; the loader tests swap in fake
// loaders through setAqtLoader and put the previous one back at the end.
std::vector<unsigned char> fileBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first iterator keep this from parsing as a function
    // declaration; if the file cannot be opened the result is an empty vector.
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeBytes(const std::string &path, const std::vector<unsigned char> &bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write((const char *)bytes.data(), (std::streamsize)bytes.size());
}

// The 2 x 3 grid of the round trip, as the file must hold it.
const std::vector<unsigned char> expected2x3 = {
    0x40, 0xa0, 0x00, 0x00,  0x3f, 0x80, 0x00, 0x00,  0x00, 0x00, 0x00, 0x00,  // 5, 1, 0
    0x00, 0x00, 0x00, 0x02,  0x00, 0x00, 0x00, 0x03,                           // 2 rows, 3 columns
    0x00, 0x00, 0x00, 0x00,  0x3f, 0x00, 0x00, 0x00,                           // x: 0, 0.5
    0x42, 0xc8, 0x00, 0x00,  0x43, 0x48, 0x00, 0x00,  0x43, 0xc8, 0x00, 0x00,  // y: 100, 200, 400
    0x3f, 0x80, 0x00, 0x00,  0xbf, 0x80, 0x00, 0x00,                           // (1, -1)
    0x40, 0x00, 0x00, 0x00,  0x3e, 0x80, 0x00, 0x00,                           // (2, 0.25)
    0x40, 0x40, 0x00, 0x00,  0x00, 0x00, 0x00, 0x00,                           // (3, 0)
    0x40, 0x80, 0x00, 0x00,  0x40, 0x49, 0x0f, 0xdb,                           // (4, pi)
    0x40, 0xa0, 0x00, 0x00,  0xc0, 0x00, 0x00, 0x00,                           // (5, -2)
    0x42, 0xc8, 0x00, 0x00,  0x3f, 0x00, 0x00, 0x00,                           // (100, 0.5)
};

// Cells are in the order the file stores them: entry i is putData(i / 3, i % 3), so i = 4 is (1,
// 1) = {5, -2}.
const cpx cells2x3[6] = {{1, -1}, {2, 0.25f}, {3, 0}, {4, 3.14159274f}, {5, -2}, {100, 0.5f}};

void fill2x3(D3D_GridCompl &grid)
{
    // Resize must come first: the scale and cell setters reject indices at or beyond the current
    // sizes, so 2 x 3 gives two X scale entries and three Y scale entries.
    grid.resize(2, 3);
    grid.setDistanceX(5.0f);
    grid.setDistanceY(1.0f);
    grid.setDistanceZ(0.0f);
    grid.putXScale(0, 0.0f);
    grid.putXScale(1, 0.5f);
    grid.putYScale(0, 100.0f);
    grid.putYScale(1, 200.0f);
    grid.putYScale(2, 400.0f);
    for (int i = 0; i < 6; ++i)
        grid.putData((unsigned long)(i / 3), (unsigned long)(i % 3), cells2x3[i]);
}

class GridFile : public ::testing::Test {
  protected:
    // Members initialise in declaration order, so dir must stay above path, which is built from
    // it.
    std::string dir = makeTempDir();
    std::string path = dir + "/g.grid";
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }
};

} // namespace

TEST_F(GridFile, TwoByThreeIsWrittenByteForByteAndReadBack)
{
    D3D_GridCompl grid;
    fill2x3(grid);
    testing::internal::CaptureStderr();
    {
        // The inner scope closes the stream so the file is flushed before fileBytes reads it.
        std::ofstream out(path, std::ios::binary);
        EXPECT_EQ(grid.write(out), 1);
    }
    const std::string trace = testing::internal::GetCapturedStderr();
    EXPECT_EQ(fileBytes(path), expected2x3);
    // The trace numbers are byte counts: 4 per size field, 2 floats × 4 = 8 for X, 3 × 4 = 12 for
    // Y, and 2 × 3 cells × 8 = 48 for the data.
    EXPECT_EQ(trace, "write to file:\n distx 5/4\n disty 1\n distz 0\n\n"
                     "size X Y (#, #):2 3(4 4\n# Xscale: 8\n# Yscale: 12\n"
                     "wrote sizex * sizey * sizeof(DataTyp) =2 3 8\n=48\n");

    D3D_GridCompl back;
    testing::internal::CaptureStderr();
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(back.read(in), 1);
    const std::string readTrace = testing::internal::GetCapturedStderr();
    EXPECT_EQ(readTrace, "read from file:\n distx 5\n disty 1\n distz 0\n"
                         "read Sizex:2\nread Sizey:3\n");
    // Exact float comparison holds because every value is stored as its four bytes and read back
    // unchanged.
    EXPECT_EQ(back.getDistanceX(), 5.0f);
    EXPECT_EQ(back.getDistanceY(), 1.0f);
    EXPECT_EQ(back.getDistanceZ(), 0.0f);
    ASSERT_EQ(back.getSizeX(), 2u);
    ASSERT_EQ(back.getSizeY(), 3u);
    EXPECT_EQ(back.getXScale(1), 0.5f);
    EXPECT_EQ(back.getYScale(2), 400.0f);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(back.getMag((unsigned long)(i / 3), (unsigned long)(i % 3)), cells2x3[i].mag);
        EXPECT_EQ(back.getPhase((unsigned long)(i / 3), (unsigned long)(i % 3)), cells2x3[i].pha);
    }
}

TEST_F(GridFile, EmptyGridIsTwentyBytesAndReadingItIsRefused)
{
    D3D_GridCompl grid;
    EXPECT_EQ(grid.getSizeX(), 0u);
    // A default-constructed grid has zero sizes and no cell array, which is what write then puts
    // out as the 20-byte header alone.
    EXPECT_EQ(grid.Data, nullptr);
    testing::internal::CaptureStderr();
    {
        std::ofstream out(path, std::ios::binary);
        grid.write(out);
    }
    testing::internal::GetCapturedStderr();
    const std::vector<unsigned char> bytes = fileBytes(path);
    const std::vector<unsigned char> empty = {0x40, 0, 0, 0, 0x3d, 0xcc, 0xcc, 0xcd, 0, 0, 0, 0,
                                              0,    0, 0, 0, 0,    0,    0,    0};
    EXPECT_EQ(bytes, empty);  // spacings 2.0, 0.1 and 0, sizes 0
    D3D_GridCompl back;
    std::ifstream in(path, std::ios::binary);
    testing::internal::CaptureStderr();
    // Read returns 0 on refusal and leaves the grid as it was: zero sizes and a null Data.
    EXPECT_EQ(back.read(in), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Error in ::read: sizex || sizey == 0!"),
              std::string::npos);
    EXPECT_EQ(back.getSizeX(), 0u);
    EXPECT_EQ(back.Data, nullptr);
}

TEST_F(GridFile, FileShorterThanItsSizesIsRefusedWithoutAllocating)
{
    // The full 2 x 3 file is 12 + 8 + 8 + 12 + 48 = 88 bytes, so dropping the last byte leaves 87,
    // one short of what the sizes announce.
    std::vector<unsigned char> cut(expected2x3.begin(), expected2x3.end() - 1);
    writeBytes(path, cut);
    D3D_GridCompl grid;
    testing::internal::CaptureStderr();
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(grid.read(in), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("shorter than sizex, sizey announce"),
              std::string::npos);
    EXPECT_EQ(grid.getSizeX(), 0u);

    // Sizes of 2^32 - 1 each in a 20-byte file.
    std::vector<unsigned char> huge(expected2x3.begin(), expected2x3.begin() + 20);
    // Bytes 12 to 19 are the two size fields, so 0xff in each gives 2^32 - 1 columns and rows.
    for (int i = 12; i < 20; ++i)
        huge[i] = 0xff;
    writeBytes(path, huge);
    testing::internal::CaptureStderr();
    std::ifstream in2(path, std::ios::binary);
    EXPECT_EQ(grid.read(in2), 0);
    // Only the return value is checked here; the captured stderr is discarded.
    testing::internal::GetCapturedStderr();
}

// Sizes whose cell count wraps around 64 bits must not pass for a file
// of a few bytes; the first is a 28-byte file whose announced length
// wraps to exactly 28.
TEST_F(GridFile, SizesBeyondWhatTheFileHoldsAreRefused)
{
    struct Case {
        uint32_t nx, ny;
        size_t extraBytes;
    };
    // Each file is 12 spacing bytes, 8 size bytes and extraBytes of filler. Some cell counts
    // overflow 64 bits, such as 2^31 × 2^31 × 8 = 2^65, which wraps to 0; others, such as 2^30 × 8
    // bytes against 16 filler bytes, simply exceed the file.
    const Case cases[] = {
        {1488759251u, 1548835385u, 8},
        {0xffffffffu, 0xffffffffu, 0},
        {0x80000000u, 0x80000000u, 64},
        {0x40000000u, 0x00000001u, 16},
        {3, 0x7fffffffu, 40},
    };
    for (const Case &c : cases) {
        std::vector<unsigned char> bytes(expected2x3.begin(), expected2x3.begin() + 12);
        // Each size is pushed most significant byte first, the same order as the size fields in
        // expected2x3.
        for (uint32_t v : {c.nx, c.ny})
            for (int shift = 24; shift >= 0; shift -= 8)
                bytes.push_back((unsigned char)(v >> shift));
        bytes.resize(bytes.size() + c.extraBytes, 0x3f);
        writeBytes(path, bytes);
        D3D_GridCompl grid;
        std::ifstream in(path, std::ios::binary);
        testing::internal::CaptureStderr();
        EXPECT_EQ(grid.read(in), 0) << c.nx << " x " << c.ny;
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("Error in ::read: file is shorter than sizex, sizey announce!\n"), std::string::npos)
            << err;
        EXPECT_EQ(grid.getSizeX(), 0u);
        EXPECT_EQ(grid.Data, nullptr);
    }
}

TEST(Grid, OutOfRangeAccessIsReportedAndHarmless)
{
    struct Case {
        const char *message;
        std::function<void(D3D_GridCompl &)> call;
    };
    // The parentheses are escaped because RE treats them as groups. For the scale setters and
    // getters the pair is the index and the scale length, as in (7, 3); for the cell accessors it
    // is the two indices.
    const std::vector<Case> cases = {
        {"d3d_grid: index of geYScale out of range \\(3, 3\\)", [](D3D_GridCompl &g) { g.getYScale(3); }},
        {"d3d_grid: index of puXScale out of range \\(2, 2\\)", [](D3D_GridCompl &g) { g.putXScale(2, 1); }},
        {"d3d_grid: index of puYScale out of range \\(7, 3\\)", [](D3D_GridCompl &g) { g.putYScale(7, 1); }},
        {"D3D_GridCompl: index of getData out of range \\(2, 0\\)", [](D3D_GridCompl &g) { g.getData(2, 0); }},
        {"D3D_GridCompl: index of getMag out of range \\(0, 3\\)", [](D3D_GridCompl &g) { g.getMag(0, 3); }},
        {"D3D_GridCompl: index of getPhgase out of range \\(0, 3\\)", [](D3D_GridCompl &g) { g.getPhase(0, 3); }},
    };
    for (const Case &c : cases) {
        // A fresh filled grid per case lets the checks below show that the bad call neither
        // resized the grid nor touched cell (1, 2).
        D3D_GridCompl grid(2, 3);
        for (unsigned long i = 0; i < 6; ++i)
            grid.putData(i / 3, i % 3, cpx{1.0f, 1.0f});
        testing::internal::CaptureStderr();
        c.call(grid);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(testing::internal::RE::PartialMatch(err, testing::internal::RE(c.message))) << err;
        EXPECT_EQ(grid.getSizeX(), 2u);
        EXPECT_EQ(grid.getMag(1, 2), 1.0f);
    }
    // Reads out of range give zero.
    D3D_GridCompl grid(2, 3);
    testing::internal::CaptureStderr();
    // Getters given an index out of range return zero after reporting it.
    EXPECT_EQ(grid.getYScale(3), 0.0f);
    EXPECT_EQ(grid.getMag(2, 0), 0.0f);
    testing::internal::GetCapturedStderr();
}

TEST(Grid, PutDataOutsideTheGridChangesNothing)
{
    D3D_GridCompl grid;
    fill2x3(grid);
    // Both indices are one past the edge: row 2 when sizeX is 2, column 3 when sizeY is 3. The
    // loop then reads Data directly to show that no cell was overwritten.
    grid.putData(2, 0, cpx{9, 9});
    grid.putData(0, 3, cpx{9, 9});
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(grid.Data[i].mag, cells2x3[i].mag);
}

namespace {
// Counts loader calls; each case resets it, so the expected value is 1 for a loading path and 0
// otherwise.
int loaderCalls = 0;
int fakeLoader(D3D_GridCompl *grid, char *, unsigned long nSpecs)
{
    ++loaderCalls;
    // Resizing to nSpecs × 2 makes getSizeX show that the constructor's second argument, 4,
    // reached the loader.
    grid->resize(nSpecs, 2);
    return 0;
}
int failingLoader(D3D_GridCompl *grid, char *, unsigned long)
{
    // This loader fills the grid and then reports failure, so the test can check that the
    // constructor empties the grid again.
    grid->resize(3, 3);
    return 1;
}
} // namespace

TEST(Grid, FileNameConstructorLoadsOnlyExactAqtSuffix)
{
    // setAqtLoader returns the loader it replaces, which is restored at the end so later tests see
    // the usual loader.
    D3D_AqtLoader previous = D3D_GridCompl::setAqtLoader(fakeLoader);
    struct Case {
        const char *path;
        const char *suffixLine;
        bool loads;
    };
    // The printed suffix is the last four characters, or empty when the name is shorter than four;
    // only the exact lowercase ".aqt" calls the loader.
    const Case cases[] = {
        {"/tmp/a.aqt", "Suffix:'.aqt'\n", true},
        {"/tmp/a.AQT", "Suffix:'.AQT'\n", false},
        {"/tmp/a.aqtx", "Suffix:'aqtx'\n", false},
        {"ab", "Suffix:''\n", false},
    };
    for (const Case &c : cases) {
        loaderCalls = 0;
        testing::internal::CaptureStdout();
        std::string path = c.path;
        // Indexing the string gives the mutable char pointer that this constructor takes.
        D3D_GridCompl grid(&path[0], 4);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.suffixLine);
        EXPECT_EQ(loaderCalls, c.loads ? 1 : 0) << c.path;
        EXPECT_EQ(grid.getSizeX(), c.loads ? 4u : 0u) << c.path;
        // Loading through the constructor leaves the input file format at not specified, whether
        // or not the loader ran.
        EXPECT_EQ(grid.getFileFormatIn(), D3D_FFI_not_specified);
    }

    D3D_GridCompl::setAqtLoader(failingLoader);
    std::string path = "x.aqt";
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    D3D_GridCompl failed(&path[0], 4);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "D3D_GridCompl: Cant't read 'x.aqt'\n");
    EXPECT_EQ(failed.getSizeX(), 0u);
    EXPECT_EQ(failed.getSizeY(), 0u);
    EXPECT_EQ(failed.Data, nullptr);
    D3D_GridCompl::setAqtLoader(previous);
}

TEST(Grid, DebugListsSpacingsSizesAndCells)
{
    D3D_GridCompl grid;
    fill2x3(grid);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    grid.debug();
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    // The distance line must open stdout (position 0), while the Y scale list and the cells go to
    // stderr; [1,2] is the last cell, {100, 0.5}.
    EXPECT_EQ(out.find("Distance:  \t5.000000, 1.000000\n"), 0u);
    EXPECT_NE(out.find("Size:   2,  3\n"), std::string::npos);
    EXPECT_NE(err.find("ScaleY: \n[0]100.000000\t[1]200.000000\t[2]400.000000\t"), std::string::npos);
    EXPECT_NE(err.find("[1,2]=100.000000,0.500000 \t\n\n\n"), std::string::npos);
}
