// Damaged input for every reader: truncated and bit-flipped copies of
// valid MAT, grid and analysis files. Under AddressSanitizer any read or
// write outside a buffer ends the test.
#include "AnalysisFixture.h"
#include "TestSupport.h"

#include <mat/mat.h>
#include <misc/d3d_gridcompl.h>
#include <nodes/qvData2RNFloatFile.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

typedef std::vector<unsigned char> Bytes;

// Reads the whole file as raw bytes. If the file cannot be opened, the stream yields nothing and
// the result is empty.
Bytes slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Truncates before writing, so a shorter copy fully replaces a longer one left at the same path.
void save(const std::string &path, const Bytes &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write((const char *)bytes.data(), (std::streamsize)bytes.size());
}

// Every prefix of the header region, sparser prefixes later on, and
// copies with a few flipped bits or a header word set to an extreme.
std::vector<Bytes> damagedCopies(const Bytes &valid, size_t headerBytes, unsigned seed)
{
    std::vector<Bytes> out;
    // The step is 1 inside the header region and 13 after it. With headerBytes 120, the prefix
    // lengths run 0..119, then 120, 133, 146 and so on. The condition n < valid.size() means no
    // prefix ever equals the whole file.
    for (size_t n = 0; n < valid.size(); n += n < headerBytes ? 1 : 13)
        out.push_back(Bytes(valid.begin(), valid.begin() + (long)n));
    std::mt19937 random(seed);
    // Adds 150 copies of full length, each with 1 to 4 single-bit flips. Two flips can hit the
    // same bit and cancel out.
    for (int i = 0; i < 150; ++i) {
        Bytes copy = valid;
        const int flips = 1 + (int)(random() % 4);
        for (int f = 0; f < flips; ++f) {
            // Mostly in the headers, where sizes live.
            const size_t limit = (random() % 4 == 0) ? copy.size() : std::min(copy.size(), headerBytes);
            copy[random() % limit] ^= (unsigned char)(1u << (random() % 8));
        }
        out.push_back(copy);
    }
    const uint32_t extremes[] = {0xffffffffu, 0x7fffffffu, 0x80000000u, 0u, 0x00010000u, 0x3b9aca01u};
    // Writes each of the six values over each aligned 4-byte word of the header region, in host
    // byte order. A 120-byte region in a longer file gives 30 words × 6 = 180 copies.
    for (size_t at = 0; at + 4 <= std::min(valid.size(), headerBytes); at += 4)
        for (uint32_t v : extremes) {
            Bytes copy = valid;
            memcpy(&copy[at], &v, 4);
            out.push_back(copy);
        }
    return out;
}

// Builds MAT-file bytes. Setting big changes the byte order of every word and double written after
// it.
struct MatWriter {
    Bytes b;
    bool big = false;
    // Emits the low size bytes of v. When big is false the least significant byte comes first, so
    // word('a', 2) gives 0x61 then 0x00. When big is true the order is reversed.
    void word(uint32_t v, int size = 4)
    {
        for (int i = 0; i < size; ++i)
            b.push_back((unsigned char)(v >> (big ? 8 * (size - 1 - i) : 8 * i)));
    }
    // Five 4-byte words (type, rows, columns, imaginary flag, name length counting the
    // terminator), then the name with its NUL. A header for "a" is therefore 22 bytes.
    void header(int type, int m, int n, int imagf, const char *name)
    {
        word((uint32_t)type);
        word((uint32_t)m);
        word((uint32_t)n);
        word((uint32_t)imagf);
        word((uint32_t)strlen(name) + 1);
        b.insert(b.end(), name, name + strlen(name) + 1);
    }
    void f64(double d)
    {
        uint64_t v;
        memcpy(&v, &d, 8);
        for (int i = 0; i < 8; ++i)
            b.push_back((unsigned char)(v >> (big ? 8 * (7 - i) : 8 * i)));
    }
};

