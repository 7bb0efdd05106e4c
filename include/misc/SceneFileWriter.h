// Writes a scene as an ascii scene file so that a failed write never costs
// the file that was there: the scene goes to a new file in the same
// directory, which replaces the old one only once it is complete.
#ifndef QV_SCENE_FILE_WRITER_H
#define QV_SCENE_FILE_WRITER_H

#include <string>
#include <vector>

class SoNode;

class SceneFileWriter {
  public:
    // TRUE when path holds the scene. Otherwise the old file (if any) is
    // as it was, nothing else is left behind, and reason tells why.
    static bool write(SoNode *root, const std::string &path, std::string &reason);
    // The nodes one after another as the file's top-level nodes.
    static bool write(const std::vector<SoNode *> &nodes, const std::string &path,
                      std::string &reason);
};

#endif
