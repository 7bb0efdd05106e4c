// Regular series: the step of a time, the time of a step, values and
// their range, with the warnings users see.
#include "TestSupport.h"

#include <qvDebug.h>
#include <qvSuiteAll.h>

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <vector>

namespace {

class Series : public ::testing::Test {
  protected:
    // qvTestInit runs once before any test of the suite.
    static void SetUpTestSuite() { qvTestInit(); }

    template <class T> T *make() { return nodes.make<T>(); }
    NodeKeeper nodes;
};

// Sets the start time, interval and values of a regular series. setNum makes the value count equal
// the vector's size, so an empty vector gives 0 values.
qvData1RFloat *fill(qvData1RFloat *n, float start, float interval, std::vector<float> values)
{
    n->startTime = start;
    n->interval = interval;
    n->data.setValues(0, (int)values.size(), values.data());
    n->data.setNum((int)values.size());
    return n;
}

TEST_F(Series, RegularDefaults)
{
    qvData1RFloat *n = make<qvData1RFloat>();
    float min = 7, max = 7;
    // Both outputs start at 7, so the checks show that getValueMinMax overwrites them.
    n->getValueMinMax(min, max);
    EXPECT_EQ(n->getNum(), 1);
    EXPECT_EQ(n->getTimeMin(), 0.0f);
    EXPECT_EQ(n->getTimeMax(), 0.0f);
    EXPECT_EQ(min, 0.0f);
    EXPECT_EQ(max, 0.0f);
    EXPECT_TRUE(n->isRegularSampled());
    EXPECT_EQ(n->getRealClassTypeId(), qvData1RFloat::getClassTypeId());
}

TEST_F(Series, RegularIndexOfTime)
{
    // The last step is at 10 + 3 × 0.5 = 11.5.
    qvData1RFloat *n = fill(make<qvData1RFloat>(), 10, 0.5f, {1, 2, 3, 4});
    EXPECT_FLOAT_EQ(n->getTimeMax(), 11.5f);
    struct {
        float time;
        int index;
    } cases[] = {{10.0f, 0}, {10.24f, 0}, {10.25f, 1}, {11.5f, 3}, {11.9f, 4}, {12.0f, 4}};
    for (auto c : cases)
        EXPECT_EQ(n->getIndex(c.time, 0), c.index) << c.time;
    testing::internal::CaptureStderr();
    // Both times lie outside the accepted range and return -1 with a warning.
    for (float outside : {12.01f, 9.99f})
        EXPECT_EQ(n->getIndex(outside, 0), -1) << outside;
    std::string err = testing::internal::GetCapturedStderr();
    // Times differ from call to call: the second is a repeat of the first.
    err += flushWarningRepeats();
    EXPECT_EQ(err.find("qvData1RFloat.cpp::"), 0u) << err;
    EXPECT_NE(err.find(": WARNING! getIndex(): time (12.01)out of Range,  return -1!\n"),
              std::string::npos) << err;
    // The 9.99 warning is never printed; it counts as a repeat of the first.
    EXPECT_EQ(countOccurrences(err, "9.99"), 0) << err;
    EXPECT_EQ(repeatCount(err, "time (12.01)out of Range,  return -1!"), 1) << err;
}

TEST_F(Series, RegularZeroIntervalAtStart)
{
    // A zero interval still maps the start time to step 0.
    qvData1RFloat *n = fill(make<qvData1RFloat>(), 3, 0, {5, 6});
    EXPECT_EQ(n->getIndex(3, 0), 0);
}

TEST_F(Series, RegularValueRangeAlwaysHoldsZero)
{
    struct {
        std::vector<float> values;
        float min, max;
    } cases[] = {{{2, 5, 3}, 0, 5}, {{-1, -4}, -4, 0}, {{}, 0, 0}};
    for (auto &c : cases) {
        qvData1RFloat *n = fill(make<qvData1RFloat>(), 0, 1, c.values);
        // Sentinel values of 9 show that both outputs are written even for an empty series.
        float min = 9, max = 9;
        n->getValueMinMax(min, max);
        EXPECT_EQ(min, c.min);
        EXPECT_EQ(max, c.max);
    }
}

TEST_F(Series, RegularValueAccess)
{
    qvData1RFloat *n = fill(make<qvData1RFloat>(), 0, 1, {7, 8});
    ASSERT_NE(n->getValue(1), nullptr);
    EXPECT_EQ(*n->getValue(1), 8.0f);
    // With two values, only indexes 0 and 1 are valid. The warning names the bad index.
    for (int bad : {-1, 2}) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(n->getValue(bad), nullptr);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("WARNING! getValue(): index (" + std::to_string(bad) +
                           ") out of range,  return -1!\n"), std::string::npos) << err;
    }
}

