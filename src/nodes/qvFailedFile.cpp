/*
 * Records the on-disk identity of a file whose load failed, so a later attempt can tell whether
 * anything about it has changed. remember stores a Stamp and sets the failed flag, isUnchanged
 * takes a fresh Stamp and compares it with the stored one, and forget clears only the flag.
 */
#include <nodes/qvFailedFile.h>

#include <Inventor/SoInput.h>

#include <sys/stat.h>

qvFailedFile::qvFailedFile() : failed(false), stamp() {}

void qvFailedFile::remember(const SbString &name, bool searchPath)
{
    stamp = take(name, searchPath);
    failed = true;
}

void qvFailedFile::forget() { failed = false; }

bool qvFailedFile::isUnchanged(const SbString &name, bool searchPath) const
{
    return failed && name == stamp.name && same(stamp, take(name, searchPath));
}

qvFailedFile::Stamp qvFailedFile::take(const SbString &name, bool searchPath)
{
    Stamp s = Stamp();
    s.name = name;
    if (searchPath) {
        // Quietly: a missing file has been reported when it failed.
        SoInput in;
        // With searchPath the path is whatever SoInput resolved through its directory list; if
        // nothing opens, path stays empty and exists becomes false.
        if (name.getLength() > 0 && in.openFile(name.getString(), TRUE) && in.getCurFileName() != nullptr)
            s.path = in.getCurFileName();
        in.closeFile();
    } else {
        s.path = name;
    }
    struct stat st;
    s.exists = s.path.getLength() > 0 && stat(s.path.getString(), &st) == 0;
    if (s.exists) {
        s.modified = st.st_mtim;
        s.size = st.st_size;
        s.device = st.st_dev;
        s.inode = st.st_ino;
    }
    return s;
}

bool qvFailedFile::same(const Stamp &a, const Stamp &b)
{
    if (a.path != b.path || a.exists != b.exists)
        return false;
    // Two absent files at one path count as unchanged; otherwise mtime, size, device and inode
    // must all match.
    return !a.exists || (a.modified.tv_sec == b.modified.tv_sec && a.modified.tv_nsec == b.modified.tv_nsec &&
                         a.size == b.size && a.device == b.device && a.inode == b.inode);
}
