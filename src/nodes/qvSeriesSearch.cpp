/*
 * Helpers over sample arrays: the index nearest a time in an ascending time array, walked from a
 * hint; a quotient taken as a step index; and a value range that always includes zero.
 */
#include <nodes/qvSeriesSearch.h>

#include <cmath>

int qvNearestTimeIndex(const float *times, int n, float t, int startIndex)
{
    if (t <= times[0] || n == 1)
        return 0;
    if (times[n - 1] <= t)
        return n - 1;
    // The hint is clamped to [0, n-1]; a tie between two neighbours goes to the entry where the
    // walk stopped.
    int i = startIndex < 0 ? 0 : (startIndex >= n ? n - 1 : startIndex);
    if (times[i] < t) {
        // Forward to the first entry at or after t.
        while (i < n - 1 && times[i] < t)
            ++i;
        if (i < 1)
            i = 1;
        return std::fabs(t - times[i - 1]) < std::fabs(t - times[i]) ? i - 1 : i;
    }
    // Backward to the last entry at or before t.
    while (i > 0 && times[i] > t)
        --i;
    if (i > n - 2)
        i = n - 2;
    return std::fabs(t - times[i + 1]) < std::fabs(t - times[i]) ? i + 1 : i;
}

int qvStepOfQuotient(double quotient)
{
    // NaN fails both tests and gives -1; values in (-1, 0) truncate to step 0.
    if (!(quotient > -1.0 && quotient < 2147483648.0))
        return -1;
    return (int)quotient;
}

void qvValueRangeWithZero(const float *values, int n, float &min, float &max)
{
    min = 0.0f;
    max = 0.0f;
    for (int i = 0; i < n; ++i) {
        const float x = values[i];
        if (max < x)
            max = x;
        if (x < min)
            min = x;
    }
}
