// The window fields the shapes share with the scene: a new shape follows
// the global fields "qvPast", "qvFuture" and "qvComplexity" that exist
// when it is made. And whether such a window reaches a series at all.
#ifndef QV_WINDOW_FIELDS_H
#define QV_WINDOW_FIELDS_H

#include <Inventor/fields/SoSFFloat.h>
#include <Inventor/fields/SoSFTime.h>

void qvConnectWindowFields(SoSFTime &past, SoSFTime &future, SoSFFloat &complexity);
// The same for a shape without a complexity.
void qvConnectWindowFields(SoSFTime &past, SoSFTime &future);

class qvDataBase;
// Whether the window from time - past to time + future meets the series'
// times (a negative past or future is unbounded).
bool qvWindowMeetsSeries(float time, float past, float future, const qvDataBase *node);

#endif
