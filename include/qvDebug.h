// Diagnostics of the toolkit and its programs.
//
// A warning is one line on the error stream: "<file>::<line>: WARNING! "
// and the message; processing goes on. A warning is printed once: when the
// same warning comes again from the same place, it is counted, and the
// count is printed as "<file>::<line>: WARNING! <message> (repeated N
// times)" when a repeat comes a second or more after the last line for it
// (the wait doubles with each count, up to a minute), and at exit. Two texts are the same warning when they differ only in
// numbers with a fraction or an exponent that stand alone (a time, a
// value): a warning that names the current time on every frame is one
// warning, while one that names another file, index or size is another.
// With QV_VERBOSE set (and not "0") every warning is printed. Any thread
// may warn: one mutex guards the record of warnings and the printing, so
// lines never interleave.
//
// A checked call that fails prints a line telling the failure, then
// "Call: (<line>) <call text>", and ends the process with status 1;
// programs use these. These reports are never held back. Library code uses the
// QV_*_TRY forms, which print the same two lines and yield false, so that
// it can give up the node, file or render and report a failure.
#ifndef QV_DEBUG_H
#define QV_DEBUG_H

#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

namespace qvDebug {

constexpr const char *baseName(const char *path)
{
    const char *base = path;
    for (const char *p = path; *p != '\0'; ++p)
        if (*p == '/')
            base = p + 1;
    return base;
}

// First lines of the five call-failure forms; each is followed by the
// "Call:" line.
void reportSystemFailure(const char *file, int line, const char *call);
void reportMediaFailure(const char *file, int line, const char *call);
void reportAudioFailure(const char *file, int line, const char *call);
void reportMovieFailure(const char *file, int line, const char *call,
                        const char *movieErrorText);
void reportGLFailure(const char *file, int line, const char *call,
                     int glError);

[[noreturn]] void exitFailure();

// Prints a warning, or counts it when it was printed before (see above).
void warning(const char *file, int line, const std::string &message);
// Prints the counts of repeats not yet reported; also done at exit.
void flushWarningRepeats();
// Prints the pending counts and forgets every warning, so that each is
// printed again when next met (e.g. when a program opens another scene).
void forgetWarnings();

} // namespace qvDebug

#define QV_SOURCE_FILE qvDebug::baseName(__FILE__)

#define QV_WARNING(pieces)                                                  \
    do {                                                                    \
        std::ostringstream qvWarningText_;                                  \
        qvWarningText_ << pieces;                                           \
        qvDebug::warning(QV_SOURCE_FILE, __LINE__, qvWarningText_.str());   \
    } while (0)

// Condition or system call; fails when false (system error text).
#define QV_CHECK(expr)                                                      \
    do {                                                                    \
        if (!(expr)) {                                                      \
            qvDebug::reportSystemFailure(QV_SOURCE_FILE, __LINE__, #expr);  \
            qvDebug::exitFailure();                                         \
        }                                                                   \
    } while (0)

// The same report without ending the process.
#define QV_REPORT_CHECK(text)                                               \
    qvDebug::reportSystemFailure(QV_SOURCE_FILE, __LINE__, text)

// Digital-media or sound-file call; fails when non-zero.
#define QV_DM_CHECK(expr)                                                   \
    do {                                                                    \
        if ((expr) != 0) {                                                  \
            qvDebug::reportMediaFailure(QV_SOURCE_FILE, __LINE__, #expr);   \
            qvDebug::exitFailure();                                         \
        }                                                                   \
    } while (0)

// Audio-device call; fails when negative.
#define QV_AL_CHECK(expr)                                                   \
    do {                                                                    \
        if ((expr) < 0) {                                                   \
            qvDebug::reportAudioFailure(QV_SOURCE_FILE, __LINE__, #expr);   \
            qvDebug::exitFailure();                                         \
        }                                                                   \
    } while (0)

// Movie call; fails when not DM_SUCCESS. The user includes the movie layer.
#define QV_MV_CHECK(expr)                                                   \
    do {                                                                    \
        if ((expr) != DM_SUCCESS) {                                         \
            qvDebug::reportMovieFailure(QV_SOURCE_FILE, __LINE__, #expr,    \
                                        mvGetErrorStr(mvGetErrno()));       \
            qvDebug::exitFailure();                                         \
        }                                                                   \
    } while (0)

// The reporting forms of the checks above: true when the call succeeded,
// else the report is printed and the result is false. They chain with &&.
#define QV_TRY(expr)                                                        \
    ((expr) ? true                                                          \
            : (qvDebug::reportSystemFailure(QV_SOURCE_FILE, __LINE__, #expr), \
               false))
#define QV_DM_TRY(expr)                                                     \
    (((expr) == 0) ? true                                                   \
                   : (qvDebug::reportMediaFailure(QV_SOURCE_FILE, __LINE__, \
                                                  #expr),                   \
                      false))
#define QV_AL_TRY(expr)                                                     \
    (((expr) >= 0) ? true                                                   \
                   : (qvDebug::reportAudioFailure(QV_SOURCE_FILE, __LINE__, \
                                                  #expr),                   \
                      false))
#define QV_MV_TRY(expr)                                                     \
    (((expr) == DM_SUCCESS)                                                 \
         ? true                                                             \
         : (qvDebug::reportMovieFailure(QV_SOURCE_FILE, __LINE__, #expr,    \
                                        mvGetErrorStr(mvGetErrno())),       \
            false))

// OpenGL call, checked with glGetError right after it.
#define QV_GL_CHECK(expr)                                                   \
    do {                                                                    \
        expr;                                                               \
        int qvGlError_ = (int)glGetError();                                 \
        if (qvGlError_ != 0) {                                              \
            qvDebug::reportGLFailure(QV_SOURCE_FILE, __LINE__, #expr,       \
                                     qvGlError_);                           \
            qvDebug::exitFailure();                                         \
        }                                                                   \
    } while (0)

// OpenGL call whose pending errors are all reported; the process goes on.
#define QV_GL_REPORT(expr)                                                  \
    do {                                                                    \
        expr;                                                               \
        for (int qvGlError_ = (int)glGetError(); qvGlError_ != 0;           \
             qvGlError_ = (int)glGetError())                                \
            qvDebug::reportGLFailure(QV_SOURCE_FILE, __LINE__, #expr,       \
                                     qvGlError_);                           \
    } while (0)

// A broken invariant of scene content: prints the condition as a warning
// and yields false, so that the caller can skip the work and go on.
#define QV_REPORT_ASSERT(cond)                                              \
    ((cond) ? true                                                          \
            : [&]() {                                                       \
                  QV_WARNING("Assertion failed: " << #cond);                \
                  return false;                                             \
              }())

#endif
