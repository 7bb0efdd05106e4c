// The analysis options both analysing programs take:
//   -b binsPerOctave  -o octaves  -f lowestHz  -q Q  -h hop
// anywhere among the other arguments. "-h" or "--help" with no value
// after it asks for the usage text.
#ifndef QV_ANALYSIS_OPTIONS_H
#define QV_ANALYSIS_OPTIONS_H

#include "ConstantQAnalyzer.h"

#include <iosfwd>
#include <string>
#include <vector>

struct AnalysisOptions {
    ConstantQSettings settings;
    std::vector<std::string> arguments; // the rest, in order
    bool help = false;
    // Other options the program takes: each with one value.
    std::vector<std::pair<std::string, std::string>> extra;
};

// False with the reason for an unknown option, a missing value or a value
// that is no number of the kind needed. extraOptions lists the program's
// own value options ("-r").
bool parseAnalysisOptions(int argc, char **argv, AnalysisOptions &options, std::string &error,
                          const std::vector<std::string> &extraOptions = {});

// The command line of a program that takes two arguments besides these
// options and its own: an unknown option or bad value gets "program:
// reason" and the usage on the error stream, help the usage on standard
// output, another count of arguments the usage on the error stream.
// Answers the exit status to end with, or -1 to go on.
int readAnalysisCommandLine(int argc, char **argv, const char *program,
                            void (*usage)(std::ostream &), AnalysisOptions &options,
                            const std::vector<std::string> &extraOptions = {});

// Lines of the usage text that describe the analysis options.
std::string analysisOptionsHelp();

#endif
