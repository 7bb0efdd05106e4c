#include <Xt/MyFileRead.h>

#include <misc/qvSceneReader.h>

#include <Inventor/SoDB.h>
#include <Inventor/nodes/SoSeparator.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// The reader's own messages shown with a read error, at most this many.
const int kMaxReaderLines = 8;

std::string quotedName(const char *filename)
{
    return std::string("\n\"") + filename + "\".";
}

// Whether the file begins as a scene file does: a header line the scene
// reader knows. A first line too long for the reader still counts: that
// file is a damaged scene, not some other kind of file.
bool hasInventorHeader(const char *filename)
{
    FILE *file = std::fopen(filename, "rb");
    if (file == nullptr)
        return false;
    char line[512];
    size_t length = 0;
    int c;
    while (length < sizeof line - 1 && (c = std::getc(file)) != EOF && c != '\n')
        line[length++] = (char)c;
    std::fclose(file);
    line[length] = '\0';
    if (std::strncmp(line, "#Inventor", 9) != 0 && std::strncmp(line, "#VRML", 5) != 0)
        return false;
    if (length > 255 || std::memchr(line, '\0', length) != nullptr)
        return true;
    SbBool binary = FALSE;
    float version = 0.0f;
    SoDBHeaderCB *pre = nullptr, *post = nullptr;
    void *userData = nullptr;
    return SoDB::getHeaderData(SbString(line), binary, version, pre, post, userData, TRUE);
}

// The reader's reason, and the first of its own messages when it read.
std::string reasonOf(const qvSceneReader::Result &read)
{
    std::string reason = "\n\n" + read.message + ".";
    int lines = 0;
    size_t at = 0;
    while (at < read.readerErrors.size()) {
        size_t end = read.readerErrors.find('\n', at);
        if (end == std::string::npos)
            end = read.readerErrors.size();
        if (++lines > kMaxReaderLines) {
            reason += "\n...";
            break;
        }
        reason += "\n" + read.readerErrors.substr(at, end - at);
        at = end + 1;
    }
    return reason;
}

} // namespace

SoSeparator *MyFileRead(const char *filename, SbString &errorText)
{
    errorText = "";
    if (filename == nullptr)
        filename = "";
    if (access(filename, R_OK) != 0) {
        errorText = ("Error opening the file" + quotedName(filename) +
                     "\n\nThe file is unreadable or does not exist."
                     "\nYou may not have read permission on this file.")
                        .c_str();
        return nullptr;
    }

    qvSceneReader::Options options;
    options.printReaderErrors = false;
    const qvSceneReader::Result read = qvSceneReader::readFile(filename, options);
    switch (read.outcome) {
    case qvSceneReader::READ:
        return read.root;
    case qvSceneReader::NO_NODES:
        // A scene file without nodes is an empty scene, not an error.
        return new SoSeparator;
    case qvSceneReader::CANNOT_OPEN:
        errorText = ("Error opening the file" + quotedName(filename) +
                     "\n\nInventor was unable to read that file."
                     "\nYou may not have permission to read this file." +
                     reasonOf(read))
                        .c_str();
        return nullptr;
    default:
        break;
    }
    if (!hasInventorHeader(filename)) {
        // There is no translator from other file types.
        errorText = ("Unable to read the file" + quotedName(filename) +
                     "\n\nInventor was unable to read that file, and"
                     "\nthat file could not be translated to Inventor format.\n\n"
                     "Are you sure that this is a supported filetype?"
                     "\nYou may not have the proper translators installed,"
                     "\nor the desktop filetype database may not be built." +
                     reasonOf(read))
                        .c_str();
        return nullptr;
    }
    errorText = ("Inventor encountered an error while reading" + quotedName(filename) +
                 "\n\nThis may not be a valid Inventor file." + reasonOf(read))
                    .c_str();
    return nullptr;
}
