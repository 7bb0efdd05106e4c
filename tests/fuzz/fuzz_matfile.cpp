// MAT-files: every matrix of the file in turn, then the matrices the
// two-dimensional file series asks for by name. Each matrix must hold
// what its sizes say.
#include "FuzzSupport.h"

#include <mat/mat.h>

#include <cmath>

namespace {

volatile double sink;

// Every value is read, so an array shorter than the count it claims shows up under the sanitizer.
// The volatile sink keeps the loop.
void touch(const double *values, long count)
{
    double sum = 0.0;
    for (long i = 0; i < count; ++i)
        sum += values[i];
    sink = sum;
}

void check(const Matrix *mx)
{
    const long m = mxGetM(mx), n = mxGetN(mx);
    if (m < 0 || n < 0)
        fuzzBroken("matrix with a negative size");
    if (mxGetName(mx) == nullptr)
        fuzzBroken("matrix without a name");
    // The sparse layout this expects: jc holds n+1 column starts into ir and the values, with the
    // first start at 0, starts never decreasing, and the last start at or below nzmax. Each ir
    // entry in use must be a row in 0..m-1.
    if (mxIsSparse(mx)) {
        const long nz = mxGetNzmax(mx);
        const int *ir = mxGetIr(mx), *jc = mxGetJc(mx);
        if (nz < 0 || ir == nullptr || jc == nullptr || mxGetPr(mx) == nullptr)
            fuzzBroken("sparse matrix without its arrays");
        if (jc[0] != 0 || jc[n] > nz)
            fuzzBroken("sparse column starts outside the values");
        for (long j = 0; j < n; ++j)
            if (jc[j + 1] < jc[j])
                fuzzBroken("sparse column starts out of order");
        for (long k = 0; k < jc[n]; ++k)
            if (ir[k] < 0 || ir[k] >= m)
                fuzzBroken("sparse row index outside the matrix");
        // The values are read up to nzmax, not only the jc[n] entries in use, so the whole
        // allocated length must exist.
        touch(mxGetPr(mx), nz);
        if (mxIsComplex(mx))
            touch(mxGetPi(mx), nz);
        return;
    }
    const long cells = m * n;
    // An empty matrix (no rows or no columns) may lack a values array. Only a matrix with cells
    // must have one.
    if (cells > 0 && mxGetPr(mx) == nullptr)
        fuzzBroken("full matrix without its values");
    if (cells > 0) {
        touch(mxGetPr(mx), cells);
        if (mxIsComplex(mx))
            touch(mxGetPi(mx), cells);
    }
    sink = mxIsString(mx) + mxIsFull(mx);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string path = fuzzInputFile("input.mat", data, size);
    MATFile *file = matOpen(path.c_str(), "r");
    if (file == nullptr)
        return 0;
    // At most 64 matrices are read in sequence, so a file made of many tiny headers cannot keep
    // one run busy.
    for (int i = 0; i < 64; ++i) {
        Matrix *mx = matGetNextMatrix(file);
        if (mx == nullptr)
            break;
        check(mx);
        mxFreeMatrix(mx);
    }
    // The names are looked up after the sequential scan. A name that is missing is not a finding,
    // and each matrix that is found is checked and then freed.
    for (const char *name : {"Interval", "SampleFreq", "spec"}) {
        Matrix *mx = matGetMatrix(file, name);
        if (mx != nullptr) {
            check(mx);
            mxFreeMatrix(mx);
        }
    }
    matClose(file);
    return 0;
}
