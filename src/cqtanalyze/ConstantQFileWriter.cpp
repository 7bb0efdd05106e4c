/*
 * Builds an analysis file under a temporary name and renames it over the target once it is
 * complete. open fills the container header from the analyzer's settings, creates the temporary
 * file beside the target, reserves its whole length, and maps it when the blocks were truly
 * reserved. write puts each octave's frame at its interleaved file frame in big-endian order,
 * through the mapping or with pwrite. commit flushes, rewrites the header and renames. abandon,
 * also reached through fail and the destructor, unmaps, closes and unlinks the temporary file, and
 * the static buffer active lets signal handlers unlink that same file.
 */
#include "ConstantQFileWriter.h"

#include "ConstantQAnalyzer.h"

#include "partialfile.h"
#include "readaqt.h"

#include <misc/byteorder.h>

#include <cerrno>
#include <csignal>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Bytes asked for the header's info area; maxFrames counts them as well as PVAlloc, so the two
// must stay in step.
const long INFO_BYTES = 64;

// The open writer's temporary file, where a signal handler can read it.
char active[PATH_MAX + 32] = "";

// Uses only unlink, signal and raise on a fixed buffer, with no allocation; restoring SIG_DFL
// before raise makes the process end with the signal's own status.
void removeAndDie(int signalNumber)
{
    if (active[0] != '\0')
        unlink(active);
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

} // namespace

const char *ConstantQFileWriter::activePartial() { return active; }

void ConstantQFileWriter::removePartialOnSignals()
{
    for (int s : {SIGINT, SIGTERM, SIGHUP})
        signal(s, removeAndDie);
}

ConstantQFileWriter::~ConstantQFileWriter() { abandon(); }

long ConstantQFileWriter::maxFrames(const ConstantQAnalyzer &analyzer)
{
    // A bin is a 4-byte magnitude and a 4-byte phase, so a frame takes 8 bytes a bin; with 24 bins
    // that is 192 bytes, or just under 11.2 million frames below INT32_MAX.
    return (INT32_MAX - PV_FIXED_BYTES - INFO_BYTES) / (8L * analyzer.binsPerOctave());
}

bool ConstantQFileWriter::fail(const std::string &what, int errorNumber)
{
    // The errno text is appended only for a nonzero number; abandon then removes whatever open had
    // made, so a failed writer holds no file.
    why = what + (errorNumber != 0 ? std::string(": ") + std::strerror(errorNumber) : std::string());
    abandon();
    return false;
}

bool ConstantQFileWriter::open(const std::string &path, const ConstantQAnalyzer &analyzer,
                               long fileFrames)
{
    // Any earlier temporary file is dropped first, so one writer can be opened again.
    abandon();
    target = path;
    bins = analyzer.binsPerOctave();
    frames = fileFrames;
    if (fileFrames < 1 || fileFrames > maxFrames(analyzer))
        return fail("the analysis would take " + std::to_string(fileFrames) + " frames of " +
                        std::to_string(bins) + " bins, more than the file can hold",
                    0);
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return fail("cannot write", EISDIR);

    if (!makePartialFile(path, partial))
        return fail("cannot write", errno);
    if (partial.size() < sizeof active)
        std::strcpy(active, partial.c_str());

    if (PVAlloc(&header, -1, INFO_BYTES) != PVE_OK)
        return fail("no memory for the header", 0);
    CQTINFO *cqi = NewCQTInfo("cqtanalyze");
    cqi->nBins = bins;
    cqi->nOcts = analyzer.octaves();
    cqi->qFactor = (float)analyzer.q();
    cqi->kernLen = analyzer.kernelLength();
    cqi->hopSize = analyzer.hop();
    // The top bin as a fraction of the Nyquist frequency: 15000 Hz at a rate of 44100 gives about
    // 0.68.
    cqi->guardBand = (float)(analyzer.maxHz() / (analyzer.rate() / 2.0));
    cqi->totalFrames = fileFrames;
    header->samplingRate = (float)analyzer.rate();
    header->channels = 1;
    EncodeCQTPV(cqi, header);
    FreeCQTInfo(cqi);

    file = PVOpenWrHdr(partial.c_str(), header);
    // fflush pushes the buffered header out before posix_fallocate and mmap work on the descriptor
    // itself.
    if (!file || fflush(file) != 0)
        return fail("cannot write", errno != 0 ? errno : EIO);
    // The whole length at once: a disk too small says so now, and the
    // frames that belong to no octave read as zeros.
    const off_t length = (off_t)header->headBsize + (off_t)8 * bins * fileFrames;
    // posix_fallocate returns its error rather than setting errno; on EOPNOTSUPP or EINVAL,
    // ftruncate only sets the length, reserved stays false and the file is not mapped.
    int r = posix_fallocate(fileno(file), 0, length);
    const bool reserved = r == 0;
    if (r == EOPNOTSUPP || r == EINVAL)
        r = ftruncate(fileno(file), length) == 0 ? 0 : errno;
    if (r != 0)
        return fail("cannot write", r);
    frameBytes.resize((size_t)bins * 8);
    // Frames go straight into the file's pages where its blocks are
    // reserved (a full disk could not strike later); one write each
    // otherwise.
    if (reserved) {
        void *m = mmap(nullptr, (size_t)length, PROT_READ | PROT_WRITE, MAP_SHARED, fileno(file), 0);
        if (m != MAP_FAILED) {
            mapping = (unsigned char *)m;
            mappedLength = (size_t)length;
        }
    }
    return true;
}

