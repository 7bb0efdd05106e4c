/*
 * A clipboard that checks pasted scene data before handing it on. It registers for the Inventor
 * and VRML selection types and for plain text. On each delivery, import calls readPasted, which
 * turns a "_FILE" type's path into the file's bytes and requires plain text to begin with an ascii
 * scene header. readPasted then vets the data with qvSceneReader and decodes it a second time into
 * paths with SoByteStream::unconvert. Refusals carry a reason to the refused callback, or to a
 * warning; accepted paths go to callbackFunc.
 */
#include <Xt/GuardedClipboard.h>

#include <misc/qvSceneReader.h>
#include <qvDebug.h>

#include <Inventor/SoLists.h>
#include <Inventor/SoPath.h>
#include <Inventor/errors/SoReadError.h>
#include <Inventor/misc/SoByteStream.h>
#include <Inventor/nodes/SoSeparator.h>

#include <X11/Xatom.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The types the library's paste takes, in its order.
const char *const kPasteTypes[] = {"INVENTOR_2_1", "INVENTOR_2_1_FILE", "VRML_1_0", "VRML_1_0_FILE",
                                   "INVENTOR",     "INVENTOR_FILE",     "INVENTOR_2_0", "INVENTOR_2_0_FILE"};

bool endsWith(const std::string &s, const char *tail)
{
    const size_t n = strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// Whether the first line is the header of an ascii Inventor (or VRML 1.0)
// scene.
bool isAsciiScene(const char *data, size_t size)
{
    // Only the first line counts: up to the first newline, or the whole buffer if there is none.
    // "#Inventor V2.1 ascii" passes; "#Inventor V2.1 binary" and "#VRML V2.0 utf8" fail.
    const char *end = (const char *)memchr(data, '\n', size);
    const std::string first(data, end != NULL ? (size_t)(end - data) : size);
    return (first.rfind("#Inventor V", 0) == 0 || first.rfind("#VRML V1.0", 0) == 0) &&
           first.find(" ascii") != std::string::npos;
}

// The whole regular file (a pipe or device named would never end), or
// false and the reason.
bool readWholeFile(const std::string &path, std::string &bytes, std::string &reason)
{
    // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer; the S_ISREG test below
    // then refuses it.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        reason = "cannot open the pasted file " + path + ": " + strerror(errno);
        return false;
    }
    struct stat st;
    bool ok = false;
    if (fstat(fd, &st) != 0) {
        reason = "cannot open the pasted file " + path + ": " + strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        reason = "the pasted file " + path + " is not a regular file";
    } else if ((uint64_t)st.st_size > qvSceneReader::kMaxSceneSize) {
        reason = "the pasted file " + path + " is larger than a scene may be";
    } else {
        bytes.resize((size_t)st.st_size);
        size_t got = 0;
        ssize_t n = 0;
        // Reads until the buffer is full or the file ends, retrying on EINTR. n starts at 0, so an
        // empty file reads nothing and succeeds with no bytes. A file that shrank after fstat ends
        // early and is cut down to the bytes read.
        while (got < bytes.size() && (n = read(fd, &bytes[got], bytes.size() - got)) != 0) {
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                break;
            got += (size_t)n;
        }
        ok = n >= 0;
        if (ok)
            bytes.resize(got);
        else
            reason = "cannot read the pasted file " + path + ": " + strerror(errno);
    }
    close(fd);
    return ok;
}

void ignoreReadErrorCB(const SoError *, void *) {}

std::string atomName(Display *display, Atom type)
{
    // XGetAtomName allocates the name, which is freed with XFree; "unnamed" stands in when it
    // gives none.
    char *name = XGetAtomName(display, type);
    std::string s = name != NULL ? name : "unnamed";
    if (name != NULL)
        XFree(name);
    return s;
}

} // namespace

GuardedClipboard::GuardedClipboard(Widget w, Atom selectionAtom) : SoXtClipboard(w, selectionAtom)
{
    Display *display = XtDisplay(w);
    std::vector<Atom> types;
    // The Inventor types in kPasteTypes order, then plain text last.
    for (const char *name : kPasteTypes)
        types.push_back(XInternAtom(display, name, False));
    types.push_back(XA_STRING);
    for (Atom type : types)
        addPasteInterest(type, NULL);
    for (Atom type : types)
        addPasteInterest(type, importCB, this);
}

