// The file finder: a file-name entry with a history of the names entered
// before and a pocket that takes dragged file names. It is a form with
// three children, named for the resources:
//   "dropPocket" a pocket that file names are dropped on,
//   "zbText"     the text field the name is typed into,
//   "historyBar" an arrow that pops up the earlier names ("historyMenu",
//                most recent first, no duplicates, at most historyLimit).
// The finder activates (XmNactivateCallback, an SgFinderCallbackStruct)
// when Return is pressed in the text field, when a name is chosen from
// the history, and when a file is dropped; every activation with a
// non-empty name puts the name at the head of the history.
//
// Drops: Motif drag and drop on the pocket (targets FILE_NAME,
// text/uri-list, UTF8_STRING, STRING, COMPOUND_TEXT), and the XDND
// protocol (text/uri-list or plain text) anywhere on the finder; its shell
// announces XdndAware. Only copies are accepted, never moves. A drop
// carrying several names takes the first local file.
#ifndef SG_FINDER_H
#define SG_FINDER_H

#include <X11/Intrinsic.h>

#include <cstddef>
#include <string>

extern "C" {
extern WidgetClass sgFinderWidgetClass;
}

// Resource: the largest number of names the history keeps (default 10).
#define SgNhistoryLimit "historyLimit"
#define SgCHistoryLimit "HistoryLimit"

// How an activation came about.
enum SgFinderSource { SgFINDER_TYPED = 1, SgFINDER_HISTORY = 2, SgFINDER_DROPPED = 3 };

struct SgFinderCallbackStruct {
    int reason;   // XmCR_ACTIVATE
    XEvent *event; // none for drops
    int source;   // an SgFinderSource
    char *value;  // the finder's text; the finder's, valid during the call
};

Widget SgCreateFinder(Widget parent, const char *name, ArgList args = nullptr,
                      Cardinal count = 0);

// The text of the entry, as a copy the caller frees with XtFree.
char *SgFinderGetTextString(Widget finder);
// Sets the text of the entry; does not activate.
void SgFinderSetTextString(Widget finder, const char *text);
// Puts a name at the head of the history (removing an earlier copy).
void SgFinderAddHistoryItem(Widget finder, const char *name);
// Names in the history, most recent first; item i is the finder's, valid
// until the history changes.
int SgFinderGetHistoryCount(Widget finder);
const char *SgFinderGetHistoryItem(Widget finder, int i);

// The file a drop names, from the dropped data: the first file:// URI of
// a URI list (comments and non-file URIs skipped, %-escapes decoded, the
// host empty, "localhost" or this host) or the first line of plain text
// that is not a URI. Empty when the drop names no local file.
std::string SgFinderFileFromDropData(const char *data, size_t length);

#endif
