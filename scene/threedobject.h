// ThreeDObject and ThreeDObjectList: what every scene object shares (its
// placement, depth key and the three rectangles of dirty-area bookkeeping)
// and the owning list kept in back-to-front order, with the per-frame passes
// animate, erase, draw, merge and present.
#pragma once

#include "base/rect.h"
#include "scene/matrix.h"

#include <vector>

class PlumeRegion;

class ThreeDObject {
  public:
    ThreeDObject() = default;
    virtual ~ThreeDObject(); // unlinks from its neighbours
    ThreeDObject(const ThreeDObject&) = delete;
    ThreeDObject& operator=(const ThreeDObject&) = delete;

    virtual void Animate(double time, const Matrix4& view, const Matrix4& projection);
    // Paints last frame's area black; 1 when there was one.
    virtual int Erase(PlumeRegion* surface);
    // Draws the object; returns the rectangle to present, or null.
    virtual const Rect* Draw(PlumeRegion* surface);
    const Rect* GetDirtyRect() const { return noDirtyRect ? nullptr : &dirtyRect; }

    Rect drawnRect;
    Rect lastRect;
    Rect dirtyRect;
    int32_t noDirtyRect = 1;
    double depth = 0.0; // nearest camera z; larger is farther
    double time = 0.0;
    ThreeDObject* prev = nullptr;
    ThreeDObject* next = nullptr;
    Matrix4 model;

  protected:
    // The frame around a subclass's drawing: empties the surface's changed
    // box before, records drawnRect and grows dirtyRect after.
    static void BeginDrawnRect(PlumeRegion* surface);
    const Rect* EndDrawnRect(PlumeRegion* surface);
};

class ThreeDObjectList {
  public:
    ThreeDObjectList() = default;
    ~ThreeDObjectList() { DeleteAll(); }
    ThreeDObjectList(const ThreeDObjectList&) = delete;
    ThreeDObjectList& operator=(const ThreeDObjectList&) = delete;

    bool IsEmpty() const { return head == nullptr; }
    int Count() const;

    void AddHead(ThreeDObject* obj);
    void DeleteAll();
    void AnimateAll(double time, const Matrix4& view, const Matrix4& projection);
    // One insertion-sort step keeping descending depth from head.
    void Reposition(ThreeDObject* obj);
    void ResetForSurface(PlumeRegion* surface);
    // One scene may show on several surfaces (a window per monitor), while
    // the objects' rectangles describe only the surface drawn last. Moving to
    // another keeps every object's drawnRect for the surface left (from may
    // be null: nothing to keep) and makes what `to` showed at its own last
    // frame the area to erase, so each surface still repaints only what
    // changed on it; a surface with nothing kept is reset (ResetForSurface).
    // The surfaces are keys only, never used: from may be gone already.
    void SwitchSurface(const PlumeRegion* from, PlumeRegion* to);
    // Drops what was kept for every surface: each one not drawn last is reset
    // when it comes round again. Adding or deleting objects does this too.
    void ForgetSurfaces();
    void EraseAll(PlumeRegion* surface);
    void DrawAll(PlumeRegion* surface);
    void MergeDirtyRects();

    ThreeDObject* head = nullptr; // farthest
    ThreeDObject* tail = nullptr; // nearest

  private:
    struct KeptRect {
        ThreeDObject* object;
        Rect drawn;
    };
    // A surface's rectangles while another one is drawn; an entry whose
    // surface is null is free, its storage kept for the next.
    struct KeptSurface {
        const PlumeRegion* surface = nullptr;
        std::vector<KeptRect> rects;
    };
    std::vector<KeptSurface> kept;

    void Unlink(ThreeDObject* obj);
    void InsertAfter(ThreeDObject* at, ThreeDObject* obj);
    void InsertBefore(ThreeDObject* at, ThreeDObject* obj);
};
