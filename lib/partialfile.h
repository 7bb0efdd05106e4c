// A file made under a temporary name beside its target and renamed into
// place once complete, so that a failed run leaves nothing and spoils no
// file that was there.
#ifndef QV_PARTIALFILE_H
#define QV_PARTIALFILE_H

#include <string>

// Creates an empty file target.XXXXXX with the permissions a new file
// gets and sets partial to its name; false (errno set) when it cannot.
bool makePartialFile(const std::string &target, std::string &partial);

#endif
