// Level 4 MAT-file reading. A matrix is a 20-byte header (type, rows,
// columns, imaginary flag, name length) in the byte order of its number
// format, the name, then the real and imaginary elements. Every size is
// checked against what the file still holds before anything is
// allocated or read.
#include <mat/mat.h>

#include "matrixPrivate.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

// State of one open file. ahead holds bytes already read while probing for a text header that
// belong to the first matrix header. nAhead counts them until readHeader takes them.
struct MATFile_tag {
    char *fname;
    FILE *fp;
    int writing;
    int hasHeader;
    int format;             // number format of the matrix being read
    int order;
    int precision;
    int imagf;
    unsigned char ahead[20];
    int nAhead;
};

namespace {

// Format names accepted between parentheses in the text header. Their positions are the format
// digits.
const char *const formatNames[] = {"ieee-le", "ieee-be", "vaxd", "vaxg", "cray", "unknown"};
// The text header is the 14-byte signature plus 10 bytes that carry the format name.
const int headerBytes = 24;
const long maxElements = 100000000L;  // rows times columns must stay below this plus one
// Dimensions no element backs (of an empty or a sparse matrix) may reach
// the file's size in bytes, and this much in any file.
const long minDimensionLimit = 65536L;

// One matrix header decoded: the four digits of the type word, the dimensions, whether an
// imaginary part follows, and the name.
struct Header {
    int format, order, precision, type;
    long rows, cols;
    int imagf;
    char name[20];
};

bool hostIsBigEndian()
{
    // Storing 1 in 16 bits puts a zero first only on a big-endian host.
    const uint16_t probe = 1;
    unsigned char first;
    memcpy(&first, &probe, 1);
    return first == 0;
}

// Format digits 1 and 4 name big-endian layouts, and all others are read as little-endian.
bool formatIsBigEndian(int format) { return format == 1 || format == 4; }

uint32_t swap32(uint32_t v)
{
    return (v >> 24) | ((v >> 8) & 0xff00u) | ((v << 8) & 0xff0000u) | (v << 24);
}

void reverseBytes(unsigned char *p, int n)
{
    for (int i = 0, j = n - 1; i < j; ++i, --j) {
        unsigned char t = p[i];
        p[i] = p[j];
        p[j] = t;
    }
}

int elementSize(int precision)
{
    // Indexed by the precision digit: 8-byte double, 4-byte float, 4-byte signed, 2-byte signed,
    // 2-byte unsigned, 1-byte unsigned. readHeader keeps the digit at 5 or below.
    static const int sizes[] = {8, 4, 4, 2, 2, 1};
    return sizes[precision];
}

// Bytes from the current position to the end of the file.
long remainingBytes(MATFile *mf)
{
    struct stat st;
    long here = ftell(mf->fp);
    if (here < 0 || fstat(fileno(mf->fp), &st) != 0)
        return -1;
    // The ahead bytes were taken from the stream but not parsed yet, so they count as still held.
    // For example, a 100-byte file at position 14 with 14 bytes ahead holds 100.
    return (long)st.st_size - here + mf->nAhead;
}

// The largest dimension an empty or sparse matrix of this file may have.
long dimensionLimit(MATFile *mf)
{
    struct stat st;
    long bytes = 0;
    // The file size is capped at maxElements and then raised to at least minDimensionLimit. A
    // 1000-byte file allows 65536, and a file of 10^9 bytes allows 10^8.
    if (fstat(fileno(mf->fp), &st) == 0)
        bytes = st.st_size > (off_t)maxElements ? maxElements : (long)st.st_size;
    return std::max(bytes, minDimensionLimit);
}

bool readBytes(MATFile *mf, void *dest, size_t count)
{
    return fread(dest, 1, count, mf->fp) == count;
}

void checkTextHeader(MATFile *mf)
{
    mf->hasHeader = 0;
    mf->nAhead = 0;
    unsigned char start[headerBytes];
    size_t got = fread(start, 1, 14, mf->fp);
    // Anything but the signature is kept in ahead for the first matrix header. This includes a
    // file shorter than 14 bytes, which keeps the bytes it had.
    if (got < 14 || memcmp(start, "MAT-file V02.0", 14) != 0) {
        memcpy(mf->ahead, start, got);
        mf->nAhead = (int)got;
        return;
    }
    if (fread(start + 14, 1, 10, mf->fp) == 10) {
        const char *text = (const char *)start + 14;
        const char *open = (const char *)memchr(text, '(', 10);
        // The closing parenthesis is looked for only in the rest of the 10 bytes after the opening
        // one.
        const char *close = open ? (const char *)memchr(open, ')', (size_t)(text + 10 - open)) : nullptr;
        if (open && close) {
            const size_t length = (size_t)(close - open - 1);
            for (const char *name : formatNames)
                if (strlen(name) == length && memcmp(name, open + 1, length) == 0) {
                    // The stream is left at byte 24, where the first matrix starts.
                    mf->hasHeader = 1;
                    return;
                }
        }
    }
    // "MAT-file V02.0" without a known format: read as plain matrices.
    fseek(mf->fp, 0L, SEEK_SET);
}

void rewindMatrices(MATFile *mf)
{
    // The seek skips the text header when there is one. The ahead bytes are dropped because the
    // seek reads them again from the file.
    fseek(mf->fp, mf->hasHeader ? (long)headerBytes : 0L, SEEK_SET);
    mf->nAhead = 0;
}

bool readHeader(MATFile *mf, Header *h)
{
    unsigned char raw[20];
    // Buffered bytes fill the front of the 20 header bytes, and only the rest comes from the file.
    const int fromAhead = mf->nAhead;
    memcpy(raw, mf->ahead, (size_t)fromAhead);
    mf->nAhead = 0;
    if (!readBytes(mf, raw + fromAhead, (size_t)(20 - fromAhead)))
        return false;
    uint32_t words[5];
    memcpy(words, raw, sizeof words);
    uint32_t type = words[0];
    // The type word is a decimal number of at most four digits. A larger value in host order is
    // tried byte-swapped, and if that is still too large the header is refused.
    if (type > 9999) {
        type = swap32(type);
        if (type > 9999)
            return false;
    }
    // The digits are format, order, precision and type. For example, 1010 gives format 1, order 0,
    // precision 1, type 0.
    h->format = (int)(type / 1000);
    h->order = (int)(type / 100 % 10);
    h->precision = (int)(type / 10 % 10);
    h->type = (int)(type % 10);
    if (h->format > 4 || h->precision > 5)
        return false;
    // Unlike the type word, the other four words are swapped by the byte order the format digit
    // names.
    if (formatIsBigEndian(h->format) != hostIsBigEndian())
        for (int i = 1; i < 5; ++i)
            words[i] = swap32(words[i]);
    const int32_t rows = (int32_t)words[1], cols = (int32_t)words[2];
    const int32_t imagf = (int32_t)words[3], namlen = (int32_t)words[4];
    // rows times columns may not pass maxElements, and the name length must be 1 to 20 bytes.
    if (rows < 0 || cols < 0 || (long)rows * (long)cols > maxElements || namlen <= 0 || namlen > 20)
        return false;
    // An empty matrix needs no data, so its nonzero dimension is bounded by the file's size
    // instead.
    if (((long)rows * (long)cols == 0) && std::max(rows, cols) > dimensionLimit(mf))
        return false;
    h->rows = rows;
    h->cols = cols;
    h->imagf = imagf != 0;
    memset(h->name, 0, sizeof h->name);
    if (!readBytes(mf, h->name, (size_t)namlen))
        return false;
    // The last byte is forced to zero, so a name of 20 bytes keeps its first 19.
    h->name[19] = '\0';
    // The digits of the matrix just read are kept on the file.
    mf->format = h->format;
    mf->order = h->order;
    mf->precision = h->precision;
    mf->imagf = h->imagf;
    return true;
}

// count must be below 64 for the shift. It is 52 or 55 here.
bool allBitsSet(uint64_t bits, int count) { return bits == ((uint64_t)1 << count) - 1; }

double signed_(bool negative, double value) { return negative ? -value : value; }

// VAX D and G: four 16-bit words, each little-endian, most significant
// word first.
uint64_t vaxBits(const unsigned char *b)
{
    // The first little-endian 16-bit word ends up in the top bits. Bytes 34 12 … give 0x1234 as
    // the most significant word.
    uint64_t bits = 0;
    for (int w = 0; w < 4; ++w)
        bits = (bits << 16) | (uint64_t)(b[2 * w] | (b[2 * w + 1] << 8));
    return bits;
}

uint32_t littleWord(const unsigned char *b)
{
    return (uint32_t)b[0] | ((uint32_t)b[1] << 8) | ((uint32_t)b[2] << 16) | ((uint32_t)b[3] << 24);
}

uint32_t bigWord(const unsigned char *b)
{
    return ((uint32_t)b[0] << 24) | ((uint32_t)b[1] << 16) | ((uint32_t)b[2] << 8) | (uint32_t)b[3];
}

double fromVaxD(const unsigned char *b)
{
    // One fixed bit pattern is read as NaN.
    if (littleWord(b) == 0x9bd3ff5eu && littleWord(b + 4) == 0x4de97a6fu)
        return NAN;
    const uint64_t bits = vaxBits(b);
    const bool negative = bits >> 63;
    const int exponent = (int)((bits >> 55) & 0xff);
    const uint64_t fraction = bits & (((uint64_t)1 << 55) - 1);
    // A zero exponent gives a signed zero whatever the fraction holds.
    if (exponent == 0)
        return signed_(negative, 0.0);
    // The top exponent with every fraction bit set is read as a signed infinity.
    if (exponent == 255 && allBitsSet(fraction, 55))
        return signed_(negative, INFINITY);
    // The value is 1.f times 2^(e - 129) against IEEE's 2^(E - 1023), so E = e + 894. The 55
    // fraction bits lose their 3 lowest to fit 52. Exponents 1 to 255 land on 895 to 1149.
    const uint64_t ieee = ((uint64_t)negative << 63) | ((uint64_t)(exponent + 894) << 52) | (fraction >> 3);
    double d;
    memcpy(&d, &ieee, 8);
    return d;
}

double fromVaxG(const unsigned char *b)
{
    if (littleWord(b) == 0xd37affebu && littleWord(b + 4) == 0xe9bd6f4du)
        return NAN;
    const uint64_t bits = vaxBits(b);
    const bool negative = bits >> 63;
    const int exponent = (int)((bits >> 52) & 0x7ff);
    const uint64_t fraction = bits & (((uint64_t)1 << 52) - 1);
    if (exponent == 0)
        return signed_(negative, 0.0);
    if (exponent == 2047 && allBitsSet(fraction, 52))
        return signed_(negative, INFINITY);
    // 0.1f times 2^(e - 1024), that is 1.f times 2^(e - 1025).
    return signed_(negative, ldexp(1.0 + (double)fraction / 4503599627370496.0, exponent - 1025));
}

double fromCray(const unsigned char *b)
{
    if (bigWord(b) == 0xdffdde9bu && bigWord(b + 4) == 0xd37a6f50u)
        return NAN;
    // The two 32-bit words are big-endian, high word first.
    const uint64_t bits = ((uint64_t)bigWord(b) << 32) | bigWord(b + 4);
    if (bits == 0)
        return 0.0;
    const bool negative = bits >> 63;
    const int exponent = (int)((bits >> 48) & 0x7fff);
    const uint64_t fraction = bits & (((uint64_t)1 << 48) - 1);
    // Exponents at or above this limit give a signed infinity, and those at or below the next give
    // a signed zero.
    if (exponent >= 17409)
        return signed_(negative, INFINITY);
    if (exponent <= 15362)
        return signed_(negative, 0.0);
    // 0.f with the leading bit explicit, times 2^(e - 16384).
    return signed_(negative, ldexp((double)fraction, exponent - 16384 - 48));
}

// Turns e raw elements, lying at the end of the e doubles of dest, into
// doubles from the start of dest (each element is taken before any
// double can overwrite it).
void widen(double *dest, long e, int format, int precision)
{
    // The loop works in place. Element i starts at byte (8 - size) * e + size * i, which is never
    // below 8 * i. Writing dest[i] therefore only covers elements already taken. With e = 3 and
    // size 4, element 1 sits at bytes 16 to 19, while dest[0] fills bytes 0 to 7.
    const int size = elementSize(precision);
    const bool swap = formatIsBigEndian(format) != hostIsBigEndian();
    // Both IEEE formats with 8-byte elements already fill dest exactly.
    if (precision == 0 && format <= 1) {
        // IEEE doubles are already in place; at most their bytes turn.
        if (swap)
            for (long i = 0; i < e; ++i) {
                uint64_t v;
                memcpy(&v, dest + i, 8);
                v = __builtin_bswap64(v);
                memcpy(dest + i, &v, 8);
            }
        return;
    }
    unsigned char *raw = (unsigned char *)dest + (8 - size) * e;
    for (long i = 0; i < e; ++i) {
        unsigned char b[8];
        memcpy(b, raw + i * size, (size_t)size);
        double value;
        if (precision == 0) {
            if (format == 2)
                value = fromVaxD(b);
            else if (format == 3)
                value = fromVaxG(b);
            else if (format == 4)
                value = fromCray(b);
            else {
                if (swap)
                    reverseBytes(b, 8);
                memcpy(&value, b, 8);
            }
        } else if (precision == 1) {
            // For single precision, only the IEEE formats are byte-swapped. Other formats are read
            // as host floats as stored.
            if (swap && format <= 1)
                reverseBytes(b, 4);
            float f;
            memcpy(&f, b, 4);
            value = f;
        } else {
            // Integers are turned to host order whenever the format's byte order differs.
            if (swap)
                reverseBytes(b, size);
            if (precision == 2) {
                int32_t v;
                memcpy(&v, b, 4);
                value = v;
            } else if (precision == 3) {
                int16_t v;
                memcpy(&v, b, 2);
                value = v;
            } else if (precision == 4) {
                uint16_t v;
                memcpy(&v, b, 2);
                value = v;
            } else {
                // Precision 5 is one unsigned byte.
                value = b[0];
            }
        }
        dest[i] = value;
    }
}

// Reads one part of e elements into a new array of doubles.
double *readPart(MATFile *mf, long e, const Header &h)
{
    // The raw bytes go to the tail of a block of e doubles, so widen can convert without a second
    // buffer. Any failure frees the block and gives null.
    double *part = (double *)malloc((size_t)e * sizeof(double));
    if (!part)
        return nullptr;
    const int size = elementSize(h.precision);
    if (!readBytes(mf, (unsigned char *)part + (8 - size) * e, (size_t)(size * e))) {
        free(part);
        return nullptr;
    }
    widen(part, e, h.format, h.precision);
    return part;
}

// Stored row after row: element (i, j) at i * n + j, into column order.
bool transpose(double *part, long m, long n)
{
    // Row after row: element (i, j) of an m by n matrix at part[i * n + j] moves to copy[i + j *
    // m]. With m = 2, n = 3, part[3] (row 1, column 0) becomes copy[1].
    double *copy = (double *)malloc((size_t)(m * n) * sizeof(double));
    if (!copy)
        return false;
    for (long i = 0; i < m; ++i)
        for (long j = 0; j < n; ++j)
            copy[i + j * m] = part[i * n + j];
    memcpy(part, copy, (size_t)(m * n) * sizeof(double));
    free(copy);
    return true;
}

bool wholeIndex(double x, long limit, long *out)
{
    // Only whole numbers from 1 to limit pass. NaN fails the range test.
    if (!(x >= 1.0 && x <= (double)limit) || x != floor(x))
        return false;
    *out = (long)x;
    return true;
}

// Rows of (row, column, real[, imaginary]) with 1-based indices into
// compressed columns; entries that are zero are left out, repeated
// positions are added up.
bool tripletsToSparse(Matrix *mx, long limit)
{
    const long rows = mx->m;
    if (mx->n < 3)
        return false;
    const double *t = mx->pr;
    // Column 0 holds rows, column 1 columns, column 2 real values. The imaginary value is column 3
    // when present, otherwise the imaginary part of column 2.
    const bool complexValues = mx->n >= 4 || mx->pi;
    auto imagOf = [&](long k) {
        if (mx->n >= 4)
            return t[k + 3 * rows];
        return mx->pi ? mx->pi[k + 2 * rows] : 0.0;
    };
    // Each entry is keyed by (column, row) plus the triplet's position, so sorting groups columns
    // and repeated positions keep the file order.
    std::vector<std::pair<std::pair<long, long>, long>> entries;
    long m = 0, n = 0;
    for (long k = 0; k < rows; ++k) {
        long i, j;
        if (!wholeIndex(t[k], limit, &i) || !wholeIndex(t[k + rows], limit, &j))
            return false;
        m = std::max(m, i);
        n = std::max(n, j);
        if (t[k + 2 * rows] != 0.0 || imagOf(k) != 0.0)
            entries.push_back({{j, i}, k});
    }
    std::sort(entries.begin(), entries.end());
    // At least one cell is allocated, so an all-zero matrix still gets arrays.
    const size_t cells = entries.empty() ? 1 : entries.size();
    int *jc = (int *)calloc((size_t)n + 1, sizeof(int));
    int *ir = (int *)calloc(cells, sizeof(int));
    double *pr = (double *)calloc(cells, sizeof(double));
    double *pi = complexValues ? (double *)calloc(cells, sizeof(double)) : nullptr;
    if (!jc || !ir || !pr || (complexValues && !pi)) {
        free(jc);
        free(ir);
        free(pr);
        free(pi);
        return false;
    }
    int nz = 0;
    long column = 1;
    for (size_t e = 0; e < entries.size(); ++e) {
        // Trace for triplets (2,1,5), (2,1,3), (1,2,0): both entries fall at column 1, row 2 and
        // sum to 8, and the zero is left out. The result is n = 2, jc {0,1,1}, ir {1}, pr {8}.
        const long j = entries[e].first.first, i = entries[e].first.second, k = entries[e].second;
        // Every column up to j, including empty ones, starts at the current count.
        while (column <= j)
            jc[column++ - 1] = nz;
        // A position already stored last in this column is summed into that cell, not stored
        // again.
        if (nz > jc[j - 1] && ir[nz - 1] == i - 1) {
            pr[nz - 1] += t[k + 2 * rows];
            if (pi)
                pi[nz - 1] += imagOf(k);
            continue;
        }
        ir[nz] = (int)(i - 1);
        pr[nz] = t[k + 2 * rows];
        if (pi)
            pi[nz] = imagOf(k);
        ++nz;
    }
    // The remaining columns and the end mark n + 1 all get the final count.
    while (column <= n + 1)
        jc[column++ - 1] = nz;
    // The triplet arrays are freed and the matrix takes the new compressed arrays. Its dimensions
    // become the largest row and column index seen.
    free(mx->pr);
    free(mx->pi);
    mx->pr = pr;
    mx->pi = pi;
    mx->ir = ir;
    mx->jc = jc;
    mx->nzmax = (int)cells;
    mx->m = (int)m;
    mx->n = (int)n;
    mx->storage = mxSPARSE;
    return true;
}

Matrix *readMatrix(MATFile *mf)
{
    Header h;
    if (!readHeader(mf, &h))
        return nullptr;
    const long e = h.rows * h.cols;
    // Both parts are checked against the bytes left before anything is allocated.
    const long partBytes = e * elementSize(h.precision);
    const long remaining = remainingBytes(mf);
    if (remaining < 0 || partBytes * (h.imagf ? 2 : 1) > remaining)
        return nullptr;

    Matrix *mx = (Matrix *)calloc(1, sizeof(Matrix));
    if (!mx)
        return nullptr;
    memcpy(mx->name, h.name, sizeof mx->name);
    mx->m = (int)h.rows;
    mx->n = (int)h.cols;
    // Type digit 1 marks text and 2 marks sparse triplets. Any other digit is read as full.
    mx->storage = h.type == 2 ? mxSPARSE_TRIPLETS : mxFULL;
    mx->isText = h.type == 1;
    // An empty matrix gets no arrays, and a failure in any step frees the whole matrix.
    if (e > 0) {
        mx->pr = readPart(mf, e, h);
        bool ok = mx->pr != nullptr;
        if (ok && h.imagf) {
            mx->pi = readPart(mf, e, h);
            ok = mx->pi != nullptr;
        }
        if (ok && h.order != 0) {
            ok = transpose(mx->pr, h.rows, h.cols);
            if (ok && mx->pi)
                ok = transpose(mx->pi, h.rows, h.cols);
        }
        if (!ok) {
            mxFreeMatrix(mx);
            return nullptr;
        }
    }
    // The limit bounds the indices a triplet may name.
    if (mx->storage == mxSPARSE_TRIPLETS && !tripletsToSparse(mx, dimensionLimit(mf))) {
        mxFreeMatrix(mx);
        return nullptr;
    }
    return mx;
}

} // namespace

