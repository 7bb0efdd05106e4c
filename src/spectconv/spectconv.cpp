// spectconv: turns a constant-Q analysis file into a grid file of
// numRows complete spectra spread evenly over the analysis.
//
// The grid is written under a temporary name beside the target and renamed
// when complete, so a failed or interrupted run leaves no grid file behind
// and never spoils one that was there.
#include <misc/d3d_gridcompl.h>

#include "partialfile.h"
#include "read_grid_from_aqt.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char *programName = "spectconv";

// The temporary grid file while it is being made, for the signal handler.
char partialPath[PATH_MAX + 32] = "";

void usage(std::ostream &to)
{
    to << "Usage: " << programName << " inFile.aqt outFile.grid [numRows]" << std::endl
       << "  inFile.aqt           .aqt file to convert" << std::endl
       << "  outFile.grid         gridcompl file to write" << std::endl
       << "  numRows              number of rows the gridcompl will contain (20)" << std::endl
       << "                       (1 gives one unsmoothed row at time 0)" << std::endl
       << "  -h, --help           this text" << std::endl
       << "Exit status 0 when the grid file is written; 1 otherwise, and then no" << std::endl
       << "grid file is left behind." << std::endl;
}

void removePartialAndDie(int signalNumber)
{
    if (partialPath[0] != '\0')
        unlink(partialPath);
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

// A whole number of rows, 1 or more; false for anything else.
bool parseRows(const char *text, long &rows)
{
    if (*text < '0' || *text > '9')
        return false;
    errno = 0;
    char *end = nullptr;
    rows = std::strtol(text, &end, 10);
    return errno == 0 && *end == '\0' && rows >= 1;
}

bool endsWith(const std::string &text, const std::string &suffix)
{
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Creates the temporary file beside target; fills partialPath. False
// (errno set) when it cannot be made.
bool createPartial(const std::string &target)
{
    std::string made;
    if (!makePartialFile(target, made))
        return false;
    if (made.size() >= sizeof partialPath) {
        unlink(made.c_str());
        errno = ENAMETOOLONG;
        return false;
    }
    std::strcpy(partialPath, made.c_str());
    return true;
}

int fail(const std::string &message)
{
    if (partialPath[0] != '\0')
        unlink(partialPath);
    partialPath[0] = '\0';
    if (!message.empty())
        std::cerr << message << std::endl;
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    programName = argv[0];
    if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        usage(std::cout);
        return 0;
    }
    if (argc < 3 || argc > 4) {
        usage(std::cerr);
        return 1;
    }
    const std::string inFile = argv[1], outFile = argv[2];
    long numRows = 20;
    if (argc > 3 && !parseRows(argv[3], numRows)) {
        std::cerr << "numRows must be a whole number of 1 or more, not '" << argv[3] << "'" << std::endl;
        usage(std::cerr);
        return 1;
    }
    // Only analysis files are converted; any other name would give an
    // empty grid.
    if (!endsWith(inFile, ".aqt"))
        return fail("not an analysis file :" + inFile + " (the name does not end in .aqt)");

    // The output is made first, so that a run that cannot write does not
    // first convert for nothing.
    struct stat st;
    if (stat(outFile.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return fail("cannot write grid file :" + outFile + " (" + std::strerror(EISDIR) + ")");
    if (!createPartial(outFile))
        return fail("cannot write grid file :" + outFile + " (" + std::strerror(errno) + ")");
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGABRT})
        std::signal(s, removePartialAndDie);

    std::cerr << "reading .aqt file ...." << std::endl;
    D3D_GridCompl *grid = new D3D_GridCompl(argv[1], (unsigned long)numRows);
    if (!grid) {
        printf("D3D_GridCompl returned NULL!!\n");
        return fail("");
    }
    if (grid->getSizeX() == 0 || grid->getSizeY() == 0) {
        // The loader has said why.
        delete grid;
        return fail("");
    }
    std::cerr << "reading .aqt file ready!" << std::endl;
    std::cerr << "writing .grid file ...." << std::endl;
    grid->setDistanceX(5.0f);
    grid->setDistanceY(1.0f);
    errno = 0;
    std::ofstream out(partialPath, std::ios::out | std::ios::binary | std::ios::trunc);
    if (out)
        grid->write(out);
    out.close();
    const int writeError = errno;
    delete grid;
    if (!out)
        return fail("cannot write grid file :" + outFile + " (" +
                    std::strerror(writeError != 0 ? writeError : EIO) + ")");
    if (std::rename(partialPath, outFile.c_str()) != 0)
        return fail("cannot write grid file :" + outFile + " (" + std::strerror(errno) + ")");
    partialPath[0] = '\0';
    std::cerr << "writing .grid file ready! " << std::endl;
    std::cerr << "END." << std::endl;
    return 0;
}
