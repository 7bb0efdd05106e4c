/*
 * Creates a Motif row-column as a tight vertical column with aligned, left-justified entries and a
 * stretched last entry; any caller arguments follow these defaults.
 */
#include <Vk/SgColumn.h>

#include <Xm/RowColumn.h>
#include <Xm/Xm.h>

#include <vector>

Widget SgCreateColumn(Widget parent, const char *name, ArgList args, Cardinal count)
{
    // The caller's arguments come last and so win.
    std::vector<Arg> all(5);
    XtSetArg(all[0], XmNorientation, XmVERTICAL);
    XtSetArg(all[1], XmNpacking, XmPACK_TIGHT);
    XtSetArg(all[2], XmNisAligned, True);
    XtSetArg(all[3], XmNentryAlignment, XmALIGNMENT_BEGINNING);
    XtSetArg(all[4], XmNadjustLast, True);
    all.insert(all.end(), args, args + count);
    return XmCreateRowColumn(parent, (char *)name, all.data(), (Cardinal)all.size());
}
