// The axis shapes as a user sees them: labels set by the label font, the
// time ruler's ticks and labels at several windows and zooms, the value
// axis on a linear and a logarithmic scale, the colour legend's ramp, and
// what happens without a font.
//
// The orthographic cameras here put scene point (X, Y) at pixel
// (cx + s X, cy + s Y), s being the window height over the camera height.
// GoogleTest before X11, whose None macro clashes with it.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "TestWindow.h"

#include <qvSuiteAll.h>
#include <misc/qvAxisTicks.h>
#include <misc/qvLabelFont.h>

#include <Inventor/SbViewportRegion.h>
#include <Inventor/SoPickedPoint.h>
#include <Inventor/actions/SoGetBoundingBoxAction.h>
#include <Inventor/actions/SoRayPickAction.h>
#include <Inventor/actions/SoSearchAction.h>
#include <Inventor/nodes/SoSeparator.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;
using Runs = std::vector<std::pair<int, int>>;

class Axes : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { qvTestInit(); }
    void TearDown() override
    {
        if (root != nullptr)
            root->unref();
        root = nullptr;
    }

    // Renders the scene text into window; returns the error stream.
    std::string render(TestWindow &window, const std::string &content)
    {
        if (root != nullptr)
            root->unref();
        root = readSceneString("#Inventor V2.1 ascii\nSeparator {\n" + content + "}\n");
        EXPECT_NE(root, nullptr) << content;
        if (root == nullptr)
            return "";
        root->ref();
        EXPECT_TRUE(window.isOpen());
        CaptureStderr();
        window.render(root);
        std::string err = GetCapturedStderr();
        if (const char *dir = std::getenv("QV_TEST_PICTURES"))
            window.savePPM(std::string(dir) + "/" +
                           ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".ppm");
        return err;
    }

    static bool lit(const TestWindow::Pixel &p) { return p.r > 60 || p.g > 60 || p.b > 60; }

    // Runs of indices 0 .. n - 1 where lit(i) holds, from and to.
    template <class F> static Runs runsOf(int n, F isLit)
    {
        Runs runs;
        for (int i = 0; i < n; ++i)
            if (isLit(i)) {
                if (!runs.empty() && runs.back().second == i - 1)
                    runs.back().second = i;
                else
                    runs.push_back({i, i});
            }
        return runs;
    }
    static Runs rowRuns(const TestWindow &window, int y)
    {
        return runsOf(window.getWidth(), [&](int x) { return lit(window.at(x, y)); });
    }
    static Runs columnRuns(const TestWindow &window, int x)
    {
        return runsOf(window.getHeight(), [&](int y) { return lit(window.at(x, y)); });
    }
    // Boxes of lit pixels within rows y0 .. y1, as runs of columns; runs
    // fewer than 5 pixels apart (the glyphs of one label) are one.
    static Runs bandRuns(const TestWindow &window, int y0, int y1, int fromX = 0)
    {
        Runs runs;
        for (int x = fromX; x < window.getWidth(); ++x) {
            bool any = false;
            for (int y = y0; y <= y1 && !any; ++y)
                any = lit(window.at(x, y));
            if (!any)
                continue;
            if (!runs.empty() && runs.back().second >= x - 5)
                runs.back().second = x;
            else
                runs.push_back({x, x});
        }
        return runs;
    }
    // The row with the most lit pixels.
    static int fullestRow(const TestWindow &window)
    {
        int best = 0, most = -1;
        for (int y = 0; y < window.getHeight(); ++y) {
            int n = 0;
            for (int x = 0; x < window.getWidth(); ++x)
                n += lit(window.at(x, y));
            if (n > most) {
                most = n;
                best = y;
            }
        }
        return best;
    }
    static std::vector<int> centres(const Runs &runs)
    {
        std::vector<int> c;
        for (const auto &r : runs)
            c.push_back((r.first + r.second) / 2);
        return c;
    }

    SoSeparator *root = nullptr;
};

// ---------------------------------------------------------------- font

