// Traversal state: what a reader placed after data, time and normal
// nodes finds, and the render-cache match rules.
#include "TestSupport.h"

#include <qvSuiteAll.h>

#include <Inventor/SbViewportRegion.h>
#include <Inventor/actions/SoGetBoundingBoxAction.h>
#include <Inventor/actions/SoGetMatrixAction.h>
#include <Inventor/nodes/SoCallback.h>
#include <Inventor/nodes/SoSeparator.h>

#include <gtest/gtest.h>

namespace {

// What a reader at the probe's place sees.
struct Seen {
    // Pointers start null, so a kind that is never published reads as null. Speed and UST start at
    // -1, so the zero readings expected in NothingPublishedReadsAsDefaults show that the probe
    // really ran.
    const qvDataBase *data1 = nullptr, *data2 = nullptr, *marks = nullptr;
    SoType type1;
    SbTime time;
    float speed = -1;
    long long ust = -1;
    SoNode *timeNode = nullptr;
};

// The probe is added as the root's last child, so it reads the state left by every node before it.
// It reads every element in one pass and stores the readings in the Seen passed as user data.
void probeCB(void *userData, SoAction *action)
{
    Seen *seen = (Seen *)userData;
    SoState *state = action->getState();
    seen->data1 = qvData1Element::getPtr(state, nullptr);
    seen->type1 = qvData1Element::getType(state);
    seen->data2 = qvData2Element::getPtr(state, nullptr);
    seen->marks = qvDataMarksElement::getPtr(state, nullptr);
    seen->time = qvTimeElement::getTime(state);
    seen->speed = qvTimeElement::getSpeed(state);
    seen->ust = qvTimeElement::getUST(state);
    seen->timeNode = qvTimeElement::getNode(state);
}

class Elements : public ::testing::Test {
  protected:
    // Runs once, before any test of the suite reads a scene that names the toolkit's node classes.
    static void SetUpTestSuite() { qvTestInit(); }

