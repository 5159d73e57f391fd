#include "ui/busy_cursor.h"

#include <windows.h>

namespace ui {

namespace {
int g_busyDepth = 0;

enum CursorKind { kAppStarting, kWait, kArrow };

// Each system cursor is loaded when first shown: the menu's start shows the
// app-starting one only, and making the wait cursor is slow on some systems.
HCURSOR SystemCursor(CursorKind kind) {
    static HCURSOR cursors[3];
    static const LPCTSTR names[3] = {IDC_APPSTARTING, IDC_WAIT, IDC_ARROW};
    if (!cursors[kind]) cursors[kind] = LoadCursor(nullptr, names[kind]);
    return cursors[kind];
}
}  // namespace

BusyCursor::BusyCursor(bool wait) {
    if (g_busyDepth == 0) SetCursor(SystemCursor(wait ? kWait : kAppStarting));
    ++g_busyDepth;
}

BusyCursor::~BusyCursor() {
    if (--g_busyDepth == 0) SetCursor(SystemCursor(kArrow));
}

int BusyCursor::Depth() { return g_busyDepth; }

}  // namespace ui