MATFile *matOpen(const char *filename, const char *mode)
{
    if (!filename || !mode || !*mode)
        return nullptr;
    // "r" opens for reading. "w" removes the file first, then opens it for appending, which
    // creates it. Any other first letter appends and keeps the contents.
    const char *how = "a+b";
    if (mode[0] == 'r')
        how = "rb";
    else if (mode[0] == 'w')
        unlink(filename);
    FILE *fp = fopen(filename, how);
    if (!fp)
        return nullptr;
    MATFile *mf = (MATFile *)calloc(1, sizeof(MATFile));
    char *name = strdup(filename);
    if (!mf || !name) {
        free(mf);
        free(name);
        fclose(fp);
        return nullptr;
    }
    mf->fname = name;
    mf->fp = fp;
    mf->writing = mode[0] != 'r';
    // An empty file opened for writing or update would get a text header
    // only with a non-zero write version, which is zero.
    if (mode[0] != 'w') {
        fseek(fp, 0L, SEEK_SET);
        checkTextHeader(mf);
    }
    return mf;
}

int matClose(MATFile *mf)
{
    if (!mf)
        return EOF;
    int result = 0;
    // The standard streams are never closed. The result is fclose's, or 0 for those streams.
    if (mf->fp && mf->fp != stdin && mf->fp != stdout)
        result = fclose(mf->fp);
    free(mf->fname);
    free(mf);
    return result;
}

