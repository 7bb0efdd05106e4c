/*
 * Draws an Open Inventor scene graph as a tree of icons, one per node occurrence. Shared static
 * state supplies the icon shapes: built-in defaults, overridden by labelled shapes from
 * nodalIcons.iv found on a search path, with per-type caches of chosen shapes and of built parts.
 * The constructor turns the scene into one flat GraphIcon array in which each group's children are
 * contiguous and repeated nodes become instance icons. build() creates the display root and
 * restores states from an earlier graph; update() does nothing until then, and afterwards lays the
 * tree out and redraws its lines. The find methods and getPasteLocation() map picks, scene paths
 * and points back to icons.
 */
#include <Xt/GraphViewer/DisplayGraph.h>

#include <Xt/GraphViewer/IconLabel.h>
#include <misc/qvSceneReader.h>
#include <qvDebug.h>

#include <Inventor/SoInput.h>
#include <Inventor/SoPath.h>
#include <Inventor/actions/SoGetBoundingBoxAction.h>
#include <Inventor/actions/SoSearchAction.h>
#include <Inventor/fields/SoField.h>
#include <Inventor/fields/SoFieldData.h>
#include <Inventor/nodes/SoBaseColor.h>
#include <Inventor/nodes/SoCone.h>
#include <Inventor/nodes/SoCoordinate3.h>
#include <Inventor/nodes/SoCube.h>
#include <Inventor/nodes/SoDrawStyle.h>
#include <Inventor/nodes/SoGroup.h>
#include <Inventor/nodes/SoIndexedLineSet.h>
#include <Inventor/nodes/SoLabel.h>
#include <Inventor/nodes/SoLightModel.h>
#include <Inventor/nodes/SoLineSet.h>
#include <Inventor/nodes/SoMaterial.h>
#include <Inventor/nodes/SoPickStyle.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoSphere.h>
#include <Inventor/nodes/SoSwitch.h>
#include <Inventor/nodes/SoTranslation.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sstream>

#ifndef QV_ICON_INSTALL_DIR
// An empty default adds nothing to the icon search path: the search-path helper skips empty
// directories and empty relative parts.
#define QV_ICON_INSTALL_DIR ""
#endif
#ifndef QV_ICON_LIBRARY_RELATIVE_DIR
#define QV_ICON_LIBRARY_RELATIVE_DIR ""
#endif
#ifndef QV_ICON_BUILD_RELATIVE_DIR
#define QV_ICON_BUILD_RELATIVE_DIR ""
#endif

// Set by init(), so the icon shapes and file are set up once; reloadIcons() is the way to read the
// file again.
bool DisplayGraph::initialized = false;
SoNode *DisplayGraph::closedIcon = nullptr;
SoNode *DisplayGraph::instanceIcon = nullptr;
SoNode *DisplayGraph::otherIcon = nullptr;
SoNode *DisplayGraph::connectedIcon = nullptr;
// Label text from the icon file to its shape; each entry holds one reference, released by
// setDefaultIcons().
std::unordered_map<std::string, SoNode *> DisplayGraph::iconDict;
// Type key to the shape chosen for it, holding no reference of its own: the shapes belong to
// iconDict or to the default icons.
std::unordered_map<int, SoNode *> DisplayGraph::typeIconCache;
// Built parts keyed by type key times two, plus one when connected; each entry holds a reference.
std::unordered_map<int, SoNode *> DisplayGraph::shownPartCache;
SbString DisplayGraph::iconFileName;
SbString DisplayGraph::iconFileProblem;

