/*
 * Reads the shared constant-Q options out of a command line into an AnalysisOptions, keeping every
 * other word, in order, as a positional argument and collecting a program's own value options
 * unchecked. parseAnalysisOptions scans the words and checks each number against the analyser's
 * limits. readAnalysisCommandLine wraps it to print the error or the usage and to turn the outcome
 * into an exit status. analysisOptionsHelp supplies the matching usage lines. The two number
 * readers accept only text that is wholly a number, so a trailing unit or space is an error rather
 * than being ignored.
 */
#include "AnalysisOptions.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>

namespace {

// Accepts only text that begins with a digit and that base-10 strtol consumes wholly, so a sign, a
// leading space or trailing characters such as "12x" fail; errno is cleared first so an overflow
// reported as ERANGE fails instead of yielding LONG_MAX.
bool wholeNumber(const std::string &text, long &value)
{
    if (text.empty() || text[0] < '0' || text[0] > '9')
        return false;
    errno = 0;
    char *end = nullptr;
    value = std::strtol(text.c_str(), &end, 10);
    return errno == 0 && *end == '\0';
}

// Unlike wholeNumber, this allows a sign or an exponent ("-3", "1e2"). A leading space, leftover
// characters, a range error from strtod, infinity or NaN all fail.
bool realNumber(const std::string &text, double &value)
{
    if (text.empty() || std::isspace((unsigned char)text[0]))
        return false;
    errno = 0;
    char *end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return errno == 0 && *end == '\0' && std::isfinite(value);
}

} // namespace

bool parseAnalysisOptions(int argc, char **argv, AnalysisOptions &options, std::string &error,
                          const std::vector<std::string> &extraOptions)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // "-h" means help only as the last word. Anywhere else it is the hop option and takes the
        // next word as its value, so "-h 512 in out" sets the hop to 512.
        if (arg == "--help" || (arg == "-h" && i + 1 == argc)) {
            options.help = true;
            continue;
        }
        const bool extra = std::find(extraOptions.begin(), extraOptions.end(), arg) != extraOptions.end();
        // A lone "-", a word not starting with '-', or a negative-looking number such as "-3" is
        // kept as a positional argument, unless the program listed that exact word among its own
        // options.
        if (arg.size() < 2 || arg[0] != '-' || (std::isdigit((unsigned char)arg[1]) && !extra)) {
            options.arguments.push_back(arg);
            continue;
        }
        if (arg != "-b" && arg != "-o" && arg != "-f" && arg != "-q" && arg != "-h" && !extra) {
            error = "unknown option " + arg;
            return false;
        }
        if (i + 1 >= argc) {
            error = "option " + arg + " needs a value";
            return false;
        }
        // The value is taken as it stands even if it starts with '-', so "-f -b" fails as a bad
        // frequency rather than reading -b as an option. A repeated option overwrites the earlier
        // value.
        const std::string value = argv[++i];
        if (extra) {
            // Program options are stored in command-line order with their values unchecked.
            options.extra.emplace_back(arg, value);
            continue;
        }
        long whole = 0;
        double real = 0.0;
        ConstantQSettings &s = options.settings;
        // A whole number from 1 to max, or the message "<arg>: <what> from 1 to max, not '<value>'".
        auto wholeUpTo = [&](long max, const char *what) {
            if (wholeNumber(value, whole) && whole >= 1 && whole <= max)
                return true;
            error = arg + ": " + what + " from 1 to " + std::to_string(max) + ", not '" + value + "'";
            return false;
        };
        if (arg == "-b") {
            if (!wholeUpTo(ConstantQAnalyzer::kMaxBins, "bins per octave must be a whole number"))
                return false;
            s.binsPerOctave = (int)whole;
        } else if (arg == "-o") {
            if (!wholeUpTo(ConstantQAnalyzer::kMaxOctaves, "octaves must be a whole number"))
                return false;
            s.octaves = (int)whole;
        } else if (arg == "-f") {
            // Only "above 0" is checked here. Whether the octaves from this frequency fit the
            // sample rate is not checked here.
            if (!realNumber(value, real) || !(real > 0.0)) {
                error = "-f: the lowest frequency must be a number of Hz above 0, not '" + value + "'";
                return false;
            }
            s.lowestHz = real;
        } else if (arg == "-q") {
            if (!realNumber(value, real) || real < ConstantQAnalyzer::kMinQ ||
                real > ConstantQAnalyzer::kMaxQ) {
                char text[120];
                std::snprintf(text, sizeof text, "-q: Q must be a number from %g to %g, not '",
                              ConstantQAnalyzer::kMinQ, ConstantQAnalyzer::kMaxQ);
                error = text + value + "'";
                return false;
            }
            s.q = real;
        } else {
            // The only option left is -h followed by a value, the hop. The lower bound of 1 means
            // a hop of 0 cannot be given here.
            if (!wholeUpTo(ConstantQAnalyzer::kMaxKernel, "the hop must be a whole number of samples"))
                return false;
            s.hop = whole;
        }
    }
    return true;
}

int readAnalysisCommandLine(int argc, char **argv, const char *program,
                            void (*usage)(std::ostream &), AnalysisOptions &options,
                            const std::vector<std::string> &extraOptions)
{
    std::string error;
    // A parse error is reported before help is considered, and help before the argument count. So
    // "--help" alone exits 0, while "--help -x" exits 1.
    if (!parseAnalysisOptions(argc, argv, options, error, extraOptions)) {
        std::cerr << program << ": " << error << "\n";
        usage(std::cerr);
        return 1;
    }
    if (options.help) {
        usage(std::cout);
        return 0;
    }
    if (options.arguments.size() != 2) {
        usage(std::cerr);
        return 1;
    }
    return -1;
}

std::string analysisOptionsHelp()
{
    return "  -b binsPerOctave  bins in each octave (24)\n"
           "  -o octaves        octaves analysed (6)\n"
           "  -f lowestHz       centre frequency of the lowest bin (65.41 Hz, C2; lower\n"
           "                    where the top would pass 0.45 times the sample rate)\n"
           "  -q Q              periods of each bin's frequency in its window (16)\n"
           "  -h hop            samples between the top octave's frames; octave n lies\n"
           "                    2^n hops apart (a quarter of the longest window)\n"
           "  -h, --help        this text\n";
}
