/*
 * Stores a two-dimensional grid of T cells with one X scale per column and one Y scale per row,
 * extending D3D_Base's record. After the 12 distance bytes come sizex and sizey as big-endian
 * 32-bit values, then sizex X-scale floats, sizey Y-scale floats and the cells, all as big-endian
 * 32-bit words. Cell (ix, iy) lives at Data[ix * sizey + iy]. readChecked validates header and
 * stream length before allocating anything, and read turns its verdict into 1 or 0 with a message.
 * resize frees earlier arrays and, on failure, leaves null pointers and zero sizes.
 */
#include <misc/d3d_grid.h>

#include <misc/byteorder.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <new>

namespace {

const char *const gridTag = "d3d_grid";
// One chunk is 16384 words, 64 KiB.
const size_t chunkWords = 16384;

// Writes count 32-bit words in big-endian order, a chunk at a time.
void writeWords(std::ofstream &out, const void *words, size_t count)
{
    // Big-endian hosts write memory as it stands; other hosts swap a copy, so the caller's array
    // keeps host order.
    if (qvByteOrder::hostIsBigEndian()) {
        out.write((const char *)words, (std::streamsize)(count * 4));
        return;
    }
    // Static so the 64 KiB buffer is not placed on the stack.
    static uint32_t chunk[chunkWords];
    const unsigned char *p = (const unsigned char *)words;
    while (count > 0) {
        size_t n = count < chunkWords ? count : chunkWords;
        std::memcpy(chunk, p, n * 4);
        qvByteOrder::bigEndianWords(chunk, n);
        out.write((const char *)chunk, (std::streamsize)(n * 4));
        p += n * 4;
        count -= n;
    }
}

// Reads count big-endian words; words the stream does not hold are 0.
void readWords(std::istream &in, void *words, size_t count)
{
    in.read((char *)words, (std::streamsize)(count * 4));
    size_t got = (size_t)in.gcount();
    // Bytes the stream lacked are zeroed before the in-place swap, so missing words read as zero
    // in any byte order.
    if (got < count * 4)
        std::memset((char *)words + got, 0, count * 4 - got);
    qvByteOrder::bigEndianWords(words, count);
}

} // namespace

template <class T> D3D_Grid<T>::D3D_Grid() : sizex(0), sizey(0), Data(nullptr), XScale(nullptr), YScale(nullptr) {}

template <class T>
D3D_Grid<T>::D3D_Grid(unsigned long nx, unsigned long ny)
    : sizex(0), sizey(0), Data(nullptr), XScale(nullptr), YScale(nullptr)
{
    resize(nx, ny);
}

template <class T> D3D_Grid<T>::~D3D_Grid() { release(); }

template <class T> void D3D_Grid<T>::release()
{
    delete[] Data;
    delete[] XScale;
    delete[] YScale;
    Data = nullptr;
    XScale = nullptr;
    YScale = nullptr;
}

template <class T> bool D3D_Grid<T>::resize(unsigned long nx, unsigned long ny)
{
    // Any earlier arrays are freed before the new sizes take effect.
    if (sizex != 0 || sizey != 0 || Data || XScale || YScale)
        release();
    sizex = nx;
    sizey = ny;
    // The file keeps sizes in 32 bits; larger grids cannot be stored.
    const bool fits = nx <= 0xffffffffUL && ny <= 0xffffffffUL &&
                      (ny == 0 || nx <= SIZE_MAX / sizeof(T) / ny);
    if (fits) {
        Data = new (std::nothrow) T[nx * ny];
        XScale = new (std::nothrow) float[nx];
        YScale = new (std::nothrow) float[ny];
    }
    // Any failed check or allocation leaves an empty grid with zero sizes.
    if (!fits || !Data || !XScale || !YScale) {
        fprintf(stderr, "%s: got NULL pointer after allocating memory !\n", gridTag);
        release();
        sizex = 0;
        sizey = 0;
        return false;
    }
    return true;
}

template <class T> T D3D_Grid<T>::getData(unsigned long ix, unsigned long iy) const
{
    // Out-of-range indices silently give a default-constructed T.
    if (ix >= sizex || iy >= sizey)
        return T();
    // ix is the slow index: with sizey 3, cell (2, 1) is Data[7].
    return Data[ix * sizey + iy];
}

template <class T> void D3D_Grid<T>::putData(unsigned long ix, unsigned long iy, T value)
{
    if (ix >= sizex || iy >= sizey)
        return;
    Data[ix * sizey + iy] = value;
}

template <class T> float D3D_Grid<T>::getYScale(unsigned long iy) const
{
    if (iy >= sizey) {
        fprintf(stderr, "%s: index of geYScale out of range (%d, %d)\n", gridTag, (int)iy, (int)sizey);
        return 0.0f;
    }
    return YScale[iy];
}

template <class T> void D3D_Grid<T>::putXScale(unsigned long ix, float value)
{
    if (ix >= sizex) {
        fprintf(stderr, "%s: index of puXScale out of range (%d, %d)\n", gridTag, (int)ix, (int)sizex);
        return;
    }
    XScale[ix] = value;
}

template <class T> void D3D_Grid<T>::putYScale(unsigned long iy, float value)
{
    if (iy >= sizey) {
        fprintf(stderr, "%s: index of puYScale out of range (%d, %d)\n", gridTag, (int)iy, (int)sizey);
        return;
    }
    YScale[iy] = value;
}

