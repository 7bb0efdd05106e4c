/*
 * Chooses and labels axis ticks. niceStep rounds a minimum spacing up to 1, 2 or 5 times a power
 * of ten, nextStep moves to the next such value, multiples lists the step's multiples inside a
 * range and decades lists logarithmic ticks. The formatters print just enough decimals for the
 * step, show times of a minute or more as minutes and seconds, and show Hz values of 1000 or more
 * in kilo.
 */
#include <misc/qvAxisTicks.h>

#include <cmath>
#include <cstdio>
#include <strings.h>

namespace qvAxisTicks {

namespace {

// Decimals that show every multiple of step exactly (at most 9).
int decimalsFor(double step)
{
    if (!(step > 0.0) || !std::isfinite(step))
        return 0;
    for (int d = 0; d < 9; ++d) {
        const double scaled = step * std::pow(10.0, d);
        // Step 0.25: d 0 gives 0.25 and d 1 gives 2.5, neither whole, so d 2 gives 25 and the
        // result is 2.
        if (std::fabs(scaled - std::round(scaled)) < 1e-6 * scaled)
            return d;
    }
    return 9;
}

std::string fixed(double value, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string s = text;
    // Trailing zeros are trimmed only after a decimal point, so "100" keeps its zeros.
    if (s.find('.') != std::string::npos) {
        while (!s.empty() && s.back() == '0')
            s.pop_back();
        if (!s.empty() && s.back() == '.')
            s.pop_back();
    }
    // A small negative value rounded to zero prints as "0" rather than "-0".
    if (s == "-0")
        s = "0";
    return s;
}

} // namespace

double niceStep(double atLeast)
{
    if (!(atLeast > 0.0) || !std::isfinite(atLeast))
        return 1.0;
    // atLeast 37 gives power 10; 10 and 20 fall short, so 50 is returned. The 1e-12 slack lets an
    // exact 20 return 20 despite rounding in the power.
    double power = std::pow(10.0, std::floor(std::log10(atLeast)));
    for (;;) {
        for (double m : {1.0, 2.0, 5.0})
            if (m * power >= atLeast * (1.0 - 1e-12))
                return m * power;
        power *= 10.0;
    }
}

double nextStep(double step)
{
    if (!(step > 0.0) || !std::isfinite(step))
        return 1.0;
    // The 1e-9 keeps an exact power such as 1000 from flooring to the decade below; step 20 gives
    // m 2 and returns 50, and 50 returns 100.
    const double power = std::pow(10.0, std::floor(std::log10(step) + 1e-9));
    const double m = step / power;
    if (m < 1.5)
        return 2.0 * power;
    if (m < 3.5)
        return 5.0 * power;
    return 10.0 * power;
}

std::vector<double> multiples(double lo, double hi, double step, size_t limit)
{
    std::vector<double> values;
    if (!(step > 0.0) || !std::isfinite(lo) || !std::isfinite(hi) || hi < lo)
        return values;
    // The slack keeps lo or hi that sit on a multiple inside the list.
    const double first = std::ceil(lo / step - 1e-9);
    const double last = std::floor(hi / step + 1e-9);
    // More than limit values gives an empty list rather than a partial one.
    if (last - first + 1 > (double)limit)
        return values;
    for (double k = first; k <= last; k += 1.0)
        values.push_back(k * step);
    return values;
}

std::vector<double> decades(double lo, double hi, int density, int every)
{
    std::vector<double> values;
    if (!(lo > 0.0) || !std::isfinite(hi) || hi < lo)
        return values;
    if (every < 1)
        every = 1;
    static const double one[] = {1};
    static const double three[] = {1, 2, 5};
    static const double nine[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    const double *mantissas = density <= 0 ? one : density == 1 ? three : nine;
    const int count = density <= 0 ? 1 : density == 1 ? 3 : 9;
    // One decade of margin on each side; the range test below drops what falls outside.
    const int from = (int)std::floor(std::log10(lo)) - 1;
    const int to = (int)std::ceil(std::log10(hi)) + 1;
    for (int k = from; k <= to; ++k) {
        // With every 3, only decades whose exponent is a multiple of 3 contribute.
        if (every > 1 && k % every != 0)
            continue;
        const double power = std::pow(10.0, k);
        for (int i = 0; i < count; ++i) {
            const double v = mantissas[i] * power;
            if (v >= lo * (1 - 1e-9) && v <= hi * (1 + 1e-9))
                values.push_back(v);
        }
    }
    return values;
}

std::string formatNumber(double value, double step)
{
    return fixed(value, decimalsFor(step));
}

std::string formatTime(double seconds, double step)
{
    const int decimals = decimalsFor(step);
    // Rounding comes first so 59.96 with step 0.1 becomes 60 and takes the minutes form; 125 with
    // step 1 gives "2:05".
    const double rounded = std::round(seconds * std::pow(10.0, decimals)) / std::pow(10.0, decimals);
    if (std::fabs(rounded) < 60.0)
        return fixed(rounded, decimals);
    const double magnitude = std::fabs(rounded);
    const long minutes = (long)std::floor(magnitude / 60.0);
    const double rest = magnitude - 60.0 * (double)minutes;
    std::string s = rounded < 0 ? "-" : "";
    s += std::to_string(minutes) + ":";
    std::string secs = fixed(rest, decimals);
    // Two digits before the point.
    const size_t point = secs.find('.');
    const size_t whole = point == std::string::npos ? secs.size() : point;
    if (whole < 2)
        secs = std::string(2 - whole, '0') + secs;
    return s + secs;
}

std::string formatValue(double value, double step, const std::string &unit)
{
    // Without a step, four significant digits are printed; 2500 Hz gives "2.5k".
    if (step <= 0.0) {
        char text[64];
        const bool hz = strcasecmp(unit.c_str(), "Hz") == 0 && std::fabs(value) >= 1000.0;
        std::snprintf(text, sizeof text, "%.4g", hz ? value / 1000.0 : value);
        std::string s = text;
        if (s == "-0")
            s = "0";
        return hz ? s + "k" : s;
    }
    if (strcasecmp(unit.c_str(), "Hz") == 0 && std::fabs(value) >= 1000.0)
        return formatNumber(value / 1000.0, step / 1000.0) + "k";
    return formatNumber(value, step);
}

} // namespace qvAxisTicks
