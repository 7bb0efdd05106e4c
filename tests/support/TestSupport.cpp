/*
 * Supports the test programs. A static object built before main registers a listener that clears
 * the warning memory at each test start, and sets the environment that child programs inherit: the
 * library path, the paced audio device and the sanitizer options. Scene helpers read and write
 * scene text through the scene database, which qvTestInit must set up first. runProgram runs shell
 * command lines with their streams captured to files, and spawnProgram forks programs that die
 * with the test process. Temporary directories are recorded and removed at exit by the process
 * that made them.
 */
#include "TestSupport.h"

#include <qvDebug.h>
#include <qvSuiteAll.h>

#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/SoOutput.h>
#include <Inventor/actions/SoWriteAction.h>
#include <Inventor/nodes/SoSeparator.h>

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <csignal>
#include <dirent.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Every test program and every program it starts runs with the build's
// library on the search path, no sound card, and leak reports off (the
// scene library keeps its type tables until exit).
extern "C" const char *__asan_default_options() { return "detect_leaks=0"; }
// Undefined behaviour prints a stack trace and stops the program at the first report.
extern "C" const char *__ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }
// A data race ends the test with a failure.
extern "C" const char *__tsan_default_options() { return "halt_on_error=1:second_deadlock_stack=1"; }

namespace {
// Every test starts with no warning met, as a fresh program would, also
// when one process runs many tests.
class ForgetWarnings : public testing::EmptyTestEventListener {
    // Called by the test framework before each test body runs.
    void OnTestStart(const testing::TestInfo &) override { qvDebug::forgetWarnings(); }
};

// Constructed during static initialisation, so the listener and the environment are in place
// before main and before any program is started.
struct TestEnvironment {
    TestEnvironment()
    {
        // The framework's listener list takes ownership of the appended listener.
        testing::UnitTest::GetInstance()->listeners().Append(new ForgetWarnings);
        // Tests see warnings the way users do by default.
        unsetenv("QV_VERBOSE");
        // The build's library directory goes first, so its libraries are found before those of an
        // inherited path: an old "/usr/lib" gives "<binary dir>/lib:/usr/lib".
        std::string lib = std::string(QV_BINARY_DIR) + "/lib";
        const char *old = std::getenv("LD_LIBRARY_PATH");
        if (old != nullptr && *old != '\0')
            lib += std::string(":") + old;
        setenv("LD_LIBRARY_PATH", lib.c_str(), 1);
        // The last argument 0 keeps a value already set, so a caller's own audio device or
        // sanitizer options win; only LD_LIBRARY_PATH is overwritten.
        setenv("QV_AUDIO_DEVICE", "paced:/dev/null", 0);
        setenv("ASAN_OPTIONS", "detect_leaks=0", 0);
        setenv("TSAN_OPTIONS", "halt_on_error=1:second_deadlock_stack=1", 0);
    }
} testEnvironment;
} // namespace

// The database must be initialised before the toolkit's classes register with it.
void qvTestInit()
{
    SoDB::init();
    qvSuite::initClasses();
}

SoSeparator *readSceneString(const std::string &text)
{
    SoInput in;
    // The input reads straight from text's storage, which lives until readAll returns.
    in.setBuffer((void *)text.c_str(), text.size());
    return SoDB::readAll(&in);
}

SoSeparator *readSceneFile(const std::string &path)
{
    SoInput in;
    if (!in.openFile(path.c_str()))
        return nullptr;
    return SoDB::readAll(&in);
}

std::string writeSceneString(SoNode *root)
{
    SoOutput out;
    // Handing realloc to the output lets it grow the buffer past 1024 bytes; getBuffer then
    // answers the possibly moved block and the bytes written, which are copied before the block is
    // freed.
    out.setBuffer(std::malloc(1024), 1024, std::realloc);
    SoWriteAction write(&out);
    write.apply(root);
    void *buffer = nullptr;
    size_t size = 0;
    out.getBuffer(buffer, size);
    std::string text((const char *)buffer, size);
    std::free(buffer);
    return text;
}

static std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

namespace {

// The subshell makes the redirections apply to the whole command line, including chains joined by
// &&; stdin from /dev/null gives a program that reads input an immediate end of file.
ProgramResult runProgramOnce(const std::string &commandLine)
{
    std::string dir = makeTempDir();
    std::string outPath = dir + "/out", errPath = dir + "/err";
    std::string full = "(" + commandLine + ") >" + outPath + " 2>" + errPath +
                       " </dev/null";
    int raw = std::system(full.c_str());
    ProgramResult result;
    // A normal exit gives its code, a signal gives 128 plus its number as shells report it, and
    // anything else leaves status at -1.
    if (WIFEXITED(raw))
        result.status = WEXITSTATUS(raw);
    else if (WIFSIGNALED(raw))
        result.status = 128 + WTERMSIG(raw);
    result.out = slurp(outPath);
    result.err = slurp(errPath);
    // The directory is also in the list removed at exit; a failed removal here leaves the result
    // unchanged.
    std::string cleanup = "rm -rf '" + dir + "'";
    if (std::system(cleanup.c_str()) != 0) {
    }
    return result;
}

bool refusedDisplay(const ProgramResult &r)
{
    return r.err.find("Can't open display") != std::string::npos ||
           r.err.find("cannot open display") != std::string::npos;
}

} // namespace