namespace {

const char *ICON_FILE = "nodalIcons.iv";
// Where the type name sits: below the shape, in front of it.
const float LABEL_TOP = -0.5f;
// Example: for a unit shape centred at the origin the box bottom is -0.5, so the label sits at y
// -0.58 and z 1.5.
const float LABEL_GAP = 0.08f;
const float LABEL_Z = 1.5f;

// The separator is ref'd here so the part, with its material and shape, lasts while the caller
// keeps it; the default icons never release theirs.
SoNode *coloredShape(SoNode *shape, float r, float g, float b)
{
    SoSeparator *part = new SoSeparator;
    SoMaterial *material = new SoMaterial;
    material->diffuseColor.setValue(r, g, b);
    part->addChild(material);
    part->addChild(shape);
    part->ref();
    return part;
}

// Icons the graph uses while no icon file says otherwise.
struct DefaultIcons {
    SoNode *closed, *instance, *other, *connected;
    // Cone for closed groups, sphere for instances, cube for other nodes, all unit-sized; the
    // connected mark is a quarter-size cube moved to the corner (0.5, 0.5, 0.5), drawn next to a
    // shape rather than in its place.
    DefaultIcons()
    {
        SoCone *cone = new SoCone;
        cone->bottomRadius = 0.5f;
        cone->height = 1.0f;
        closed = coloredShape(cone, 0.7f, 0.2f, 0.3f);
        SoSphere *sphere = new SoSphere;
        sphere->radius = 0.5f;
        instance = coloredShape(sphere, 0.6f, 0.6f, 0.1f);
        SoCube *cube = new SoCube;
        cube->width = cube->height = cube->depth = 1.0f;
        other = coloredShape(cube, 0.8f, 0.8f, 0.8f);
        SoSeparator *mark = new SoSeparator;
        SoTranslation *corner = new SoTranslation;
        corner->translation.setValue(0.5f, 0.5f, 0.5f);
        mark->addChild(corner);
        SoCube *small = new SoCube;
        small->width = small->height = small->depth = 0.25f;
        mark->addChild(small);
        connected = coloredShape(mark, 1.0f, 0.55f, 0.1f);
    }
};

// A function-local static: built on first use, then shared by every later reset to defaults.
DefaultIcons &defaultIcons()
{
    static DefaultIcons icons;
    return icons;
}

bool isDirectory(const std::string &path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool exists(const std::string &path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// Whether a field of the node is driven by an engine or another field.
bool isConnected(SoNode *node)
{
    // One connected field is enough; a node with no field data counts as unconnected.
    const SoFieldData *fields = node->getFieldData();
    if (fields == nullptr)
        return false;
    for (int i = 0; i < fields->getNumFields(); ++i) {
        SoField *field = fields->getField(node, i);
        if (field != nullptr && field->isConnected())
            return true;
    }
    return false;
}

std::string firstLine(const std::string &text)
{
    size_t end = text.find('\n');
    return end == std::string::npos ? text : text.substr(0, end);
}

} // namespace

// ---------------------------------------------------------------------------
// Icon shapes

void DisplayGraph::init()
{
    // Defaults are set before the file is read, so the file's icons override them and any role the
    // file leaves out keeps its default.
    if (initialized)
        return;
    initialized = true;
    GraphIcon::init();
    setDefaultIcons();
    loadIconFile();
}

// On first use init() does the loading, and success shows as a non-empty file name, which
// loadIconFile() sets only when it returns TRUE.
SbBool DisplayGraph::reloadIcons()
{
    if (!initialized) {
        init();
        return iconFileName.getLength() > 0;
    }
    setDefaultIcons();
    return loadIconFile();
}

const SbString &DisplayGraph::getIconFileName()
{
    return iconFileName;
}

const SbString &DisplayGraph::getIconFileProblem()
{
    return iconFileProblem;
}

void DisplayGraph::setDefaultIcons()
{
    // Entries of iconDict and shownPartCache hold references; typeIconCache holds none, so it is
    // cleared without unref. The default icons keep their own reference and are not released.
    for (auto &entry : iconDict)
        entry.second->unref();
    iconDict.clear();
    typeIconCache.clear();
    for (auto &entry : shownPartCache)
        entry.second->unref();
    shownPartCache.clear();
    GraphIcon::forgetShapeSizes();
    DefaultIcons &defaults = defaultIcons();
    closedIcon = defaults.closed;
    instanceIcon = defaults.instance;
    otherIcon = defaults.other;
    connectedIcon = defaults.connected;
    iconFileName.makeEmpty();
    iconFileProblem.makeEmpty();
}

// Order of search: each IV_GRAPH_DIR entry, then the Inventor reader's directories, then the
// install directory, then directories relative to the loaded library. Empty entries and repeats
// are dropped, so a directory keeps the rank of its first occurrence.
std::vector<std::string> DisplayGraph::getIconSearchPath()
{
    std::vector<std::string> dirs;
    auto add = [&dirs](std::string dir) {
        if (dir.empty())
            return;
        // lib/../share/qvSuite reads better as share/qvSuite.
        if (dir.find("/..") != std::string::npos) {
            char resolved[PATH_MAX];
            // When realpath fails, for example for a directory that does not exist, the path is
            // kept as given.
            if (realpath(dir.c_str(), resolved) != nullptr)
                dir = resolved;
        }
        for (const std::string &known : dirs)
            if (known == dir)
                return;
        dirs.push_back(dir);
    };
    if (const char *env = std::getenv("IV_GRAPH_DIR")) {
        std::string list = env;
        size_t start = 0;
        // The loop runs once past a trailing colon: "a:" gives "a" and then an empty piece, which
        // add() drops; "a::b" gives a, an empty piece and b.
        while (start <= list.size()) {
            size_t end = list.find(':', start);
            if (end == std::string::npos)
                end = list.size();
            add(list.substr(start, end - start));
            start = end + 1;
        }
    }
    const SbStringList &readerDirs = SoInput::getDirectories();
    for (int i = 0; i < readerDirs.getLength(); ++i)
        add(readerDirs[i]->getString());
    add(QV_ICON_INSTALL_DIR);
    // Beside the library: a moved installation, or the build tree.
    Dl_info info;
    // dladdr on a function of this file names the shared object holding it; a bare file name gives
    // the current directory as its place.
    if (dladdr((void *)&DisplayGraph::getIconSearchPath, &info) != 0 && info.dli_fname != nullptr) {
        std::string library = info.dli_fname;
        size_t slash = library.rfind('/');
        std::string libraryDir = slash != std::string::npos ? library.substr(0, slash) : ".";
        for (const char *relative : {QV_ICON_LIBRARY_RELATIVE_DIR, QV_ICON_BUILD_RELATIVE_DIR})
            if (*relative != '\0')
                add(libraryDir + "/" + relative);
    }
    return dirs;
}

// Directories are tried in search-path order and the first readable file with at least one
// labelled icon wins. Only the first file that fails or holds no icons is remembered, so its
// problem is reported even when a later file succeeds.
SbBool DisplayGraph::loadIconFile()
{
    std::vector<std::string> dirs = getIconSearchPath();
    std::string looked, brokenFile, brokenReason;
    for (const std::string &dir : dirs) {
        // A directory holds the file; a file named directly is taken too.
        looked += (looked.empty() ? "" : ", ") + dir;
        std::string path = isDirectory(dir) ? dir + "/" + ICON_FILE : dir;
        if (!exists(path))
            continue;
        qvSceneReader::Options options;
        options.printReaderErrors = false;
        options.addSceneDirectory = false;
        // Reader errors are not printed; their first line goes into the reason instead.
        qvSceneReader::Result result = qvSceneReader::readFile(path.c_str(), options);
        std::string reason;
        if (result.ok()) {
            // The root is ref'd while the icons are taken; the unref then releases the parts of
            // the file that no kept icon refers to.
            result.root->ref();
            int found = takeIcons(result.root);
            result.root->unref();
            if (found > 0) {
                iconFileName = path.c_str();
                if (!brokenFile.empty()) {
                    QV_WARNING("Error reading " << brokenFile << ": " << brokenReason
                                                << "; icons are read from " << path);
                    iconFileProblem = ("Error reading " + brokenFile + ": " + brokenReason).c_str();
                }
                return TRUE;
            }
            reason = "it holds no icons (no Label nodes)";
        } else {
            reason = result.message;
            std::string detail = firstLine(result.readerErrors);
            if (!detail.empty())
                reason += " (" + detail + ")";
        }
        if (brokenFile.empty()) {
            brokenFile = path;
            brokenReason = reason;
        }
    }
    std::string problem;
    // With no file found at all, the message lists every place tried.
    if (!brokenFile.empty())
        problem = "Error reading " + brokenFile + ": " + brokenReason;
    else
        problem = std::string("Can't open ") + ICON_FILE + " (looked in " + looked +
                  "; set IV_GRAPH_DIR to its directory)";
    iconFileProblem = problem.c_str();
    QV_WARNING(problem << "; the graph shows plain icons");
    return FALSE;
}

// Each SoLabel, including those under switches since all children are searched, names the node
// directly above it: the label sits inside the group that is the icon shape. Returns the number of
// labels with non-empty text.
int DisplayGraph::takeIcons(SoNode *fileRoot)
{
    SoSearchAction search;
    search.setType(SoLabel::getClassTypeId());
    search.setInterest(SoSearchAction::ALL);
    search.setSearchingAll(TRUE);
    search.apply(fileRoot);
    const SoPathList &paths = search.getPaths();
    int found = 0;
    for (int i = 0; i < paths.getLength(); ++i) {
        const SoPath *path = paths[i];
        // A label at the file's root has no node above it to serve as a shape.
        if (path->getLength() < 2)
            continue;
        SoNode *shape = path->getNodeFromTail(1);
        const char *text = ((SoLabel *)path->getTail())->label.getValue().getString();
        if (text == nullptr || *text == '\0')
            continue;
        ++found;
        // A later label with a role name takes the role over, while iconDict keeps the first shape
        // for each text.
        if (std::strcmp(text, "Instance") == 0)
            instanceIcon = shape;
        else if (std::strcmp(text, "Closed") == 0)
            closedIcon = shape;
        else if (std::strcmp(text, "Connected") == 0)
            connectedIcon = shape;
        else if (std::strcmp(text, "Node") == 0)
            otherIcon = shape;
        // Type names are matched when a type asks: the toolkit's types
        // may be registered after the file is read, and names of types
        // that never come are never asked for.
        if (iconDict.count(text) == 0) {
            shape->ref();
            iconDict[text] = shape;
        }
    }
    return found;
}

// Walks from the type up through its parents to the first name with an icon, so a label for a base
// type covers its subtypes; with no match the plain node icon is used. The answer is cached per
// type until the icons are reset.
SoNode *DisplayGraph::findIconGraph(const SoType &type)
{
    init();
    auto cached = typeIconCache.find(type.getKey());
    if (cached != typeIconCache.end())
        return cached->second;
    SoNode *shape = otherIcon;
    for (SoType t = type; !t.isBad(); t = t.getParent()) {
        auto found = iconDict.find(t.getName().getString());
        if (found != iconDict.end()) {
            shape = found->second;
            break;
        }
    }
    typeIconCache[type.getKey()] = shape;
    return shape;
}

// One part per node type and connected state is built, then shared by every icon asking for it.
SoNode *DisplayGraph::getShownPart(SoNode *node, SoNode *shape)
{
    init();
    const bool connected = isConnected(node);
    // Example: a type with key 7 gets key 14, or 15 when one of its fields is connected; keys of
    // different types never collide.
    const int key = node->getTypeId().getKey() * 2 + (connected ? 1 : 0);
    auto cached = shownPartCache.find(key);
    if (cached != shownPartCache.end())
        return cached->second;
    SoSeparator *part = new SoSeparator;
    part->ref();
    part->addChild(shape);
    // Groups get no type-name label.
    if (!node->isOfType(SoGroup::getClassTypeId())) {
        // The type name, centred under the shape; names of shapes that
        // keep within the unit square share one line.
        GraphIcon::init();
        GraphIcon::bboxAct->apply(shape);
        SbBox3f box = GraphIcon::bboxAct->getBoundingBox();
        // With an empty box the label is centred at x 0 just below LABEL_TOP; a shape reaching
        // lower pushes the label down with it.
        float x = 0, y = LABEL_TOP;
        if (!box.isEmpty()) {
            x = (box.getMin()[0] + box.getMax()[0]) / 2;
            y = std::min(box.getMin()[1], LABEL_TOP);
        }
        SoSeparator *labelPart = new SoSeparator(2);
        SoTranslation *place = new SoTranslation;
        place->translation.setValue(x, y - LABEL_GAP, LABEL_Z);
        labelPart->addChild(place);
        labelPart->addChild(IconLabel::get(node->getTypeId().getName().getString()));
        part->addChild(labelPart);
    }
    if (connected)
        part->addChild(connectedIcon);
    shownPartCache[key] = part;
    return part;
}

// ---------------------------------------------------------------------------
// Icon assignment

DisplayGraph::DisplayGraph(SoNode *sceneRoot)
    : icons(nullptr), numIcons(0), root(nullptr), lineSet(nullptr), lineCoords(nullptr),
      instanceSwitch(nullptr), instanceCoords(nullptr), instanceShown(nullptr), spacing(1.0f, 1.0f)
{
    // A null scene leaves no icons and a null array; build() then draws only the empty line sets.
    init();
    if (sceneRoot == nullptr)
        return;
    std::unordered_map<SoNode *, bool> seen;
    // Counts one icon per occurrence, but descends into a node's children only at its first
    // occurrence. Example: a group holding group A twice, A having two children, gives 1 + 1 + 2 +
    // 1 = 5 icons.
    numIcons = countNodes(sceneRoot, seen);
    icons = new GraphIcon[numIcons];
    nodeDict.reserve(seen.size());
    // The root takes slot 0, slot 1 is the first free one, and -1 marks that it is no one's child.
    setNode(sceneRoot, nullptr, 0, 1, -1);
}

DisplayGraph::~DisplayGraph()
{
    delete[] icons;
    // The nodes are released after the icons, which may still name them.
    for (auto &entry : nodeDict)
        entry.first->unref();
    if (root != nullptr)
        root->unref();
}

int DisplayGraph::countNodes(SoNode *node, std::unordered_map<SoNode *, bool> &seen)
{
    if (!seen.emplace(node, true).second)
        return 1;
    int count = 1;
    if (node->isOfType(SoGroup::getClassTypeId())) {
        SoGroup *group = (SoGroup *)node;
        for (int i = 0; i < group->getNumChildren(); ++i)
            count += countNodes(group->getChild(i), seen);
    }
    return count;
}

// A group's children take a block of consecutive slots reserved before any is filled, so siblings
// are contiguous and every parent precedes its children. Returns the next free slot. Example: a
// root with children A (holding a1) and B gives root 0, A 1, B 2, a1 3. The order of visits
// matches countNodes(), so the slots used equal the count.
int DisplayGraph::setNode(SoNode *node, GraphIcon *parentIcon, int slot, int next, int childIndex)
{
    GraphIcon &icon = icons[slot];
    icon.node = node;
    icon.parent = parentIcon;
    icon.childIndex = childIndex;
    icon.iconGraph = findIconGraph(node->getTypeId());
    auto first = nodeDict.find(node);
    // A node met again becomes an instance icon pointing at its first icon, with no children and
    // no further reference.
    if (first != nodeDict.end()) {
        icon.instanceOf = first->second;
        return next;
    }
    // Held while the graph stands, so that a node taken out of the scene
    // elsewhere does not leave the icons pointing at nothing.
    node->ref();
    nodeDict.emplace(node, &icon);
    if (node->isOfType(SoGroup::getClassTypeId())) {
        SoGroup *group = (SoGroup *)node;
        const int n = group->getNumChildren();
        const int firstChild = next;
        icon.children = icons + firstChild;
        icon.numChildren = n;
        next += n;
        for (int i = 0; i < n; ++i)
            next = setNode(group->getChild(i), &icon, firstChild + i, next, i);
    }
    return next;
}

// Returns the icon nodeDict names for the node, the one its instances point at.
GraphIcon *DisplayGraph::findIcon(SoNode *node) const
{
    auto found = nodeDict.find(node);
    return found != nodeDict.end() ? found->second : nullptr;
}

// ---------------------------------------------------------------------------
// Building and layout

SoSeparator *DisplayGraph::build(DisplayGraph *previous)
{
    // Built once; later calls return the same root. A previous graph of the same scene lends its
    // open and closed groups and its field editors.
    if (root != nullptr)
        return root;
    // The icons come first, so icon i is child i of the root, which findPathToIcon() relies on;
    // the number is a size hint.
    root = new SoSeparator(numIcons + 3);
    root->ref();
    iconRootDict.reserve(numIcons);
    for (int i = 0; i < numIcons; ++i) {
        GraphIcon &icon = icons[i];
        icon.buildGraph();
        iconRootDict.emplace(icon.iconRoot, &icon);
        root->addChild(icon.iconRoot);
    }
    if (numIcons > 0) {
        if (icons[0].isGroup())
            icons[0].openGroup(FALSE);
        else
            icons[0].show();
    }
    if (previous != nullptr) {
        // Parents come before their children in the array, so a group
        // opened here shows its children before they are looked at.
        for (int i = 0; i < numIcons; ++i) {
            GraphIcon &icon = icons[i];
            if (!icon.isGroup())
                continue;
            GraphIcon *old = previous->findIcon(icon.node);
            if (old == nullptr || !old->isGroup())
                continue;
            if (old->state == GraphIcon::NORMAL && icon.state != GraphIcon::NORMAL)
                icon.openGroup(FALSE);
            else if (old->state == GraphIcon::CLOSED && icon.state != GraphIcon::CLOSED)
                icon.closeGroup();
        }
        // Every field editor of the previous graph moves to the icon of the same node here.
        for (int i = 0; i < previous->numIcons; ++i)
            if (previous->icons[i].fieldEditor != nullptr)
                previous->icons[i].passFieldEditorTo(findIcon(previous->icons[i].node));
    }
    // Hides the descendants of every group that is not open, once all states are set.
    if (numIcons > 0)
        checkIconState(icons, FALSE);

    // The pick style follows the icons, so the icons stay pickable while the lines and the
    // instance link after it are not.
    SoPickStyle *pickStyle = new SoPickStyle;
    pickStyle->style = SoPickStyle::UNPICKABLE;
    root->addChild(pickStyle);
    SoDrawStyle *drawStyle = new SoDrawStyle;
    drawStyle->lineWidth = 2;
    root->addChild(drawStyle);
    SoLightModel *lightModel = new SoLightModel;
    // Lines take their colour as given, without lighting.
    lightModel->model = SoLightModel::BASE_COLOR;
    root->addChild(lightModel);
    lineCoords = new SoCoordinate3;
    lineCoords->point.setNum(0);
    root->addChild(lineCoords);
    lineSet = new SoIndexedLineSet;
    lineSet->coordIndex.setNum(0);
    root->addChild(lineSet);

    // A four-point line from an instance to its full icon, off until toggleInstance() turns it on.
    instanceSwitch = new SoSwitch(1);
    SoSeparator *instanceLine = new SoSeparator(3);
    SoBaseColor *color = new SoBaseColor;
    color->rgb.setValue(0.2f, 0.2f, 0.9f);
    instanceLine->addChild(color);
    instanceCoords = new SoCoordinate3;
    instanceCoords->point.setNum(4);
    instanceLine->addChild(instanceCoords);
    instanceLine->addChild(new SoLineSet);
    instanceSwitch->addChild(instanceLine);
    instanceSwitch->whichChild = SO_SWITCH_NONE;
    root->addChild(instanceSwitch);

    update();
    return root;
}

void DisplayGraph::checkIconState(GraphIcon *icon, SbBool hideAll)
{
    // Under hideAll an icon not yet hidden is hidden with its subtree in one call; one already
    // hidden is walked into so its descendants are checked. Children of a group that is not NORMAL
    // are hidden.
    if (hideAll && !icon->isHidden()) {
        icon->setState(GraphIcon::HIDDEN); // hides the whole subtree
        return;
    }
    if (icon->numChildren <= 0)
        return;
    const SbBool hideChildren = hideAll || icon->state != GraphIcon::NORMAL;
    for (int i = 0; i < icon->numChildren; ++i)
        checkIconState(&icon->children[i], hideChildren);
}

void DisplayGraph::update()
{
    if (numIcons == 0 || root == nullptr)
        return;
    // Sizes are computed before positions, from the root at the origin, and the lines follow the
    // new positions. The instance link is dropped when either end is hidden, else moved.
    icons[0].computeSize(spacing);
    icons[0].computePosition(SbVec2f(0, 0), spacing);
    buildLines();
    if (instanceShown != nullptr) {
        GraphIcon *full = instanceShown->instanceOf;
        if (full == nullptr || instanceShown->isHidden() || full->isHidden())
            toggleInstance(instanceShown);
        else
            setInstanceCoords();
    }
}

// An icon's position is its top centre and size its width and height. Icons not in the NORMAL
// state or without children add nothing. One child gets a straight segment; several share a bar
// half a spacing below the parent. Example: an icon at (0, 0) of height 1 with spacing 1 draws
// down to y -1, a bar at y -1.5 and one drop per child.
void DisplayGraph::buildLines()
{
    std::vector<SbVec3f> points;
    std::vector<int32_t> indices;
    // Each segment adds its own two points and three indices, the last ending the line.
    auto segment = [&](float x0, float y0, float x1, float y1) {
        const int32_t k = (int32_t)points.size();
        points.emplace_back(x0, y0, 0.0f);
        points.emplace_back(x1, y1, 0.0f);
        indices.push_back(k);
        indices.push_back(k + 1);
        indices.push_back(SO_END_LINE_INDEX);
    };
    for (int i = 0; i < numIcons; ++i) {
        const GraphIcon &icon = icons[i];
        if (icon.state != GraphIcon::NORMAL || icon.numChildren <= 0)
            continue;
        const float x = icon.position[0];
        const float bottom = icon.position[1] - icon.size[1];
        const GraphIcon *kids = icon.children;
        if (icon.numChildren == 1) {
            segment(x, bottom, kids[0].position[0], kids[0].position[1]);
            continue;
        }
        const float bar = bottom - spacing[1] / 2;
        segment(x, bottom, x, bar);
        segment(kids[0].position[0], bar, kids[icon.numChildren - 1].position[0], bar);
        for (int c = 0; c < icon.numChildren; ++c)
            segment(kids[c].position[0], bar, kids[c].position[0], kids[c].position[1]);
    }
    // The sizes are set first, so a graph with fewer lines than before drops the old points.
    lineCoords->point.setNum((int)points.size());
    if (!points.empty())
        lineCoords->point.setValues(0, (int)points.size(), points.data());
    lineSet->coordIndex.setNum((int)indices.size());
    if (!indices.empty())
        lineSet->coordIndex.setValues(0, (int)indices.size(), indices.data());
}

// ---------------------------------------------------------------------------
// Instances

void DisplayGraph::setInstanceCoords()
{
    // The link runs between the vertical middles of the two icons; its inner points, at 20% and
    // 80% of the way, are raised to z 3 so the line passes in front of the icons. Example: from
    // (0, -0.5) to (10, -0.5) gives (2, -0.5, 3) and (8, -0.5, 3).
    if (instanceShown == nullptr || instanceShown->instanceOf == nullptr)
        return;
    const GraphIcon *from = instanceShown, *to = instanceShown->instanceOf;
    const SbVec3f a(from->position[0], from->position[1] - from->size[1] / 2, 0);
    const SbVec3f b(to->position[0], to->position[1] - to->size[1] / 2, 0);
    SbVec3f p1 = a + 0.2f * (b - a), p2 = a + 0.8f * (b - a);
    p1[2] = p2[2] = 3.0f;
    const SbVec3f points[4] = {a, p1, p2, b};
    instanceCoords->point.setValues(0, 4, points);
}

void DisplayGraph::makeIconVisible(GraphIcon *icon)
{
    // Ancestors are gathered from the icon upward.
    std::vector<GraphIcon *> ancestors;
    for (GraphIcon *p = icon->parent; p != nullptr; p = p->parent)
        ancestors.push_back(p);
    // From the top down: each opened group shows the next one closed.
    for (size_t i = ancestors.size(); i-- > 0;)
        if (ancestors[i]->state != GraphIcon::NORMAL)
            ancestors[i]->openGroup(FALSE);
    icon->show();
}

SbBool DisplayGraph::toggleInstance(GraphIcon *icon)
{
    // Toggling the icon already linked turns the link off. Otherwise both ends are made visible
    // and laid out again first, so the link's coordinates come from the new positions. Returns
    // FALSE only when there is nothing to link or build() has not run.
    if (icon == nullptr || icon->instanceOf == nullptr || instanceSwitch == nullptr)
        return FALSE;
    if (icon == instanceShown) {
        instanceSwitch->whichChild = SO_SWITCH_NONE;
        instanceShown = nullptr;
        return TRUE;
    }
    GraphIcon *full = icon->instanceOf;
    if (full->isHidden() || icon->isHidden()) {
        makeIconVisible(full);
        makeIconVisible(icon);
        update();
    }
    instanceShown = icon;
    setInstanceCoords();
    instanceSwitch->whichChild = 0;
    return TRUE;
}

void DisplayGraph::exchangeInstance(GraphIcon *icon)
{
    // icon->swapInstance() exchanges the roles; every other instance of the old full icon is then
    // pointed at icon, and nodeDict names icon for the node. A link shown from icon moves to the
    // old full icon. Layout is left to the caller.
    GraphIcon *full = icon->instanceOf;
    if (instanceShown == icon)
        instanceShown = full;
    icon->swapInstance();
    for (int i = 0; i < numIcons; ++i)
        if (icons[i].instanceOf == full && &icons[i] != full)
            icons[i].instanceOf = icon;
    nodeDict[icon->node] = icon;
}

void DisplayGraph::swapInstance(GraphIcon *icon)
{
    // exchangeInstance() leaves out the relayout, so findFromScenePath() can make several
    // exchanges before one update().
    if (icon == nullptr || icon->instanceOf == nullptr)
        return;
    exchangeInstance(icon);
    update();
}

// ---------------------------------------------------------------------------
// Finding icons

GraphIcon *DisplayGraph::find(const SoPath *path)
{
    if (path == nullptr)
        return nullptr;
    // Searches from the tail, so the deepest icon root on a picked path is returned.
    for (int i = path->getLength() - 1; i >= 0; --i) {
        auto found = iconRootDict.find(path->getNode(i));
        if (found != iconRootDict.end())
            return found->second;
    }
    return nullptr;
}

GraphIcon *DisplayGraph::findFromScenePath(const SoPath *path)
{
    // Follows a path in the displayed scene from the root icon down by child index, opening closed
    // groups and exchanging instances on the way so the icon reached sits under full, open
    // ancestors. The last node is neither opened nor exchanged. Layout is redone only when
    // something changed.
    if (numIcons == 0)
        return nullptr;
    GraphIcon *icon = icons;
    // A path not starting at the root node yields the root icon; a mismatch further down stops at
    // the icon reached so far.
    if (path == nullptr || path->getLength() == 0 || path->getHead() != icon->node) {
        QV_WARNING("Yipes! bad path in findFromScenePath()");
        return icon;
    }
    SbBool changed = FALSE;
    if (icon->isClosed())
        changed = icon->openGroup(FALSE);
    const int last = path->getLength() - 1;
    for (int i = 1; i <= last; ++i) {
        const int index = path->getIndex(i);
        if (icon->numChildren <= index || icon->children[index].node != path->getNode(i)) {
            QV_WARNING("Yipes! bad path in findFromScenePath()");
            break;
        }
        icon = &icon->children[index];
        if (i == last)
            break;
        if (icon->isInstance()) {
            exchangeInstance(icon);
            changed = TRUE;
        }
        if (icon->isClosed() && icon->openGroup(FALSE))
            changed = TRUE;
    }
    if (changed)
        update();
    return icon;
}

// The search looks for the graph's root under the given node, so node is a scene holding this
// graph; the icon's root is then appended. The path comes back ref'd once for the caller, or null
// with a warning.
SoPath *DisplayGraph::findPathToIcon(SoNode *node, GraphIcon *icon)
{
    // Only an icon inside this graph's array is accepted.
    const bool ours = icon != nullptr && icon >= icons && icon < icons + numIcons;
    SoPath *path = nullptr;
    if (node != nullptr && ours && root != nullptr) {
        if (node == root) {
            path = new SoPath(root);
        } else {
            SoSearchAction search;
            search.setNode(root);
            search.setInterest(SoSearchAction::FIRST);
            search.setSearchingAll(TRUE);
            search.apply(node);
            if (search.getPath() != nullptr)
                path = search.getPath()->copy();
        }
    }
    if (path == nullptr) {
        QV_WARNING("Yow! Can't find path to node!");
        return nullptr;
    }
    path->ref();
    const int index = (int)(icon - icons);
    // Icon i is normally child i of the root, as build() added them; otherwise the child is found
    // by its node.
    if (root->getChild(index) == icon->iconRoot)
        path->append(index);
    else
        path->append(icon->iconRoot);
    return path;
}

// ---------------------------------------------------------------------------
// Paste location

SbBool DisplayGraph::getPasteLocation(float x, float y, GraphIcon *&parentIcon, int &childIndex,
                                      float &xLoc, float &yLoc)
{
    // Maps a point in graph coordinates to where a pasted node would go: the parent, the index
    // among its children and a spot to mark it. Visible icons are tried in array order and the
    // first match wins. Returns FALSE for the root leaf or a point matching no case.
    const float sx = spacing[0], sy = spacing[1];
    // Before or after a child of its parent, at its own height.
    auto beside = [&](GraphIcon *icon, bool before) {
        // Before takes the icon's own index, after the next one. xLoc is midway to the
        // neighbouring sibling, or past the end by half the subgraph width plus one spacing.
        // Example: a first child at x 4 with subgraph width 2 and spacing 1 gives 4 - 1.5 = 2.5.
        GraphIcon *parent = icon->parent;
        const int index = icon->childIndex;
        const float cx = icon->position[0];
        parentIcon = parent;
        yLoc = icon->position[1] - icon->size[1] / 2;
        if (before) {
            childIndex = index;
            xLoc = index > 0 ? (parent->children[index - 1].position[0] + cx) / 2
                             : cx - 0.5f * (icon->subgraphSize[0] + sx);
        } else {
            childIndex = index + 1;
            xLoc = index + 1 < parent->numChildren
                       ? (parent->children[index + 1].position[0] + cx) / 2
                       : cx + 0.5f * (icon->subgraphSize[0] + sx);
        }
        return TRUE;
    };
    for (int i = 0; i < numIcons; ++i) {
        GraphIcon *icon = &icons[i];
        if (icon->isHidden())
            continue;
        const float w = icon->size[0], h = icon->size[1];
        const float cx = icon->position[0], top = icon->position[1];
        const float left = cx - w / 2, right = cx + w / 2, bottom = top - h;
        // A child of a group: an icon that has a parent.
        const bool isChild = icon->parent != nullptr && icon->parent->numChildren > icon->childIndex;
        const bool inRow = y >= bottom && y <= top;
        // 1. The icon itself.
        if (inRow && x >= left && x <= right) {
            if (!icon->isGroup()) {
                if (!isChild)
                    return FALSE; // the root leaf has no place beside it
                return beside(icon, x < cx);
            }
            // Landing on a group appends a last child: beside the last child when the group is
            // open with children, else one spacing below the group.
            parentIcon = icon;
            childIndex = icon->numChildren;
            if (icon->state == GraphIcon::NORMAL && icon->numChildren > 0) {
                const GraphIcon &last = icon->children[icon->numChildren - 1];
                xLoc = last.position[0] + 0.5f * (last.subgraphSize[0] + sx);
                yLoc = last.position[1] - last.size[1] / 2;
            } else {
                xLoc = cx;
                yLoc = bottom - sy;
            }
            return TRUE;
        }
        if (isChild && inRow) {
            // 2. The gap left of it.
            const int index = icon->childIndex;
            // The gap reaches back to the previous sibling's centre; for a first child, half its
            // subgraph width and one full spacing.
            const float gapLeft = index > 0 ? icon->parent->children[index - 1].position[0]
                                            : cx - 0.5f * icon->subgraphSize[0] - sx;
            if (x >= gapLeft && x < left)
                return beside(icon, true);
            // 3. Right of the last child.
            if (index == icon->parent->numChildren - 1 && x > right &&
                x <= cx + 0.5f * (icon->subgraphSize[0] + sx))
                return beside(icon, false);
        }
        // 4. The band below a closed or empty group.
        if (icon->isGroup() && (icon->state == GraphIcon::CLOSED || icon->numChildren == 0) &&
            x >= left && x <= right && y >= bottom - sy && y < bottom) {
            parentIcon = icon;
            childIndex = icon->numChildren;
            xLoc = cx;
            yLoc = bottom - sy;
            return TRUE;
        }
    }
    return FALSE;
}