TEST_F(Axes, LabelFontSetsEveryCharacterAndMeasuresStrings)
{
    std::shared_ptr<qvLabelFont> font = qvLabelFont::shared();
    ASSERT_TRUE(font->isLoaded()) << font->getPath() << ": " << font->getError();
    const std::string text = "0123456789:.-kHzdB now";
    int advances = 0;
    for (char c : text) {
        std::shared_ptr<const qvLabelFont::Bitmap> glyph = font->render(std::string(1, c), 13);
        advances += glyph->advance;
        if (c == ' ')
            continue;
        int ink = 0;
        for (unsigned char a : glyph->alpha)
            ink += a > 128;
        EXPECT_GT(ink, 0) << "no ink for '" << c << "'";
        EXPECT_GT(glyph->advance, 1) << c;
    }
    std::shared_ptr<const qvLabelFont::Bitmap> whole = font->render(text, 13);
    // Kerning moves pairs by a pixel or so.
    EXPECT_NEAR(whole->advance, advances, 4);
    EXPECT_NEAR(whole->width, advances, 5);
    EXPECT_GE(whole->height, 13);
    EXPECT_LE(whole->height, 18);
    // Every glyph of the string is there: the inked columns split into
    // one run per character (the digits of DejaVu do not touch).
    std::shared_ptr<const qvLabelFont::Bitmap> digits = font->render("1111", 13);
    int runs = 0;
    bool inRun = false;
    for (int x = 0; x < digits->width; ++x) {
        bool ink = false;
        for (int y = 0; y < digits->height; ++y)
            ink = ink || digits->alpha[(size_t)y * digits->width + x] > 128;
        runs += ink && !inRun;
        inRun = ink;
    }
    EXPECT_EQ(runs, 4);
    // A larger size sets a wider string.
    EXPECT_GT(font->measure("12:05", 26).first, font->measure("12:05", 13).first * 3 / 2);
}

TEST_F(Axes, LabelFontDecodesUTF8)
{
    EXPECT_EQ(qvLabelFont::decodeUTF8("a\xc2\xb5z"), (std::vector<unsigned long>{'a', 0xB5, 'z'}));
    EXPECT_EQ(qvLabelFont::decodeUTF8("\xe2\x86\x92"), (std::vector<unsigned long>{0x2192}));
    // A cut sequence and a stray continuation byte read as replacements.
    EXPECT_EQ(qvLabelFont::decodeUTF8("\xe2\x86"), (std::vector<unsigned long>{0xFFFD, 0xFFFD}));
    EXPECT_EQ(qvLabelFont::decodeUTF8("\x80x"), (std::vector<unsigned long>{0xFFFD, 'x'}));
}

TEST_F(Axes, LabelFontReportsAFileItCannotLoad)
{
    qvLabelFont missing("/nonexistent/font.ttf");
    EXPECT_FALSE(missing.isLoaded());
    EXPECT_EQ(missing.getError(), "No such file or directory");
    EXPECT_EQ(missing.render("12", 13)->width, 0);
    qvLabelFont notAFont(sourcePath("examples/axes.iv"));
    EXPECT_FALSE(notAFont.isLoaded());
    EXPECT_NE(notAFont.getError().find("not a font file"), std::string::npos);
}

// ---------------------------------------------------------------- ticks