// 24 bytes of text, then eight matrices. Everything written from the switch to big onward is most
// significant byte first.
Bytes validMatFile()
{
    MatWriter w;
    const char *text = "MAT-file V02.0 (ieee-le)";
    w.b.insert(w.b.end(), text, text + 24);
    w.header(0, 2, 3, 0, "a");
    for (int i = 0; i < 6; ++i)
        w.f64(i);
    // With the imaginary flag set, the 1x2 matrix holds 2 real doubles followed by 2 imaginary
    // ones, 4 in all.
    w.header(0, 1, 2, 1, "c");
    for (int i = 0; i < 4; ++i)
        w.f64(-i);
    w.header(31, 1, 3, 0, "text");
    w.word('a', 2);
    w.word('b', 2);
    w.word('c', 2);
    w.header(2, 2, 3, 0, "sp");
    for (double v : {1, 3, 2, 3, 4, 0})
        w.f64(v);
    w.header(2000, 1, 1, 0, "vax");
    w.f64(1);
    w.big = true;
    w.header(1110, 2, 2, 0, "rowf");
    for (int i = 0; i < 4; ++i)
        w.word(0x3f800000u + (uint32_t)i);
    w.header(4000, 1, 1, 0, "cray");
    w.f64(2);
    w.header(1050, 1, 4, 0, "u8");
    // One 4-byte word supplies the four values of the 1x4 matrix.
    w.word(0x01020304u);
    return w.b;
}

// Writes a 3x2 grid to a temporary file through the grid's own writer and returns its bytes.
// Stderr is captured so the writer's messages stay out of the test output.
Bytes validGridFile()
{
    D3D_GridCompl grid(3, 2);
    for (unsigned long i = 0; i < 3; ++i) {
        grid.putXScale(i, 0.01f * (float)i);
        for (unsigned long j = 0; j < 2; ++j)
            grid.putData(i, j, cpx{(float)(i + j), 0.5f});
    }
    grid.putYScale(0, 100);
    grid.putYScale(1, 200);
    const std::string path = "/tmp/qvfuzz-seed.grid";
    testing::internal::CaptureStderr();
    {
        std::ofstream out(path, std::ios::binary);
        grid.write(out);
    }
    testing::internal::GetCapturedStderr();
    Bytes bytes = slurp(path);
    std::remove(path.c_str());
    return bytes;
}

// Every matrix of the file, with all of its values touched; answers the
// names and sizes read ("name MxN" each) and checks that no matrix holds
// more values than the file has bytes for.
std::vector<std::string> readWholeMatFile(const std::string &path, size_t fileBytes)
{
    std::vector<std::string> read;
    MATFile *mf = matOpen(path.c_str(), "r");
    if (!mf)
        return read;
    // Declared volatile so every value read is really loaded, and any out-of-bounds access reaches
    // the sanitizer.
    volatile double sink = 0;
    // The cap of 50 bounds the loop if a damaged file keeps yielding matrices.
    for (int i = 0; i < 50; ++i) {
        Matrix *mx = matGetNextMatrix(mf);
        if (!mx)
            break;
        const bool sparse = mxIsSparse(mx);
        // A sparse matrix counts its stored values as jc[n]; a dense one counts m*n. For example,
        // "a" is 2x3, giving 6.
        const long count = sparse ? (long)mxGetJc(mx)[mxGetN(mx)] : (long)mxGetM(mx) * mxGetN(mx);
        // At least one byte a value (the narrowest type) in the file.
        EXPECT_LE((size_t)count, fileBytes) << path;
        for (long k = 0; k < count; ++k) {
            sink = sink + mxGetPr(mx)[k];
            if (mxGetPi(mx))
                sink = sink + mxGetPi(mx)[k];
            if (sparse) {
                // Every stored row index must lie in [0, M).
                EXPECT_GE(mxGetIr(mx)[k], 0);
                EXPECT_LT(mxGetIr(mx)[k], mxGetM(mx));
            }
        }
        const size_t nameLength = strlen(mxGetName(mx));
        EXPECT_LT(nameLength, fileBytes);
        read.push_back(std::string(mxGetName(mx)) + " " + std::to_string(mxGetM(mx)) + "x" +
                       std::to_string(mxGetN(mx)));
        mxFreeMatrix(mx);
    }
    // Exercises lookup by name after sequential reading, including one name the file does not
    // hold.
    for (const char *name : {"sp", "cray", "missing"})
        mxFreeMatrix(matGetMatrix(mf, name));
    matClose(mf);
    return read;
}

