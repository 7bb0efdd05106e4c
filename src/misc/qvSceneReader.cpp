/*
 * Reads an Inventor scene from a file or from memory and returns a Result holding an outcome, a
 * message, the reader's messages and, on success, the root separator. readFile finds the file
 * (working directory, then the search path) and reads it whole up to kMaxSceneSize; readBuffer
 * copies the given bytes. Both pass to the local readScene(Scene&, ...), which refuses oversized
 * input, appends a NUL, runs qvSceneCheck and, when asked or when the check gives a reason, runs a
 * trial read through qvSceneProbe before the real read. The reader's global state, its directory
 * list and its SoReadError handler, is changed around each read and restored; only a successful
 * file read leaves the scene's directory appended to the search path.
 */
#include <misc/qvSceneReader.h>

#include <misc/qvSceneCheck.h>
#include <misc/qvSceneProbe.h>
#include <nodes/qvSuite.h>

#include <Inventor/SbString.h>
#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/SoLists.h>
#include <Inventor/errors/SoReadError.h>
#include <Inventor/nodes/SoSeparator.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The bytes of a scene and how to read them.
struct Scene {
    // size holds the count without this NUL, so the reader is given only the scene's own bytes.
    std::vector<char> bytes; // the scene, then one NUL the reader may look at
    size_t size = 0;
    // Taken from the check's verdict; it chooses the stream path over the in-memory buffer when
    // reading.
    bool binary = false;
    std::string name;      // for messages
    std::string directory; // searched first for included files; "" for none
};

// The reader's messages, with the scene's name where the reader puts a
// placeholder (it reads from memory).
struct ReaderErrors {
    // Used only for its name when a message is rewritten.
    const Scene *scene;
    // Also echo each message to stderr as it arrives.
    bool print;
    // Every message, one per line, later copied into Result::readerErrors.
    std::string text;
};

// A placeholder is replaced only when it ends the message (rfind, then a length check), so "bad
// field in <stdin>" becomes "bad field in " plus the scene's name, while the same words in the
// middle of a message stay.
void readErrorCB(const SoError *error, void *data)
{
    ReaderErrors *errors = (ReaderErrors *)data;
    std::string message = error->getDebugString().getString();
    for (const char *placeholder : {" in <stdin>", " in <user-defined file pointer>"}) {
        const size_t at = message.rfind(placeholder);
        if (at != std::string::npos && at + std::strlen(placeholder) == message.size())
            message.replace(at, std::string::npos, " in " + errors->scene->name);
    }
    errors->text += message + "\n";
    if (errors->print)
        std::fprintf(stderr, "%s\n", message.c_str());
}

// Returns a copy of the reader's directory list in order, so it can be restored after the list
// changes.
std::vector<std::string> searchPath()
{
    std::vector<std::string> dirs;
    const SbStringList &list = SoInput::getDirectories();
    for (int i = 0; i < list.getLength(); ++i)
        dirs.push_back(list[i]->getString());
    return dirs;
}

// Replaces the whole directory list with dirs, keeping their order.
void setSearchPath(const std::vector<std::string> &dirs)
{
    SoInput::clearDirectories();
    for (const std::string &dir : dirs)
        SoInput::addDirectoryLast(dir.c_str());
}

// Reads the scene with the scene library's reader: text from memory (the
// reader then parses integers in place and copies nothing but numbers),
// the binary form through a stream (in memory it reads past the end of
// what a damaged file holds). The scene's directory is searched first
// while it reads, as the reader does for a file it opens itself.
SoSeparator *readScene(const Scene &scene, ReaderErrors &errors)
{
    // The previous handler and its data are kept so that they are reinstated once the read ends,
    // whatever its outcome.
    SoErrorCB *oldHandler = SoReadError::getHandlerCallback();
    void *oldData = SoReadError::getHandlerData();
    SoReadError::setHandlerCallback(readErrorCB, &errors);
    // An empty directory means no entry is added, and none is removed afterwards.
    const bool addDirectory = !scene.directory.empty();
    if (addDirectory)
        SoInput::addDirectoryFirst(scene.directory.c_str());

    SoSeparator *root = nullptr;
    FILE *stream = nullptr;
    // Running out of memory inside the reader gives a null root and a message instead of ending
    // the program.
    try {
        SoInput in;
        if (scene.binary) {
            // The stream covers scene.size bytes, leaving out the trailing NUL.
            stream = fmemopen((void *)scene.bytes.data(), scene.size, "rb");
            if (stream != nullptr) {
                in.setFilePointer(stream);
                root = SoDB::readAll(&in);
            } else {
                errors.text += std::string("cannot read the scene from memory: ") + std::strerror(errno) + "\n";
            }
        } else {
            in.setBuffer((void *)scene.bytes.data(), scene.size);
            root = SoDB::readAll(&in);
        }
    } catch (const std::bad_alloc &) {
        errors.text += "the scene reader ran out of memory\n";
        if (errors.print)
            std::fprintf(stderr, "the scene reader ran out of memory\n");
        root = nullptr;
    }
    // The SoInput lives inside the try block, so it is gone before its stream is closed; the
    // stream is also closed after an out-of-memory failure.
    if (stream != nullptr)
        std::fclose(stream);

    if (addDirectory) {
        // Take the scene's directory out of the front again.
        std::vector<std::string> dirs = searchPath();
        // The entry is taken out only if it is still first; the list is then written back whole.
        if (!dirs.empty() && dirs.front() == scene.directory)
            dirs.erase(dirs.begin());
        setSearchPath(dirs);
    }
    SoReadError::setHandlerCallback(oldHandler, oldData);
    return root;
}

