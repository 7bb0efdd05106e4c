// A file that a file node failed to read. The node tries it again only
// once the name changes, or the file behind the name does: it appears,
// is found elsewhere on the search path, or gets another modification
// time or size.
#ifndef QV_FAILED_FILE_H
#define QV_FAILED_FILE_H

#include <Inventor/SbString.h>

#include <sys/types.h>
#include <time.h>

class qvFailedFile {
  public:
    qvFailedFile();

    // Records the file behind name as it is now; with searchPath the name
    // is looked up through the scene reader's search path, else taken as
    // it stands.
    void remember(const SbString &name, bool searchPath);
    void forget();
    // True when name is the one remembered and its file has not changed.
    bool isUnchanged(const SbString &name, bool searchPath) const;

  private:
    struct Stamp {
        SbString name;
        SbString path;  // where the file was found; empty when nowhere
        bool exists;
        struct timespec modified;
        off_t size;
        dev_t device;
        ino_t inode;
    };
    static Stamp take(const SbString &name, bool searchPath);
    static bool same(const Stamp &a, const Stamp &b);

    bool failed;
    Stamp stamp;
};

#endif
