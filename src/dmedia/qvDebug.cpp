#include <qvDebug.h>

#include <dmedia/dmedia.h>

#include <GL/glu.h>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <pthread.h>
#include <string>
#include <unordered_map>
#include <vector>

namespace qvDebug {

namespace {

using Clock = std::chrono::steady_clock;

// A warning met before: where, the text it was printed with, and the
// repeats not yet reported.
struct SeenWarning {
    std::string file;
    int line = 0;
    std::string text;
    unsigned long pending = 0;
    Clock::time_point lastPrinted;
    // Wait before the next count; it doubles with every count up to a
    // minute, so a warning that comes on every frame stays a rare line.
    std::chrono::seconds gap{1};
};

// The record of warnings. Every member is guarded by mutex, which is also
// held while a line is printed.
struct WarningRecord {
    std::mutex mutex;
    std::unordered_map<std::string, size_t> index; // key -> position in seen
    std::vector<SeenWarning> seen;                 // in the order first met
};

void flushAtExit()
{
    flushWarningRepeats();
}

WarningRecord &record();

// A child forked while another thread prints would find the mutex held
// for ever: fork waits for it, and both sides release it.
void lockForFork()
{
    record().mutex.lock();
}
void unlockAfterFork()
{
    record().mutex.unlock();
}

// Made on first use and never destroyed, so that warnings from other
// objects' destructors at exit still find it.
WarningRecord &record()
{
    static WarningRecord *r = [] {
        WarningRecord *made = new WarningRecord;
        std::atexit(flushAtExit);
        pthread_atfork(lockForFork, unlockAfterFork, unlockAfterFork);
        return made;
    }();
    return *r;
}

// QV_VERBOSE set and not "0": every warning is printed.
bool verbose()
{
    const char *v = std::getenv("QV_VERBOSE");
    return v != nullptr && *v != '\0' && std::string(v) != "0";
}

bool isWordChar(char c)
{
    return std::isalnum((unsigned char)c) || c == '_' || c == '/' || c == '.' || c == '-';
}

bool isDigit(const std::string &s, size_t i)
{
    return i < s.size() && std::isdigit((unsigned char)s[i]);
}

// The text with every measured number (one with a fraction or an
// exponent, such as a time) that stands alone replaced by "#". Whole
// numbers (indices, counts, sizes) and numbers inside a word, name or
// path ("take2.5.wav", "/data/0.5") are kept.
std::string withoutMeasures(const std::string &text)
{
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        const bool startsNumber =
            isDigit(text, i) || ((text[i] == '-' || text[i] == '+') && isDigit(text, i + 1));
        if (!startsNumber || (i > 0 && isWordChar(text[i - 1]))) {
            out += text[i++];
            continue;
        }
        bool measured = false;
        size_t end = i + 1;
        while (isDigit(text, end))
            ++end;
        if (end < text.size() && text[end] == '.' && isDigit(text, end + 1)) {
            measured = true;
            end += 2;
            while (isDigit(text, end))
                ++end;
        }
        if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
            size_t exp = end + 1;
            if (exp < text.size() && (text[exp] == '-' || text[exp] == '+'))
                ++exp;
            if (isDigit(text, exp)) {
                measured = true;
                end = exp;
                while (isDigit(text, end))
                    ++end;
            }
        }
        // A "." after the number ends a sentence unless a name goes on.
        const bool followedByWord =
            end < text.size() &&
            (std::isalnum((unsigned char)text[end]) || text[end] == '_' || text[end] == '/' ||
             (text[end] == '.' && end + 1 < text.size() &&
              std::isalnum((unsigned char)text[end + 1])));
        if (measured && !followedByWord)
            out += '#';
        else
            out.append(text, i, end - i);
        i = end;
    }
    return out;
}

void printRepeats(SeenWarning &w)
{
    const std::string firstLine = w.text.substr(0, w.text.find('\n'));
    std::cerr << w.file << "::" << w.line << ": WARNING! " << firstLine << " (repeated "
              << w.pending << (w.pending == 1 ? " time)" : " times)") << std::endl;
    w.pending = 0;
    w.lastPrinted = Clock::now();
    w.gap = std::min(w.gap * 2, std::chrono::seconds(60));
}

} // namespace

void warning(const char *file, int line, const std::string &message)
{
    WarningRecord &r = record();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (verbose()) {
        std::cerr << file << "::" << line << ": WARNING! " << message << std::endl;
        return;
    }
    std::string key = std::string(file) + "::" + std::to_string(line) + ":" + withoutMeasures(message);
    auto found = r.index.find(key);
    if (found == r.index.end()) {
        r.index.emplace(std::move(key), r.seen.size());
        r.seen.push_back(SeenWarning{file, line, message, 0, Clock::now()});
        std::cerr << file << "::" << line << ": WARNING! " << message << std::endl;
        return;
    }
    SeenWarning &w = r.seen[found->second];
    ++w.pending;
    if (Clock::now() - w.lastPrinted >= w.gap)
        printRepeats(w);
}

void flushWarningRepeats()
{
    WarningRecord &r = record();
    std::lock_guard<std::mutex> lock(r.mutex);
    for (SeenWarning &w : r.seen)
        if (w.pending > 0)
            printRepeats(w);
}

void forgetWarnings()
{
    WarningRecord &r = record();
    std::lock_guard<std::mutex> lock(r.mutex);
    for (SeenWarning &w : r.seen)
        if (w.pending > 0)
            printRepeats(w);
    r.seen.clear();
    r.index.clear();
}

static void callLine(int line, const char *call)
{
    std::fprintf(stderr, "Call: (%d) %s\n", line, call);
    std::fflush(stderr);
}

void reportSystemFailure(const char *file, int line, const char *call)
{
    std::fflush(stdout);
    std::perror(file);
    callLine(line, call);
}

void reportMediaFailure(const char *file, int line, const char *call)
{
    int number = 0;
    char detail[DM_MAX_ERROR_DETAIL];
    dmGetError(&number, detail);
    std::fprintf(stderr, "%s: dmedia Error Nr %d message:%s\n", file, number,
                 detail);
    callLine(line, call);
}

void reportAudioFailure(const char *file, int line, const char *call)
{
    std::fprintf(stderr, "%s: audio library error\n", file);
    callLine(line, call);
}

void reportMovieFailure(const char *file, int line, const char *call,
                        const char *movieErrorText)
{
    std::fprintf(stderr, "%s: %s\n", file,
                 movieErrorText != nullptr ? movieErrorText : "");
    callLine(line, call);
}

void reportGLFailure(const char *file, int line, const char *call, int glError)
{
    const GLubyte *text = gluErrorString((GLenum)glError);
    std::fprintf(stderr, "%s: OpenGL Error: #%d:%s\n", file, glError,
                 text != nullptr ? (const char *)text : "unknown error");
    callLine(line, call);
}

void exitFailure()
{
    std::exit(1);
}

} // namespace qvDebug