TEST_F(Series, RegularEmpty)
{
    qvData1RFloat *n = fill(make<qvData1RFloat>(), 2, 0.5f, {});
    EXPECT_EQ(n->getNum(), 0);
    // With no values the last time is start − interval: 2 − 0.5 = 1.5.
    EXPECT_FLOAT_EQ(n->getTimeMax(), 1.5f);
    testing::internal::CaptureStderr();
    EXPECT_EQ(n->getValue(0), nullptr);
    // Captured only to hide the out-of-range warning; the text is not checked.
    testing::internal::GetCapturedStderr();
}

TEST_F(Series, RegularTimeExtrapolates)
{
    qvData1RFloat *n = fill(make<qvData1RFloat>(), 1, 0.25f, {0, 0});
    // Times extrapolate beyond the values: 1 + 8 × 0.25 = 3 and 1 − 4 × 0.25 = 0.
    EXPECT_FLOAT_EQ(n->getTime(8), 3.0f);
    EXPECT_FLOAT_EQ(n->getTime(-4), 0.0f);
}

// Fills data with 0, 1, 2, … so that data[k] = k, and sets dim2, the scale of each step. The
// number of steps is the data count over the dim2 count.
qvData2RNFloat *fill2(qvData2RNFloat *n, float start, float interval, int values,
                      std::vector<float> dim2)
{
    n->startTime = start;
    n->interval = interval;
    n->data.setNum(values);
    for (int k = 0; k < values; ++k)
        n->data.set1Value(k, (float)k);
    n->dim2.setValues(0, (int)dim2.size(), dim2.data());
    n->dim2.setNum((int)dim2.size());
    return n;
}

TEST_F(Series, VectorLayout)
{
    qvData2RNFloat *n = fill2(make<qvData2RNFloat>(), 0, 1, 12, {0, 1, 2, 3});
    // 12 values over a scale of 4 give 3 steps.
    EXPECT_EQ(n->getNum(), 3);
    EXPECT_EQ(n->getNumValues(), 12);
    EXPECT_EQ(n->getNum2(), 4);
    ASSERT_NE(n->getValue(2, 1), nullptr);
    // Step 2, position 1 is data[2 × 4 + 1] = 9.
    EXPECT_EQ(*n->getValue(2, 1), 9.0f);
    EXPECT_EQ(n->getIndex2(123.0f, 7), 0);
    testing::internal::CaptureStderr();
    // Step 3 and scale position 4 are one past their ends; each prints its own warning.
    EXPECT_EQ(n->getValue(3, 0), nullptr);
    EXPECT_EQ(n->getValue(0, 4), nullptr);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("getValue(): index (3) out of range,  return -1!"), std::string::npos) << err;
    EXPECT_NE(err.find("getValue(): index2 (4) out of range,  return -1!"), std::string::npos) << err;
}

TEST_F(Series, VectorMismatchWarnsOnEveryCall)
{
    // 10 values over a scale of 4 give 2 steps with 2 values left over.
    qvData2RNFloat *n = fill2(make<qvData2RNFloat>(), 0, 1, 10, {0, 1, 2, 3});
    testing::internal::CaptureStderr();
    EXPECT_EQ(n->getNum(), 2);
    EXPECT_EQ(n->getNum(), 2);
    std::string err = testing::internal::GetCapturedStderr();
    err += flushWarningRepeats();
    const std::string text =
        "getNum():Number of values in field data (10) does not fit to number of values in field dim2 (4) remain:2";
    // Printed once; the second call's warning is folded into a repeat count of 1.
    EXPECT_EQ(countOccurrences(err, text + "\n"), 1) << err;
    EXPECT_EQ(repeatCount(err, text), 1) << err;
}

TEST_F(Series, VectorIndexOfTime)
{
    // 6 values over a scale of 2 give 3 steps, the last at 1 + 2 × 0.25 = 1.5.
    qvData2RNFloat *n = fill2(make<qvData2RNFloat>(), 1, 0.25f, 6, {0, 1});
    EXPECT_FLOAT_EQ(n->getTimeMax(), 1.5f);
    struct {
        float time;
        int index;
    } cases[] = {{1.1f, 0}, {1.125f, 1}, {1.7f, 3}, {1.8f, -1}, {0.9f, -1}};
    testing::internal::CaptureStderr();
    for (auto c : cases)
        EXPECT_EQ(n->getIndex(c.time, 0), c.index) << c.time;
    std::string err = testing::internal::GetCapturedStderr();
    err += flushWarningRepeats();
    // Only the first out-of-range warning is printed; the second counts as a repeat.
    EXPECT_EQ(countOccurrences(err, ")out of Range,  return -1!\n"), 1) << err;
    EXPECT_EQ(repeatCount(err, "time (1.8)out of Range,  return -1!"), 1) << err;
}

