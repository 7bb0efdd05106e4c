// Tick values and their labels for the axes: steps of 1, 2 or 5 times a
// power of ten, the decade values of logarithmic scales, and the text of
// a time, a number or a frequency.
#ifndef QV_AXIS_TICKS_H
#define QV_AXIS_TICKS_H

#include <string>
#include <vector>

namespace qvAxisTicks {

// The smallest step 1, 2 or 5 times a power of ten that is at least
// atLeast (positive, finite); 1 for anything else.
double niceStep(double atLeast);
// The step after step in that sequence (1 -> 2 -> 5 -> 10).
double nextStep(double step);

// The multiples of step from lo to hi (both included where they fall on
// a multiple), in order; none for a step that is not positive or for
// more than limit values.
std::vector<double> multiples(double lo, double hi, double step, size_t limit = 1000);

// Values m * 10^k in lo .. hi (lo > 0) for the mantissas of a density:
// 0 gives 1, 1 gives 1, 2 and 5, 2 gives 1 to 9. Every decade-th
// decade only when every > 1 (powers of ten whose exponent is a multiple
// of every).
std::vector<double> decades(double lo, double hi, int density, int every = 1);

// A number with as many decimals as step needs, without trailing zeros:
// 0.5, 12, 2.25; never "-0".
std::string formatNumber(double value, double step);
// A time in seconds as formatNumber does; from a minute on (either sign)
// as m:ss with the fraction the step needs ("1:05", "1:05.5").
std::string formatTime(double seconds, double step);
// A value in the short form of its unit: for "Hz" (any case) thousands
// as "1k", "2.5k"; otherwise formatNumber. A step of 0 takes up to four
// significant digits.
std::string formatValue(double value, double step, const std::string &unit);

} // namespace qvAxisTicks

#endif
