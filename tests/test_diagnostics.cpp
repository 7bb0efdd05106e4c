// Warnings as a user reads them: each printed once from its place, its
// repeats counted at most once a second and at exit, every one printed
// with QV_VERBOSE, and the same from many threads at once.
#include "TestSupport.h"

#include <qvDebug.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>
#include <vector>

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// Every warning of these tests but the first comes from here.
const int kPlaceLine = __LINE__ + 1;
void warnFromOnePlace(const std::string &text) { QV_WARNING(text); }

std::string placed(const std::string &text)
{
    return "test_diagnostics.cpp::" + std::to_string(kPlaceLine) + ": WARNING! " + text;
}

// The text as a death-test pattern that matches it literally.
std::string literally(const std::string &text)
{
    std::string out;
    for (char c : text) {
        if (std::string(".()[]*+?{}|^$\\").find(c) != std::string::npos)
            out += '\\';
        out += c;
    }
    return out;
}

std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

TEST(Warnings, PrintedOnceThenCounted)
{
    CaptureStderr();
    for (int i = 0; i < 5; ++i)
        QV_WARNING("cannot open file " << "take" << 2 << ".wav");
    const int line = __LINE__ - 1;
    EXPECT_EQ(GetCapturedStderr(),
              "test_diagnostics.cpp::" + std::to_string(line) + ": WARNING! cannot open file take2.wav\n");
    EXPECT_EQ(flushWarningRepeats(), "test_diagnostics.cpp::" + std::to_string(line) +
                                         ": WARNING! cannot open file take2.wav (repeated 4 times)\n");
    // Nothing is pending any more; the next repeat is counted afresh.
    EXPECT_EQ(flushWarningRepeats(), "");
    CaptureStderr();
    QV_WARNING("cannot open file take2.wav");
    const int other = __LINE__ - 1;
    EXPECT_EQ(GetCapturedStderr(), "test_diagnostics.cpp::" + std::to_string(other) +
                                       ": WARNING! cannot open file take2.wav\n")
        << "another place is another warning";
}

// Whether two texts from one place are one warning: numbers with a
// fraction or an exponent do not count, names, whole numbers and paths do.
TEST(Warnings, WhichTextsAreTheSameWarning)
{
    struct {
        const char *first, *second;
        bool same;
    } cases[] = {
        {"getIndex(): time (8.01376)out of Range", "getIndex(): time (8.04709)out of Range", true},
        {"no data in time!2.5", "no data in time!-0.25", true},
        {"interval 1e-30 is not a positive number", "interval 2.5E+07 is not a positive number", true},
        {"cannot reach time 12.5.", "cannot reach time 3.75.", true},
        {"index (5) out of range", "index (-1) out of range", false},
        {"numSpecs: 0 numPerSpec0", "numSpecs: 2 numPerSpec0", false},
        {"cannot open file a.wav", "cannot open file b.wav", false},
        {"cannot open file take1.5.wav", "cannot open file take2.5.wav", false},
        {"cannot open file /data/0.5", "cannot open file /data/0.25", false},
        {"speed 0.5x", "speed 2.5x", false},
    };
    for (const auto &c : cases) {
        qvDebug::forgetWarnings();
        CaptureStderr();
        warnFromOnePlace(c.first);
        warnFromOnePlace(c.second);
        std::string err = GetCapturedStderr();
        std::string expected = placed(c.first) + "\n";
        if (!c.same)
            expected += placed(c.second) + "\n";
        EXPECT_EQ(err, expected) << c.first << " / " << c.second;
        EXPECT_EQ(flushWarningRepeats(), c.same ? placed(c.first) + " (repeated 1 time)\n" : "")
            << c.first;
    }
}

TEST(Warnings, RepeatsAreReportedAtMostOnceASecond)
{
    CaptureStderr();
    warnFromOnePlace("past the end");
    warnFromOnePlace("past the end");
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    // The first repeat a second after the last line brings the count.
    warnFromOnePlace("past the end");
    warnFromOnePlace("past the end");
    std::string err = GetCapturedStderr();
    EXPECT_EQ(err, placed("past the end") + "\n" + placed("past the end") + " (repeated 2 times)\n");
    EXPECT_EQ(flushWarningRepeats(), placed("past the end") + " (repeated 1 time)\n");
}