// The probe's read, in the child.
bool probeRead(void *data)
{
    const Scene *scene = (const Scene *)data;
    // print is false, so the trial read's messages are collected but never printed.
    ReaderErrors errors{scene, false, ""};
    SoSeparator *root = readScene(*scene, errors);
    return root != nullptr;
}

std::string directoryOf(const std::string &path)
{
    // "/a/b.wrl" gives "/a"; "/b.wrl" gives "/", because slash 0 keeps the root; "b.wrl" gives "".
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ""; // the working directory is searched anyway
    return path.substr(0, slash == 0 ? 1 : slash);
}

bool exists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// A relative name not found from the working directory is looked for
// along the search path, as the reader's own file lookup does.
std::string locate(const std::string &path)
{
    // Empty, absolute, and existing relative paths come back unchanged.
    if (path.empty() || path[0] == '/' || exists(path))
        return path;
    for (const std::string &dir : searchPath()) {
        const std::string candidate = dir + "/" + path;
        if (exists(candidate))
            return candidate;
    }
    // Nothing found: the given path comes back, so the open fails with its own name.
    return path;
}

// Only outcome and message are set; every other field keeps its default.
qvSceneReader::Result failure(qvSceneReader::Outcome outcome, const std::string &message)
{
    qvSceneReader::Result result;
    result.outcome = outcome;
    result.message = message;
    return result;
}

// Reads all of a file; an error number, or 0.
int readAllOf(const std::string &path, Scene &scene)
{
    struct stat st;
    // A directory is turned away before open, which would succeed on it read-only.
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return EISDIR;
    // Not blocking on a pipe nobody writes to.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return errno;
    // A pipe or device goes back to blocking mode, so a read waits for data instead of failing
    // with EAGAIN; a regular file keeps its flags.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int flags = fcntl(fd, F_GETFL);
        if (flags >= 0)
            fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    // Room for the file plus the NUL, reserved only when that size is within the limit.
    if (S_ISREG(st.st_mode) && (size_t)st.st_size <= qvSceneReader::kMaxSceneSize)
        scene.bytes.reserve((size_t)st.st_size + 1);
    char block[65536];
    int error = 0;
    for (;;) {
        const ssize_t got = ::read(fd, block, sizeof block);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            error = errno;
            break;
        }
        if (got == 0)
            break;
        scene.bytes.insert(scene.bytes.end(), block, block + got);
        // Reading stops once the limit is passed, leaving more than kMaxSceneSize bytes, which
        // readScene then refuses.
        if (scene.bytes.size() > qvSceneReader::kMaxSceneSize)
            break;
    }
    ::close(fd);
    return error;
}

