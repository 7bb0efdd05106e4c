/*
 * Serializes one or more Inventor scene nodes into a memory buffer with SoWriteAction, then puts
 * that text on disk. It writes a hidden temporary file next to the target, syncs it and renames it
 * over the target. The single-node overload wraps its root in a vector and calls the vector
 * overload. On any file system failure it returns false, puts the strerror text in reason and
 * removes the temporary file. The temporary file gets the existing target's permission bits, or
 * 0666 minus the umask for a new file.
 */
#include <misc/SceneFileWriter.h>

#include <Inventor/SoOutput.h>
#include <Inventor/actions/SoWriteAction.h>
#include <Inventor/nodes/SoNode.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Fails with errno set.
bool writeAll(int fd, const char *data, size_t size)
{
    // A short write advances data and retries with the rest; EINTR repeats the same write, and any
    // other error stops with errno left for the caller.
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= (size_t)n;
    }
    return true;
}

mode_t newFileMode(const std::string &path)
{
    struct stat st;
    if (stat(path.c_str(), &st) == 0)
        return st.st_mode & 07777;
    // The umask can only be read by setting it, so it is restored on the next line.
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

} // namespace

bool SceneFileWriter::write(SoNode *root, const std::string &path, std::string &reason)
{
    return write(std::vector<SoNode *>{root}, path, reason);
}

bool SceneFileWriter::write(const std::vector<SoNode *> &nodes, const std::string &path,
                            std::string &reason)
{
    // The whole scene first, so that only the file system can fail below.
    SoOutput out;
    // The buffer grows through realloc as the action writes; getBuffer hands back the final
    // pointer, which this method frees on every path.
    out.setBuffer(std::malloc(4096), 4096, std::realloc);
    SoWriteAction writer(&out);
    for (SoNode *node : nodes)
        writer.apply(node);
    void *buffer = nullptr;
    size_t size = 0;
    out.getBuffer(buffer, size);

    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    // The temporary name sits in the target's own directory so rename stays on one file system:
    // "/a/b.iv" gives "/a/.b.iv.XXXXXX", "x.iv" gives "./.x.iv.XXXXXX" and "/b.iv" gives
    // "/.b.iv.XXXXXX".
    std::string temp = (dir == "/" ? "" : dir) + "/." + base + ".XXXXXX";
    int fd = mkstemp(&temp[0]);
    if (fd < 0) {
        reason = std::strerror(errno);
        std::free(buffer);
        return false;
    }
    bool ok = fchmod(fd, newFileMode(path)) == 0 && writeAll(fd, (const char *)buffer, size) &&
              fsync(fd) == 0;
    // errno is saved before close, which could overwrite it.
    int error = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    // Rename only runs after write, fsync and close all succeeded, so the target holds either its
    // old content or the complete new file.
    if (ok && rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        unlink(temp.c_str());
        reason = std::strerror(error);
    }
    std::free(buffer);
    return ok;
}