TEST_F(Axes, TickStepsAndTexts)
{
    const std::vector<std::pair<double, double>> steps = {
        {0.3, 0.5}, {1, 1}, {1.01, 2}, {2.5, 5}, {7, 10}, {0.011, 0.02}, {120, 200}};
    for (const auto &c : steps)
        EXPECT_DOUBLE_EQ(qvAxisTicks::niceStep(c.first), c.second) << c.first;
    EXPECT_DOUBLE_EQ(qvAxisTicks::nextStep(0.5), 1);
    EXPECT_DOUBLE_EQ(qvAxisTicks::nextStep(2), 5);
    EXPECT_DOUBLE_EQ(qvAxisTicks::nextStep(5), 10);
    EXPECT_DOUBLE_EQ(qvAxisTicks::nextStep(0.02), 0.05);

    struct TimeCase {
        double t, step;
        const char *text;
    };
    for (const TimeCase &c : std::vector<TimeCase>{{0, 1, "0"},
                                                   {0.5, 0.5, "0.5"},
                                                   {1, 0.5, "1"},
                                                   {12, 2, "12"},
                                                   {1.25, 0.05, "1.25"},
                                                   {65, 5, "1:05"},
                                                   {65.5, 0.5, "1:05.5"},
                                                   {-2, 1, "-2"},
                                                   {-65, 5, "-1:05"},
                                                   {600, 100, "10:00"},
                                                   {59.96, 0.1, "1:00"},
                                                   {-0.0000001, 0.1, "0"}})
        EXPECT_EQ(qvAxisTicks::formatTime(c.t, c.step), c.text) << c.t << " " << c.step;

    EXPECT_EQ(qvAxisTicks::formatValue(2500, 500, "Hz"), "2.5k");
    EXPECT_EQ(qvAxisTicks::formatValue(1000, 0, "Hz"), "1k");
    EXPECT_EQ(qvAxisTicks::formatValue(500, 0, "Hz"), "500");
    EXPECT_EQ(qvAxisTicks::formatValue(-60, 10, "dB"), "-60");
    EXPECT_EQ(qvAxisTicks::formatValue(0.25, 0.05, ""), "0.25");
    EXPECT_EQ(qvAxisTicks::formatValue(-12.5, 0, "dB"), "-12.5");

    EXPECT_EQ(qvAxisTicks::multiples(-0.5, 1.2, 0.5), (std::vector<double>{-0.5, 0, 0.5, 1}));
    EXPECT_TRUE(qvAxisTicks::multiples(0, 1e9, 1e-3).empty());
    EXPECT_EQ(qvAxisTicks::decades(80, 2500, 1), (std::vector<double>{100, 200, 500, 1000, 2000}));
    EXPECT_EQ(qvAxisTicks::decades(1, 1e6, 0, 2), (std::vector<double>{1, 100, 10000, 1e6}));
}

TEST_F(Axes, TimeStepIsTheSmallestWhoseLabelsKeepApart)
{
    // Labels 7 pixels a character, 10 pixels apart at least.
    auto extent = [](const std::string &text) { return 7.0 * text.size(); };
    struct Case {
        double pixelsPerSecond, from, to, step;
    };
    for (const Case &c : std::vector<Case>{
             {100, 0, 10, 0.5},    // "0.5" is 21 wide: 50 pixels hold it
             {500, 0, 2, 0.1},     // 50 pixels a tick
             {2000, 0, 1, 0.02},   // "0.02" 28 wide, 40 pixels a tick
             {50, 0, 10, 1},       // "10" and "9" in 50 pixels
             {10, 0, 100, 5},      // "100" and "95": 31 pixels needed
             {2, 0, 300, 20},      // "1:00", "1:20": 38 pixels needed
             {100, 1000, 1005, 1}, // "16:41" is 35 wide: 100 pixels
             {0, 0, 10, 0},        // nothing on screen
             {100, 5, 4, 0}})      // an empty window
        EXPECT_DOUBLE_EQ(qvTimeAxis::chooseStep(c.pixelsPerSecond, c.from, c.to, extent, 10),
                         c.step)
            << c.pixelsPerSecond << " " << c.from << " " << c.to;
}

// ---------------------------------------------------------------- time ruler

// A ruler at y = 0 with ticks 0.2 long, the camera centred 0.5 below it:
// the baseline runs along row cy + s / 2.
std::string rulerScene(double height, double time, const std::string &ruler)
{
    return "OrthographicCamera { position 0 -0.5 5 height " + std::to_string(height) + " }\n" +
           "LightModel { model BASE_COLOR }\nBaseColor { rgb 1 1 1 }\n" +
           "qvTime { time " + std::to_string(time) + " speed 0 }\n" + ruler + "\n";
}

struct RulerCase {
    int width, height;
    double cameraHeight, time, past, future;
    std::vector<double> ticks; // tick positions in scene x
};

