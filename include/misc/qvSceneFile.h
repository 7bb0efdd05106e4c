// Programs open the scene file of their command line through this, so
// that a file that cannot be opened is named with the reason.
#ifndef QV_SCENE_FILE_H
#define QV_SCENE_FILE_H

#include <Inventor/SoInput.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

// Opens path for reading a scene (through the reader's search path for a
// relative name); when it cannot, prints "<program>: cannot open scene
// file <path>: <reason>" on the error stream and answers false.
inline bool qvOpenSceneFile(SoInput &in, const char *path, const char *program)
{
    struct stat st;
    int error = 0;
    if (stat(path, &st) == 0 && S_ISDIR(st.st_mode))
        error = EISDIR;
    else if (in.openFile(path, TRUE))
        return true;
    else if (FILE *probe = std::fopen(path, "r"))
        std::fclose(probe);
    else
        error = errno;
    std::fprintf(stderr, "%s: cannot open scene file %s: %s\n", program, path,
                 error != 0 ? std::strerror(error) : "the scene reader cannot open it");
    return false;
}

#endif