// Each test gets a fresh temporary directory, which TearDown removes with rm -rf.
class FuzzReaders : public ::testing::Test {
  protected:
    std::string dir = makeTempDir();
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }
};

} // namespace

TEST_F(FuzzReaders, MatFileReader)
{
    const Bytes valid = validMatFile();
    const std::string path = dir + "/f.mat";
    save(path, valid);
    // The seed itself reads whole: every matrix, in order, at its size.
    const std::vector<std::string> all = {"a 2x3",  "c 1x2",    "text 1x3", "sp 3x3",
                                          "vax 1x1", "rowf 2x2", "cray 1x1", "u8 1x4"};
    EXPECT_EQ(readWholeMatFile(path, valid.size()), all);
    int shorter = 0;
    // Treats the first 120 bytes as the header region and uses random seed 1.
    for (const Bytes &copy : damagedCopies(valid, 120, 1)) {
        save(path, copy);
        const std::vector<std::string> got = readWholeMatFile(path, copy.size());
        // A cut copy reads at most the matrices it still holds whole, in order.
        if (copy.size() < valid.size()) {
            ++shorter;
            EXPECT_LE(got.size(), all.size());
            // A strictly shorter copy always cuts the last matrix, which ends at the end of the
            // file, so it can never read all eight.
            EXPECT_LT(got.size(), all.size()) << copy.size();
            for (size_t i = 0; i < got.size(); ++i)
                EXPECT_EQ(got[i], all[i]) << copy.size();
        }
    }
    // The 120 one-byte-step header prefixes alone already exceed 100 truncated copies.
    EXPECT_GT(shorter, 100);
}

// The file node reads grids through the grid reader: it takes exactly the
// files the reader takes that give an interval and finite positions, with
// the reader's cells as levels.
TEST_F(FuzzReaders, GridReaders)
{
    qvTestInit();
    const Bytes valid = validGridFile();
    // 88 bytes: a 20-byte header, 4 bytes for each of the 3+2 scale entries, and 8 bytes for each
    // of the 6 cells.
    ASSERT_EQ(valid.size(), 20u + 4 * 5 + 8 * 6);
    const std::string path = dir + "/f.grid";
    qvData2RNFloatFile *node = new qvData2RNFloatFile;
    // Holding a reference keeps the node alive across every case until the unref at the end.
    node->ref();
    std::vector<Bytes> copies = damagedCopies(valid, 40, 2);
    // Sizes whose announced length wraps around to the file's 28 bytes.
    Bytes wrapped(valid.begin(), valid.begin() + 28);
    const unsigned char sizes[8] = {0x58, 0xbc, 0xa9, 0xd3, 0x5c, 0x51, 0x5a, 0x39};
    memcpy(&wrapped[12], sizes, 8);
    copies.push_back(wrapped);
    int accepted = 0;
    for (const Bytes &copy : copies) {
        save(path, copy);
        // Captures messages from both readers of this case; they are released after the Matlab
        // reader has run.
        testing::internal::CaptureStderr();
        const bool ok = node->_readFileGrid(path.c_str());
        D3D_GridCompl grid;
        std::ifstream in(path, std::ios::binary);
        bool usable = false;
        // The grid reader reads the same copy on its own and serves as the reference the node's
        // decision is checked against.
        if (grid.read(in) == 1) {
            const unsigned long X = grid.getSizeX(), Y = grid.getSizeY();
            // What the sizes claim is in the file.
            EXPECT_GE((unsigned __int128)copy.size(),
                      20 + 4 * ((unsigned __int128)X + Y) + 8 * (unsigned __int128)X * Y);
            // A file is usable only if it has at least two x-scale values with a finite
            // difference, every x value is finite, and every y value has a finite log frequency.
            usable = X >= 2 && std::isfinite(grid.getXScale(1) - grid.getXScale(0));
            for (unsigned long i = 0; i < X; ++i)
                usable = usable && std::isfinite(grid.getXScale(i));
            for (unsigned long j = 0; j < Y; ++j)
                usable = usable && std::isfinite(node->__frequency_log__(grid.getYScale(j)));
        } else {
            // A failed read must leave the grid empty, with no data buffer.
            EXPECT_EQ(grid.getSizeX(), 0u);
            EXPECT_EQ(grid.Data, nullptr);
        }
        EXPECT_EQ(ok, usable) << "file of " << copy.size() << " bytes";
        if (ok && usable) {
            ++accepted;
            ASSERT_EQ((unsigned long)node->data.getNum(), grid.getSizeX() * grid.getSizeY());
            ASSERT_EQ((unsigned long)node->dim2.getNum(), grid.getSizeY());
            EXPECT_EQ(node->interval.getValue(), grid.getXScale(1) - grid.getXScale(0));
            for (unsigned long k = 0; k < grid.getSizeX() * grid.getSizeY(); ++k) {
                // Expected levels are capped at 1000, and any level below −1000000 becomes −10. So
                // a level of 2000 expects 1000, and −2e6 expects −10. NaN is matched through
                // isnan.
                const float level = std::min(node->__dB__(grid.Data[k].mag), 1000.0f);
                const float expected = level < -1000000.0f ? -10.0f : level;
                EXPECT_TRUE(node->data[(int)k] == expected ||
                            (std::isnan(expected) && std::isnan(node->data[(int)k])))
                    << k;
            }
        }
        // Only memory faults count here; the Matlab reader's result is ignored.
        node->_readFileMatlab(path.c_str());
        testing::internal::GetCapturedStderr();
    }
    EXPECT_GT(accepted, 50);
    node->unref();
}