TEST_F(Axes, RulerTicksAndLabelsForWindowsAndZooms)
{
    for (const RulerCase &c : std::vector<RulerCase>{
             // 50 pixels a second: a tick a second from 7 to 13.
             {400, 100, 2, 10, 3, 3, {-3, -2, -1, 0, 1, 2, 3}},
             // The clock 0.25 s on: the ticks stay at whole seconds.
             {400, 100, 2, 10.25, 3, 3, {-2.25, -1.25, -0.25, 0.75, 1.75, 2.75}},
             // 100 pixels a second (a taller window): half seconds.
             {600, 200, 2, 10, 2.5, 0.5, {-2.5, -2, -1.5, -1, -0.5, 0, 0.5}},
             // 12.5 pixels a second (zoomed out): every five seconds.
             {400, 100, 8, 62, 15, 15, {-12, -7, -2, 3, 8, 13}},
             // Past a minute: m:ss labels are wider, steps of 2 s.
             {400, 100, 3, 61, 3, 3, {-3, -1, 1, 3}}}) {
        TestWindow window(c.width, c.height);
        char ruler[128];
        std::snprintf(ruler, sizeof ruler, "qvTimeAxis { past %g future %g tickLength 0.2 }",
                      c.past, c.future);
        EXPECT_EQ(render(window, rulerScene(c.cameraHeight, c.time, ruler)), "");
        const double scale = c.height / c.cameraHeight;
        const int baseline = fullestRow(window);
        EXPECT_NEAR(baseline, c.height / 2.0 + scale * 0.5, 1) << c.time;
        const int tickEnd = baseline - (int)std::lround(0.2 * scale);
        const std::string name = std::to_string(c.width) + "x" + std::to_string(c.height) + " at " +
                                 std::to_string(c.time) + " s, height " +
                                 std::to_string(c.cameraHeight);

        // The baseline spans the window.
        const Runs line = rowRuns(window, baseline);
        ASSERT_FALSE(line.empty()) << name;
        EXPECT_NEAR(line.front().first, c.width / 2.0 - scale * c.past, 1.5) << name;
        EXPECT_NEAR(line.back().second, c.width / 2.0 + scale * c.future, 1.5) << name;

        // Ticks halfway down, the now tick among them where it falls
        // between.
        std::vector<int> expected;
        for (double x : c.ticks)
            expected.push_back((int)std::lround(c.width / 2.0 + scale * x - 0.5));
        bool nowIsTick = false;
        for (double x : c.ticks)
            nowIsTick = nowIsTick || x == 0;
        if (!nowIsTick) {
            expected.push_back(c.width / 2 - 1);
            std::sort(expected.begin(), expected.end());
        }
        const std::vector<int> ticks = centres(rowRuns(window, (baseline + tickEnd) / 2));
        ASSERT_EQ(ticks.size(), expected.size()) << name;
        for (size_t i = 0; i < ticks.size(); ++i)
            EXPECT_NEAR(ticks[i], expected[i], 1) << name << " tick " << i;

        // A label under every tick, one box each, apart from each other.
        const Runs labels = bandRuns(window, tickEnd - 20, tickEnd - 3);
        ASSERT_EQ(labels.size(), c.ticks.size()) << name;
        for (size_t i = 0; i < labels.size(); ++i) {
            const int tick = (int)std::lround(c.width / 2.0 + scale * c.ticks[i]);
            EXPECT_NEAR((labels[i].first + labels[i].second) / 2.0, tick, 2.5) << name;
            EXPECT_GE(labels[i].second - labels[i].first, 4) << name;
            if (i > 0) {
                EXPECT_GE(labels[i].first - labels[i - 1].second, 6) << name;
            }
        }
        // "now" above the baseline, over the current time.
        const Runs now = bandRuns(window, baseline + (int)std::lround(0.3 * scale) + 2,
                                  c.height - 1);
        ASSERT_EQ(now.size(), 1u) << name;
        EXPECT_NEAR((now[0].first + now[0].second) / 2.0, c.width / 2.0, 2) << name;
        EXPECT_NEAR(now[0].second - now[0].first, qvLabelFont::shared()->measure("now", 13).first,
                    5)
            << name;
    }
}

