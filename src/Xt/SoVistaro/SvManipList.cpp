/*
 * Keeps triples of a selection path, a transform manipulator and the path to the transform it
 * edits, referencing all three while they are listed and unreferencing them on removal or
 * destruction. Selection and transform paths are looked up by comparing their contents with ==, so
 * an equal path built elsewhere still matches, while manipulators are compared by pointer. Every
 * index passed in must lie within 0 to getLength() - 1.
 */
#include <Xt/SoVistaro/SvManipList.h>

#include <Inventor/SoPath.h>
#include <Inventor/manips/SoTransformManip.h>

struct SvManipList::Entry {
    SoPath *selectionPath;
    SoTransformManip *manip;
    SoPath *xfPath;
};

SvManipList::SvManipList() {}

SvManipList::~SvManipList()
{
    // Removing from the end each time unrefs every entry's nodes without shifting the indices
    // still to go.
    while (getLength() > 0)
        remove(getLength() - 1);
}

int SvManipList::getLength() const { return list.getLength(); }

void SvManipList::append(SoPath *selectionPath, SoTransformManip *manip, SoPath *xfPath)
{
    Entry *e = new Entry{selectionPath, manip, xfPath};
    selectionPath->ref();
    manip->ref();
    xfPath->ref();
    list.append(e);
}

int SvManipList::find(const SoPath *selectionPath) const
{
    for (int i = 0; i < getLength(); ++i)
        if (*entry(i)->selectionPath == *selectionPath)
            return i;
    return -1;
}

int SvManipList::find(const SoTransformManip *manip) const
{
    for (int i = 0; i < getLength(); ++i)
        if (entry(i)->manip == manip)
            return i;
    return -1;
}

int SvManipList::findByXfPath(const SoPath *xfPath) const
{
    for (int i = 0; i < getLength(); ++i)
        if (*entry(i)->xfPath == *xfPath)
            return i;
    return -1;
}

void SvManipList::remove(int which)
{
    Entry *e = entry(which);
    list.remove(which);
    e->selectionPath->unref();
    e->manip->unref();
    e->xfPath->unref();
    delete e;
}

SoPath *SvManipList::getSelectionPath(int which) const { return entry(which)->selectionPath; }
SoTransformManip *SvManipList::getManip(int which) const { return entry(which)->manip; }
SoPath *SvManipList::getXfPath(int which) const { return entry(which)->xfPath; }
