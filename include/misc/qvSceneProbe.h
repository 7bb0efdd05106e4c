// A probe read: a scene is read once in a child process, under a limit of
// processor time and of memory, so that a file that crashes the scene
// library's reader ends the child and not the program.
//
// The child inherits the program's state, its X connection and devices
// included; it must not touch them. Nodes whose constructors open windows,
// devices or threads ask inProgress() and leave that out. The child ends
// with _exit only: no exit handlers, no flushed buffers of the parent.
#ifndef QV_SCENE_PROBE_H
#define QV_SCENE_PROBE_H

#include <cstddef>
#include <string>

class qvSceneProbe {
  public:
    enum Outcome {
        READ,          // the reader read a scene
        READ_FAILED,   // the reader ended and read no scene (its own errors)
        CRASHED,       // the child died of a signal or a sanitizer report
        OUT_OF_MEMORY, // the reader asked for more memory than allowed
        TIMED_OUT,     // processor or waiting time ran out; the child was killed
        NOT_RUN        // no child could be started
    };

    struct Limits {
        double seconds = 30.0;     // processor time of the child
        double waitSeconds = 60.0; // time the parent waits before it kills the child
        size_t memory = 512u << 20; // address space the child may add to what it inherits
    };

    struct Result {
        Outcome outcome = NOT_RUN;
        std::string text; // what happened, for a message ("the scene reader fails on it (signal 11, ...)")
    };

    // Runs read(data) in a child process under the limits; read answers
    // whether a scene was read. Not for two threads at once.
    static Result run(bool (*read)(void *data), void *data, const Limits &limits);

    // True in the child of a probe read.
    static bool inProgress();
};

#endif