TEST_F(Axes, RulerFollowsStyleMaterialAndBadWindows)
{
    TestWindow window(400, 100);
    // Drawn in the diffuse colour, unlit whatever the light model.
    render(window, "OrthographicCamera { position 0 -0.5 5 height 2 }\n"
                   "DirectionalLight { direction 1 0 0 }\n"
                   "Material { diffuseColor 0 1 0 }\n"
                   "qvTime { time 10 speed 0 }\nqvTimeAxis { past 3 future 3 }\n");
    EXPECT_EQ(window.at(250, 74), (TestWindow::Pixel{0, 255, 0, 255}));
    EXPECT_EQ(window.count([](const TestWindow::Pixel &p) { return p.r > 0 || p.b > 0; }), 0);

    render(window, rulerScene(2, 10, "DrawStyle { style INVISIBLE }\nqvTimeAxis { past 3 future 3 }"));
    EXPECT_EQ(window.countNotBackground(), 0);

    // Points: the ends of ticks and baseline, no lines between.
    render(window, rulerScene(2, 10, "DrawStyle { style POINTS }\nqvTimeAxis { past 3 future 3 }"));
    const int baseline = fullestRow(window);
    EXPECT_TRUE(lit(window.at(50, baseline)) || lit(window.at(49, baseline)));
    EXPECT_FALSE(lit(window.at(75, baseline)));

    // Negative windows draw as empty ones, with a warning; no time
    // element at all is time 0.
    std::string err = render(window, rulerScene(2, 10, "qvTimeAxis { past -1 future 1 }"));
    EXPECT_NE(err.find("qvTimeAxis: past is -1; drawn as 0"), std::string::npos) << err;
    EXPECT_EQ(rowRuns(window, fullestRow(window)).front().first, 199);
    render(window, "OrthographicCamera { position 0 -0.5 5 height 2 }\n"
                   "qvTimeAxis { past 1 future 1 }\n");
    EXPECT_EQ(bandRuns(window, 40, 66).size(), 3u); // -1, 0 and 1
}

TEST_F(Axes, RulerConnectsToTheGlobalWindowAndBoundsAndPicks)
{
    SoSFTime *pastField = (SoSFTime *)SoDB::createGlobalField("qvPast", SoSFTime::getClassTypeId());
    SoSFTime *futureField =
        (SoSFTime *)SoDB::createGlobalField("qvFuture", SoSFTime::getClassTypeId());
    pastField->setValue(4.0);
    futureField->setValue(1.0);
    TestWindow window(400, 100);
    render(window, rulerScene(2, 10, "qvTimeAxis { tickLength 0.2 }"));
    SoSearchAction search;
    search.setType(qvTimeAxis::getClassTypeId());
    search.apply(root);
    ASSERT_NE(search.getPath(), nullptr);
    qvTimeAxis *ruler = (qvTimeAxis *)search.getPath()->getTail();
    EXPECT_DOUBLE_EQ(ruler->past.getValue().getValue(), 4.0);
    EXPECT_DOUBLE_EQ(ruler->future.getValue().getValue(), 1.0);

    SoGetBoundingBoxAction bbox(SbViewportRegion(400, 100));
    bbox.apply(root);
    const SbBox3f box = bbox.getBoundingBox();
    EXPECT_FLOAT_EQ(box.getMin()[0], -4);
    EXPECT_FLOAT_EQ(box.getMax()[0], 1);
    EXPECT_FLOAT_EQ(box.getMin()[1], -0.2f);
    EXPECT_FLOAT_EQ(box.getMax()[1], 0.3f);

    SoRayPickAction pick(SbViewportRegion(400, 100));
    pick.setPoint(SbVec2s(100, 70)); // x -2, y -0.1
    pick.apply(root);
    ASSERT_NE(pick.getPickedPoint(), nullptr);
    EXPECT_NEAR(pick.getPickedPoint()->getPoint()[0], -2, 0.03);
    pick.setPoint(SbVec2s(300, 70)); // x 2, beyond the future
    pick.apply(root);
    EXPECT_EQ(pick.getPickedPoint(), nullptr);
    pastField->disconnect();
    pastField->setValue(0.0);
    futureField->setValue(0.0);
}

TEST_F(Axes, WithoutTheFontTicksDrawAndOneWarningNamesTheFile)
{
    setenv("QV_LABEL_FONT", "/nonexistent/label.ttf", 1);
    qvLabelFont::reloadShared();
    TestWindow window(400, 100);
    std::string err = render(window, rulerScene(2, 10, "qvTimeAxis { past 3 future 3 tickLength 0.2 }"));
    err += render(window, rulerScene(2, 10.5, "qvTimeAxis { past 3 future 3 tickLength 0.2 }"));
    err += flushWarningRepeats();
    unsetenv("QV_LABEL_FONT");
    qvLabelFont::reloadShared();
    const std::string warning =
        "labels: cannot load the font /nonexistent/label.ttf: No such file or directory; axis "
        "labels are not drawn";
    EXPECT_EQ(countOccurrences(err, warning), 1) << err;
    // Ticks (at most every 40 pixels, as if labels were there), no labels.
    EXPECT_GE(rowRuns(window, 70).size(), 4u);
    EXPECT_EQ(bandRuns(window, 45, 62).size(), 0u);
    EXPECT_EQ(bandRuns(window, 93, 99).size(), 0u);
    // Back with the font, labels are back.
    render(window, rulerScene(2, 10, "qvTimeAxis { past 3 future 3 tickLength 0.2 }"));
    EXPECT_EQ(bandRuns(window, 45, 62).size(), 7u);
}

