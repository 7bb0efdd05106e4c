// Writes the seed inputs of the fuzz targets, one directory a target under
// the directory given, from the fixtures the tests make, and the
// dictionary of the scene target: every node and engine type the reader
// knows with its fields.
//
// make_fuzz_seeds <output directory> <source directory>
#include "AnalysisFixture.h"
#include "SoundFiles.h"

#include <nodes/qvSuite.h>

#include <Inventor/SoDB.h>
#include <Inventor/SoLists.h>
#include <Inventor/engines/SoEngine.h>
#include <Inventor/engines/SoOutputData.h>
#include <Inventor/fields/SoFieldData.h>
#include <Inventor/nodes/SoNode.h>

#include <sndfile.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <fcntl.h>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

typedef std::vector<unsigned char> Bytes;

// The root of the seed tree. save writes each target's seeds under outDir/target.
std::string outDir;
// Set by any write that fails. The remaining seeds are still written, and main then exits with
// status 1.
bool failed = false;

// Creates the target directory on demand. This overload of create_directories throws on failure
// rather than setting failed.
void save(const std::string &target, const std::string &name, const Bytes &bytes)
{
    const fs::path dir = fs::path(outDir) / target;
    fs::create_directories(dir);
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out.write((const char *)bytes.data(), (std::streamsize)bytes.size());
    if (!out) {
        std::fprintf(stderr, "make_fuzz_seeds: cannot write %s\n", (dir / name).c_str());
        failed = true;
    }
}

void saveText(const std::string &target, const std::string &name, const std::string &text)
{
    save(target, name, Bytes(text.begin(), text.end()));
}

