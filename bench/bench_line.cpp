// Frames per second of a qvLine with 1 000, 200 000 and 2 000 000 samples
// in its window, drawn across 576 pixel columns of a 640 x 480 window,
// beside the scene library's SoLineSet drawing the 200 000 points, in the
// same real window (run under Xvfb or on a display).
//
//   bench_line [frames [runs [sound|slow]]]
//
// The clock advances one frame time per frame for the lines (the
// SoLineSet stays as it is); "whole line" is qvLine with column spans
// off, every sample drawn (not for 2 000 000 samples, which take seconds
// a frame; a tenth of the frames for the others). The separators keep the library's default
// render caching (AUTO, which builds no cache on a local display).
// Alternating runs; the median of each is reported, with the process's
// CPU time per frame beside it.
#include "TestSupport.h"
#include "TestWindow.h"

#include <qvSuiteAll.h>

#include <Inventor/SbViewportRegion.h>
#include <Inventor/actions/SoGLRenderAction.h>
#include <Inventor/nodes/SoCoordinate3.h>
#include <Inventor/nodes/SoLightModel.h>
#include <Inventor/nodes/SoLineSet.h>
#include <Inventor/nodes/SoOrthographicCamera.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoTransform.h>

#include <GL/gl.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <ctime>
#include <vector>

