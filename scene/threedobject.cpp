// Scene objects' shared bookkeeping and the depth-ordered list that drives a
// frame: only what changed is erased, redrawn and presented.
#include "scene/threedobject.h"

#include "surface/plumeregion.h"

ThreeDObject::~ThreeDObject() {
    if (next) next->prev = prev;
    if (prev) prev->next = next;
}

void ThreeDObject::Animate(double time_, const Matrix4&, const Matrix4&) {
    noDirtyRect = 1;
    dirtyRect = Rect{};
    time = time_;
    depth = 0.0;
    // What was drawn in the previous frame becomes the area Erase clears in this one.
    lastRect = drawnRect;
}

int ThreeDObject::Erase(PlumeRegion* surface) {
    if (!surface || CheckRectEmpty(lastRect)) return 0;
    surface->EraseRect(lastRect);
    // The vacated area must be presented too, or the old image would stay on the screen.
    dirtyRect = UnionRect(dirtyRect, lastRect);
    noDirtyRect = 0;
    return 1;
}

const Rect* ThreeDObject::Draw(PlumeRegion*) {
    return nullptr;
}

void ThreeDObject::BeginDrawnRect(PlumeRegion* surface) {
    surface->ResetChangedRect();
}

const Rect* ThreeDObject::EndDrawnRect(PlumeRegion* surface) {
    // Stored even when empty, so an object that drew nothing leaves nothing to erase next frame.
    drawnRect = surface->ChangedRect();
    if (!CheckRectEmpty(drawnRect)) {
        dirtyRect = UnionRect(dirtyRect, drawnRect);
        noDirtyRect = CheckRectEmpty(dirtyRect) ? 1 : 0;
    }
    return GetDirtyRect();
}

int ThreeDObjectList::Count() const {
    int n = 0;
    for (const ThreeDObject* o = head; o; o = o->next)
        ++n;
    return n;
}

void ThreeDObjectList::Unlink(ThreeDObject* obj) {
    // An object in no list passes through unchanged: it is neither head nor tail and its links are
    // null.
    if (head == obj) head = obj->next;
    if (tail == obj) tail = obj->prev;
    if (obj->prev) obj->prev->next = obj->next;
    if (obj->next) obj->next->prev = obj->prev;
    obj->prev = obj->next = nullptr;
}

void ThreeDObjectList::InsertAfter(ThreeDObject* at, ThreeDObject* obj) {
    obj->prev = at;
    obj->next = at->next;
    if (at->next)
        at->next->prev = obj;
    else
        tail = obj;
    at->next = obj;
}

void ThreeDObjectList::InsertBefore(ThreeDObject* at, ThreeDObject* obj) {
    obj->next = at;
    obj->prev = at->prev;
    if (at->prev)
        at->prev->next = obj;
    else
        head = obj;
    at->prev = obj;
}

void ThreeDObjectList::AddHead(ThreeDObject* obj) {
    if (!obj) return;
    ForgetSurfaces(); // what was kept does not cover the new object
    // The head position is provisional; Reposition sorts the object by depth during AnimateAll.
    Unlink(obj);      // out of any neighbours it still has
    obj->next = head;
    if (head) head->prev = obj;
    head = obj;
    if (!tail) tail = obj;
}

void ThreeDObjectList::DeleteAll() {
    ForgetSurfaces(); // kept rectangles point at the objects
    ThreeDObject* o = head;
    head = tail = nullptr;
    while (o) {
        ThreeDObject* following = o->next;
        o->prev = o->next = nullptr; // already out of the list: nothing to join
        if (following) following->prev = nullptr;
        delete o;
        o = following;
    }
}

void ThreeDObjectList::AnimateAll(double time, const Matrix4& view, const Matrix4& projection) {
    for (ThreeDObject* o = head; o;) {
        // An object moved toward the tail can be met again in this pass, so Animate has to bear a
        // second call with the same arguments.
        ThreeDObject* following = o->next; // o may move toward the tail
        o->Animate(time, view, projection);
        Reposition(o);
        o = following;
    }
}

