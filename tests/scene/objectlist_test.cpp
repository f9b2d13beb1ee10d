// The object list: painter's order kept by single insertion steps, and the
// merging of dirty rectangles before they are presented.
#include "scene/threedobject.h"
#include "surface/memoryregion.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// An object whose depth and dirty area the test sets directly.
class Probe : public ThreeDObject {
  public:
    Probe(int id_, double depth_, std::vector<int>* destroyed_ = nullptr) : id(id_), destroyed(destroyed_) {
        depth = depth_;
    }
    ~Probe() override {
        if (destroyed) destroyed->push_back(id);
    }
    void Dirty(Rect r) {
        dirtyRect = r;
        noDirtyRect = 0;
    }
    int id;
    std::vector<int>* destroyed;
};

// Builds a list whose order from head is the given depths (AddHead pushes in front).
std::vector<Probe*> Build(ThreeDObjectList& list, std::vector<double> depths) {
    std::vector<Probe*> probes;
    for (size_t i = 0; i < depths.size(); ++i)
        probes.push_back(new Probe(static_cast<int>(i), depths[i]));
    for (auto it = probes.rbegin(); it != probes.rend(); ++it)
        list.AddHead(*it);
    return probes;
}

// Ids from head to tail, checked against the walk back from the tail.
std::vector<int> Order(const ThreeDObjectList& list) {
    std::vector<int> forward, backward;
    for (ThreeDObject* o = list.head; o; o = o->next)
        forward.push_back(static_cast<Probe*>(o)->id);
    for (ThreeDObject* o = list.tail; o; o = o->prev)
        backward.insert(backward.begin(), static_cast<Probe*>(o)->id);
    EXPECT_EQ(forward, backward);
    return forward;
}

