// Smallest and largest value of any stretch of a value array, answered
// from the extremes of blocks of 16, 256, 4096 ... values, so that a
// stretch of any length costs a few dozen steps. Values that are no
// number are left out. The summary keeps no pointer to the values: the
// caller gives the same array to build and to every query, and builds
// again when the values change.
#ifndef QV_VALUE_SUMMARY_H
#define QV_VALUE_SUMMARY_H

#include <vector>

class qvValueSummary {
  public:
    static const int kFan = 16; // values or blocks in the block above

    void build(const float *values, int n);
    void clear();
    int getCount() const { return count; }

    // Extremes of values[from .. to), the range clamped to the array;
    // false (min and max untouched) when it holds no value that is a
    // number.
    bool range(const float *values, int from, int to, float &min, float &max) const;

  private:
    struct Level {
        std::vector<float> min, max;
    };
    int count = 0;
    // levels[k] holds blocks of kFan^(k + 1) values; the last block of a
    // level may be short.
    std::vector<Level> levels;
};

#endif
