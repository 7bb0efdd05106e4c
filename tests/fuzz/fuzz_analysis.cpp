// Analysis files through the converter's loader, as the converter loads
// them (the grid constructor with a file name ending in ".aqt"), then the
// frames and spectra of the analysis reader.
#include "FuzzSupport.h"

#include <read_grid_from_aqt.h>
#include <readaqt.h>

#include <misc/d3d_gridcompl.h>

#include <vector>

namespace {

volatile float sink;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string path = fuzzInputFile("input.aqt", data, size);
    // The row count varies with the input, so that single rows are met.
    const unsigned long rows = 1 + size % 8;
    {
        D3D_GridCompl grid(&path[0], rows);
        const unsigned long nx = grid.getSizeX(), ny = grid.getSizeY();
        if (nx != 0 && ny != 0) {
            if (nx != rows)
                fuzzBroken("grid of another row count than asked for");
            float sum = 0.0f;
            for (unsigned long ix = 0; ix < nx; ++ix)
                for (unsigned long iy = 0; iy < ny; ++iy)
                    sum += grid.getMag(ix, iy) + grid.getPhase(ix, iy);
            sink = sum;
        }
    }

    CQTINFO *info = nullptr;
    if (OpenCQTPVfile(path.c_str(), &info) == nullptr)
        return 0;
    if (info->nBins > 0 && info->nOcts > 0 && (long)info->nBins * info->nOcts <= 4096) {
        std::vector<cpx> frame((size_t)info->nBins);
        std::vector<cpx> spectrum((size_t)info->nBins * (size_t)info->nOcts);
        for (long k = 0; k < 40; ++k)
            ReadCQTFileFrame(info, k, frame.data());
        for (double t : {0.0, 0.01, 0.5, (double)info->duration, -1.0})
            SimpleSpecOfCQTFile(info, t, 0.01, spectrum.data());
        ReadCQTFileFrame(info, -1, frame.data());
    }
    FreeCQTInfo(info);
    return 0;
}