bool ConstantQFileWriter::write(int octave, long index, const float *cells)
{
    if (!file)
        return false;
    // File frame of octave frame j: 2^(o+1) j + 2^o - 1. Octave 0 takes 0, 2, 4…, octave 1 takes
    // 1, 5, 9…, and octave 2 frame 3 is 24 + 4 - 1 = 27, so no two octaves share a frame.
    const long k = (index << (octave + 1)) + (1L << octave) - 1;
    if (index < 0 || k >= frames)
        return fail("frame " + std::to_string(index) + " of octave " + std::to_string(octave) +
                        " lies beyond the file",
                    0);
    const off_t at = (off_t)header->headBsize + (off_t)k * (off_t)frameBytes.size();
    if (mapping) {
        std::memcpy(mapping + at, cells, frameBytes.size());
        // The bytes are swapped in the copy, either in the mapped page or in frameBytes, so the
        // analyzer's cells are left as they were.
        qvByteOrder::bigEndianWords(mapping + at, (size_t)bins * 2);
        return true;
    }
    std::memcpy(frameBytes.data(), cells, frameBytes.size());
    qvByteOrder::bigEndianWords(frameBytes.data(), (size_t)bins * 2);
    const ssize_t n = pwrite(fileno(file), frameBytes.data(), frameBytes.size(), at);
    // A short write that sets no errno is reported as a full disk.
    if (n != (ssize_t)frameBytes.size())
        return fail("cannot write", n < 0 ? errno : ENOSPC);
    return true;
}

bool ConstantQFileWriter::commit()
{
    if (!file)
        return false;
    if (mapping) {
        // msync comes before munmap so that errors writing the pages show here; the mapping is
        // released even when msync fails.
        const int r = msync(mapping, mappedLength, MS_SYNC) == 0 ? 0 : errno;
        munmap(mapping, mappedLength);
        mapping = nullptr;
        if (r != 0)
            return fail("cannot write", r);
    }
    // file is cleared before the result is checked, so the abandon that fail runs does not close
    // it a second time.
    const long code = PVCloseWrHdr(file, header);
    file = nullptr;
    if (code != PVE_OK)
        return fail(std::string("cannot write: ") + PVErrMsg(code), 0);
    if (std::rename(partial.c_str(), target.c_str()) != 0)
        return fail("cannot write", errno);
    // With active and partial emptied, a later abandon (the destructor's) unlinks nothing, and the
    // renamed file stays in place.
    active[0] = '\0';
    partial.clear();
    PVFree(header);
    header = nullptr;
    return true;
}

void ConstantQFileWriter::abandon()
{
    if (mapping)
        munmap(mapping, mappedLength);
    mapping = nullptr;
    if (file)
        fclose(file);
    file = nullptr;
    if (!partial.empty()) {
        active[0] = '\0';
        unlink(partial.c_str());
    }
    partial.clear();
    PVFree(header);
    header = nullptr;
}
