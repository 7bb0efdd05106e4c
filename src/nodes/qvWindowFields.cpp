/*
 * Ties time-window fields to the global fields qvPast, qvFuture and qvComplexity, each only if
 * that global field exists, and tests a window against a series' time span.
 */
#include <nodes/qvWindowFields.h>

#include <nodes/qvDataBase.h>

#include <Inventor/SoDB.h>

static void connectGlobal(SoField &field, const char *name)
{
    SoField *global = SoDB::getGlobalField(name);
    if (global != nullptr)
        field.connectFrom(global);
}

void qvConnectWindowFields(SoSFTime &past, SoSFTime &future, SoSFFloat &complexity)
{
    qvConnectWindowFields(past, future);
    connectGlobal(complexity, "qvComplexity");
}

void qvConnectWindowFields(SoSFTime &past, SoSFTime &future)
{
    connectGlobal(past, "qvPast");
    connectGlobal(future, "qvFuture");
}

// A past or future below 0 leaves that side of the window open; otherwise the window from time -
// past to time + future must reach the node's time range.
bool qvWindowMeetsSeries(float time, float past, float future, const qvDataBase *node)
{
    if (past >= 0.0f && time - past > node->getTimeMax())
        return false;
    if (future >= 0.0f && time + future < node->getTimeMin())
        return false;
    return true;
}
