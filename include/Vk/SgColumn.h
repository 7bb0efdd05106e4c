// A container that lays its children out one below the other, each as
// wide as the widest.
#ifndef SG_COLUMN_H
#define SG_COLUMN_H

#include <X11/Intrinsic.h>

Widget SgCreateColumn(Widget parent, const char *name, ArgList args = nullptr,
                      Cardinal count = 0);

#endif
