/*
 * Creates a uniquely named empty file beside a target, widening mkstemp's owner-only mode to what
 * the umask allows.
 */
#include "partialfile.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

bool makePartialFile(const std::string &target, std::string &partial)
{
    const std::string name = target + ".XXXXXX";
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    const int fd = mkstemp(buffer.data());
    if (fd < 0)
        return false;
    // The umask can only be read by setting it, so it is put back at once.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    close(fd);
    partial = buffer.data();
    return true;
}
