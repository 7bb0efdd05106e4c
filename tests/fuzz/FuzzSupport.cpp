#include "FuzzSupport.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

// Leaks count as findings, except in targets that read scenes: the scene
// library keeps its type tables and names until exit. Undefined behaviour
// ends the run so that the input is kept.
extern "C" const char *__asan_default_options()
{
#if QV_FUZZ_CHECK_LEAKS
    return "detect_leaks=1";
#else
    return "detect_leaks=0";
#endif
}
extern "C" const char *__ubsan_default_options()
{
    return "print_stacktrace=1:halt_on_error=1";
}

namespace {

class TempDirectory {
  public:
    const std::string &path()
    {
        if (dir.empty()) {
            const char *base = std::getenv("TMPDIR");
            std::string pattern = std::string(base && *base ? base : "/tmp") + "/qvfuzz-XXXXXX";
            if (mkdtemp(&pattern[0]) == nullptr) {
                std::fprintf(stderr, "fuzz: cannot make a directory like %s: %s\n",
                             pattern.c_str(), std::strerror(errno));
                std::abort();
            }
            dir = pattern;
        }
        return dir;
    }
    void forget(const std::string &file) { files.push_back(file); }
    ~TempDirectory()
    {
        for (const std::string &f : files)
            unlink(f.c_str());
        if (!dir.empty())
            rmdir(dir.c_str());
    }

  private:
    std::string dir;
    std::vector<std::string> files;
};

TempDirectory tempDirectory;

} // namespace

std::string fuzzInputFile(const char *name, const uint8_t *data, size_t size)
{
    const std::string path = tempDirectory.path() + "/" + name;
    static std::vector<std::string> known;
    bool seen = false;
    for (const std::string &k : known)
        seen = seen || k == path;
    if (!seen) {
        known.push_back(path);
        tempDirectory.forget(path);
    }
    // A fresh file each time: readers may keep a name and its time stamp.
    unlink(path.c_str());
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    size_t done = 0;
    while (fd >= 0 && done < size) {
        const ssize_t n = write(fd, data + done, size - done);
        if (n <= 0)
            break;
        done += (size_t)n;
    }
    if (fd < 0 || done != size || close(fd) != 0) {
        std::fprintf(stderr, "fuzz: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
        std::abort();
    }
    return path;
}

// The sanitizers' own printing, which also reaches a report file or the
// fuzzer's copy of the error stream when the fuzzer has closed stderr.
extern "C" void __sanitizer_report_error_summary(const char *text) __attribute__((weak));

void fuzzBroken(const char *what)
{
    const std::string text = std::string("fuzz: ") + what;
    if (__sanitizer_report_error_summary)
        __sanitizer_report_error_summary(text.c_str());
    else
        std::fprintf(stderr, "%s\n", text.c_str());
    std::abort();
}
