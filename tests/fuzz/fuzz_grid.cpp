// Grid files through the one grid reader: a grid read is written out and
// read back, and must come back bit for bit.
#include "FuzzSupport.h"

#include <misc/d3d_gridcompl.h>

#include <cstring>
#include <fstream>

namespace {

volatile float sink;

// memcmp with a null pointer is undefined even for zero bytes, so an empty range counts as equal
// without calling it.
bool sameBits(const void *a, const void *b, size_t bytes)
{
    return bytes == 0 || std::memcmp(a, b, bytes) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string path = fuzzInputFile("input.grid", data, size);
    D3D_GridCompl grid;
    {
        std::ifstream in(path, std::ios::binary);
        // An input the reader rejects is not a finding. Only a grid it accepts is checked and
        // written out again.
        if (!grid.read(in))
            return 0;
    }
    const unsigned long nx = grid.getSizeX(), ny = grid.getSizeY();
    if (nx == 0 || ny == 0 || grid.Data == nullptr || grid.XScale == nullptr ||
        grid.YScale == nullptr)
        fuzzBroken("grid read without its cells or scales");
    // A grid is never larger than the file that holds it.
    if (nx > size || ny > size || nx * ny > size / sizeof(cpx))
        fuzzBroken("grid larger than its file");
    float sum = 0.0f;
    for (unsigned long ix = 0; ix < nx; ++ix) {
        sum += grid.getXScale(ix);
        for (unsigned long iy = 0; iy < ny; ++iy)
            sum += grid.getMag(ix, iy) + grid.getPhase(ix, iy);
    }
    for (unsigned long iy = 0; iy < ny; ++iy)
        sum += grid.getYScale(iy);
    // The sum only forces every cell and scale to be read. The volatile sink keeps the loops from
    // being dropped.
    sink = sum;

    // An empty file made through fuzzInputFile, so that its name is registered for removal at
    // exit. The stream below then overwrites it.
    const std::string copyPath = fuzzInputFile("copy.grid", nullptr, 0);
    {
        std::ofstream out(copyPath, std::ios::binary | std::ios::trunc);
        grid.write(out);
    }
    D3D_GridCompl again;
    std::ifstream in(copyPath, std::ios::binary);
    if (!again.read(in))
        fuzzBroken("a grid written cannot be read again");
    // Compared as bits rather than as floats so that NaN cells, which never compare equal, must
    // still come back exactly, and so must signed zeros.
    if (again.getSizeX() != nx || again.getSizeY() != ny ||
        !sameBits(&again.distx, &grid.distx, sizeof(float)) ||
        !sameBits(&again.disty, &grid.disty, sizeof(float)) ||
        !sameBits(&again.distz, &grid.distz, sizeof(float)) ||
        !sameBits(again.XScale, grid.XScale, nx * sizeof(float)) ||
        !sameBits(again.YScale, grid.YScale, ny * sizeof(float)) ||
        !sameBits(again.Data, grid.Data, nx * ny * sizeof(cpx)))
        fuzzBroken("a grid written and read again differs");
    return 0;
}