void GuardedClipboard::setRefusedCallback(RefusedCB *f, void *userData)
{
    refusedFunc = f;
    refusedData = userData;
}

SoPathList *GuardedClipboard::readPasted(Display *display, Atom type, const void *data, size_t numBytes,
                                         std::string &reason)
{
    const std::string typeName = atomName(display, type);
    // what names the data in the reasons, for example "the pasted INVENTOR_2_1 data".
    std::string what = type == XA_STRING ? "the pasted text" : "the pasted " + typeName + " data";
    if (data == NULL || numBytes == 0) {
        reason = what + " is empty";
        return NULL;
    }
    qvSceneReader::Options options;
    options.printReaderErrors = false;
    options.addSceneDirectory = false;

    // A file the other program wrote, by its name: its bytes are read
    // once, then checked and decoded as an object's.
    std::string fileBytes;
    // For a _FILE type the data is a path. Trailing NULs are dropped; a NUL anywhere else, or a
    // path not starting with '/', is refused.
    if (endsWith(typeName, "_FILE")) {
        std::string path((const char *)data, numBytes);
        while (!path.empty() && path.back() == '\0')
            path.pop_back();
        if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos) {
            reason = what + " names no file by its full path";
            return NULL;
        }
        if (!readWholeFile(path, fileBytes, reason))
            return NULL;
        // data now points into fileBytes, which lives to the end of this function and so covers
        // both reads below.
        data = fileBytes.data();
        numBytes = fileBytes.size();
        what = "the pasted file " + path;
    }

    // Plain text must carry an ascii scene header; the named types go straight to the reader.
    if (type == XA_STRING && !isAsciiScene((const char *)data, numBytes)) {
        reason = what + " is not an ascii Inventor scene";
        return NULL;
    }
    // The first read only vets the data: its errors land in read.message instead of being printed,
    // and no scene directory is added.
    qvSceneReader::Result read = qvSceneReader::readBuffer(data, numBytes, what.c_str(), options);
    if (!read.ok()) {
        reason = read.message;
        return NULL;
    }
    // The vetting read's scene is not kept, since a ref followed by an unref frees a root that
    // nothing else holds.
    read.root->ref();
    read.root->unref();
    // Read again, as paths (a node stands for a path to it): the
    // decoder's complaints about nodes in place of paths are noise.
    SoErrorCB *handler = SoReadError::getHandlerCallback();
    void *handlerData = SoReadError::getHandlerData();
    SoReadError::setHandlerCallback(ignoreReadErrorCB, NULL);
    SoPathList *paths = SoByteStream::unconvert((void *)data, (uint32_t)numBytes);
    SoReadError::setHandlerCallback(handler, handlerData);
    if (paths == NULL)
        reason = what + " holds no scene objects";
    return paths;
}

void GuardedClipboard::importCB(void *userData, Atom type, void *data, uint32_t numBytes)
{
    ((GuardedClipboard *)userData)->import(type, data, numBytes);
    // The data (from XGetWindowProperty) is the import's to free; the
    // library's own import frees it too.
    XFree(data);
}

void GuardedClipboard::import(Atom type, const void *data, uint32_t numBytes)
{
    std::string reason;
    SoPathList *paths = readPasted(XtDisplay(widget), type, data, numBytes, reason);
    // A refusal goes to the refused callback when one is set, and otherwise to a warning.
    if (paths == NULL) {
        if (refusedFunc != NULL)
            refusedFunc(refusedData, reason.c_str());
        else
            QV_WARNING("paste refused: " << reason);
        return;
    }
    // With no paste callback, or with an empty list that the base class does not accept, the paths
    // have no taker and are deleted here; otherwise the callback receives them.
    if (callbackFunc == NULL || (paths->getLength() == 0 && !isEmptyListOK())) {
        delete paths;
        return;
    }
    callbackFunc(userData, paths);
}
