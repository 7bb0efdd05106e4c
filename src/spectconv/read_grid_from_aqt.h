// Loader of D3D_GridCompl for analysis files: 0 when the grid is filled;
// 1, with a message naming the file and the reason, when the file cannot
// be opened, is no analysis file or lacks frames.
#ifndef QV_READ_GRID_FROM_AQT_H
#define QV_READ_GRID_FROM_AQT_H

#include <misc/d3d_gridcompl.h>

int read_Grid_from_aqt(D3D_GridCompl *grid, char *inPath, unsigned long nSpecs);
// The same; trace false leaves out the description, progress and scale
// lines (the messages of failures stay).
int fillGridFromAqt(D3D_GridCompl *grid, const char *inPath, unsigned long nSpecs, bool trace);

#endif