qvSceneReader::Result readScene(Scene &scene, const std::string &what, const qvSceneReader::Options &options)
{
    const std::string cannot = "cannot read " + what + ": ";
    // The shift gives whole megabytes, rounded down, for the message.
    if (scene.bytes.size() > qvSceneReader::kMaxSceneSize)
        return failure(qvSceneReader::REFUSED, cannot + "it is larger than " +
                                                   std::to_string(qvSceneReader::kMaxSceneSize >> 20) + " MB");
    scene.size = scene.bytes.size();
    // The NUL follows the counted bytes; size was set first, so it is not counted.
    scene.bytes.push_back('\0');

    SoDB::init();
    qvSuite::initClasses();
    const qvSceneCheck::Verdict verdict = qvSceneCheck::check(scene.bytes.data(), scene.size, scene.directory);
    if (verdict.refused)
        return failure(qvSceneReader::REFUSED,
                       cannot + (verdict.line > 0 ? "line " + std::to_string(verdict.line) + ": " : "") +
                           verdict.reason);
    scene.binary = verdict.binary;

    qvSceneReader::Result result;
    // A probe runs for PROBE_ALWAYS, or for PROBE_WHEN_NEEDED when the check gave a probe reason.
    const bool probe = options.probe == qvSceneReader::PROBE_ALWAYS ||
                       (options.probe == qvSceneReader::PROBE_WHEN_NEEDED && !verdict.probeReason.empty());
    if (probe) {
        qvSceneProbe::Limits limits;
        limits.seconds = options.probeSeconds;
        limits.waitSeconds = 2.0 * options.probeSeconds;
        // Room for the nodes of the largest scene in a few times its text.
        limits.memory = ((size_t)512 << 20) + 64 * scene.size;
        const qvSceneProbe::Result probed = qvSceneProbe::run(probeRead, &scene, limits);
        result.probed = true;
        if (probed.outcome == qvSceneProbe::NOT_RUN)
            return failure(qvSceneReader::REFUSED,
                           cannot + "it must be tried in a child process first (" + verdict.probeReason + "), but " +
                               probed.text);
        // Both a successful trial read and one where the reader returned no root go on to the real
        // read, which then reports the reader's messages; any other outcome counts as damage.
        if (probed.outcome != qvSceneProbe::READ && probed.outcome != qvSceneProbe::READ_FAILED) {
            qvSceneReader::Result damaged = failure(qvSceneReader::DAMAGED, cannot + "it is damaged: " + probed.text);
            damaged.probed = true;
            return damaged;
        }
    }

    // A failed read leaves the search path as it was.
    const std::vector<std::string> before = searchPath();
    ReaderErrors errors{&scene, options.printReaderErrors, ""};
    SoSeparator *root = readScene(scene, errors);
    result.readerErrors = errors.text;
    if (root == nullptr) {
        setSearchPath(before);
        result.outcome = qvSceneReader::READ_ERRORS;
        result.message = cannot + "the scene reader found errors in it";
        return result;
    }
    if (root->getNumChildren() == 0) {
        // Taking and dropping one reference deletes the empty root.
        root->ref();
        root->unref();
        setSearchPath(before);
        result.outcome = qvSceneReader::NO_NODES;
        result.message = cannot + "it holds no nodes";
        return result;
    }
    result.outcome = qvSceneReader::READ;
    result.root = root;
    return result;
}

} // namespace

qvSceneReader::Result qvSceneReader::readFile(const char *path)
{
    return readFile(path, Options());
}

qvSceneReader::Result qvSceneReader::readFile(const char *path, const Options &options)
{
    // A null path is handled like an empty one and reported as not found.
    const std::string given = path != nullptr ? path : "";
    if (given.empty())
        return failure(CANNOT_OPEN, "cannot open scene file \"\": " + std::string(std::strerror(ENOENT)));
    const std::string found = locate(given);
    Scene scene;
    // Messages use the name as given, even when the file was found along the search path.
    scene.name = given;
    if (const int error = readAllOf(found, scene))
        return failure(CANNOT_OPEN, "cannot open scene file " + given + ": " + std::strerror(error));
    if (options.addSceneDirectory)
        scene.directory = directoryOf(found);
    Result result = ::readScene(scene, "scene file " + given, options);
    // The directory is added last, and only when it is not already listed, so later lookups of
    // included files search it too.
    if (result.ok() && !scene.directory.empty()) {
        bool known = false;
        for (const std::string &dir : searchPath())
            known = known || dir == scene.directory;
        if (!known)
            SoInput::addDirectoryLast(scene.directory.c_str());
    }
    return result;
}

qvSceneReader::Result qvSceneReader::readBuffer(const void *data, size_t size, const char *name)
{
    return readBuffer(data, size, name, Options());
}

qvSceneReader::Result qvSceneReader::readBuffer(const void *data, size_t size, const char *name,
                                                const Options &options)
{
    Scene scene;
    // Without a name, messages refer to "the scene".
    scene.name = name != nullptr ? name : "the scene";
    // The size is checked before copying, so an oversized buffer is never copied.
    if (size > kMaxSceneSize)
        return failure(REFUSED, "cannot read the scene in " + scene.name + ": it is larger than " +
                                    std::to_string(kMaxSceneSize >> 20) + " MB");
    // A zero size leaves bytes empty and never touches data, which may then be null.
    if (size > 0)
        scene.bytes.assign((const char *)data, (const char *)data + size);
    return ::readScene(scene, "the scene in " + scene.name, options);
}
