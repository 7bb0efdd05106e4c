// The demo scene made at build time, rendered by the movie renderer as a
// user renders it: where its waveform, spectrogram, time ruler, now line
// and legend stand in the 640 x 480 frame at the start, in the middle and
// after the end of the sound.
#include "RenderedFrame.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

const int W = RenderedFrame::W, H = RenderedFrame::H;

// The demo's layout in the frame: one unit of the scene is 640 / 5.6
// pixels both ways; x = 0 (now) falls on column 185, the window's past end
// (x = -1) on column 71 and its future end (x = 3) on column 528. The
// spectrogram fills rows 198 … 426, the waveform's band rows 30 … 170, the
// ruler's ticks hang below row 426.
const double PX = 640.0 / 5.6;
int column(double x) { return (int)std::lround((x + 1.62) * PX); }
const int NOW_COLUMN = column(0), PAST_COLUMN = column(-1), FUTURE_COLUMN = column(3);
const int SPEC_TOP_ROW = 198, SPEC_BOTTOM_ROW = 426;
const int WAVE_TOP_ROW = 30, WAVE_BOTTOM_ROW = 170;

using Frame = RenderedFrame;

// Pixels of the rectangle that pred accepts, leaving out the now line and
// its label ("now" over the spectrogram's lower edge).
template <class F> int countBesideNow(const Frame &f, int x0, int x1, int y0, int y1, F pred)
{
    return f.count(x0, std::min(x1, NOW_COLUMN - 16), y0, y1, pred) +
           f.count(std::max(x0, NOW_COLUMN + 16), x1, y0, y1, pred);
}

bool yellow(Rgb p) { return p.r > 180 && p.g > 160 && p.b < 120; }
bool red(Rgb p) { return p.r > 170 && p.g < 100 && p.b < 100; }
bool white(Rgb p) { return p.r > 150 && p.g > 150 && p.b > 150; }
bool dark(Rgb p) { return p.r < 50 && p.g < 50 && p.b < 50; }
bool blue(Rgb p) { return p.b > 170 && p.r < 80 && p.g < 80; }
// Colours of the level ramp other than its blue floor.
bool level(Rgb p) { return !dark(p) && !blue(p) && !white(p); }

// The frame the movie renderer draws of the demo at a scene time.
Frame render(const std::string &time)
{
    return renderFrame(std::string(QV_BINARY_DIR) + "/examples/demo/demo.iv", time);
}

// Rows of the spectrogram and waveform bands whose now column (give or
// take two pixels) is red.
int redRowsOfNow(const Frame &f)
{
    int rows = 0;
    for (int y = WAVE_TOP_ROW + 10; y <= SPEC_BOTTOM_ROW - 2; ++y)
        if (f.count(NOW_COLUMN - 2, NOW_COLUMN + 2, y, y, red) > 0)
            ++rows;
    return rows;
}

// Whether the ruler has a tick below its baseline at column x and none
// halfway to the next.
bool tickAt(const Frame &f, int x)
{
    const int y0 = SPEC_BOTTOM_ROW + 3, y1 = SPEC_BOTTOM_ROW + 7;
    return f.count(x - 2, x + 2, y0, y1, white) > 0;
}

} // namespace

