// The redraw list: a doubly linked list of heap entries, newest first.
#include "base/redrawlist.h"

RedrawEntry* RedrawList = nullptr;

namespace {

void (*changedHook)() = nullptr;

RedrawEntry* Find(RedrawTarget* window) {
    for (RedrawEntry* e = RedrawList; e; e = e->next)
        if (e->window == window) return e;
    return nullptr;
}

} // namespace

void AddRedrawWindow(RedrawTarget* window, uint32_t interval) {
    if (RedrawEntry* e = Find(window)) {
        e->interval = interval;
    } else {
        e = new RedrawEntry;
        e->window = window;
        e->interval = interval;
        e->next = RedrawList;
        if (RedrawList) RedrawList->prev = e;
        RedrawList = e;
    }
    if (changedHook) changedHook();
}

void RemoveRedrawWindow(RedrawTarget* window) {
    RedrawEntry* e = Find(window);
    if (!e) return;
    if (e->prev)
        e->prev->next = e->next;
    else
        RedrawList = e->next;
    if (e->next) e->next->prev = e->prev;
    delete e;
}

void ClearRedrawList() {
    while (RedrawList) {
        RedrawEntry* next = RedrawList->next;
        delete RedrawList;
        RedrawList = next;
    }
}

bool RedrawDueWindows(uint32_t now) {
    // A repaint may remove its own window (or another) from the list, so the
    // next entry is looked up again from the head by key rather than kept.
    for (RedrawEntry* e = RedrawList; e;) {
        RedrawEntry* next = e->next;
        if (e->window && uint32_t(now - e->lastRedraw) >= e->interval) {
            ++e->redrawCount;
            e->lastRedraw = now;
            RedrawTarget* window = e->window;
            RedrawTarget* nextWindow = next ? next->window : nullptr;
            window->RedrawNow();
            next = nextWindow ? Find(nextWindow) : nullptr;
        }
        e = next;
    }
    return RedrawList != nullptr;
}

std::optional<uint32_t> NextRedrawDelay(uint32_t now) {
    std::optional<uint32_t> best;
    for (RedrawEntry* e = RedrawList; e; e = e->next) {
        if (!e->window) continue;
        uint32_t elapsed = now - e->lastRedraw;
        uint32_t wait = elapsed >= e->interval ? 0 : e->interval - elapsed;
        if (!best || wait < *best) best = wait;
    }
    return best;
}

void SetRedrawListChangedHook(void (*hook)()) {
    changedHook = hook;
}
