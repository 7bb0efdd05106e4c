// The converter run as a program: usage, rows, scales, progress output
// and the grid file it writes.
#include "AnalysisFixture.h"
#include "TestSupport.h"

#include <misc/d3d_gridcompl.h>

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs the spectconv binary as a child process on phase-vocoder analysis files that the tests
// write with writeAqt, and checks its exit status, the exact text on stdout and stderr, and the
// grid file it leaves, read back through D3D_GridCompl. Each fixture instance gets a fresh
// temporary directory holding in.aqt and out.grid, removed in TearDown. The default layout is six
// octaves of 24 bins, so each grid row has 144 points. Refused and killed runs are checked for
// leaving the directory, and any earlier grid, as they were.
const char *const usageText =
    "  inFile.aqt           .aqt file to convert\n"
    "  outFile.grid         gridcompl file to write\n"
    "  numRows              number of rows the gridcompl will contain (20)\n"
    "                       (1 gives one unsmoothed row at time 0)\n"
    "  -h, --help           this text\n"
    "Exit status 0 when the grid file is written; 1 otherwise, and then no\n"
    "grid file is left behind.\n";

// Opened at the end, so tellg is the byte size; -1 when the file cannot be opened, which the tests
// read as no grid written.
long fileLength(const std::string &path)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    return in ? (long)in.tellg() : -1;
}

class Spectconv : public ::testing::Test {
  protected:
    // Initialized for each test, so every test has its own directory.
    std::string dir = makeTempDir();
    std::string aqt = dir + "/in.aqt";
    std::string grid = dir + "/out.grid";
    std::string program = binaryPath("spectconv");
    AqtLayout layout;

    void SetUp() override
    {
        // 24 bins × 6 octaves = 144 points per frame; a hop of 16 at 8000 Hz is 0.002 s.
        layout.nBins = 24;
        layout.nOcts = 6;
        layout.frames = 640;
        layout.rate = 8000.0f;
        layout.hop = 16;
        layout.minFreq = 50.0f;
    }
    // Removes the directory with whatever the run left in it.
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }

    void writeSteady()
    {
        // Bin 5 of every octave holds 2.0, the rest is silent.
        ASSERT_EQ(writeAqt(aqt, layout, [](long, int b) { return cpx{b == 5 ? 2.0f : 0.0f, 0.5f}; }), PVE_OK);
    }
    // Only the program path is quoted here; callers quote their own arguments.
    ProgramResult run(const std::string &args) { return runProgram("'" + program + "' " + args); }

    // Reads the grid back, swallowing the traces.
    void readGrid(D3D_GridCompl &g)
    {
        std::ifstream in(grid, std::ios::binary);
        testing::internal::CaptureStderr();
        g.read(in);
        testing::internal::GetCapturedStderr();
    }
};

} // namespace

TEST_F(Spectconv, UsageOnRequestAndWithTooFewOrTooManyArguments)
{
    writeSteady();
    // Help goes to stdout with status 0; wrong argument counts put the same text on stderr with
    // status 1.
    for (const char *help : {"-h", "--help"}) {
        ProgramResult r = run(help);
        EXPECT_EQ(r.status, 0) << help;
        EXPECT_EQ(r.out, "Usage: " + program + " inFile.aqt outFile.grid [numRows]\n" + usageText) << help;
        EXPECT_EQ(r.err, "");
    }
    for (const std::string &args :
         {std::string(""), "'" + aqt + "'", "'" + aqt + "' '" + grid + "' 3 extra"}) {
        ProgramResult r = run(args);
        EXPECT_EQ(r.status, 1) << args;
        EXPECT_EQ(r.err, "Usage: " + program + " inFile.aqt outFile.grid [numRows]\n" + usageText) << args;
        EXPECT_EQ(r.out, "");
    }
    // None of these runs creates the grid.
    EXPECT_EQ(fileLength(grid), -1);
}

