// Plays a sound file at any speed, also backward or standing still, from
// any position: scrub [soundfile]. The window's finder loads a file typed
// or dropped into it; the speed box and the wheel set the speed.
#include "scrub/ScrubApp.h"

#include <cstdio>
#include <cstring>

namespace {

void printUsage(FILE *to, const char *program)
{
    std::fprintf(to,
                 "usage: %s [Xt options] [soundfile]\n"
                 "Plays the sound file at any speed from -10 to 10 times normal, set with\n"
                 "the speed box or the wheel; \"|<\" goes to the start, \"Test\" to 1 s.\n"
                 "A file typed into the finder or dropped onto it is loaded while playing.\n"
                 "QV_AUDIO_DEVICE names the ALSA device to play on.\n"
                 "  Xt options   -display, -geometry, -xrm ... before the file\n"
                 "  -h, --help   this text\n"
                 "Exit status 0 when the window is closed or a signal ends it; 1 for a bad\n"
                 "command line or a display that cannot be opened.\n",
                 program);
}

} // namespace

int main(int argc, char **argv)
{
    const char *program = "scrub";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0)
            break;
        if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) {
            printUsage(stdout, program);
            return 0;
        }
    }

    VkApp::setFallbacks(ScrubApp::fFallbackResources);
    ScrubApp *app = new ScrubApp("Scrub", argc, argv);
    if (!app->isOpen()) {
        delete app;
        return 1;
    }

    // What Xt left: the sound file, after an optional "--".
    int first = 1;
    if (first < argc && std::strcmp(argv[first], "--") == 0)
        ++first;
    else if (first < argc && argv[first][0] == '-' && argv[first][1] != '\0') {
        std::fprintf(stderr, "%s: unknown option %s\n", program, argv[first]);
        printUsage(stderr, program);
        delete app;
        return 1;
    }
    const int files = argc - first;
    const char *file = files == 1 ? argv[first] : nullptr;
    if (files > 1)
        std::fprintf(stderr, "%s: %d sound files given, scrub takes one; starting without a file\n",
                     program, files);

    app->CreateWindows(file);
    app->run();
    delete app;
    return 0;
}