TEST(Warnings, CountsOfAWarningThatGoesOnComeLessOften)
{
    CaptureStderr();
    warnFromOnePlace("every frame");
    std::this_thread::sleep_for(std::chrono::milliseconds(1050));
    warnFromOnePlace("every frame"); // a second after the first line: counted
    std::this_thread::sleep_for(std::chrono::milliseconds(1050));
    warnFromOnePlace("every frame"); // one second after the count: waits for two
    std::this_thread::sleep_for(std::chrono::milliseconds(1050));
    warnFromOnePlace("every frame"); // two seconds after it: counted
    std::string err = GetCapturedStderr();
    EXPECT_EQ(err, placed("every frame") + "\n" + placed("every frame") + " (repeated 1 time)\n" +
                       placed("every frame") + " (repeated 2 times)\n");
    EXPECT_EQ(flushWarningRepeats(), "");
}

TEST(Warnings, CountOfAManyLinedWarningStaysOneLine)
{
    CaptureStderr();
    for (int i = 0; i < 3; ++i)
        warnFromOnePlace("Wrong class type\nNo audio playback!");
    EXPECT_EQ(GetCapturedStderr(), placed("Wrong class type\nNo audio playback!") + "\n");
    EXPECT_EQ(flushWarningRepeats(), placed("Wrong class type") + " (repeated 2 times)\n");
}

// At exit the counts not yet printed are printed, also when a failed
// checked call ends the process.
TEST(WarningsDeathTest, PendingCountsArePrintedAtExit)
{
    EXPECT_EXIT(
        {
            for (int i = 0; i < 3; ++i)
                warnFromOnePlace("gone");
            std::exit(0);
        },
        testing::ExitedWithCode(0),
        "^" + literally(placed("gone")) + "\n.*WARNING! gone \\(repeated 2 times\\)\n$");
    EXPECT_EXIT(
        {
            warnFromOnePlace("gone");
            warnFromOnePlace("gone");
            QV_CHECK(kPlaceLine < 0);
        },
        testing::ExitedWithCode(1),
        "WARNING! gone\n.*Call: \\([0-9]+\\) kPlaceLine < 0\n.*WARNING! gone \\(repeated 1 time\\)\n$");
}

TEST(Warnings, VerboseShowsEveryRepeat)
{
    for (const char *value : {"1", "0"}) {
        qvDebug::forgetWarnings();
        setenv("QV_VERBOSE", value, 1);
        CaptureStderr();
        for (int i = 0; i < 3; ++i)
            warnFromOnePlace("past the end");
        std::string err = GetCapturedStderr();
        unsetenv("QV_VERBOSE");
        const bool verbose = std::string(value) == "1";
        EXPECT_EQ(countOccurrences(err, placed("past the end") + "\n"), verbose ? 3 : 1) << value;
        EXPECT_EQ(repeatCount(flushWarningRepeats(), placed("past the end")), verbose ? 0 : 2) << value;
    }
}

// Many threads warning at once: one line first, the rest counted, no line
// torn or mixed with another.
TEST(Warnings, ThreadsShareOneRecord)
{
    const int threads = 4, each = 500;
    CaptureStderr();
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([t] {
            for (int i = 0; i < each; ++i) {
                warnFromOnePlace("queue ran dry");
                warnFromOnePlace("thread " + std::to_string(t));
            }
        });
    for (std::thread &t : pool)
        t.join();
    qvDebug::flushWarningRepeats();
    std::string err = GetCapturedStderr();
    std::vector<std::string> texts = {placed("queue ran dry")};
    for (int t = 0; t < threads; ++t)
        texts.push_back(placed("thread " + std::to_string(t)));
    for (const std::string &line : lines(err)) {
        bool whole = false;
        for (const std::string &text : texts)
            whole = whole || line == text ||
                    (line.compare(0, text.size() + 11, text + " (repeated ") == 0 &&
                     line.back() == ')');
        EXPECT_TRUE(whole) << line;
    }
    EXPECT_EQ(countOccurrences(err, placed("queue ran dry") + "\n"), 1);
    EXPECT_EQ(repeatCount(err, placed("queue ran dry")), threads * each - 1);
    for (int t = 0; t < threads; ++t) {
        const std::string own = placed("thread " + std::to_string(t));
        EXPECT_EQ(countOccurrences(err, own + "\n"), 1) << t;
        EXPECT_EQ(repeatCount(err, own), each - 1) << t;
    }
}

} // namespace
