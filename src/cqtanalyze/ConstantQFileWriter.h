// Writes a constant-Q analysis into an analysis file (".aqt"): the
// container header through the container routines, then each octave's
// frames at their places in the file (frame j of octave o is file frame
// 2^(o+1) j + 2^o - 1; the frames of no octave stay zero). The file is
// made under a temporary name beside the target and renamed when
// complete, so a failed run leaves no file and spoils none that was there.
#ifndef QV_CONSTANT_Q_FILE_WRITER_H
#define QV_CONSTANT_Q_FILE_WRITER_H

#include <cstdio>
#include <string>
#include <vector>

class ConstantQAnalyzer;
struct pvstruct;

class ConstantQFileWriter {
  public:
    ConstantQFileWriter() = default;
    ~ConstantQFileWriter();
    ConstantQFileWriter(const ConstantQFileWriter &) = delete;
    ConstantQFileWriter &operator=(const ConstantQFileWriter &) = delete;

    // Frames the container can hold for this analysis: its data size is
    // a 32-bit number.
    static long maxFrames(const ConstantQAnalyzer &analyzer);

    // Makes the temporary file with the header of an analysis of
    // fileFrames frames; false with the reason when it cannot.
    bool open(const std::string &path, const ConstantQAnalyzer &analyzer, long fileFrames);
    bool write(int octave, long index, const float *cells);
    // Rewrites the header, closes and renames the file into place.
    bool commit();
    // Removes the temporary file.
    void abandon();

    // Why the last call failed.
    const std::string &error() const { return why; }
    // Path of the temporary file while one is open.
    const std::string &partialPath() const { return partial; }

    // The temporary file of the writer that has one open ("" otherwise),
    // for a signal handler to remove.
    static const char *activePartial();
    // Handlers of SIGINT, SIGTERM and SIGHUP that remove it and then end
    // the process as the signal would.
    static void removePartialOnSignals();

  private:
    bool fail(const std::string &what, int errorNumber);

    std::string target, partial, why;
    FILE *file = nullptr;
    pvstruct *header = nullptr;
    int bins = 0;
    long frames = 0;
    std::vector<unsigned char> frameBytes;
    unsigned char *mapping = nullptr; // the whole file, where it is mapped
    size_t mappedLength = 0;
};

#endif
