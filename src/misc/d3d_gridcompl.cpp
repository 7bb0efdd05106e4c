/*
 * Specializes the grid to cpx cells with magnitude and phase, adding getters that log out-of-range
 * indices to stderr. A constructor taking a path loads the file through a process-wide loader hook
 * when its suffix is ".aqt". setAqtLoader swaps that hook and returns the previous one; while it
 * is null, read_Grid_from_aqt is used. read and write delegate to D3D_Grid<cpx>.
 */
#include <misc/d3d_gridcompl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
const char *const complTag = "D3D_GridCompl";
}

// Null means the constructor falls back to read_Grid_from_aqt.
D3D_AqtLoader D3D_GridCompl::aqtLoader = nullptr;

D3D_GridCompl::D3D_GridCompl() : akt_FileFormatIn(D3D_FFI_not_specified) {}

D3D_GridCompl::D3D_GridCompl(unsigned long nx, unsigned long ny)
    : D3D_Grid<cpx>(nx, ny), akt_FileFormatIn(D3D_FFI_not_specified)
{
}

D3D_GridCompl::D3D_GridCompl(char *InPath, unsigned long nSpecs)
    : akt_FileFormatIn(D3D_FFI_not_specified)
{
    const size_t length = strlen(InPath);
    // The last four characters; a path shorter than four gives an empty suffix that matches
    // nothing, and "a.aqt" gives ".aqt".
    const char *suffix = length >= 4 ? InPath + length - 4 : "";
    printf("Suffix:'%s'\n", suffix);
    fflush(stdout);

    bool load = false;
    // akt_FileFormatIn was just set to D3D_FFI_not_specified, so the suffix decides whether to
    // load.
    switch (akt_FileFormatIn) {
    case D3D_FFI_not_specified:
        load = strncmp(suffix, ".aqt", 4) == 0;
        break;
    case D3D_FFI_aqt:
        load = true;
        break;
    default:
        fprintf(stderr, "%s: Unknown FileFormatIn! No load of '%s' done.\n", complTag, InPath);
        return;
    }
    if (!load)
        return;
    D3D_AqtLoader loader = aqtLoader ? aqtLoader : read_Grid_from_aqt;
    // The loader signals success with 0; any other result, or no loader at all, leaves an empty
    // grid.
    if (!loader || loader(this, InPath, nSpecs) != 0) {
        fprintf(stderr, "%s: Cant't read '%s'\n", complTag, InPath);
        release();
        sizex = 0;
        sizey = 0;
    }
}

D3D_AqtLoader D3D_GridCompl::setAqtLoader(D3D_AqtLoader loader)
{
    D3D_AqtLoader previous = aqtLoader;
    aqtLoader = loader;
    return previous;
}

// Ignores its argument and returns 0.
int D3D_GridCompl::checkFile(char *) { return 0; }

cpx D3D_GridCompl::getData(unsigned long ix, unsigned long iy) const
{
    // Unlike the base getData, an out-of-range index is logged before the default cpx is returned.
    if (ix >= sizex || iy >= sizey) {
        fprintf(stderr, "%s: index of getData out of range (%d, %d)\n", complTag, (int)ix, (int)iy);
        return cpx();
    }
    return Data[ix * sizey + iy];
}

float D3D_GridCompl::getMag(unsigned long ix, unsigned long iy) const
{
    if (ix >= sizex || iy >= sizey) {
        fprintf(stderr, "%s: index of getMag out of range (%d, %d)\n", complTag, (int)ix, (int)iy);
        return 0.0f;
    }
    return Data[ix * sizey + iy].mag;
}

float D3D_GridCompl::getPhase(unsigned long ix, unsigned long iy) const
{
    if (ix >= sizex || iy >= sizey) {
        fprintf(stderr, "%s: index of getPhgase out of range (%d, %d)\n", complTag, (int)ix, (int)iy);
        return 0.0f;
    }
    return Data[ix * sizey + iy].pha;
}

int D3D_GridCompl::read(std::ifstream &in) { return D3D_Grid<cpx>::read(in); }

int D3D_GridCompl::write(std::ofstream &out)
{
    D3D_Grid<cpx>::write(out);
    return 1;
}

void D3D_GridCompl::debug()
{
    D3D_Grid<cpx>::debug();
    fflush(stdout);
    for (unsigned long ix = 0; ix < sizex; ++ix) {
        for (unsigned long iy = 0; iy < sizey; ++iy) {
            const cpx &c = Data[ix * sizey + iy];
            fprintf(stderr, "[%d,%d]=%f,%f \t", (int)ix, (int)iy, c.mag, c.pha);
        }
        fprintf(stderr, "\n");
    }
    fprintf(stderr, "\n\n");
}