template <class T> int D3D_Grid<T>::write(std::ofstream &out)
{
    D3D_Base::write(out);
    unsigned char sizes[8];
    qvByteOrder::toBigEndian((uint32_t)sizex, sizes);
    qvByteOrder::toBigEndian((uint32_t)sizey, sizes + 4);
    out.write((const char *)sizes, sizeof sizes);
    std::cerr << std::endl
              << "size X Y (#, #):" << sizex << " " << sizey << "(" << 4 << " " << 4 << std::endl;
    writeWords(out, XScale, sizex);
    std::cerr << "# Xscale: " << sizex * sizeof(float) << std::endl;
    writeWords(out, YScale, sizey);
    std::cerr << "# Yscale: " << sizey * sizeof(float) << std::endl;
    // Each cell goes out as sizeof(T) / 4 words, so a T of 8 bytes takes 2 words per cell.
    writeWords(out, Data, sizex * sizey * (sizeof(T) / 4));
    std::cerr << "wrote sizex * sizey * sizeof(DataTyp) =" << sizex << " " << sizey << " "
              << sizeof(T) << std::endl
              << "=" << sizex * sizey * sizeof(T) << std::endl;
    return 1;
}

template <class T> int D3D_Grid<T>::read(std::ifstream &in)
{
    const FileCheck check = readChecked(in);
    traceRead();
    std::cerr << "read Sizex:" << check.sizex << "\n"
              << "read Sizey:" << check.sizey << "\n";
    switch (check.verdict) {
    case FileCheck::ACCEPTED:
        return 1;
    case FileCheck::NO_HEADER:
    case FileCheck::ZERO_SIZE:
        // NO_HEADER with both sizes decoded as nonzero means the header itself was cut, which is
        // reported like a short file.
        if (check.sizex == 0 || check.sizey == 0) {
            std::cerr << "Error in ::read: sizex || sizey == 0!\n";
            return 0;
        }
        [[fallthrough]];  // a header cut short
    case FileCheck::CUT_SHORT:
        std::cerr << "Error in ::read: file is shorter than sizex, sizey announce!\n";
        return 0;
    case FileCheck::NO_MEMORY:
        // NO_MEMORY returns 0 without a message here.
        break;  // resize has said so
    }
    return 0;
}

template <class T> typename D3D_Grid<T>::FileCheck D3D_Grid<T>::readChecked(std::istream &in)
{
    FileCheck check = {FileCheck::ACCEPTED, 0, 0, 0, 0};
    // The grid is emptied first, so every rejected file leaves it with no data and zero sizes.
    release();
    sizex = 0;
    sizey = 0;
    const std::streampos start = in.tellg();
    bool whole = readDistances(in);
    unsigned char sizes[8] = {0};
    in.read((char *)sizes, sizeof sizes);
    whole = whole && in.gcount() == (std::streamsize)sizeof sizes;
    check.sizex = qvByteOrder::fromBigEndian(sizes);
    check.sizey = qvByteOrder::fromBigEndian(sizes + 4);

    // What the sizes announce, computed without wrapping around: each
    // size is below 2^32, so only the cells can leave 64 bits.
    const unsigned long long header = 20ULL + 4ULL * check.sizex + 4ULL * check.sizey;
    const unsigned long long nx = check.sizex, ny = check.sizey;
    unsigned long long cells = 0, cellBytes = 0;
    const bool fits = !__builtin_mul_overflow(nx, ny, &cells) &&
                      !__builtin_mul_overflow(cells, (unsigned long long)sizeof(T), &cellBytes) &&
                      !__builtin_add_overflow(header, cellBytes, &check.needed);
    // An overflowing count becomes the largest value, so no stream can hold enough and the file is
    // rejected as short.
    if (!fits)
        check.needed = ~0ULL;

    const std::streampos here = in.tellg();
    // held is the byte count from the record's start to the stream's end; a stream whose position
    // cannot be told leaves held 0, which makes any nonzero grid CUT_SHORT.
    if (start >= 0 && here >= 0) {
        in.seekg(0, std::ios::end);
        const std::streampos end = in.tellg();
        in.seekg(here);
        if (end >= start)
            check.held = (unsigned long long)(end - start);
    }
    // Only eofbit from a short header read is dropped; failbit stays set.
    in.clear(in.rdstate() & ~std::ios::eofbit);

    // Checks run in order, and memory is allocated only after the stream has been shown to hold
    // every announced byte.
    if (!whole)
        check.verdict = FileCheck::NO_HEADER;
    else if (check.sizex == 0 || check.sizey == 0)
        check.verdict = FileCheck::ZERO_SIZE;
    else if (check.held < check.needed)
        check.verdict = FileCheck::CUT_SHORT;
    else if (!resize(check.sizex, check.sizey))
        check.verdict = FileCheck::NO_MEMORY;
    if (check.verdict != FileCheck::ACCEPTED)
        return check;
    readWords(in, XScale, check.sizex);
    readWords(in, YScale, check.sizey);
    // cells fits in size_t here because resize accepted the same sizes.
    readWords(in, Data, (size_t)cells * (sizeof(T) / 4));
    return check;
}

template <class T> void D3D_Grid<T>::debug()
{
    D3D_Base::debug();
    printf("Size:   %d,  %d\n", (int)sizex, (int)sizey);
    printf("Data_ptr:%p\n", (void *)Data);
    // stdout is flushed so its lines come before the scale values, which go to stderr.
    fflush(stdout);
    fprintf(stderr, "ScaleY: \n");
    for (unsigned long iy = 0; iy < sizey; ++iy)
        fprintf(stderr, "[%d]%f\t", (int)iy, YScale[iy]);
    printf("\n");
}

template class D3D_Grid<cpx>;