TEST_F(Spectconv, TwentyDefaultRowsSpreadOverTheAnalysis)
{
    writeSteady();
    ProgramResult r = run("'" + aqt + "' '" + grid + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    // 20 rows by 144 points: 20 + 4·(20+144) + 8·20·144 = 23716 bytes.
    const long X = 20, Y = 144;
    EXPECT_EQ(fileLength(grid), 20 + 4 * (X + Y) + 8 * X * Y);
    // Progress names rows 0 and 10, with no newline at the end.
    EXPECT_EQ(r.out, "Suffix:'.aqt'\n 0 10");

    // (640+1)/2 − 1 = 319 in integer arithmetic, times 16/8000 s, gives the 0.638 s that the trace
    // prints.
    const float duration = (float)((640 + 1) / 2 - 1) * 16 / 8000.0f;
    const size_t head = r.err.find("reading .aqt file ....\n");
    const size_t info = r.err.find("nBins: \t24\nnOct: \t6\nqFactor: \t16.000000\nhopSize: \t16\n"
                                   "duration: \t0.638000\nNum points per frame: \t144\n"
                                   "Time per frame \t0.002000\nlowest freq. \t50.000000\n"
                                   "Frequency factor \t1.029302\n");
    const size_t scale = r.err.find(" [0]0.000000\t [1]0.033579\t");
    const size_t ready = r.err.find("reading .aqt file ready!\nwriting .grid file ....\nwrite to file:\n distx 5/4\n");
    const size_t end = r.err.find("writing .grid file ready! \nEND.\n");
    // The stderr sections must appear in this order, each found after the one before.
    EXPECT_EQ(head, 0u);
    EXPECT_LT(head, info);
    EXPECT_LT(info, scale);
    EXPECT_LT(scale, ready);
    EXPECT_LT(ready, end);
    EXPECT_NE(end, std::string::npos);

    D3D_GridCompl g;
    readGrid(g);
    ASSERT_EQ(g.getSizeX(), 20u);
    ASSERT_EQ(g.getSizeY(), 144u);
    EXPECT_EQ(g.getDistanceX(), 5.0f);
    EXPECT_EQ(g.getDistanceY(), 1.0f);
    for (unsigned long i = 0; i < 20; ++i)
        EXPECT_FLOAT_EQ(g.getXScale(i), (float)i * duration / 19.0f);
    for (unsigned long n = 0; n < 144; ++n)
        EXPECT_NEAR(g.getYScale(n), 50.0 * std::pow(2.0, n / 24.0), 1e-4 * g.getYScale(n)) << n;
    // The steady bin keeps its level in every row and octave.
    for (unsigned long i = 0; i < 20; ++i)
        for (unsigned long n = 0; n < 144; ++n)
            EXPECT_NEAR(g.getMag(i, n), n % 24 == 5 ? 2.0f : 0.0f, 1e-4) << i << "," << n;
}

TEST_F(Spectconv, ProgressEveryTenRowsAndSingleRow)
{
    writeSteady();
    ProgramResult r = run("'" + aqt + "' '" + grid + "' 25");
    ASSERT_EQ(r.status, 0);
    // 25 rows report 0, 10 and 20.
    EXPECT_EQ(r.out, "Suffix:'.aqt'\n 0 10 20");

    r = run("'" + aqt + "' '" + grid + "' 1");
    ASSERT_EQ(r.status, 0) << r.err;
    // One row: 20 + 4·145 + 8·144 = 1752 bytes.
    EXPECT_EQ(fileLength(grid), 20 + 4 * 145 + 8 * 144);
    D3D_GridCompl g;
    readGrid(g);
    ASSERT_EQ(g.getSizeX(), 1u);
    EXPECT_EQ(g.getXScale(0), 0.0f);
    EXPECT_NEAR(g.getMag(0, 5), 2.0f, 1e-4);
    // Phases stay within ±π.
    EXPECT_LE(std::fabs(g.getPhase(0, 5)), 3.1415927f);

    r = run("'" + aqt + "' '" + grid + "' 2");
    readGrid(g);
    ASSERT_EQ(g.getSizeX(), 2u);
    // With two rows the second sits at the end of the analysis.
    EXPECT_FLOAT_EQ(g.getXScale(1), 0.638f);
}

// One refused run: make builds the input in the case's directory, or nothing when null; in, out
// and rows form the command line; message must appear on stderr with DIR replaced by that
// directory.
struct Refusal {
    const char *what;
    std::function<void(const std::string &dir, const std::string &aqt)> make; // the input
    std::string in, out, rows; // names in the directory; rows "" for none
    std::string message;       // the line naming the file and the reason
};

TEST_F(Spectconv, RefusedRunsSayWhyAndLeaveNoGridBehind)
{
    const AqtLayout valid = layout;
    // Writes the usual valid input, passing edit on to writeAqt to alter the header.
    auto steady = [valid](const std::string &path, const std::function<void(PVSTRUCT *)> &edit) {
        return writeAqt(path, valid, [](long, int b) { return cpx{b == 5 ? 2.0f : 0.0f, 0.5f}; }, edit);
    };
    auto good = [&](const std::string &, const std::string &path) { steady(path, nullptr); };
    // Turns a header edit into a make function for the case table.
    auto edited = [&](std::function<void(PVSTRUCT *)> edit) {
        return [&, edit](const std::string &, const std::string &path) { steady(path, edit); };
    };
    const std::string usage = "Usage: " + program + " inFile.aqt outFile.grid [numRows]\n" + usageText;
    // In the octave case minFreq = maxFreq/32 spans five octaves, 32 being 2^5, against the
    // header's six; the cut-short file is truncated to 1000 bytes.
    const Refusal cases[] = {
        {"missing input", nullptr, "in.aqt", "out.grid", "",
         "could not open file :DIR/in.aqt (No such file or directory)\n"},
        {"directory input", [](const std::string &, const std::string &p) { mkdir(p.c_str(), 0755); },
         "in.aqt", "out.grid", "", "could not open file :DIR/in.aqt (Is a directory)\n"},
        {"no .aqt suffix", [&](const std::string &d, const std::string &) { steady(d + "/in.dat", nullptr); },
         "in.dat", "out.grid", "", "not an analysis file :DIR/in.dat (the name does not end in .aqt)\n"},
        {"short file", [](const std::string &, const std::string &p) { std::ofstream(p) << "short"; },
         "in.aqt", "out.grid", "", "not an analysis file :DIR/in.aqt (shorter than a phase-vocoder header)\n"},
        {"wrong magic",
         [&](const std::string &, const std::string &p) {
             steady(p, nullptr);
             std::fstream(p, std::ios::in | std::ios::out | std::ios::binary).write("RIFF", 4);
         },
         "in.aqt", "out.grid", "",
         "not an analysis file :DIR/in.aqt (not a phase-vocoder file)\n"},
        {"other frame format", edited([](PVSTRUCT *h) { h->frameFormat = 34; }), "in.aqt", "out.grid", "",
         "not an analysis file :DIR/in.aqt (not a constant-Q analysis of float magnitudes and phases)\n"},
        {"no lowest frequency", edited([](PVSTRUCT *h) { h->minFreq = 0.0f; }), "in.aqt", "out.grid", "",
         "not an analysis file :DIR/in.aqt (unusable frequencies in its header)\n"},
        {"octaves against frequencies", edited([](PVSTRUCT *h) { h->minFreq = h->maxFreq / 32.0f; }), "in.aqt",
         "out.grid", "",
         "not an analysis file :DIR/in.aqt (its octave count does not match its frequency range)\n"},
        {"cut short",
         [&](const std::string &, const std::string &p) {
             steady(p, nullptr);
             ASSERT_EQ(truncate(p.c_str(), 1000), 0);
         },
         "in.aqt", "out.grid", "",
         "analysis file cut short :DIR/in.aqt (884 of its 122880 bytes of frames are there)\n"},
        {"no frames", edited([](PVSTRUCT *h) { h->dataBsize = 0; }), "in.aqt", "out.grid", "",
         "analysis file holds no frames :DIR/in.aqt \n"},
        {"non-numeric rows", good, "in.aqt", "out.grid", "abc",
         "numRows must be a whole number of 1 or more, not 'abc'\n" + usage},
        {"zero rows", good, "in.aqt", "out.grid", "0",
         "numRows must be a whole number of 1 or more, not '0'\n" + usage},
        {"negative rows", good, "in.aqt", "out.grid", "-3",
         "numRows must be a whole number of 1 or more, not '-3'\n" + usage},
        {"fractional rows", good, "in.aqt", "out.grid", "1.5",
         "numRows must be a whole number of 1 or more, not '1.5'\n" + usage},
        {"output in a missing directory", good, "in.aqt", "no/such/out.grid", "",
         "cannot write grid file :DIR/no/such/out.grid (No such file or directory)\n"},
        {"output is a directory", [&](const std::string &d, const std::string &p) {
             steady(p, nullptr);
             mkdir((d + "/sub").c_str(), 0755);
         },
         "in.aqt", "sub", "", "cannot write grid file :DIR/sub (Is a directory)\n"},
    };
    for (const Refusal &c : cases) {
        const std::string d = makeTempDir();
        const std::string in = d + "/" + c.in, out = d + "/" + c.out;
        // make always gets d/in.aqt; the no-suffix case ignores it and writes in.dat itself.
        if (c.make)
            c.make(d, d + "/in.aqt");
        // A grid made before is kept as it was.
        const bool keepsOld = c.out == "out.grid";
        // Only cases writing to out.grid get an earlier grid whose contents must survive.
        if (keepsOld)
            std::ofstream(out) << "old grid";
        // Comparing the listing before and after shows no temporary or grid file is left.
        const std::set<std::string> before = directoryEntries(d);
        ProgramResult r = run("'" + in + "' '" + out + "'" + (c.rows.empty() ? "" : " '" + c.rows + "'"));
        EXPECT_EQ(r.status, 1) << c.what << "\n" << r.err;
        std::string message = c.message;
        // Every DIR in the message becomes the case's directory.
        for (size_t at; (at = message.find("DIR")) != std::string::npos;)
            message.replace(at, 3, d);
        EXPECT_NE(r.err.find(message), std::string::npos) << c.what << "\n" << r.err;
        // END. closes a successful run's trace; a refused run must not print it.
        EXPECT_EQ(r.err.find("END."), std::string::npos) << c.what;
        EXPECT_EQ(directoryEntries(d), before) << c.what;
        if (keepsOld) {
            EXPECT_EQ(fileContents(out), "old grid") << c.what;
        }
        runProgram("rm -rf '" + d + "'");
    }
}

TEST_F(Spectconv, ReplacesAnOldGridAndCountsFramesOfUnknownSize)
{
    // A writer that never recorded the size of its frames: they are
    // counted from the file's length.
    writeSteady();
    {
        // The block closes the stream so the edited header is on disk before the run.
        std::fstream f(aqt, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(8);
        f.write("\xff\xff\xff\xff", 4);
    }
    std::ofstream(grid) << "old grid";
    ProgramResult r = run("'" + aqt + "' '" + grid + "' 2");
    ASSERT_EQ(r.status, 0) << r.err;
    // The duration is still 0.638 s, so counting frames from the file's length gives the same
    // count.
    EXPECT_NE(r.err.find("duration: \t0.638000\n"), std::string::npos) << r.err;
    EXPECT_EQ(fileLength(grid), 20 + 4 * (2 + 144) + 8 * 2 * 144);
    // The old grid is replaced and no other file is left.
    EXPECT_EQ(directoryEntries(dir), (std::set<std::string>{"in.aqt", "out.grid"}));
    D3D_GridCompl g;
    readGrid(g);
    ASSERT_EQ(g.getSizeX(), 2u);
    EXPECT_FLOAT_EQ(g.getXScale(1), 0.638f);
    EXPECT_NEAR(g.getMag(1, 5), 2.0f, 1e-4);
    // The new file gets the permissions of any new file.
    struct stat st;
    ASSERT_EQ(stat(grid.c_str(), &st), 0);
    // umask can only be read by setting it, so it is set to 0 and restored at once; with a mask of
    // 022 the grid should be 0666 & ~022 = 0644.
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

TEST_F(Spectconv, InterruptedRunLeavesNoGridBehind)
{
    // An input that blocks (a pipe nobody writes) holds the run after the
    // grid file was begun.
    ASSERT_EQ(mkfifo(aqt.c_str(), 0600), 0);
    // Run in the directory with relative names through sh exec, so the pid is the program itself
    // and its stderr is dropped.
    const int pid = spawnProgram({"/bin/sh", "-c", "exec '" + program + "' in.aqt out.grid 2>/dev/null"}, dir);
    ASSERT_GT(pid, 0);
    // An entry named out.grid. with a suffix shows the temporary grid exists; the wait gives up
    // after 6 s.
    ASSERT_TRUE(waitForEntryStartingWith(dir, "out.grid.", 6.0));
    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // The program must end by SIGTERM itself and still leave only the fifo.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_EQ(directoryEntries(dir), std::set<std::string>{"in.aqt"});
}

TEST_F(Spectconv, RowsAreSmoothedOverTheirSpacingOnly)
{
    // Bin 1 of every octave sounds with magnitude 2 up to 3.2 s, then
    // falls silent. Rows more than a second away from the change keep the
    // level of their side in every octave, also the lowest.
    layout.nBins = 4;
    layout.nOcts = 6;
    layout.frames = 6400;
    layout.hop = 16;  // 2 ms per top-octave frame, 6.4 s in all
    const float change = 3.2f;
    ASSERT_EQ(writeAqt(aqt, layout,
                       [&](long k, int b) {
                           // j is the frame's step within its octave and t its time: if
                           // OctOfFileFrame gives o = 2 for k = 11, then j = (11+1−4) >> 3 = 1 and
                           // t = 4 × 0.002 = 0.008 s.
                           const int o = OctOfFileFrame(k);
                           const long j = (k + 1 - (1L << o)) >> (o + 1);
                           const float t = (float)(j << o) * 0.002f;
                           return cpx{b == 1 && t < change ? 2.0f : 0.0f, 0};
                       }),
              PVE_OK);
    ProgramResult r = run("'" + aqt + "' '" + grid + "' 40");
    ASSERT_EQ(r.status, 0) << r.err;
    D3D_GridCompl g;
    readGrid(g);
    ASSERT_EQ(g.getSizeX(), 40u);
    int checked = 0;
    for (unsigned long i = 0; i < 40; ++i) {
        const float t = g.getXScale(i);
        // Rows within 1.2 s of the change are skipped; with 40 rows about 0.16 s apart that drops
        // around fourteen, leaving roughly 26 rows of six checks.
        if (std::fabs(t - change) < 1.2f)
            continue;
        for (int o = 0; o < 6; ++o, ++checked)
            EXPECT_NEAR(g.getMag(i, (unsigned long)(o * 4 + 1)), t < change ? 2.0f : 0.0f, 0.02f)
                << "row " << i << " at " << t << " s, octave block " << o;
    }
    // Guards against the skip window discarding most rows.
    EXPECT_GT(checked, 100);
}
