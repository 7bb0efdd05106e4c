// The clock node on the real clock: the time field follows speed × wall
// time, and external writes re-base it.
#include "TestSupport.h"

#include <qvSuiteAll.h>
#include <dmedia/dmedia.h>

#include <Inventor/SoDB.h>
#include <Inventor/SbViewportRegion.h>
#include <Inventor/actions/SoGetBoundingBoxAction.h>
#include <Inventor/nodes/SoCallback.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/sensors/SoFieldSensor.h>
#include <Inventor/sensors/SoSensorManager.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace {

class Clock : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { qvTestInit(); }
    void SetUp() override
    {
        node = new qvTime;
        node->ref();
    }
    void TearDown() override { node->unref(); }

    // Runs the timer queue for the given wall time.
    static void runFor(double seconds)
    {
        auto end = std::chrono::steady_clock::now() +
                   std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            SoDB::getSensorManager()->processTimerQueue();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        SoDB::getSensorManager()->processTimerQueue();
    }
    double seconds() const { return node->time.getValue().getValue(); }

    qvTime *node = nullptr;
};

TEST_F(Clock, StoppedClockNeverMoves)
{
    node->time = SbTime(3.0);
    runFor(0.2);
    EXPECT_EQ(seconds(), 3.0);
}

TEST_F(Clock, SpeedScalesWallTime)
{
    // The clock read right after each tick, on the clock the node uses: the
    // comparison holds however late the ticks come.
    struct Last {
        qvTime *node;
        stamp_t ust = 0;
        double time = 0;
    } last{node};
    SoFieldSensor watch([](void *d, SoSensor *) {
        Last *l = (Last *)d;
        dmGetUST(&l->ust);
        l->time = l->node->time.getValue().getValue();
    }, &last);
    watch.setPriority(0);
    watch.attach(&node->time);
    for (float speed : {1.0f, -2.0f}) {
        node->time = SbTime(10.0);
        stamp_t start = 0;
        dmGetUST(&start);
        node->speed = speed;
        runFor(0.5);
        node->speed = 0;
        const double wall = (double)(last.ust - start) * 1e-9;
        EXPECT_GT(wall, 0.3) << speed;
        EXPECT_NEAR(last.time - 10.0, speed * wall, std::abs(speed) * 0.002) << speed;
    }
}

TEST_F(Clock, WrittenTimeIsNewReference)
{
    node->speed = 1;
    runFor(0.3);
    node->time = SbTime(5.0);
    runFor(0.3);
    EXPECT_GT(seconds(), 5.2);
    EXPECT_LT(seconds(), 5.45);
    node->speed = 0;
}

// Time stays speed x wall time from where it was set, however long the
// listeners of the time field take (as a viewer's do): no tick loses the
// moment between its clock reading and the end of its notification.
TEST_F(Clock, KeepsWallTimeWithSlowListeners)
{
    struct Sample {
        double time;
        stamp_t ust;
    };
    struct Listener {
        qvTime *node;
        std::vector<Sample> samples;
    } listener{node, {}};
    auto slow = [](void *d, SoSensor *) {
        Listener *l = (Listener *)d;
        stamp_t now = 0;
        dmGetUST(&now);
        l->samples.push_back({l->node->time.getValue().getValue(), now});
        stamp_t until = now + 300000;
        while (now < until)
            dmGetUST(&now);
    };
    SoFieldSensor watch(slow, &listener);
    watch.setPriority(0);
    watch.attach(&node->time);
    for (float speed : {1.0f, -2.0f}) {
        node->speed = 0;
        node->time = SbTime(10.0);
        listener.samples.clear();
        stamp_t start = 0;
        dmGetUST(&start);
        node->speed = speed;
        runFor(1.5);
        node->speed = 0;
        ASSERT_GT(listener.samples.size(), 30u);
        // The listener reads the clock after the tick did: its error is that
        // delay (at most a preemption); the smallest errors at the start
        // and at the end show whether time fell behind.
        std::vector<double> error;
        for (const Sample &x : listener.samples)
            error.push_back(std::fabs(x.time - (10.0 + speed * (double)(x.ust - start) * 1e-9)));
        auto smallest = [&](size_t from, size_t to) {
            return *std::min_element(error.begin() + (long)from, error.begin() + (long)to);
        };
        const size_t n = error.size();
        EXPECT_LT(smallest(n - 10, n) - smallest(0, 10), 50e-6 * std::fabs(speed)) << speed;
        EXPECT_LT(smallest(n - 10, n), 1e-3) << speed;
    }
}