void ThreeDObjectList::Reposition(ThreeDObject* obj) {
    // Depths 9, 7, 5 whose first drops to 6 become 7, 6, 5. The comparisons are strict, so objects
    // of equal depth keep their order.
    if (obj->next && obj->depth < obj->next->depth) {
        // Taken before Unlink, which clears the links of obj.
        ThreeDObject* at = obj->next;
        Unlink(obj);
        while (at->next && at->next->depth > obj->depth)
            at = at->next;
        InsertAfter(at, obj);
    } else if (obj->prev && obj->depth > obj->prev->depth) {
        ThreeDObject* at = obj->prev;
        Unlink(obj);
        while (at->prev && at->prev->depth < obj->depth)
            at = at->prev;
        InsertBefore(at, obj);
    }
}

void ThreeDObjectList::ResetForSurface(PlumeRegion* surface) {
    if (!head) return;
    // One object erases the whole surface for all of them. Its dirty rectangle then covers the
    // surface, so the others' overlapping ones merge into it.
    head->lastRect = *surface->GetRect();
    for (ThreeDObject* o = head->next; o; o = o->next)
        o->lastRect = Rect{};
}

// Belongs between AnimateAll and EraseAll: Animate would overwrite the lastRect set here, and
// drawing would replace the drawnRect that has to be kept for the surface left.
void ThreeDObjectList::SwitchSurface(const PlumeRegion* from, PlumeRegion* to) {
    if (from) {
        KeptSurface* k = nullptr;
        for (KeptSurface& e : kept)
            if (e.surface == from || (!k && !e.surface)) k = &e;
        if (!k) k = &kept.emplace_back();
        k->surface = from;
        k->rects.clear();
        k->rects.reserve(static_cast<size_t>(Count())); // once per scene and surface
        for (ThreeDObject* o = head; o; o = o->next)
            k->rects.push_back({o, o->drawnRect});
    }
    for (KeptSurface& e : kept) {
        if (e.surface != to) continue;
        for (const KeptRect& r : e.rects)
            r.object->lastRect = r.drawn;
        e.surface = nullptr; // the objects hold it again
        return;
    }
    ResetForSurface(to);
}

void ThreeDObjectList::ForgetSurfaces() {
    for (KeptSurface& e : kept)
        e.surface = nullptr;
}

// All erasing comes before any drawing, since a later erase would black out a neighbour already
// drawn.
void ThreeDObjectList::EraseAll(PlumeRegion* surface) {
    for (ThreeDObject* o = head; o; o = o->next)
        o->Erase(surface);
}

void ThreeDObjectList::DrawAll(PlumeRegion* surface) {
    // From farthest to nearest, so nearer objects paint over those behind them.
    for (ThreeDObject* o = head; o; o = o->next)
        o->Draw(surface);
    // Presenting waits until everything is drawn and merged, so overlapping areas go out once and
    // complete.
    MergeDirtyRects();
    for (ThreeDObject* o = head; o; o = o->next)
        if (const Rect* r = o->GetDirtyRect()) surface->Present(r);
}

void ThreeDObjectList::MergeDirtyRects() {
    bool merged = true;
    // A grown rectangle can reach one already passed over. With spans 0-10, 18-25 and 8-20, the
    // first pass joins the first and third into 0-20, and the second pass adds 18-25. Each merge
    // retires one rectangle, so the loop ends.
    while (merged) {
        merged = false;
        for (ThreeDObject* i = head; i; i = i->next) {
            if (!i->GetDirtyRect()) continue;
            for (ThreeDObject* j = i->next; j; j = j->next) {
                const Rect* rj = j->GetDirtyRect();
                if (rj && IntersectRect(nullptr, i->dirtyRect, *rj)) {
                    i->dirtyRect = UnionRect(i->dirtyRect, *rj);
                    // Its area now belongs to i, so GetDirtyRect returns null for j until it is
                    // next animated or marked dirty.
                    j->noDirtyRect = 1;
                    merged = true;
                }
            }
        }
    }
}
