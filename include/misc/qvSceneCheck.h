// Lexical check of a scene file ahead of the scene library's reader.
//
// The reader copies the header line, numbers and type names into fixed
// buffers on the stack, recurses once per nesting level, takes the sizes
// of inline images at their word, and crashes on "USE" with nothing after
// it. The check refuses a file that holds any of these, with the line and
// the reason. What it cannot vouch for by looking at the text (binary
// files, included files, engines and field connections, types the reader
// does not know yet) it names as the reason for a probe read: the file is
// then read in a child process first (qvSceneProbe). Files that File nodes
// name are checked too; the reader reads those itself, more dangerously.
#ifndef QV_SCENE_CHECK_H
#define QV_SCENE_CHECK_H

#include <cstddef>
#include <string>

class qvSceneCheck {
  public:
    // The first line: the reader copies it into a 256-byte buffer.
    static const size_t kMaxHeaderLength = 255;
    // A number: the reader copies it into a 40-byte buffer (58 characters
    // crash it, 40 already overwrite its saved registers).
    static const size_t kMaxNumberLength = 32;
    // A name: a type name of 200 characters crashes the reader.
    static const size_t kMaxNameLength = 127;
    // A word in a file a File node names: reading such a file itself, the
    // reader copies every word it takes for an integer into 40 bytes.
    static const size_t kMaxIncludedWordLength = 39;
    // Braces, brackets and parentheses inside each other: the reader
    // recurses and runs out of stack at about 6000 nested engines.
    static const int kMaxNesting = 1000;

    struct Verdict {
        bool refused = false;
        int line = 0;            // the line the reason is about; 0: the whole file
        std::string reason;      // why the file is refused
        bool binary = false;     // the binary form of the format
        std::string probeReason; // not empty: read the file in a child process first
    };

    // Checks the whole file, size bytes at data, and the files its File
    // nodes name (found beside it, in directory, or along the reader's
    // search path). Uses the scene library's type registry, so the types
    // a program reads must be registered.
    static Verdict check(const char *data, size_t size);
    static Verdict check(const char *data, size_t size, const std::string &directory);
};

#endif
