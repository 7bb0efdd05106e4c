// Reads a scene file for the scene viewer and explains in words why it
// could not: the file is unreadable, cannot be opened, is no Inventor
// file (there is no translator here), or the reader met errors in it.
// Reads through qvSceneReader, so a damaged file is refused, not read.
#ifndef MY_FILE_READ_H
#define MY_FILE_READ_H

#include <Inventor/SbString.h>

class SoSeparator;

// The scene read (not referenced) or NULL with the reason in errorText.
SoSeparator *MyFileRead(const char *filename, SbString &errorText);

#endif
