// How closely qvTime keeps speed x wall time over a long run, in a loop
// like a viewer's: the timer queue, then a delay-queue "redraw" of a few
// milliseconds. Four clocks (speeds 1, -1, 2.5, 0.1) run in the same loop
// for the given seconds (default 60). For each, the deviation of the time
// field from start + speed x wall time is sampled at every tick (the clock
// read right after the tick's notification, so a sample is late by at most
// that notification); per second the smallest deviation is kept, and the
// largest of those is reported with the deviation at the end.
#include "TestSupport.h"

#include <dmedia/dmedia.h>
#include <nodes/qvTime.h>

#include <Inventor/SoDB.h>
#include <Inventor/sensors/SoFieldSensor.h>
#include <Inventor/sensors/SoNodeSensor.h>
#include <Inventor/sensors/SoSensorManager.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

stamp_t ust()
{
    stamp_t t = 0;
    dmGetUST(&t);
    return t;
}

struct Probe {
    qvTime *clock = nullptr;
    float speed = 0;
    stamp_t start = 0;
    double startTime = 10.0;
    std::vector<double> perSecond; // smallest deviation in each second
    double last = 0;
};

void sampleCB(void *data, SoSensor *)
{
    Probe *p = (Probe *)data;
    const stamp_t now = ust();
    const double wall = (double)(now - p->start) * 1e-9;
    const double dev = p->clock->time.getValue().getValue() - (p->startTime + p->speed * wall);
    const size_t second = (size_t)wall;
    if (p->perSecond.size() <= second)
        p->perSecond.resize(second + 1, 1e9);
    p->perSecond[second] = std::min(p->perSecond[second], std::fabs(dev));
    p->last = dev;
}

// A redraw that takes a few milliseconds, scheduled by every change.
void redrawCB(void *, SoSensor *)
{
    const stamp_t until = ust() + 4000000;
    while (ust() < until) {
    }
}

} // namespace

int main(int argc, char **argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 60.0;
    qvTestInit();
    const float speeds[] = {1.0f, -1.0f, 2.5f, 0.1f};
    std::vector<Probe> probes(4);
    std::vector<SoFieldSensor *> samplers;
    std::vector<SoNodeSensor *> redraws;
    for (int i = 0; i < 4; ++i) {
        Probe &p = probes[(size_t)i];
        p.clock = new qvTime;
        p.clock->ref();
        p.clock->time = SbTime(p.startTime);
        p.speed = speeds[i];
        SoFieldSensor *s = new SoFieldSensor(sampleCB, &p);
        s->setPriority(0);
        s->attach(&p.clock->time);
        samplers.push_back(s);
        SoNodeSensor *r = new SoNodeSensor(redrawCB, nullptr);
        r->attach(p.clock);
        redraws.push_back(r);
    }
    for (Probe &p : probes) {
        p.start = ust();
        p.clock->speed = p.speed;
    }
    const stamp_t end = ust() + (stamp_t)(seconds * 1e9);
    SoSensorManager *sm = SoDB::getSensorManager();
    while (ust() < end) {
        sm->processTimerQueue();
        sm->processDelayQueue(FALSE);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::printf("qvTime against speed x wall time over %.0f s (loop with a 4 ms redraw per change)\n",
                seconds);
    std::printf("%8s %18s %18s\n", "speed", "max deviation ms", "at the end ms");
    for (Probe &p : probes) {
        double worst = 0;
        for (double d : p.perSecond)
            if (d < 1e8)
                worst = std::max(worst, d);
        std::printf("%8.2f %18.4f %18.4f\n", p.speed, worst * 1e3, p.last * 1e3);
    }
    return 0;
}