TEST_F(Series, VectorRanges)
{
    // The scale range is the plain minimum and maximum of dim2, with no zero added.
    qvData2RNFloat *n = fill2(make<qvData2RNFloat>(), 0, 1, 6, {100, 50, 400});
    float min, max;
    n->getDim2MinMax(min, max);
    EXPECT_EQ(min, 50.0f);
    EXPECT_EQ(max, 400.0f);
    n->data.set1Value(0, 3.0f);
    // The values are now 3, 1, … 5, all positive, yet the minimum is still 0.
    n->getValueMinMax(min, max);
    EXPECT_EQ(min, 0.0f) << "positive values still give min 0";
    EXPECT_EQ(max, 5.0f);
}

TEST_F(Series, VectorEmptyScaleHasNoSteps)
{
    // An empty scale gives 0 steps, with a warning from getNum and a range of [0, 0].
    qvData2RNFloat *n = fill2(make<qvData2RNFloat>(), 0, 1, 4, {});
    float min = 1, max = 1;
    testing::internal::CaptureStderr();
    EXPECT_EQ(n->getNum(), 0);
    n->getDim2MinMax(min, max);
    EXPECT_EQ(n->getValue(0, 0), nullptr);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("WARNING! getNum()"), std::string::npos) << err;
    EXPECT_EQ(min, 0.0f);
    EXPECT_EQ(max, 0.0f);
}

// Any float, as a time or in the fields, gives a step of the series or
// -1: never a conversion of a value no int can hold.
TEST_F(Series, IndexOfAnyTimeIsAStepOrMinusOne)
{
    const float inf = INFINITY, nan = NAN;
    const float times[] = {nan, inf, -inf, 1e30f, -1e30f, 3e38f, -3e38f, 0.0f, 1.0f, 1e-40f};
    struct Regular {
        float start, interval;
    } regular[] = {{0, 0.5f}, {nan, 0.5f}, {0, nan}, {0, inf}, {inf, 1}, {-inf, inf}, {1e30f, 1},
                   {-1e30f, 1e30f}, {0, 1e-30f}, {0, 0}, {-3e38f, 3e38f}, {0, -1}, {0, 1e-45f}};
    const std::vector<float> rising[] = {{0, 1, 2, 3}, {nan, 1, nan}, {-inf, 0, inf}, {-3e38f, 3e38f}, {5}};
    testing::internal::CaptureStderr();
    for (const Regular &r : regular)
        for (int n : {0, 1, 4}) {
            qvData1RFloat *one = fill(make<qvData1RFloat>(), r.start, r.interval, std::vector<float>(n, 1));
            qvData2RNFloat *two = fill2(make<qvData2RNFloat>(), r.start, r.interval, 2 * n, {0, 1});
            for (float t : times)
                for (const qvDataBase *series : {(const qvDataBase *)one, (const qvDataBase *)two}) {
                    const int index = series->getIndex(t, 0);
                    // Index n, one past the last step, is allowed, as with 12.0 in
                    // RegularIndexOfTime.
                    EXPECT_TRUE(index == -1 || (index >= 0 && index <= n))
                        << series->getTypeId().getName().getString() << " start " << r.start << " interval "
                        << r.interval << " steps " << n << " time " << t << ": " << index;
                }
        }
    // The event and mark series must return an index inside their list for any time and any start
    // hint, including hints of -5 and 99 that lie outside it.
    for (const std::vector<float> &list : rising) {
        qvData1NFloat *events = make<qvData1NFloat>();
        events->time.setValues(0, (int)list.size(), list.data());
        events->data.setValues(0, (int)list.size(), list.data());
        qvData1Marks *marks = make<qvData1Marks>();
        marks->marks.setValues(0, (int)list.size(), list.data());
        for (float t : times)
            for (int start : {-5, 0, 1, 99})
                for (const qvDataBase *series : {(const qvDataBase *)events, (const qvDataBase *)marks}) {
                    const int index = series->getIndex(t, start);
                    EXPECT_TRUE(index >= 0 && index < (int)list.size()) << t << " from " << start << ": " << index;
                }
    }
    // Flushed while stderr is still captured, so the repeat summaries are discarded with the
    // warnings.
    qvDebug::flushWarningRepeats();
    testing::internal::GetCapturedStderr();
}

} // namespace