// ---------------------------------------------------------------- value axis

TEST_F(Axes, LinearValueAxisTicksAtNiceValues)
{
    // 100 pixels a unit, the axis from row 50 to row 250 (values 0 .. 2).
    TestWindow window(300, 300);
    render(window, "OrthographicCamera { position 0.5 1 5 height 3 }\n"
                   "LightModel { model BASE_COLOR }\n"
                   "qvValueAxis { range 0 2 tickLength 0.1 label \"Level\" unit \"dB\" }\n");
    // The axis line at x = 0 (column 100), the ticks 10 pixels to its left.
    const Runs axisLine = columnRuns(window, 99);
    ASSERT_EQ(axisLine.size(), 2u); // and the title above
    EXPECT_NEAR(axisLine[0].first, 50, 1);
    EXPECT_NEAR(axisLine[0].second, 250, 1);
    std::vector<int> ticks;
    for (int tick : centres(columnRuns(window, 95)))
        if (tick < 255) // below the title
            ticks.push_back(tick);
    ASSERT_EQ(ticks.size(), 5u); // 0, 0.5, 1, 1.5, 2
    for (size_t i = 0; i < ticks.size(); ++i)
        EXPECT_NEAR(ticks[i], 50 + 50 * (int)i, 1) << i;
    // Their labels to the left, one block per tick.
    int labelled = 0;
    for (int tick : ticks) {
        int inked = 0;
        for (int y = tick - 6; y <= tick + 6; ++y)
            for (int x = 50; x < 87; ++x)
                inked += lit(window.at(x, y));
        labelled += inked > 10;
    }
    EXPECT_EQ(labelled, 5);
    // The title "Level (dB)" above the top.
    const Runs title = bandRuns(window, 256, 280);
    ASSERT_FALSE(title.empty());
    EXPECT_NEAR((title.front().first + title.back().second) / 2.0, 100, 3);
    EXPECT_NEAR(title.back().second - title.front().first,
                qvLabelFont::shared()->measure("Level (dB)", 13).first, 3);
}

TEST_F(Axes, LogFrequencyAxisLinesUpWithTheFileScale)
{
    for (const char *scale : {"LOG", "ERB"}) {
        const double factor = std::string(scale) == "LOG" ? 0.5 : 0.1;
        // Positions times 0.5 along y; 100 pixels a unit, y = 0 at row 100.
        TestWindow window(500, 500);
        render(window, std::string("OrthographicCamera { position 0.5 1.5 5 height 5 }\n"
                                   "LightModel { model BASE_COLOR }\n"
                                   "qvValueAxis { range 50 16000 scale ") +
                           scale + " positionScale " + std::to_string(factor) +
                           " tickLength 0.1 unit \"Hz\" }\n");
        const int fileScale = std::string(scale) == "LOG" ? qvData2RNFloatFile::LOG
                                                          : qvData2RNFloatFile::ERB;
        auto row = [&](double f) {
            return 100 + 100 * factor * qvData2RNFloatFile::frequencyPosition(fileScale, (float)f) - 0.5;
        };
        std::vector<int> ticks;
        for (int tick : centres(columnRuns(window, 195)))
            if (tick < row(16000) + 5) // below the title
                ticks.push_back(tick);
        ASSERT_GE(ticks.size(), 3u) << scale;
        // Every tick stands at a value 1, 2 or 5 times a power of ten.
        std::vector<double> nice;
        for (double decade = 10; decade <= 10000; decade *= 10)
            for (double m : {1, 2, 5})
                if (m * decade >= 50 && m * decade <= 16000)
                    nice.push_back(m * decade);
        for (int tick : ticks) {
            double nearest = 1e9;
            for (double v : nice)
                nearest = std::fmin(nearest, std::fabs(row(v) - tick));
            EXPECT_LE(nearest, 1.0) << scale << " tick at row " << tick;
        }
        // 100 Hz, 1 kHz and 10 kHz are among them.
        for (double v : {100.0, 1000.0, 10000.0}) {
            bool found = false;
            for (int tick : ticks)
                found = found || std::fabs(row(v) - tick) <= 1.0;
            EXPECT_TRUE(found) << scale << " " << v;
        }
        // The axis runs from 50 Hz to 16 kHz.
        const Runs axisLine = columnRuns(window, 199);
        ASSERT_FALSE(axisLine.empty());
        EXPECT_NEAR(axisLine.front().first, row(50), 1.5) << scale;
        EXPECT_NEAR(axisLine[axisLine.size() - 2].second, row(16000), 1.5) << scale;
        // Labels beside the ticks do not run into each other.
        for (size_t i = 1; i < ticks.size(); ++i)
            EXPECT_GE(ticks[i] - ticks[i - 1], qvLabelFont::shared()->lineHeight(13)) << scale;
    }
}

