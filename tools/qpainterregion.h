// QPainterRegion: a render surface that fills the scene's quadrilaterals
// with QPainter instead of our renderer: the same quads, the same pictures
// and the same brightness, for comparing the two in the bench. Erasing and
// the changed-pixels box still go through the renderer's context, as the
// scene objects call it directly. Always 32-bit.
#pragma once

#include "surface/memoryregion.h"

#include <QImage>
#include <QPainter>
#include <QPolygonF>

#include <memory>
#include <unordered_map>

class QPainterRegion : public MemoryRegion {
  public:
    explicit QPainterRegion(int32_t transparency);
    ~QPainterRegion() override;

    int Create(RegionWindow* window, const Rect& clientRect) override;
    void BeginDraw() override;
    void EndDraw() override;
    void SetColour(uint8_t c0, uint8_t c1, uint8_t c2, uint8_t c3, double brightness,
                   int32_t transparencyArg) override;
    void SetBitmapFill(const FacePicture& image, PlumePoint p1, PlumePoint p2, PlumePoint p3, PlumePoint p4,
                       double brightness, int32_t fillMode, int32_t transparencyArg,
                       int32_t reserved) override;
    void FillQuad(PlumePoint p1, PlumePoint p2, PlumePoint p3, PlumePoint p4) override;

  private:
    QPointF ToPixels(PlumePoint p) const;
    const QImage& Picture(const BITMAPINFOHEADER* image);

    QImage target; // over the surface's own pixels, rows in memory order
    std::unique_ptr<QPainter> painter;
    bool pictureFill = false;
    bool seeThrough = false;
    QColor colour;
    const QImage* picture = nullptr;
    QPolygonF pictureQuad; // where the picture's corners (0,0), (W,0), (W,H), (0,H) land
    bool border = false;
    QColor grey;
    int darken = 0; // alpha of the black laid over a picture for its brightness
    struct Converted {
        QImage image;
        uint64_t print = 0; // of the picture it was made from
    };
    static constexpr size_t kMaxPictures = 64; // more: the copies start over
    std::unordered_map<const BITMAPINFOHEADER*, Converted> pictures;
};