// Reads the whole file. A path that cannot be opened gives an empty vector, not an error.
Bytes slurp(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Level 4 MAT-files: a 20-byte header in the byte order of the number
// format, the name, then the real and imaginary parts.
struct MatWriter {
    Bytes b;
    // Chooses the byte order of word and wide. matrix resets it from each matrix's type, so one
    // writer can hold matrices in different orders.
    bool big = false;

    // Writes the low size bytes of v, most significant first when big. Example: word(0x0102, 2)
    // gives 02 01 when little-endian and 01 02 when big-endian.
    void word(uint32_t v, int size)
    {
        for (int i = 0; i < size; ++i)
            b.push_back((unsigned char)(v >> (big ? 8 * (size - 1 - i) : 8 * i)));
    }
    void wide(uint64_t v)
    {
        for (int i = 0; i < 8; ++i)
            b.push_back((unsigned char)(v >> (big ? 8 * (7 - i) : 8 * i)));
    }
    // type = 1000 format + 100 order + 10 precision + kind.
    void matrix(int type, int m, int n, const char *name, const std::vector<double> &re,
                const std::vector<double> &im = {})
    {
        // Example: type 1010 gives format 1, which is big-endian here, and precision 1 (float).
        // Type 20 gives format 0 (little-endian) and precision 2. The order and kind digits are
        // written in the type word but change nothing in how the writer lays out bytes.
        const int format = type / 1000, precision = type / 10 % 10;
        big = format == 1;
        word((uint32_t)type, 4);
        word((uint32_t)m, 4);
        word((uint32_t)n, 4);
        // The fourth header word is the imaginary flag, 1 only when imaginary parts are given.
        word(im.empty() ? 0u : 1u, 4);
        // The name length counts the terminating zero, and the next line writes that zero too.
        word((uint32_t)strlen(name) + 1, 4);
        b.insert(b.end(), name, name + strlen(name) + 1);
        // All real parts come first, then all imaginary parts, each in the matrix's precision and
        // byte order.
        for (const std::vector<double> *part : {&re, &im})
            for (double v : *part)
                element(v, precision);
    }
    void element(double v, int precision)
    {
        // Precision codes as handled here: 0 is an 8-byte double, 1 a 4-byte float, 2 a 32-bit
        // signed integer, 3 and 4 both 16 bits, and any other code one byte.
        switch (precision) {
        case 0: {
            uint64_t bits;
            memcpy(&bits, &v, 8);
            wide(bits);
            break;
        }
        case 1: {
            float f = (float)v;
            uint32_t bits;
            memcpy(&bits, &f, 4);
            word(bits, 4);
            break;
        }
        case 2:
            // Goes through int32_t so that a negative value keeps its two's-complement bits in the
            // unsigned word.
            word((uint32_t)(int32_t)v, 4);
            break;
        case 3:
        case 4:
            word((uint32_t)(uint16_t)(int)v, 2);
            break;
        default:
            b.push_back((unsigned char)(int)v);
        }
    }
};

void matSeeds(const std::string &target)
{
    const std::vector<double> spec = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // Covers doubles and floats in both byte orders (0, 1000, 10, 1010), the integer and byte
    // precisions (20 to 50), and 100, which sets only the order digit.
    for (int type : {0, 1000, 10, 1010, 20, 30, 40, 50, 100}) {
        MatWriter w;
        w.matrix(type, 3, 4, "spec", spec);
        // The interval is 0.5 for types 0, 1000 and 100 (type % 100 == 0) and 1.0 for the rest, so
        // not every seed has the same interval.
        w.matrix(type, 1, 1, "Interval", {type % 100 == 0 ? 0.5 : 1.0});
        w.matrix(type, 1, 1, "SampleFreq", {8000});
        save(target, "full" + std::to_string(type) + ".mat", w.b);
    }
    MatWriter complexValues;
    complexValues.matrix(0, 2, 2, "spec", {1, 2, 3, 4}, {0.5, -0.5, 0, 1});
    save(target, "complex.mat", complexValues.b);
    MatWriter text;
    // Kind 1, which marks a text matrix in the level 4 layout. The values are the character codes,
    // one row of five.
    text.matrix(1, 1, 5, "label", {'h', 'e', 'l', 'l', 'o'});
    text.matrix(0, 2, 3, "spec", {1, 2, 3, 4, 5, 6});
    save(target, "text.mat", text.b);
    // Rows of (row, column, value), 1-based.
    MatWriter sparse;
    // Kind 2 (sparse). As 3 by 3 stored column after column, the columns are rows 1,2,3, then
    // columns 1,3,3, then values 5,7,0, which gives the triples (1,1,5), (2,3,7) and (3,3,0).
    sparse.matrix(2, 3, 3, "spec", {1, 2, 3, 1, 3, 3, 5, 7, 0});
    save(target, "sparse.mat", sparse.b);
    MatWriter sparseComplex;
    // 2 by 4 with a fourth column for the imaginary part. The columns are rows 1,2, then columns
    // 2,1, then real parts 3,4, then imaginary parts 1,0.
    sparseComplex.matrix(2, 2, 4, "spec", {1, 2, 2, 1, 3, 4, 1, 0});
    save(target, "sparsecomplex.mat", sparseComplex.b);
    MatWriter empty;
    // A 0 by 0 matrix gets a header and a name but no values. A normal matrix follows it in the
    // same file.
    empty.matrix(0, 0, 0, "spec", {});
    empty.matrix(0, 1, 1, "SampleFreq", {100});
    save(target, "empty.mat", empty.b);
    // Other machines' doubles: VAX D, VAX G and Cray words of 1.0.
    const struct {
        int type;
        Bytes one;
    } machines[] = {{2000, {0x80, 0x40, 0, 0, 0, 0, 0, 0}},
                    {3000, {0x10, 0x40, 0, 0, 0, 0, 0, 0}},
                    {4000, {0x40, 0x01, 0x80, 0, 0, 0, 0, 0}}};
    for (const auto &m : machines) {
        MatWriter w;
        // Only the header and name are written here, with no values. The table's bytes are
        // appended raw, twice, as the 2 by 1 values. Since big is true only for format 1, the
        // headers of formats 2 to 4 come out little-endian.
        w.matrix(m.type, 2, 1, "spec", {});
        for (int i = 0; i < 2; ++i)
            w.b.insert(w.b.end(), m.one.begin(), m.one.end());
        save(target, "machine" + std::to_string(m.type) + ".mat", w.b);
    }
    MatWriter headed;
    const std::string head = "MAT-file V02.0 (ieee-le)";
    // A text header sits in front of the first matrix, because matrix appends after whatever b
    // already holds.
    headed.b.assign(head.begin(), head.end());
    headed.matrix(0, 2, 2, "spec", {1, 2, 3, 4});
    save(target, "textheader.mat", headed.b);
}

// Most significant byte first. Example: 0x01020304 gives 01 02 03 04.
void putBigEndian(Bytes &out, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        out.push_back((unsigned char)(v >> s));
}

void putBigEndian(Bytes &out, float f)
{
    // The float's bit pattern is copied, not converted, and written big-endian.
    uint32_t v;
    memcpy(&v, &f, 4);
    putBigEndian(out, v);
}

// distx, disty, distz, sizex, sizey, the scales, then (magnitude, phase)
// cells row after row.
Bytes gridBytes(const std::vector<float> &x, const std::vector<float> &y)
{
    Bytes b;
    putBigEndian(b, 5.0f);
    putBigEndian(b, 1.0f);
    putBigEndian(b, 0.0f);
    putBigEndian(b, (uint32_t)x.size());
    putBigEndian(b, (uint32_t)y.size());
    for (float v : x)
        putBigEndian(b, v);
    for (float v : y)
        putBigEndian(b, v);
    // One (magnitude, phase) pair per cell. Magnitudes cycle through 0, 1000, 2000, 3000 and 4000
    // by cell index, and the phase is 0.5 every time.
    for (size_t i = 0; i < x.size() * y.size(); ++i) {
        putBigEndian(b, (float)(i % 5) * 1000.0f);
        putBigEndian(b, 0.5f);
    }
    return b;
}

void gridSeeds(const std::string &target)
{
    save(target, "three.grid", gridBytes({0, 0.01f, 0.02f}, {100, 200}));
    // A 1 by 1 grid, the smallest that has cells.
    save(target, "single.grid", gridBytes({0}, {440}));
    save(target, "wide.grid", gridBytes({0, 0.5f}, {100, 125, 160, 200, 250, 315, 400, 500}));
}

void analysisSeeds(const std::string &target)
{
    const fs::path dir = fs::path(outDir) / target;
    fs::create_directories(dir);
    // Cell values depend on frame and bin. Example: frame 0, bin 1 gives (1*3) % 7 = 3 as the
    // first part and 0.25 as the second.
    auto fill = [](long frame, int bin) {
        return cpx{(float)((frame + 1) * (bin + 2) % 7), 0.25f * (float)bin};
    };
    AqtLayout plain;
    AqtLayout unknownSize;
    unknownSize.frames = -1;
    AqtLayout wider;
    wider.nBins = 4;
    wider.nOcts = 2;
    wider.frames = 15;
    wider.hop = 16;
    const struct {
        const char *name;
        AqtLayout layout;
    } files[] = {{"plain.aqt", plain}, {"unknownsize.aqt", unknownSize}, {"wider.aqt", wider}};
    // Any result other than PVE_OK marks the run failed, but the other files are still tried.
    for (const auto &f : files)
        if (writeAqt((dir / f.name).string(), f.layout, fill) != PVE_OK) {
            std::fprintf(stderr, "make_fuzz_seeds: cannot write %s\n", f.name);
            failed = true;
        }
}

void marksSeeds(const std::string &target)
{
    // The marks seeds cover spaces, mixed line ends and tabs, signs and exponents, a word among
    // numbers, and an empty file.
    saveText(target, "plain.txt", "0 0.5 1.25 2\n");
    saveText(target, "lines.txt", "0.1\n0.2\r\n\t0.3\n1e1\n");
    saveText(target, "signs.txt", "-1 +2.5 3E-2 .5 7.\n");
    saveText(target, "trailing.txt", "0.25 0.5 end 1\n");
    saveText(target, "empty.txt", "");
}

// Short sound files in the layouts and codecs libsndfile writes: 64
// frames uncompressed, a few packets' worth compressed.
void soundSeeds(const std::string &target)
{
    const fs::path dir = fs::path(outDir) / target;
    fs::create_directories(dir);
    const struct {
        const char *name;
        int format, channels, rate, frames;
    } files[] = {
        {"float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 8000, 64},
        {"s16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000, 64},
        {"s24.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 8000, 64},
        {"u8.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1, 8000, 64},
        {"double.wav", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 1, 8000, 64},
        {"ulaw.wav", SF_FORMAT_WAV | SF_FORMAT_ULAW, 1, 8000, 64},
        {"ima.wav", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 1, 8000, 64},
        {"msadpcm.wav", SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM, 2, 8000, 64},
        {"s16.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 2, 8000, 64},
        {"float.aifc", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, 1, 8000, 64},
        {"s16.au", SF_FORMAT_AU | SF_FORMAT_PCM_16, 1, 8000, 64},
        {"float.sf", SF_FORMAT_IRCAM | SF_FORMAT_FLOAT, 2, 8000, 64},
        {"s16.caf", SF_FORMAT_CAF | SF_FORMAT_PCM_16, 2, 8000, 64},
        {"s16.w64", SF_FORMAT_W64 | SF_FORMAT_PCM_16, 2, 8000, 64},
        {"s16.rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_16, 1, 8000, 64},
        {"s16.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 8000, 300},
        {"s24.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 1, 8000, 300},
        {"vorbis.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2, 8000, 600},
        {"opus.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 2, 8000, 600},
        {"layer3.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 1, 8000, 600},
    };
    for (const auto &f : files) {
        const std::vector<float> samples = testSignal(f.frames, f.channels);
        SF_INFO info;
        // Zeroed so that every field not set here starts at 0 when sf_open reads the structure.
        std::memset(&info, 0, sizeof info);
        info.samplerate = f.rate;
        info.channels = f.channels;
        info.format = f.format;
        const std::string path = (dir / f.name).string();
        SNDFILE *h = sf_open(path.c_str(), SFM_WRITE, &info);
        if (h == nullptr)
            continue; // a layout this build of the library cannot write
        sf_writef_float(h, samples.data(), f.frames);
        sf_close(h);
    }
}

void sceneSeeds(const std::string &target, const fs::path &source)
{
    const char *const header = "#Inventor V2.1 ascii\n\n";
    const struct {
        const char *name, *body;
    } scenes[] = {
        {"series.iv",
         "Separator {\n qvSuite { directories [ \"data\" ] }\n qvTime { speed 0 time 0.5 }\n"
         " qvData1RFloat { startTime 0 interval 0.25 data [ 0, 1, 0, -1, 0 ] }\n"
         " qvLine { past 1 future 1 complexity 0.5 }\n"
         " qvData1NFloat { time [ 0, 0.3, 1.1 ] data [ 0, 1, -0.5 ] }\n qvLine { }\n}\n"},
        {"surface.iv",
         "Separator {\n qvSuite { }\n qvTime { }\n"
         " DEF S qvData2RNFloat { startTime 0 interval 0.5 data [ 1, 2, 3, 4, 5, 6 ] dim2 [ 10, 20 ] }\n"
         " qvData1Marks { marks [ 0, 0.5, 1 ] color 1 0 0 }\n qvNormal { }\n"
         " MaterialBinding { value PER_VERTEX }\n"
         " Material { diffuseColor 1 1 1 }\n"
         " PackedColor { orderedRGBA = qvData2ToPackedColor { qvDataNode USE S minimum 0 maximum 6 }.packedColors }\n"
         " qvSurface { past 2 future 2 }\n}\n"},
        {"files.iv",
         "Separator {\n qvSuite { }\n"
         " qvData1RFloatFile { filename \"missing.wav\" }\n"
         " qvData1MarksFile { filename \"missing.txt\" }\n"
         " qvData2RNFloatFile { filename \"missing.mat\" dataScaling DB dim2Scaling PITCH }\n"
         " qvAudio { IORateRatio 1 }\n}\n"},
        {"engines.iv",
         "Separator {\n qvSuite { }\n DEF D qvData1RFloat { data [ 1, 2 ] }\n"
         " Translation { translation = qvMultFloatVec3f { scalar 2 vector 1 0 0 node USE D }.product }\n"
         " GlobalField { fields [ SFFloat qvPast ] qvPast 2 }\n qvLine { }\n}\n"},
        {"plain.iv",
         "Separator {\n Material { diffuseColor 0 1 0 }\n Cube { width 2 }\n"
         " Transform { translation 1 0 0 }\n DEF B Sphere { radius 0.5 }\n USE B\n}\n"},
    };
    // Each body gets the ascii header in front of it.
    for (const auto &s : scenes)
        saveText(target, s.name, std::string(header) + s.body);
    // The scenes of the tests and the small examples as they stand.
    for (const char *dir : {"tests/data", "examples"}) {
        std::error_code error;
        // The error_code overload: a missing directory yields no entries instead of throwing.
        for (const fs::directory_entry &e : fs::directory_iterator(source / dir, error))
            if (e.path().extension() == ".iv" && e.file_size() <= 16384)
                save(target, e.path().filename().string(), slurp(e.path()));
    }
}

// A dictionary line: the token quoted, bytes outside printable ASCII as
// \xNN.
std::string dictionaryEntry(const std::string &token)
{
    std::string out = "\"";
    for (unsigned char c : token) {
        // The quote, the backslash, control bytes and bytes above 0x7e are all written as hex
        // escapes. Example: the token a"b is written as "a\x22b".
        if (c == '"' || c == '\\' || c < 0x20 || c > 0x7e) {
            char hex[8];
            // %02X gives two upper-case digits. hex has room for the four characters and the
            // terminator.
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += (char)c;
        }
    }
    return out + "\"\n";
}

// The fields (and for an engine the outputs) of a type, from an instance
// made in a child process: the scene library crashes on making some of
// its own types.
std::vector<std::string> fieldNames(SoType type)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return {};
    // Flushed before fork so that output still buffered is not written twice, once by each
    // process.
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        // The child's stderr goes to /dev/null, which keeps the library's warnings and crash
        // messages out of this tool's output.
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        std::string names;
        SoFieldContainer *instance = (SoFieldContainer *)type.createInstance();
        if (instance != nullptr) {
            if (const SoFieldData *fields = instance->getFieldData())
                for (int f = 0; f < fields->getNumFields(); ++f)
                    names += std::string(fields->getFieldName(f).getString()) + "\n";
            if (type.isDerivedFrom(SoEngine::getClassTypeId()))
                if (const SoEngineOutputData *outputs = ((SoEngine *)instance)->getOutputData())
                    for (int o = 0; o < outputs->getNumOutputs(); ++o)
                        names += std::string(outputs->getOutputName(o).getString()) + "\n";
        }
        const ssize_t written = write(pipeEnds[1], names.data(), names.size());
        // _exit skips exit handlers and the stdio flush in the child. The status is 1 when the
        // pipe took fewer bytes than the names hold.
        _exit(written == (ssize_t)names.size() ? 0 : 1);
    }
    // The parent must close its copy of the write end. Otherwise read never sees end of file, even
    // after the child has exited or died.
    close(pipeEnds[1]);
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipeEnds[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, (size_t)n);
    close(pipeEnds[0]);
    int status = 0;
    // child is -1 when fork failed. The read above then found no data at once, and the check below
    // returns no names.
    if (child > 0)
        waitpid(child, &status, 0);
    std::vector<std::string> names;
    // A crash, a nonzero exit or a failed fork all give an empty list. The type's name still goes
    // into the dictionary, but its fields do not.
    if (child <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return names;
    size_t start = 0;
    // Each name was written with a trailing newline, so splitting on newlines loses no last name.
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        names.push_back(text.substr(start, end - start));
    return names;
}

void sceneDictionary(const std::string &path)
{
    // Fixed keywords, headers and punctuation of the scene format, plus extreme and NaN values for
    // fields. A set writes each token once and in sorted order, however many types share it.
    std::set<std::string> tokens = {
        "#Inventor V2.1 ascii\n", "#Inventor V2.1 binary\n", "#Inventor V2.0 ascii\n",
        "#Inventor V1.0 ascii\n", "DEF", "USE", "fields", "inputs", "outputs", "{", "}",
        "[", "]", "=", "~", ".", ",", "TRUE", "FALSE", "\"", "\\\"", "#", "0x", "1e38",
        "-1", "NaN", "inf"};
    SoTypeList types;
    // Node types and engine types are gathered into the one list.
    SoType::getAllDerivedFrom(SoNode::getClassTypeId(), types);
    SoType::getAllDerivedFrom(SoEngine::getClassTypeId(), types);
    for (int i = 0; i < types.getLength(); ++i) {
        const SoType type = types[i];
        std::string name = type.getName().getString();
        tokens.insert(name);
        // A name with the So prefix is added both with and without it.
        if (name.rfind("So", 0) == 0)
            tokens.insert(name.substr(2)); // files name built-in types without the prefix
        // Fields are asked only of types that can make an instance, and each type is made in its
        // own child process.
        if (type.canCreateInstance())
            for (const std::string &field : fieldNames(type))
                tokens.insert(field);
    }
    std::string text = "# Scene tokens: types, fields and keywords of the reader.\n";
    for (const std::string &t : tokens)
        text += dictionaryEntry(t);
    std::ofstream out(path, std::ios::trunc);
    out << text;
    if (!out) {
        std::fprintf(stderr, "make_fuzz_seeds: cannot write %s\n", path.c_str());
        failed = true;
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <output directory> <source directory>\n", argv[0]);
        return 1;
    }
    outDir = argv[1];
    std::error_code error;
    // The old tree is removed first so that seeds from an earlier run do not linger. error is
    // overwritten by create_directories, so only whether the directory could be made decides.
    fs::remove_all(outDir, error);
    fs::create_directories(outDir, error);
    if (error) {
        std::fprintf(stderr, "make_fuzz_seeds: cannot make %s: %s\n", argv[1],
                     error.message().c_str());
        return 1;
    }
    // The types must be registered before sceneDictionary lists them and fieldNames makes
    // instances of them.
    SoDB::init();
    qvSuite::initClasses();

    matSeeds("matfile");
    // data2 gets both MAT-files and grid files, since its series node reads either kind.
    matSeeds("data2");
    gridSeeds("grid");
    gridSeeds("data2");
    analysisSeeds("analysis");
    marksSeeds("marks");
    soundSeeds("soundfile");
    sceneSeeds("scene", argv[2]);
    sceneDictionary((fs::path(outDir) / "scene.dict").string());
    return failed ? 1 : 0;
}