// ---------------------------------------------------------------- legend

TEST_F(Axes, LegendShowsTheEnginesRampUnlitWithItsEnds)
{
    // The bar 40 pixels wide from row 50 (minimum) to row 250 (maximum).
    TestWindow window(300, 300);
    render(window, "OrthographicCamera { position 0.5 1 5 height 3 }\n"
                   "DirectionalLight { direction 1 0 0 }\n"
                   "Material { diffuseColor 1 1 1 }\n"
                   "qvColorLegend { minimum -60 maximum 0 size 0.4 2 tickLength 0.1 "
                   "label \"Level\" unit \"dB\" }\n");
    auto near = [](const TestWindow::Pixel &p, const SbColor &c) {
        return std::abs(p.r - c[0] * 255) <= 3 && std::abs(p.g - c[1] * 255) <= 3 &&
               std::abs(p.b - c[2] * 255) <= 3;
    };
    const SbColor bottom = qvData2ToPackedColor::colorMap(0), top = qvData2ToPackedColor::colorMap(1);
    // Rows inside the frame, and the share of the ramp at their centres.
    for (int row : {53, 100, 150, 200, 246})
        EXPECT_TRUE(near(window.at(120, row), qvData2ToPackedColor::colorMap((row + 0.5f - 50) / 200)))
            << row;
    EXPECT_GT(bottom[2], 0.95f); // blue
    EXPECT_LT(bottom[0] + bottom[1], 0.1f);
    EXPECT_GT(top[0], 0.95f); // red
    EXPECT_LT(top[1] + top[2], 0.1f);
    EXPECT_TRUE(near(window.at(120, 52), SbColor(bottom[0], bottom[1] + 0.04f, bottom[2])));
    // "-60" by the bottom and "0" by the top, right of the ticks.
    for (int end : {50, 250}) {
        const Runs label = bandRuns(window, end - 6, end + 6, 151);
        ASSERT_EQ(label.size(), 1u) << end;
        EXPECT_GE(label[0].first, 152) << end;
        EXPECT_LE(label[0].first, 156) << end;
    }
    const int widthOfMinimum = qvLabelFont::shared()->measure("-60", 13).first;
    const Runs low = bandRuns(window, 44, 56, 151);
    EXPECT_NEAR(low.back().second - low.back().first, widthOfMinimum, 4);
    // The title above.
    EXPECT_FALSE(bandRuns(window, 260, 280).empty());
}

// ---------------------------------------------------------------- example

TEST_F(Axes, ExampleSceneReadsAndDraws)
{
    TestWindow window(640, 480);
    if (root != nullptr)
        root->unref();
    root = readSceneFile(sourcePath("examples/axes.iv"));
    ASSERT_NE(root, nullptr);
    root->ref();
    CaptureStderr();
    window.render(root, SbColor(0, 0, 0));
    const std::string err = GetCapturedStderr();
    if (const char *dir = std::getenv("QV_TEST_PICTURES"))
        window.savePPM(std::string(dir) + "/example.ppm");
    EXPECT_EQ(err, "");
    SoSearchAction search;
    search.setFind(SoSearchAction::TYPE);
    search.setInterest(SoSearchAction::ALL);
    for (SoType type : {qvTimeAxis::getClassTypeId(), qvValueAxis::getClassTypeId(),
                        qvColorLegend::getClassTypeId()}) {
        search.setType(type);
        search.apply(root);
        EXPECT_GT(search.getPaths().getLength(), 0) << type.getName().getString();
    }
    EXPECT_GT(window.countNotBackground(), 640 * 480 / 10);
}

} // namespace
