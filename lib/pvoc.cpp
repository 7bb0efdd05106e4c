/*
 * Reads and writes phase-vocoder files: a header of fixed 32-bit words and info text, headBsize
 * bytes in all, then dataBsize bytes of float words, with the words big-endian on disk. Readers
 * check the magic and the sizes, turn the fixed words and the data to host order, and hand back
 * one block in which PVDataPtr finds the data at headBsize. Writers swap copies, so the caller's
 * block stays in host order. PVOpenWrHdr and PVCloseWrHdr write the header before and after the
 * data is streamed, and the second fills in an unknown size.
 */
#include "pvoc.h"

#include "genutils.h"

#include <misc/byteorder.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

const char *PVProgName = nullptr;

namespace {

// Only these fixed words change byte order; the info text after them is kept as bytes.
const int fixedWords = PV_FIXED_BYTES / 4;

// Uses fstat, so the stream's position is left where it is.
long fileLength(FILE *file)
{
    struct stat st;
    if (fstat(fileno(file), &st) != 0)
        return -1;
    return (long)st.st_size;
}

// Writes count host-order words as big-endian ones.
bool writeBigEndian(FILE *file, const void *words, size_t count)
{
    // Works through a copy of at most 4096 words at a time, so the caller's data stays in host
    // order; 10000 words go out as 4096, 4096 and 1808.
    unsigned char chunk[16384];
    const unsigned char *p = (const unsigned char *)words;
    while (count > 0) {
        size_t n = count < sizeof chunk / 4 ? count : sizeof chunk / 4;
        memcpy(chunk, p, n * 4);
        qvByteOrder::bigEndianWords(chunk, n);
        if (fwrite(chunk, 4, n, file) != n)
            return false;
        p += n * 4;
        count -= n;
    }
    return true;
}

} // namespace

const char *PVErrMsg(long code)
{
    switch (code) {
    case PVE_OK: return "No PV error";
    case PVE_NOPEN: return "Cannot open PV file";
    case PVE_NPV: return "Object/file not PVOC";
    case PVE_MALLOC: return "No memory for PVOC";
    case PVE_RDERR: return "Error reading PVOC file";
    case PVE_WRERR: return "Error writing PVOC file";
    }
    // Unknown codes are formatted into one static buffer, which the next unknown code overwrites.
    static char text[40];
    char number[8];
    snprintf(number, sizeof number, "%ld", code);
    snprintf(text, sizeof text, "Unspecified error : %s", number);
    return text;
}

void PVDie(long code, const char *text)
{
    // Falls back to glibc's short invocation name when no program name was set.
    const char *name = PVProgName ? PVProgName : program_invocation_short_name;
    if (text && *text)
        fprintf(stderr, "%s: error: %s (%s)\n", name, PVErrMsg(code), text);
    else
        fprintf(stderr, "%s: error: %s\n", name, PVErrMsg(code));
    exit(1);
}

long PVReadHdr(FILE *file, PVSTRUCT *header)
{
    if (fseek(file, 0L, SEEK_SET) != 0)
        return PVE_RDERR;
    long got = (long)fread(header, 1, PV_HEADER_BYTES, file);
    if (got < PV_HEADER_BYTES) {
        fprintf(stderr, "PVRdH: wanted %ld got %ld\n", (long)PV_HEADER_BYTES, got);
        return PVE_RDERR;
    }
    qvByteOrder::bigEndianWords(header, fixedWords);
    // A headBsize below PV_HEADER_BYTES would claim a header shorter than the bytes just read.
    if (header->magic != PV_MAGIC || header->headBsize < PV_HEADER_BYTES)
        return PVE_NPV;
    return PVE_OK;
}

FILE *PVOpenAllocRdHdr(const char *path, PVSTRUCT **header)
{
    return PVOpenAllocRdHdr(path, header, nullptr);
}

FILE *PVOpenAllocRdHdr(const char *path, PVSTRUCT **header, const char **reason)
{
    const char *why = nullptr;
    *header = nullptr;
    FILE *file = fopen(path, "rb");
    if (!file) {
        if (reason)
            *reason = strerror(errno);
        return nullptr;
    }
    PVSTRUCT fixed;
    const long code = PVReadHdr(file, &fixed);
    // Each check gives the reason text, and a header that claims more bytes than the file holds is
    // refused before a block is allocated for it.
    if (code == PVE_RDERR)
        why = "shorter than a phase-vocoder header";
    else if (code != PVE_OK)
        why = "not a phase-vocoder file";
    else if (fixed.headBsize > fileLength(file))
        why = "its header runs past the end of the file";
    if (why) {
        if (reason)
            *reason = why;
        fclose(file);
        return nullptr;
    }
    // One byte more than the header keeps the info text terminated.
    char *block = (char *)Mymalloc(fixed.headBsize + 1, 1, "PVOpenAllocRdHdr");
    // The fixed part arrives already in host order; the rest of the header is read as it stands.
    memcpy(block, &fixed, PV_HEADER_BYTES);
    const size_t rest = (size_t)fixed.headBsize - PV_HEADER_BYTES;
    if (fread(block + PV_HEADER_BYTES, 1, rest, file) != rest) {
        if (reason)
            *reason = "its header cannot be read";
        Myfree(block);
        fclose(file);
        return nullptr;
    }
    *header = (PVSTRUCT *)block;
    return file;
}

