// The manipulators the scene viewer has attached: for each, the selection
// path it belongs to, the manipulator and the path to the transform it
// replaced. Entries hold a reference on all three.
#ifndef SV_MANIP_LIST_H
#define SV_MANIP_LIST_H

#include <Inventor/SbPList.h>

class SoPath;
class SoTransformManip;

class SvManipList {
  public:
    SvManipList();
    ~SvManipList();

    int getLength() const;
    void append(SoPath *selectionPath, SoTransformManip *manip, SoPath *xfPath);
    // Index of the entry, or -1.
    int find(const SoPath *selectionPath) const;
    int find(const SoTransformManip *manip) const;
    int findByXfPath(const SoPath *xfPath) const;
    void remove(int which);

    SoPath *getSelectionPath(int which) const;
    SoTransformManip *getManip(int which) const;
    SoPath *getXfPath(int which) const;

  private:
    struct Entry;
    SbPList list; // Entry *
    Entry *entry(int which) const { return (Entry *)list[which]; }
};

#endif