TEST(ObjectList, RepositionKeepsDescendingDepth) {
    struct Case {
        const char* name;
        std::vector<double> depths;
        int moved;
        double newDepth;
        std::vector<int> order;
    };
    const Case cases[] = {
        {"head drops between the others", {5, 3, 1}, 0, 2, {1, 0, 2}},
        {"head drops to the tail", {5, 3, 1}, 0, 0, {1, 2, 0}},
        {"tail rises to the head", {5, 3, 1}, 2, 9, {2, 0, 1}},
        {"equal depth never swaps", {5, 3, 1}, 1, 5, {0, 1, 2}},
        {"moving back stops in front of equals", {5, 4, 3, 3, 1}, 0, 3, {1, 0, 2, 3, 4}},
        {"moving forward stops behind equals", {5, 5, 3, 1}, 3, 5, {0, 1, 3, 2}},
        {"single object stays", {4}, 0, -1, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ThreeDObjectList list;
        std::vector<Probe*> p = Build(list, c.depths);
        p[c.moved]->depth = c.newDepth;
        list.Reposition(p[c.moved]);
        EXPECT_EQ(Order(list), c.order);
    }
}

TEST(ObjectList, AddHeadAndDeleteAll) {
    std::vector<int> destroyed;
    {
        ThreeDObjectList list;
        list.AddHead(nullptr);
        EXPECT_TRUE(list.IsEmpty());
        auto* a = new Probe(1, 0, &destroyed);
        auto* b = new Probe(2, 0, &destroyed);
        list.AddHead(a);
        list.AddHead(b);
        list.AddHead(a); // taken out of its place first
        EXPECT_EQ(Order(list), (std::vector<int>{1, 2}));
        list.DeleteAll();
        EXPECT_EQ(destroyed, (std::vector<int>{1, 2}));
        EXPECT_EQ(list.head, nullptr);
        EXPECT_EQ(list.tail, nullptr);
        list.AddHead(new Probe(3, 0, &destroyed));
    }
    EXPECT_EQ(destroyed, (std::vector<int>{1, 2, 3})); // the list owns what it holds
}

TEST(ObjectList, EmptyListPassesDoNothing) {
    ThreeDObjectList list;
    list.AnimateAll(0, Matrix4(), Matrix4());
    list.ResetForSurface(nullptr);
    list.EraseAll(nullptr);
    list.DrawAll(nullptr);
    list.MergeDirtyRects();
    EXPECT_TRUE(list.IsEmpty());
}

TEST(ObjectList, MergeDirtyRects) {
    struct Case {
        const char* name;
        std::vector<Rect> rects; // one object each, from head
        std::vector<Rect> presented;
    };
    const Case cases[] = {
        // First overlaps only the third, which overlaps the second: all end in one.
        {"chain", {{0, 0, 10, 10}, {30, 0, 40, 10}, {5, 5, 35, 8}}, {{0, 0, 40, 10}}},
        {"touching stay apart", {{0, 0, 10, 10}, {10, 0, 20, 10}}, {{0, 0, 10, 10}, {10, 0, 20, 10}}},
        {"grown rect catches an earlier one in a later pass",
         {{50, 0, 60, 10}, {0, 0, 10, 10}, {8, 0, 52, 5}},
         {{0, 0, 60, 10}}},
        {"apart", {{0, 0, 5, 5}, {100, 100, 120, 110}}, {{0, 0, 5, 5}, {100, 100, 120, 110}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ThreeDObjectList list;
        std::vector<Probe*> p = Build(list, std::vector<double>(c.rects.size(), 1.0));
        for (size_t i = 0; i < p.size(); ++i)
            p[i]->Dirty(c.rects[i]);
        list.MergeDirtyRects();
        std::vector<Rect> presented;
        for (ThreeDObject* o = list.head; o; o = o->next)
            if (const Rect* r = o->GetDirtyRect()) presented.push_back(*r);
        EXPECT_EQ(presented, c.presented);
        for (size_t i = 0; i < presented.size(); ++i)
            for (size_t j = i + 1; j < presented.size(); ++j)
                EXPECT_FALSE(IntersectRect(nullptr, presented[i], presented[j]));
    }
}

// Two surfaces drawn in turn: each object's rectangles follow it through a
// re-sort, and nothing kept outlives a change of the objects or a forget.
TEST(ObjectList, SwitchSurfaceKeepsEachSurfacesRectangles) {
    MemoryRegion a(0, 32), b(0, 32);
    ASSERT_EQ(a.Create(nullptr, {0, 0, 64, 48}), 1);
    ASSERT_EQ(b.Create(nullptr, {0, 0, 32, 24}), 1);
    ThreeDObjectList list;
    std::vector<Probe*> p = Build(list, {5, 3});
    auto drawn = [&](Rect r0, Rect r1) {
        p[0]->drawnRect = r0;
        p[1]->drawnRect = r1;
    };
    auto last = [&] { return std::vector<Rect>{p[0]->lastRect, p[1]->lastRect}; };
    const Rect a0{1, 1, 9, 9}, a1{20, 20, 30, 30}, b0{2, 3, 4, 5}, b1{6, 7, 8, 9};

    list.SwitchSurface(nullptr, &a); // never seen: cleared whole
    EXPECT_EQ(last(), (std::vector<Rect>{{0, 0, 64, 48}, {}}));
    drawn(a0, a1);
    list.SwitchSurface(&a, &b);
    EXPECT_EQ(last(), (std::vector<Rect>{{0, 0, 32, 24}, {}}));
    drawn(b0, b1);
    p[1]->depth = 9;
    list.Reposition(p[1]); // now the head
    list.SwitchSurface(&b, &a);
    EXPECT_EQ(last(), (std::vector<Rect>{a0, a1}));
    list.SwitchSurface(&a, &b);
    EXPECT_EQ(last(), (std::vector<Rect>{b0, b1}));

    list.ForgetSurfaces();
    list.SwitchSurface(nullptr, &a);
    EXPECT_EQ(last(), (std::vector<Rect>{{}, {0, 0, 64, 48}}));

    list.SwitchSurface(&a, &b); // a kept, then an object joins
    list.AddHead(new Probe(2, 1));
    list.SwitchSurface(&b, &a);
    EXPECT_EQ(list.head->lastRect, (Rect{0, 0, 64, 48}));
    EXPECT_EQ(last(), (std::vector<Rect>{{}, {}}));
}

TEST(ObjectList, AnimateResetsTheFrameRectangles) {
    Probe p(0, 3.0);
    p.drawnRect = {1, 2, 3, 4};
    p.Dirty({9, 9, 19, 19});
    p.Animate(7.5, Matrix4(), Matrix4());
    EXPECT_EQ(p.lastRect, (Rect{1, 2, 3, 4}));
    EXPECT_EQ(p.GetDirtyRect(), nullptr);
    EXPECT_EQ(p.dirtyRect, Rect{});
    EXPECT_EQ(p.time, 7.5);
    EXPECT_EQ(p.depth, 0.0);
}

} // namespace