// Xvfb now and then refuses a connection under load: a program that could
// not open the display the tests run on is started again.
ProgramResult runProgram(const std::string &commandLine)
{
    ProgramResult result = runProgramOnce(commandLine);
    // At most three reruns, each only while the error names a refused display and only if this
    // process can open the display itself at that moment; with DISPLAY unset or still refusing,
    // the last result stands.
    for (int attempt = 0; attempt < 3 && refusedDisplay(result); ++attempt) {
        const char *name = std::getenv("DISPLAY");
        Display *d = (name != nullptr && *name != '\0') ? XOpenDisplay(nullptr) : nullptr;
        if (d == nullptr)
            break;
        XCloseDisplay(d);
        usleep(200000);
        result = runProgramOnce(commandLine);
    }
    return result;
}

int spawnProgram(const std::vector<std::string> &argv, const std::string &workingDir)
{
    if (argv.empty())
        return -1;
    std::vector<char *> args;
    for (const std::string &a : argv)
        args.push_back((char *)a.c_str());
    args.push_back(nullptr);
    // The parent's pid is taken before fork so the child can tell whether its parent died before
    // the death signal was armed.
    const pid_t parent = getpid();
    pid_t pid = fork();
    // The parent gets the child's pid, or -1 when fork failed.
    if (pid != 0)
        return pid;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // A parent that died before prctl took effect would never send the signal, so the child quits
    // at once.
    if (getppid() != parent)
        _exit(127);
    if (!workingDir.empty() && chdir(workingDir.c_str()) != 0)
        _exit(127);
    // execv does no PATH search, so argv[0] must be a path; 127 reports a failed chdir or exec.
    execv(args[0], args.data());
    _exit(127);
}

std::string binaryPath(const std::string &name)
{
    return std::string(QV_BINARY_DIR) + "/bin/" + name;
}

std::string sourcePath(const std::string &relative)
{
    return std::string(QV_SOURCE_DIR) + "/" + relative;
}

namespace {

// Directories made by this test process, removed when it exits. A child
// forked by a death test exits too, but must leave them alone.
struct TempDirs {
    // Recorded when the list is first built; a child forked afterwards has another pid and skips
    // the removal.
    pid_t owner = getpid();
    std::vector<std::string> dirs;
    ~TempDirs()
    {
        if (getpid() != owner)
            return;
        std::error_code ignored;
        for (const std::string &d : dirs)
            std::filesystem::remove_all(d, ignored);
    }
};

TempDirs &tempDirs()
{
    // Built at the first makeTempDir call and destroyed at process exit.
    static TempDirs all;
    return all;
}

} // namespace

std::string makeTempDir()
{
    char templ[] = "/tmp/qvtest.XXXXXX";
    // mkdtemp fills in the X's in place; on failure "/tmp" is answered and not recorded, so it is
    // never removed.
    const char *dir = mkdtemp(templ);
    if (dir == nullptr)
        return std::string("/tmp");
    tempDirs().dirs.push_back(dir);
    return std::string(dir);
}

std::string fileContents(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::set<std::string> directoryEntries(const std::string &dir)
{
    std::set<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.insert(e->d_name);
        closedir(d);
    }
    return names;
}

bool waitForEntryStartingWith(const std::string &dir, const std::string &prefix, double seconds)
{
    // The directory is checked at least once, then every 2 ms until the deadline; rfind from
    // position 0 is a starts-with test.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        for (const std::string &name : directoryEntries(dir))
            if (name.rfind(prefix, 0) == 0)
                return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        usleep(2000);
    }
}

int countOccurrences(const std::string &haystack, const std::string &needle)
{
    if (needle.empty())
        return 0;
    int n = 0;
    // Matches do not overlap: "aa" occurs twice in "aaaa", not three times.
    for (size_t pos = haystack.find(needle); pos != std::string::npos;
         pos = haystack.find(needle, pos + needle.size()))
        ++n;
    return n;
}

std::string flushWarningRepeats()
{
    // Capturing stderr turns the printed repeat lines into the return value instead of test
    // output.
    testing::internal::CaptureStderr();
    qvDebug::flushWarningRepeats();
    return testing::internal::GetCapturedStderr();
}

int repeatCount(const std::string &err, const std::string &warning)
{
    const std::string marker = warning + " (repeated ";
    int total = 0;
    for (size_t pos = err.find(marker); pos != std::string::npos;
         pos = err.find(marker, pos + marker.size()))
        total += std::atoi(err.c_str() + pos + marker.size());
    return total;
}

int threadCount()
{
    int n = 0;
    if (DIR *d = opendir("/proc/self/task")) {
        while (dirent *e = readdir(d))
            if (e->d_name[0] != '.')
                ++n;
        closedir(d);
    }
    return n;
}

int settledThreadCount(int expected)
{
    // Up to 100 polls 10 ms apart, about a second; the count is read once more so a late settle is
    // seen.
    for (int i = 0; i < 100 && threadCount() != expected; ++i)
        usleep(10000);
    return threadCount();
}
