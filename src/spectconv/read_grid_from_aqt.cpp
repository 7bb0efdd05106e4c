// The converter's loader: a grid of nSpecs complete spectra, rows spread
// evenly from the first to the last top-octave frame of the analysis. A
// file it cannot use is reported with its name and the reason.
#include "read_grid_from_aqt.h"

#include "readaqt.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace {

long fileLength(FILE *file)
{
    struct stat st;
    return fstat(fileno(file), &st) == 0 ? (long)st.st_size : -1;
}

// Refuses an analysis whose frames are not all there: the grid would hold
// silence where the file was cut. Frames of a file whose writer never
// recorded their size are counted from the file's length.
bool framesPresent(CQTINFO *cqi, const char *inPath)
{
    const PVSTRUCT *pvh = cqi->pvh;
    const long length = fileLength(cqi->pvFile);
    const long available = length - pvh->headBsize;
    if (pvh->dataBsize >= 0 && available < (long)pvh->dataBsize) {
        fprintf(stderr, "analysis file cut short :%s (%ld of its %ld bytes of frames are there)\n",
                inPath, available, (long)pvh->dataBsize);
        return false;
    }
    if (pvh->dataBsize < 0) {
        cqi->totalFrames = available / pvh->frameBsize;
        cqi->duration = cqi->totalFrames > 0
                            ? (float)((((cqi->totalFrames + 1) / 2) - 1) * cqi->hopSize) /
                                  pvh->samplingRate
                            : 0.0f;
    }
    if (!std::isfinite(cqi->duration)) {
        fprintf(stderr, "not an analysis file :%s (unusable rate, hop or frame size in its header)\n", inPath);
        return false;
    }
    if (cqi->totalFrames <= 0) {
        fprintf(stderr, "analysis file holds no frames :%s \n", inPath);
        return false;
    }
    if (cqi->nOcts <= 0) {
        fprintf(stderr, "analysis file holds no octaves :%s \n", inPath);
        return false;
    }
    return true;
}

} // namespace

int read_Grid_from_aqt(D3D_GridCompl *grid, char *inPath, unsigned long nSpecs)
{
    return fillGridFromAqt(grid, inPath, nSpecs, true);
}

int fillGridFromAqt(D3D_GridCompl *grid, const char *inPath, unsigned long nSpecs, bool trace)
{
    struct stat st;
    if (stat(inPath, &st) != 0) {
        fprintf(stderr, "could not open file :%s (%s)\n", inPath, strerror(errno));
        return 1;
    }
    if (S_ISDIR(st.st_mode)) {
        fprintf(stderr, "could not open file :%s (%s)\n", inPath, strerror(EISDIR));
        return 1;
    }
    FILE *probe = fopen(inPath, "rb");
    if (!probe) {
        fprintf(stderr, "could not open file :%s (%s)\n", inPath, strerror(errno));
        return 1;
    }
    fclose(probe);
    CQTINFO *cqi = nullptr;
    const char *reason = "unknown reason";
    if (!OpenCQTPVfile(inPath, &cqi, &reason)) {
        fprintf(stderr, "not an analysis file :%s (%s)\n", inPath, reason);
        return 1;
    }
    if (!framesPresent(cqi, inPath)) {
        FreeCQTInfo(cqi);
        return 1;
    }
    const int nBins = cqi->nBins;
    const int nOctaves = cqi->nOcts;
    const int nSpecPoints = nBins * nOctaves;
    const float binFreqFactor = (float)exp(log(2.0) / nBins);
    const float timePerFrame = (float)cqi->hopSize / cqi->pvh->samplingRate;
    const float lowestFreq = cqi->pvh->minFreq;

    if (trace) {
        fprintf(stderr, "nBins: \t%d\n", nBins);
        fprintf(stderr, "nOct: \t%d\n", nOctaves);
        fprintf(stderr, "qFactor: \t%f\n", cqi->qFactor);
        fprintf(stderr, "hopSize: \t%d\n", (int)cqi->hopSize);
        fprintf(stderr, "duration: \t%f\n", cqi->duration);
        fprintf(stderr, "Num points per frame: \t%d\n", nSpecPoints);
        fprintf(stderr, "Time per frame \t%f\n", timePerFrame);
        fprintf(stderr, "lowest freq. \t%f\n", lowestFreq);
        fprintf(stderr, "Frequency factor \t%f\n", binFreqFactor);
    }

    // One row sits at time 0 and is not smoothed beyond the kernel.
    const float pTmin = 0.0f;
    const float pTmax = cqi->duration;
    const float pTdelta = nSpecs > 1 ? (pTmax - pTmin) / (float)(nSpecs - 1) : 0.0f;
    // Each row is smoothed over the spacing of the rows: finer rows, less
    // smoothing. (The reciprocal of the spacing, in seconds, would smooth
    // a dense grid over many seconds and defeat the frame cache.)
    const double period = pTdelta > 0.0f ? (double)pTdelta : 0.0;

    cpx *buffer = new cpx[nSpecPoints > 0 ? nSpecPoints : 1];
    if (!grid->resize(nSpecs, (unsigned long)nSpecPoints)) {
        fprintf(stderr, "no memory for the grid of :%s (%lu rows of %d cells)\n", inPath, nSpecs,
                nSpecPoints);
        FreeCQTInfo(cqi);
        delete[] buffer;
        return 1;
    }
    for (unsigned long i = 0; i < nSpecs; ++i) {
        SpecOfCQTFile(cqi, pTmin + (float)i * pTdelta, period, buffer);
        if (trace && i % 10 == 0) {
            printf(" %lu", i);
            fflush(stdout);
        }
        for (int j = 0; j < nSpecPoints; ++j)
            grid->putData(i, (unsigned long)j, buffer[j]);
    }

    float frequency = lowestFreq;
    for (int n = 0; n < nSpecPoints; ++n) {
        grid->putYScale((unsigned long)n, frequency);
        frequency *= binFreqFactor;
    }
    for (unsigned long i = 0; i < nSpecs; ++i) {
        const float t = nSpecs > 1 ? (float)i * cqi->duration / (float)(nSpecs - 1) : 0.0f;
        grid->putXScale(i, t);
        if (trace)
            fprintf(stderr, " [%d]%f\t", (int)i, t);
    }
    FreeCQTInfo(cqi);
    delete[] buffer;
    return 0;
}