long PVAlloc(PVSTRUCT **header, long dataBsize, long infoBsize)
{
    *header = nullptr;
    // Both sizes must fit the header's 32-bit fields.
    if (dataBsize < -1 || dataBsize > INT32_MAX)
        return PVE_MALLOC;
    // Sizes below 4 are raised to 4, then rounded up to whole words, so 5 becomes 8 and the data
    // after the header stays word-aligned.
    if (infoBsize < 4)
        infoBsize = 4;
    if (infoBsize > 0x7fffff00L - PV_FIXED_BYTES)
        return PVE_MALLOC;
    infoBsize = (infoBsize + 3) / 4 * 4;
    // A dataBsize of 0 or -1 reserves no room for data, but it is kept in the header for
    // PVCloseWrHdr to fill in.
    const long data = dataBsize > 0 ? dataBsize : 0;
    PVSTRUCT *block = (PVSTRUCT *)calloc((size_t)(PV_FIXED_BYTES + infoBsize + data + 1), 1);
    if (!block)
        return PVE_MALLOC;
    block->magic = PV_MAGIC;
    block->headBsize = (int32_t)(PV_FIXED_BYTES + infoBsize);
    block->dataBsize = (int32_t)dataBsize;
    *header = block;
    return PVE_OK;
}

void PVFree(PVSTRUCT *header) { free(header); }

float *PVDataPtr(PVSTRUCT *header) { return (float *)((char *)header + header->headBsize); }

long PVWriteHdr(FILE *file, PVSTRUCT *header)
{
    if (header->magic != PV_MAGIC)
        return PVE_NPV;
    if (fseek(file, 0L, SEEK_SET) != 0)
        return PVE_RDERR;
    PVSTRUCT fixed;
    // PV_FIXED_BYTES go out from the swapped copy, and the rest of headBsize goes out from the
    // caller's info text.
    memcpy(&fixed, header, PV_HEADER_BYTES);
    qvByteOrder::bigEndianWords(&fixed, fixedWords);
    if (fwrite(&fixed, 1, PV_FIXED_BYTES, file) != PV_FIXED_BYTES)
        return PVE_WRERR;
    const size_t rest = (size_t)header->headBsize - PV_FIXED_BYTES;
    if (fwrite(header->info, 1, rest, file) != rest)
        return PVE_WRERR;
    return PVE_OK;
}

FILE *PVOpenWrHdr(const char *path, PVSTRUCT *header)
{
    FILE *file = fopen(path, "w+b");
    if (!file)
        return nullptr;
    if (PVWriteHdr(file, header) != PVE_OK) {
        fclose(file);
        return nullptr;
    }
    return file;
}

long PVCloseWrHdr(FILE *file, PVSTRUCT *header)
{
    // The stream must stand at the end of the data: at position 1536 with a 512-byte header, the
    // size becomes 1024.
    if (header->dataBsize == 0 || header->dataBsize == -1)
        header->dataBsize = (int32_t)(ftell(file) - header->headBsize);
    long code = PVWriteHdr(file, header);
    // Buffered writes can fail only on closing, so a failing fclose turns success into PVE_WRERR
    // and keeps any earlier code.
    if (fclose(file) != 0 && code == PVE_OK)
        code = PVE_WRERR;
    return code;
}

long PVWriteFile(const char *path, PVSTRUCT *header)
{
    FILE *file = fopen(path, "wb");
    if (!file)
        return PVE_NOPEN;
    long code = PVWriteHdr(file, header);
    if (code == PVE_OK && header->dataBsize > 0 &&
        !writeBigEndian(file, PVDataPtr(header), (size_t)header->dataBsize / 4))
        code = PVE_WRERR;
    if (fclose(file) != 0 && code == PVE_OK)
        code = PVE_WRERR;
    return code;
}

long PVReadFile(const char *path, PVSTRUCT **header)
{
    *header = nullptr;
    PVSTRUCT *head = nullptr;
    // Every failure to open, whatever its reason, is reported as PVE_NOPEN.
    FILE *file = PVOpenAllocRdHdr(path, &head);
    if (!file)
        return PVE_NOPEN;
    const long length = fileLength(file);
    // A negative size means the rest of the file, so a 4608-byte file with a 512-byte header
    // yields 4096 bytes.
    long wanted = head->dataBsize >= 0 ? head->dataBsize : length - head->headBsize;
    const long available = length - head->headBsize;
    if (wanted > available) {
        // The block is never larger than the file can fill.
        fprintf(stderr, "PVRead: wanted %ld got %ld\n", wanted, available);
        Myfree(head);
        fclose(file);
        return PVE_RDERR;
    }
    // The header moves into a larger block, so header and data come back together for PVFree to
    // release.
    char *block = (char *)calloc((size_t)(head->headBsize + wanted + 1), 1);
    if (!block) {
        Myfree(head);
        fclose(file);
        return PVE_MALLOC;
    }
    memcpy(block, head, (size_t)head->headBsize);
    Myfree(head);
    PVSTRUCT *whole = (PVSTRUCT *)block;
    long got = (long)fread(block + whole->headBsize, 1, (size_t)wanted, file);
    fclose(file);
    if (got < wanted) {
        fprintf(stderr, "PVRead: wanted %ld got %ld\n", wanted, got);
        free(block);
        return PVE_RDERR;
    }
    // The size stored is the one actually read, which replaces a negative size.
    whole->dataBsize = (int32_t)wanted;
    qvByteOrder::bigEndianWords(block + whole->headBsize, (size_t)wanted / 4);
    *header = whole;
    return PVE_OK;
}