TEST_F(FuzzReaders, AnalysisReader)
{
    AqtLayout layout;
    layout.frames = 40;
    const std::string seed = dir + "/seed.aqt";
    // Seeds a 40-frame file whose cell for frame k, bin b is (k+b, 0.1k).
    ASSERT_EQ(writeAqt(seed, layout, [](long k, int b) { return cpx{(float)(k + b), 0.1f * (float)k}; }), PVE_OK);
    const Bytes valid = slurp(seed);
    const std::string path = dir + "/f.aqt", log = dir + "/child.log";
    int cases = 0, opened = 0;
    for (const Bytes &copy : damagedCopies(valid, 120, 3)) {
        save(path, copy);
        ++cases;
        // Each case runs in a forked child, so an abort or sanitizer exit ends only that case.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            // Stderr goes to the log, so sanitizer reports reach the parent.
            dup2(fd, 2);
            CQTINFO *cqi = nullptr;
            // Exit code 3 marks a file the reader refused.
            if (!OpenCQTPVfile(path.c_str(), &cqi))
                _exit(3);
            std::vector<cpx> spec((size_t)cqi->nOcts * (size_t)cqi->nBins + 1);
            cpx *frame = new cpx[(size_t)cqi->nBins];
            // The times include the middle, the end, far past the end, and a negative time.
            for (double t : {0.0, (double)cqi->duration / 2, (double)cqi->duration, 10.0 * cqi->duration + 1, -1.0}) {
                SpecOfCQTFile(cqi, t, 0.05, spec.data());
                SimpleSpecOfCQTFile(cqi, t, 0.0, spec.data());
            }
            // The frame indices include 40, one past the last of 40 frames, as well as 5000 and
            // −1.
            for (long k : {0L, 1L, 39L, 40L, 5000L, -1L, 3L})
                ReadCQTFileFrame(cqi, k, frame);
            delete[] frame;
            FreeCQTInfo(cqi);
            // _exit ends the child without running the exit handlers it inherited from the test
            // process.
            _exit(0);
        }
        int status = 0;
        // The parent waits for the child before reading the log, so the log is complete.
        waitpid(child, &status, 0);
        std::ifstream in(log);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Refusals (3) are fine; any other ending (an abort, a sanitizer's
        // report) is a fault.
        const bool fine = WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 3);
        // Only a clean exit counts as opened; a refusal does not.
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
            ++opened;
        // Undefined behaviour is reported without ending the child.
        if (!fine || text.find("runtime error") != std::string::npos)
            ADD_FAILURE() << "case " << cases << " status " << status << "\n" << text;
    }
    EXPECT_GT(opened, 50);  // many damaged copies still decode and are read
}
