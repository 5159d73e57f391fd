#include "ui/busy_cursor.h"

#include <windows.h>

namespace ui {

namespace {
int g_busyDepth = 0;
HCURSOR g_cursors[3];  // app-starting, wait, arrow

void LoadBusyCursors() {
    if (g_cursors[2]) return;
    g_cursors[0] = LoadCursor(nullptr, IDC_APPSTARTING);
    g_cursors[1] = LoadCursor(nullptr, IDC_WAIT);
    g_cursors[2] = LoadCursor(nullptr, IDC_ARROW);
}
}  // namespace

BusyCursor::BusyCursor(bool wait) {
    LoadBusyCursors();
    if (g_busyDepth == 0) SetCursor(g_cursors[wait ? 1 : 0]);
    ++g_busyDepth;
}

BusyCursor::~BusyCursor() {
    if (--g_busyDepth == 0) SetCursor(g_cursors[2]);
}

int BusyCursor::Depth() { return g_busyDepth; }

}  // namespace ui
