/*
 * Keeps a pyramid of block minima and maxima over an array of floats, so the range of any slice
 * can be found without scanning all of it. build summarizes the values in blocks of kFan, then
 * summarizes those blocks again, until a level has at most kFan entries. range scans only the
 * ragged ends at each level and climbs to the next. range must be given the same unchanged array
 * that build saw, because only its length is stored.
 */
#include <nodes/qvValueSummary.h>

#include <cstddef>
#include <limits>
#include <utility>

namespace {

// Starting lo at infinity and hi at minus infinity lets any value replace them; NaN never compares
// true, so it is skipped.
const float kNone = std::numeric_limits<float>::infinity();

// Widens [lo, hi] by mins[from .. to) and maxs[from .. to).
inline void scan(const float *mins, const float *maxs, int from, int to, float &lo, float &hi)
{
    for (int i = from; i < to; ++i) {
        if (mins[i] < lo)
            lo = mins[i];
        if (hi < maxs[i])
            hi = maxs[i];
    }
}

} // namespace

void qvValueSummary::clear()
{
    count = 0;
    levels.clear();
}

void qvValueSummary::build(const float *values, int n)
{
    clear();
    if (values == nullptr || n <= 0)
        return;
    count = n;
    const float *mins = values, *maxs = values;
    int below = n;
    // If kFan were 16, 1000 values would give one level of 63 blocks, then one of 4, and the loop
    // would stop there.
    while (below > kFan) {
        const int blocks = (below + kFan - 1) / kFan;
        Level level;
        level.min.resize((size_t)blocks);
        level.max.resize((size_t)blocks);
        for (int b = 0; b < blocks; ++b) {
            const int from = b * kFan;
            const int to = from + kFan < below ? from + kFan : below;
            float lo = kNone, hi = -kNone;
            scan(mins, maxs, from, to, lo, hi);
            level.min[(size_t)b] = lo;
            level.max[(size_t)b] = hi;
        }
        levels.push_back(std::move(level));
        // The next level summarizes this level's minima and maxima, not the raw values.
        mins = levels.back().min.data();
        maxs = levels.back().max.data();
        below = blocks;
    }
}

bool qvValueSummary::range(const float *values, int from, int to, float &min, float &max) const
{
    if (from < 0)
        from = 0;
    if (to > count)
        to = count;
    if (values == nullptr || from >= to)
        return false;
    float lo = kNone, hi = -kNone;
    const float *mins = values, *maxs = values;
    size_t level = 0;
    for (;;) {
        // Whole blocks of the level above are taken from it; the ragged
        // ends are scanned here.
        if (level == levels.size() || to - from < 2 * kFan) {
            scan(mins, maxs, from, to, lo, hi);
            break;
        }
        // up is the first whole block at or after from, and down is the block that to falls in. If
        // kFan were 4, from 3 and to 14 would scan values 3, 12 and 13 here and take blocks 1 and
        // 2 from the level above.
        const int up = (from + kFan - 1) / kFan, down = to / kFan;
        scan(mins, maxs, from, up * kFan, lo, hi);
        scan(mins, maxs, down * kFan, to, lo, hi);
        from = up;
        to = down;
        mins = levels[level].min.data();
        maxs = levels[level].max.data();
        ++level;
    }
    // Fails when every value in the slice was NaN.
    if (!(lo <= hi))
        return false;
    min = lo;
    max = hi;
    return true;
}