TEST(Demo, MiddleShowsWaveformOverSpectrogramOnOneRuler)
{
    Frame f = render("2.5");
    const int bandRows = SPEC_BOTTOM_ROW - WAVE_TOP_ROW - 11;

    // One now line through both bands.
    EXPECT_GT(redRowsOfNow(f), bandRows * 9 / 10);

    // The waveform in its band, from the window's past end to its future
    // end, and not in the gap below it.
    EXPECT_GT(f.count(PAST_COLUMN, PAST_COLUMN + 20, WAVE_TOP_ROW, WAVE_BOTTOM_ROW, yellow), 100);
    EXPECT_GT(f.count(FUTURE_COLUMN - 20, FUTURE_COLUMN, WAVE_TOP_ROW, WAVE_BOTTOM_ROW, yellow), 100);
    EXPECT_EQ(f.count(PAST_COLUMN, FUTURE_COLUMN, WAVE_BOTTOM_ROW + 5, SPEC_TOP_ROW - 5, yellow), 0);

    // The spectrogram fills its band across the window, coloured by level:
    // far from all one blue, with the ramp's hues.
    const int x0 = PAST_COLUMN + 3, x1 = FUTURE_COLUMN - 3;
    const int y0 = SPEC_TOP_ROW + 3, y1 = SPEC_BOTTOM_ROW - 3;
    const int area = (x1 - x0 + 1) * (y1 - y0 + 1);
    EXPECT_EQ(countBesideNow(f, x0, x1, y0, y1, dark), 0);
    const int levels = f.count(x0, x1, y0, y1, level);
    EXPECT_GT(levels, area / 4);
    EXPECT_GT(f.count(x0, x1, y0, y1, [](Rgb p) { return p.g > 150 && p.r < 120; }), area / 50);
    EXPECT_GT(f.count(x0, x1, y0, y1, [](Rgb p) { return p.r > 200 && p.g > 150 && p.b < 100; }),
              area / 200);
    // Nothing of it above its band or below the ruler's baseline.
    EXPECT_EQ(f.count(x0, x1, SPEC_TOP_ROW - 12, SPEC_TOP_ROW - 6, blue), 0);
    EXPECT_EQ(f.count(x0, x1, SPEC_BOTTOM_ROW + 3, H - 1, blue), 0);

    // The ruler: ticks at the whole seconds 2 … 5 (x = -0.5 … 2.5), none
    // a quarter second beside them.
    for (double x : {-0.5, 0.5, 1.5, 2.5}) {
        EXPECT_TRUE(tickAt(f, column(x))) << x;
        EXPECT_FALSE(tickAt(f, column(x + 0.25))) << x + 0.25;
    }
    // Its labels below the ticks, the frequency axis's left of the
    // spectrogram, the legend's ramp right of it.
    EXPECT_GT(f.count(PAST_COLUMN, FUTURE_COLUMN, SPEC_BOTTOM_ROW + 12, H - 5, white), 100);
    EXPECT_GT(f.count(0, PAST_COLUMN - 8, SPEC_TOP_ROW, SPEC_BOTTOM_ROW, white), 100);
    EXPECT_GT(f.count(FUTURE_COLUMN + 12, W - 1, SPEC_TOP_ROW, SPEC_BOTTOM_ROW, red), 50);
    EXPECT_GT(f.count(FUTURE_COLUMN + 12, W - 1, SPEC_TOP_ROW, SPEC_BOTTOM_ROW, blue), 50);
}

TEST(Demo, StartShowsTheDataFromNowOn)
{
    // The clock starts where the data starts: the past end of the window
    // is empty, the rest (three quarters) full.
    Frame f = render("0");
    EXPECT_GT(redRowsOfNow(f), (SPEC_BOTTOM_ROW - WAVE_TOP_ROW - 11) * 9 / 10);
    const int y0 = SPEC_TOP_ROW + 3, y1 = SPEC_BOTTOM_ROW - 3;
    EXPECT_EQ(f.count(PAST_COLUMN + 3, NOW_COLUMN - 4, y0, y1, blue), 0);
    EXPECT_EQ(countBesideNow(f, NOW_COLUMN + 4, FUTURE_COLUMN - 3, y0, y1, dark), 0);
    EXPECT_EQ(f.count(PAST_COLUMN, NOW_COLUMN - 4, WAVE_TOP_ROW, WAVE_BOTTOM_ROW, yellow), 0);
    EXPECT_GT(f.count(NOW_COLUMN + 4, FUTURE_COLUMN, WAVE_TOP_ROW, WAVE_BOTTOM_ROW, yellow), 1000);
}

TEST(Demo, AfterTheEndTheRulerStillShowsWhereTheClockIs)
{
    // 9.5 s: the window (8.5 … 12.5 s) lies past the 8 s of data. No data
    // is drawn, but the picture is not black: the now line, the ruler with
    // its labels, the axes and the legend stay.
    Frame f = render("9.5");
    EXPECT_EQ(f.count(PAST_COLUMN, FUTURE_COLUMN, WAVE_TOP_ROW, WAVE_BOTTOM_ROW, yellow), 0);
    EXPECT_EQ(countBesideNow(f, PAST_COLUMN + 3, FUTURE_COLUMN - 3, SPEC_TOP_ROW + 3,
                               SPEC_BOTTOM_ROW - 3, [](Rgb p) { return !dark(p); }),
              0);
    EXPECT_GT(redRowsOfNow(f), (SPEC_BOTTOM_ROW - WAVE_TOP_ROW - 11) * 9 / 10);
    EXPECT_TRUE(tickAt(f, column(0.5)));
    EXPECT_GT(f.count(PAST_COLUMN, FUTURE_COLUMN, SPEC_BOTTOM_ROW + 12, H - 5, white), 100);
    EXPECT_GT(f.count(FUTURE_COLUMN + 12, W - 1, SPEC_TOP_ROW, SPEC_BOTTOM_ROW, red), 50);
}