    // Reads the scene, puts a probe where "PROBE" names it and traverses.
    Seen traverse(const std::string &body)
    {
        // The body is wrapped in one top Separator, so child(i) is the body's i-th node, and the
        // probe appended below comes after all of them. For example, "qvData1RFloat { }
        // qvData1RFloat { ... }" gives children 0 and 1, with the probe at 2.
        root = readSceneString("#Inventor V2.1 ascii\nSeparator { " + body + " }");
        // This is EXPECT and not ASSERT because the function returns a value. On a read failure
        // the test gets a Seen that still holds its start values.
        EXPECT_NE(root, nullptr) << body;
        Seen seen;
        if (root == nullptr)
            return seen;
        // The reference is held until TearDown. Tests that traverse more than once unref root and
        // set it to null themselves.
        root->ref();
        SoCallback *probe = new SoCallback;
        // &seen points at a local. The apply below runs to the end before the copy is returned, so
        // the pointer is only used while the local exists.
        probe->setCallback(probeCB, &seen);
        root->addChild(probe);
        // The bounding-box action traverses the separator's children in order, which is all the
        // probe needs.
        SoGetBoundingBoxAction bbox(SbViewportRegion(10, 10));
        bbox.apply(root);
        return seen;
    }
    void TearDown() override
    {
        if (root != nullptr)
            root->unref();
    }
    // The cast holds only for children that are data nodes. The tests call it only for those.
    const qvDataBase *child(int i) { return (const qvDataBase *)root->getChild(i); }
    SoSeparator *root = nullptr;
};

TEST_F(Elements, NothingPublishedReadsAsDefaults)
{
    // With an empty body, only the probe is under the root, so every element gives its default.
    Seen seen = traverse("");
    EXPECT_EQ(seen.data1, nullptr);
    EXPECT_TRUE(seen.type1.isBad());
    EXPECT_EQ(seen.time, SbTime::zero());
    EXPECT_EQ(seen.speed, 0.0f);
    EXPECT_EQ(seen.ust, 0);
    EXPECT_EQ(seen.timeNode, nullptr);
}

TEST_F(Elements, DataNodeInsideSeparatorIsForgotten)
{
    // The inner Separator pops the data element on exit, so the probe after it sees nothing.
    Seen seen = traverse("Separator { qvData1RFloat { } }");
    EXPECT_EQ(seen.data1, nullptr);
}

TEST_F(Elements, SecondDataNodeOfAKindIsCurrent)
{
    // Both nodes publish at the same level. The later one, child 1, replaces the first, and its
    // type is reported with it.
    Seen seen = traverse("qvData1RFloat { } qvData1RFloat { data [ 1, 2 ] }");
    EXPECT_EQ(seen.data1, child(1));
    EXPECT_EQ(seen.type1, qvData1RFloat::getClassTypeId());
}

TEST_F(Elements, KindsHaveSeparateStacks)
{
    // Each data kind has its own element, so publishing one kind leaves the others unchanged;
    // marks stay null.
    Seen seen = traverse("qvData1RFloat { } qvData2RNFloat { }");
    EXPECT_EQ(seen.data1, child(0));
    EXPECT_EQ(seen.data2, child(1));
    EXPECT_EQ(seen.marks, nullptr);
}

TEST_F(Elements, IgnoredFieldPublishesNothing)
{
    // A trailing ~ marks a field as ignored in the ASCII format. With any of these three fields
    // ignored, the second node publishes nothing, and the first node stays current.
    for (const char *field : {"data [ 2 ] ~", "startTime 1 ~", "interval 1 ~"}) {
        Seen seen = traverse(std::string("qvData1RFloat { } qvData1RFloat { ") + field + " }");
        EXPECT_EQ(seen.data1, child(0)) << field;
        // Releases this scene before the next traverse replaces root. Setting root to null keeps
        // TearDown from unreffing it a second time.
        root->unref();
        root = nullptr;
    }
}

TEST_F(Elements, TimeStaysInForceAfterItsSeparator)
{
    // Unlike the data elements, the time stays after its Separator pops. The recorded node is the
    // qvTime inside that Separator.
    Seen seen = traverse("Separator { qvTime { time 5.25 } }");
    EXPECT_EQ(seen.time, SbTime(5.25));
    EXPECT_EQ(seen.speed, 0.0f);
    EXPECT_EQ(seen.timeNode, ((SoSeparator *)root->getChild(0))->getChild(0));
}

TEST_F(Elements, LaterTimeNodeOverwritesEarlier)
{
    // The later qvTime wins even though it sits inside a Separator.
    Seen seen = traverse("qvTime { time 1 } Separator { qvTime { time 2 } }");
    EXPECT_EQ(seen.time, SbTime(2.0));
}

TEST_F(Elements, IgnoredTimePublishesNothing)
{
    // An ignored time field makes the second qvTime publish nothing, so both the time and the node
    // stay those of child 0.
    Seen seen = traverse("qvTime { time 1 } qvTime { time 2 ~ }");
    EXPECT_EQ(seen.time, SbTime(1.0));
    EXPECT_EQ(seen.timeNode, root->getChild(0));
}

// Elements made the way the traversal state makes them.
template <class E> E *makeElement()
{
    // The element is created from its type, not constructed directly. The caller deletes it.
    return (E *)E::getClassTypeId().createInstance();
}

TEST_F(Elements, NodeElementCacheMatchComparesNodeOnly)
{
    // Each node is reffed so that the unref at the end deletes it.
    qvData1RFloat *a = new qvData1RFloat, *b = new qvData1RFloat;
    a->ref();
    b->ref();
    qvData1Element *e = makeElement<qvData1Element>();
    e->setElt(a, qvData1RFloat::getClassTypeId());
    // copyMatchInfo returns a new element of the same type, holding what matches() compares
    // against. The test deletes it.
    SoElement *copy = e->copyMatchInfo();
    EXPECT_EQ(copy->getTypeId(), qvData1Element::getClassTypeId());
    EXPECT_TRUE(e->matches(copy));
    // The same node with another type still matches: only the node takes part in the comparison.
    e->setElt(a, qvData2RNFloat::getClassTypeId());
    EXPECT_TRUE(e->matches(copy)) << "type is not compared";
    e->setElt(b, qvData1RFloat::getClassTypeId());
    EXPECT_FALSE(e->matches(copy));
    EXPECT_FALSE(e->matches(nullptr));
    delete copy;
    delete e;
    a->unref();
    b->unref();
}

TEST_F(Elements, TimeElementCacheMatchComparesEverything)
{
    qvTime *node = new qvTime, *other = new qvTime;
    node->ref();
    other->ref();
    qvTimeElement *e = makeElement<qvTimeElement>();
    e->setElt(SbTime(1.5), 1.0f, 1000, node);
    SoElement *copy = e->copyMatchInfo();
    EXPECT_TRUE(e->matches(copy));
    // Each row below differs from the copied state (1.5, 1.0, 1000, node) in exactly one value.
    // The time row differs by one microsecond, 1.500001 - 1.5. Because each row restores the other
    // three values, every row must fail to match on its own.
    struct Change {
        SbTime t;
        float speed;
        long long ust;
        SoNode *node;
    } changes[] = {{SbTime(1.500001), 1, 1000, node},
                   {SbTime(1.5), 2, 1000, node},
                   {SbTime(1.5), 1, 1001, node},
                   {SbTime(1.5), 1, 1000, other}};
    for (const Change &c : changes) {
        e->setElt(c.t, c.speed, c.ust, c.node);
        EXPECT_FALSE(e->matches(copy));
    }
    delete copy;
    delete e;
    node->unref();
    other->unref();
}

TEST_F(Elements, PublishingNoNodeWarnsAndKeepsValue)
{
    // Capture starts before the scene is built and traversed, so the warning printed during
    // traversal is caught.
    testing::internal::CaptureStderr();
    Seen seen;
    root = new SoSeparator;
    root->ref();
    qvData1RFloat *data = new qvData1RFloat;
    root->addChild(data);
    SoCallback *nullPublisher = new SoCallback;
    nullPublisher->setCallback(
        [](void *, SoAction *action) {
            // This publishes a null node. The test expects a warning on stderr and expects the
            // element to keep the qvData1RFloat published before it.
            qvData1Element::set(action->getState(), nullptr, SoType::badType());
        },
        nullptr);
    root->addChild(nullPublisher);
    SoCallback *probe = new SoCallback;
    probe->setCallback(probeCB, &seen);
    root->addChild(probe);
    SoGetBoundingBoxAction bbox(SbViewportRegion(10, 10));
    bbox.apply(root);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(seen.data1, data);
    EXPECT_NE(err.find(": WARNING! setDataFloatNode qvData1RFloat *floatNode is NULL!! return!"),
              std::string::npos) << err;
}

TEST_F(Elements, TimeReadWithoutElementIsReportedAndZero)
{
    // This local Seen hides the one above. Its start values are non-zero and the node is non-null,
    // so zero readings show that the getters ran. The (SoNode *)1 is only compared, never used as
    // a node.
    struct Seen {
        SbTime time = SbTime(7.0);
        float speed = 3.0f;
        SoNode *node = (SoNode *)1;
    } seen;
    SoCallback *probe = new SoCallback;
    probe->ref();
    probe->setCallback([](void *d, SoAction *action) {
        Seen *s = (Seen *)d;
        s->time = qvTimeElement::getTime(action->getState());
        s->speed = qvTimeElement::getSpeed(action->getState());
        s->node = qvTimeElement::getNode(action->getState());
        // Setting the element is checked too: it must also be reported and must not crash.
        qvTimeElement::set(action->getState(), SbTime(1.0), 1.0f, 0, nullptr);
    }, &seen);
    // A matrix action is applied to a lone callback node. The assertions expect three reports from
    // qvTimeElement.cpp, each line ending in ") elt", and zero or null readings for the time, the
    // speed and the node.
    SoGetMatrixAction matrix(SbViewportRegion(10, 10));
    testing::internal::CaptureStderr();
    matrix.apply(probe);
    const std::string err = testing::internal::GetCapturedStderr();
    probe->unref();
    EXPECT_EQ(countOccurrences(err, "qvTimeElement.cpp: "), 3) << err;
    EXPECT_EQ(countOccurrences(err, ") elt\n"), 3) << err;
    EXPECT_EQ(seen.time, SbTime::zero());
    EXPECT_EQ(seen.speed, 0.0f);
    EXPECT_EQ(seen.node, nullptr);
}

} // namespace