namespace {

// The window runs 0.5 s either side of the time, 1.5 s into a 3 s series.
const double kTime = 1.5;

SoSeparator *frame(SoNode *content)
{
    SoSeparator *root = new SoSeparator;
    SoOrthographicCamera *camera = new SoOrthographicCamera;
    camera->position.setValue(0, 0, 5);
    camera->height = 2.0f;
    root->addChild(camera);
    SoLightModel *model = new SoLightModel;
    model->model = SoLightModel::BASE_COLOR;
    root->addChild(model);
    // The second of the window across 576 of the 640 columns.
    SoTransform *scale = new SoTransform;
    scale->scaleFactor.setValue(2.4f, 1, 1);
    root->addChild(scale);
    root->addChild(content);
    return root;
}

// The signal drawn: "sound", a tone under a slow swell with some noise,
// which fills most of the strip once samples outnumber columns; or
// "slow", a 3 Hz sine that stays a thin curve at any density.
bool slowSignal = false;

float value(int i, int perSecond)
{
    const double t = (double)i / perSecond;
    if (slowSignal)
        return (float)(0.8 * std::sin(2 * M_PI * 3 * t));
    const uint32_t h = (uint32_t)i * 2654435761u;
    return (float)(0.6 * std::sin(2 * M_PI * 440 * t) * std::fabs(std::sin(2 * M_PI * 0.7 * t)) +
                   0.3 * ((double)(h >> 16) / 32768.0 - 1.0));
}

struct Line {
    int samples; // in the window
    SoSeparator *root;
    qvTime *clock;
};

Line buildLine(int samples)
{
    SoSeparator *line = new SoSeparator;
    qvTime *clock = new qvTime;
    clock->speed = 0;
    clock->time = SbTime(kTime);
    line->addChild(clock);
    qvData1RFloat *series = new qvData1RFloat;
    series->startTime = 0;
    series->interval = 1.0f / samples;
    const int n = 3 * samples;
    std::vector<float> values((size_t)n);
    for (int i = 0; i < n; ++i)
        values[(size_t)i] = value(i, samples);
    series->data.setValues(0, n, values.data());
    line->addChild(series);
    qvLine *shape = new qvLine;
    shape->past = SbTime(0.5);
    shape->future = SbTime(0.5);
    int startIdx = 0, endIdx = 0;
    shape->_computeIndices((float)kTime, 0.5f, 0.5f, series, startIdx, endIdx);
    if (std::abs(endIdx - startIdx - samples) > 1) {
        std::fprintf(stderr, "bench_line: window %d .. %d\n", startIdx, endIdx);
        std::exit(1);
    }
    line->addChild(shape);
    Line l{samples, frame(line), clock};
    l.root->ref();
    return l;
}

// The points a line of the given density draws at the start time.
SoSeparator *buildLineSet(int samples)
{
    SoSeparator *set = new SoSeparator;
    SoCoordinate3 *coords = new SoCoordinate3;
    std::vector<SbVec3f> points;
    for (int i = samples; i < 2 * samples; ++i)
        points.emplace_back((float)i / samples - (float)kTime, value(i, samples), 0);
    coords->point.setValues(0, (int)points.size(), points.data());
    set->addChild(coords);
    set->addChild(new SoLineSet);
    SoSeparator *root = frame(set);
    root->ref();
    return root;
}

double cpuSeconds()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

struct Run {
    double fps, cpuMs;
};

// Frames per second and CPU milliseconds per frame.
Run measure(TestWindow &window, SoNode *root, int frames, qvTime *advance)
{
    window.makeCurrent();
    SoGLRenderAction action(SbViewportRegion(window.getWidth(), window.getHeight()));
    auto drawOne = [&]() {
        glViewport(0, 0, window.getWidth(), window.getHeight());
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        action.apply(root);
        glFinish();
    };
    drawOne(); // warm-up: caches, first-use costs (the series' summary)
    auto start = std::chrono::steady_clock::now();
    double cpuStart = cpuSeconds();
    for (int f = 0; f < frames; ++f) {
        if (advance != nullptr)
            advance->time = SbTime(kTime + (f % 2) / 30.0);
        drawOne();
    }
    double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double cpu = cpuSeconds() - cpuStart;
    if (advance != nullptr)
        advance->time = SbTime(kTime);
    return Run{frames / elapsed, cpu * 1000.0 / frames};
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    const int frames = argc > 1 ? std::atoi(argv[1]) : 30;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    slowSignal = argc > 3 && std::string(argv[3]) == "slow";
    qvTestInit();
    TestWindow window(640, 480);
    if (!window.isOpen()) {
        std::fprintf(stderr, "bench_line: no X display\n");
        return 1;
    }
    std::printf("window 640x480, the line's second across 576 columns, clock advancing,\n"
                "%s signal, %d frames a run, median of %d alternating runs\n",
                slowSignal ? "slow" : "sound", frames, runs);
    std::vector<Line> lines{buildLine(1000), buildLine(200000), buildLine(2000000)};
    SoSeparator *lineSet = buildLineSet(200000);

    // Column spans, the whole line and the SoLineSet, run after run.
    const size_t kinds = lines.size() * 2 + 1;
    std::vector<std::vector<double>> fps(kinds), cpu(kinds);
    for (int run = 0; run < runs; ++run) {
        size_t k = 0;
        for (const Line &l : lines)
            for (bool spans : {true, false}) {
                // The whole line of 2 M samples takes seconds a frame.
                if (!spans && l.samples > 200000) {
                    ++k;
                    continue;
                }
                qvLine::setColumnSpans(spans);
                Run r = measure(window, l.root, spans ? frames : std::max(2, frames / 10), l.clock);
                fps[k].push_back(r.fps);
                cpu[k++].push_back(r.cpuMs);
            }
        qvLine::setColumnSpans(TRUE);
        Run r = measure(window, lineSet, frames, nullptr);
        fps[k].push_back(r.fps);
        cpu[k].push_back(r.cpuMs);
    }
    // Pixels each picture lights: what the GL has to fill.
    std::vector<int> lit;
    for (const Line &l : lines) {
        window.render(l.root);
        lit.push_back(window.countNotBackground());
    }
    window.render(lineSet);
    const int setLit = window.countNotBackground();
    std::printf("%-34s %10s %10s %10s\n", "drawing", "fps", "cpu ms", "lit px");
    size_t k = 0;
    std::vector<double> spanFps;
    for (const Line &l : lines)
        for (bool spans : {true, false}) {
            if (!fps[k].empty())
                std::printf("qvLine %9d samples, %-11s %10.1f %10.2f %10d\n", l.samples,
                            spans ? "spans" : "whole line", median(fps[k]), median(cpu[k]),
                            lit[(size_t)(&l - lines.data())]);
            if (spans)
                spanFps.push_back(median(fps[k]));
            ++k;
        }
    const double setFps = median(fps[k]);
    std::printf("%-34s %10.1f %10.2f %10d\n", "SoLineSet 200000 points", setFps, median(cpu[k]),
                setLit);
    std::printf("qvLine 2 M / qvLine 1 000:          %6.2f\n", spanFps[2] / spanFps[0]);
    std::printf("qvLine 2 M / SoLineSet 200 000:     %6.2f\n", spanFps[2] / setFps);
    std::printf("qvLine 200 000 / SoLineSet 200 000: %6.2f\n", spanFps[1] / setFps);
    for (Line &l : lines)
        l.root->unref();
    lineSet->unref();
    return 0;
}
