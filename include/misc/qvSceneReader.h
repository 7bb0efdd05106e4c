// The one way our programs read a scene: from a file or from memory (a
// dropped Inventor object, the standard input). The scene library's
// reader crashes on some inputs, so:
//   1. the text is checked first (qvSceneCheck), and a file that would
//      crash the reader is refused with its line and the reason;
//   2. a file the check cannot vouch for (binary form, included files,
//      engines and connections, types not yet known) is read once in a
//      child process (qvSceneProbe); a file that crashes it is reported
//      as damaged;
//   3. only then does the reader read it here.
// Reading never ends the process, and a failed read leaves the reader's
// state as it was (search path, error handler), so that a viewer keeps
// its current scene. Not for two threads at once, like the scene library.
#ifndef QV_SCENE_READER_H
#define QV_SCENE_READER_H

#include <cstddef>
#include <string>

class SoSeparator;

class qvSceneReader {
  public:
    enum Outcome {
        READ,        // root holds the scene
        CANNOT_OPEN, // the file cannot be opened or read
        REFUSED,     // the check refused it (or it needed a probe that could not run)
        DAMAGED,     // the probe read crashed, ran out of time or memory
        READ_ERRORS, // the reader read no scene (its own messages tell why)
        NO_NODES     // the reader read a scene without a single node
    };

    enum ProbePolicy {
        PROBE_WHEN_NEEDED, // when the check cannot vouch for the file
        PROBE_ALWAYS,
        PROBE_NEVER // trust the check alone
    };

    struct Options {
        bool printReaderErrors = true; // the reader's own messages on the error stream
        bool addSceneDirectory = true; // files: their directory joins the search path
        ProbePolicy probe = PROBE_WHEN_NEEDED;
        double probeSeconds = 30.0; // processor time of the probe; it is waited for twice that
    };

    struct Result {
        Outcome outcome = CANNOT_OPEN;
        // READ: the scene's root as SoDB::readAll gives it, without a
        // reference; else none.
        SoSeparator *root = nullptr;
        // On failure: "cannot open scene file <path>: <reason>",
        // "cannot read scene file <path>: line <n>: <reason>", ...
        std::string message;
        // The reader's own messages, with the file's name in them.
        std::string readerErrors;
        bool probed = false; // whether a probe read ran

        bool ok() const { return outcome == READ; }
    };

    // Larger files are refused.
    static const size_t kMaxSceneSize = (size_t)1 << 30;

    // Reads the scene file at path (a relative path not found from the
    // working directory is looked for along the reader's search path).
    // On success the file's directory joins the end of the search path,
    // so that the files the scene names are found beside it.
    static Result readFile(const char *path);
    static Result readFile(const char *path, const Options &options);

    // Reads a scene from size bytes at data; name stands for them in the
    // messages. The bytes are copied; data may go when this returns.
    static Result readBuffer(const void *data, size_t size, const char *name);
    static Result readBuffer(const void *data, size_t size, const char *name, const Options &options);
};

#endif
