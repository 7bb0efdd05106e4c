// cqtanalyze: a constant-Q analysis of a sound file into an analysis file
// (".aqt") that spectconv and the two-dimensional file series read.
#include "AnalysisOptions.h"
#include "ConstantQFileWriter.h"
#include "SoundFileAnalysis.h"

#include <csignal>
#include <iostream>
#include <string>

namespace {

void usage(std::ostream &to)
{
    to << "Usage: cqtanalyze [options] in.wav out.aqt\n"
          "Analyses a sound file (any format the toolkit reads, mixed to mono)\n"
          "octave by octave with constant-Q filters, each octave at half the rate\n"
          "of the one above, and writes the magnitudes and phases of every bin.\n"
       << analysisOptionsHelp()
       << "Exit status 0 when the analysis file is written; 1 otherwise, and then\n"
          "no analysis file is left behind.\n";
}

} // namespace

int main(int argc, char **argv)
{
    // A file size limit is reported as a failed write.
    std::signal(SIGXFSZ, SIG_IGN);
    AnalysisOptions options;
    const int status = readAnalysisCommandLine(argc, argv, "cqtanalyze", usage, options);
    if (status >= 0)
        return status;
    std::string error;
    ConstantQFileWriter::removePartialOnSignals();
    if (!analyzeSoundFile(options.arguments[0], options.arguments[1], options.settings, "cqtanalyze",
                          error)) {
        std::cerr << "cqtanalyze: " << error << "\n";
        return 1;
    }
    return 0;
}