Matrix *matGetNextMatrix(MATFile *mf)
{
    if (!mf || !mf->fp)
        return nullptr;
    // Reads the matrix at the current position. Null marks the end of the file or a header or data
    // that fails its checks.
    return readMatrix(mf);
}

Matrix *matGetMatrix(MATFile *mf, const char *name)
{
    if (!mf || !mf->fp || !name)
        return nullptr;
    // Each search starts from the first matrix. After rewinding, nothing is ahead, so ftell gives
    // each header's true start.
    rewindMatrices(mf);
    for (;;) {
        const long start = ftell(mf->fp);
        Header h;
        if (!readHeader(mf, &h))
            return nullptr;
        if (strcmp(h.name, name) == 0) {
            // The stream goes back to the header's start, because readMatrix reads the header
            // again.
            fseek(mf->fp, start, SEEK_SET);
            return readMatrix(mf);
        }
        const long skip = h.rows * h.cols * elementSize(h.precision) * (h.imagf ? 2 : 1);
        const long remaining = remainingBytes(mf);
        if (remaining < 0 || skip > remaining || fseek(mf->fp, skip, SEEK_CUR) != 0) {
            // On a failed skip the stream goes to the end, so a following matGetNextMatrix finds
            // nothing.
            fseek(mf->fp, 0L, SEEK_END);
            return nullptr;
        }
    }
}