TEST_F(Clock, SpeedOrTimeBeyondTheFieldLeavesTheClockStanding)
{
    // 1e39 reads as an infinite float; the last one would run past 2^53 us.
    struct Case {
        const char *scene;
        double start;
    } cases[] = {{"qvTime { speed 1e39 time 1 }", 1.0},
                 {"qvTime { speed -1e39 time 1 }", 1.0},
                 {"qvTime { speed 1e30 time 2 }", 2.0}};
    for (const Case &c : cases) {
        SoSeparator *root = readSceneString(std::string("#Inventor V2.1 ascii\n") + c.scene);
        ASSERT_NE(root, nullptr) << c.scene;
        root->ref();
        qvTime *clock = (qvTime *)root->getChild(0);
        testing::internal::CaptureStderr();
        runFor(0.1);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(clock->time.getValue().getValue(), c.start) << c.scene;
        EXPECT_NE(err.find("gives no usable time; the clock stands"), std::string::npos)
            << c.scene << err;
        root->unref();
    }
}

TEST_F(Clock, StoppingHoldsTheTime)
{
    node->speed = 1;
    runFor(0.2);
    node->speed = 0;
    double held = seconds();
    runFor(0.2);
    EXPECT_EQ(seconds(), held);
    EXPECT_GT(held, 0.1);
}

TEST_F(Clock, SameSpeedDoesNotRebase)
{
    node->speed = 1;
    runFor(0.3);
    // Writing speed 1 again must not restart the clock from "now": the
    // next tick still integrates from the last reference.
    double before = seconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    node->speed = 1;
    SoDB::getSensorManager()->processTimerQueue();
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    SoDB::getSensorManager()->processTimerQueue();
    EXPECT_GT(seconds() - before, 0.2);
    node->speed = 0;
}

TEST_F(Clock, TickWithoutMovementLeavesFieldAlone)
{
    int changes = 0;
    SoFieldSensor watch([](void *d, SoSensor *) { ++*(int *)d; }, &changes);
    watch.setPriority(0);
    watch.attach(&node->time);
    qvTime::updateTimeFieldCB(node, nullptr);
    EXPECT_EQ(changes, 0);
    node->time = SbTime(1.0);
    EXPECT_EQ(changes, 1);
}

TEST_F(Clock, PublishesTimeSpeedAndStamp)
{
    SoSeparator *root = new SoSeparator;
    root->ref();
    root->addChild(node);
    struct Seen {
        SbTime time;
        float speed = 0;
        long long ust = 0;
        SoNode *node = nullptr;
    } seen;
    SoCallback *probe = new SoCallback;
    probe->setCallback([](void *d, SoAction *a) {
        Seen *s = (Seen *)d;
        s->time = qvTimeElement::getTime(a->getState());
        s->speed = qvTimeElement::getSpeed(a->getState());
        s->ust = qvTimeElement::getUST(a->getState());
        s->node = qvTimeElement::getNode(a->getState());
    }, &seen);
    root->addChild(probe);
    node->time = SbTime(2.5);
    node->speed = 0.5f;
    SoGetBoundingBoxAction bbox(SbViewportRegion(10, 10));
    bbox.apply(root);
    EXPECT_EQ(seen.node, node);
    EXPECT_EQ(seen.speed, 0.5f);
    EXPECT_GT(seen.ust, 0);
    EXPECT_NEAR(seen.time.getValue(), 2.5, 1e-6);
    node->speed = 0;
    root->unref();
}

TEST(ClockSource, MonotonicNanoseconds)
{
    stamp_t a = 0, b = 0;
    ASSERT_EQ(dmGetUST(&a), DM_SUCCESS);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(dmGetUST(&b), DM_SUCCESS);
    EXPECT_GT(b - a, 15000000LL);
    EXPECT_LT(b - a, 200000000LL);
    EXPECT_EQ(dmGetUST(nullptr), DM_FAILURE);
}

TEST(MediaError, LastErrorRecord)
{
    dmSetError(42, "cannot %s", "decode");
    int number = 0;
    char detail[DM_MAX_ERROR_DETAIL];
    EXPECT_STREQ(dmGetError(&number, detail), "cannot decode");
    EXPECT_EQ(number, 42);
    EXPECT_STREQ(detail, "cannot decode");
    dmClearError();
    EXPECT_STREQ(dmGetError(&number, nullptr), "");
    EXPECT_EQ(number, 0);
}

TEST(MediaError, CheckedCallReportNamesNumberAndCall)
{
    auto failing = []() {
        dmSetError(7, "no converter");
        QV_DM_CHECK(dmGetUST(nullptr));
    };
    EXPECT_EXIT(failing(), testing::ExitedWithCode(1),
                "test_time.cpp: dmedia Error Nr 7 message:no converter\n"
                "Call: \\([0-9]+\\) dmGetUST\\(nullptr\\)\n");
}

} // namespace
