// The camera: CCAnimationView is a view of the animation in a window
// rectangle; CC3DView the perspective camera of the cube scene, with the
// world-to-camera and camera-to-screen matrices every object projects through.
#pragma once

#include "base/rect.h"
#include "scene/matrix.h"

class CCAnimationView {
  public:
    explicit CCAnimationView(const Rect& rect) : viewRect(rect) {}
    virtual ~CCAnimationView() = default;

    Rect viewRect;
};

class CC3DView : public CCAnimationView {
  public:
    // A zero viewDistance or viewWidth behaves as 1.
    CC3DView(const Rect& rect, const Vector4& eye, const Vector4& target, const Vector4& up,
             double viewDistance, double viewWidth);

    Matrix4 projection; // camera to screen (16.16 units) before the divide by w
    Matrix4 viewMatrix; // world to camera
    // Added to the scene time for this view: a monitor's own place in the
    // scene's course (0 for the main view).
    double timeOffset = 0.0;
};

// One projected vertex: screen position in 16.16 units from the surface
// centre, and whether it lies in front of the eye.
struct ProjectedVertex {
    int32_t x = 0, y = 0;
    int32_t visible = 0;
};

// Projects eight object-space vertices through view * model and projection;
// returns the nearest camera z of them all (the object's depth key). A vertex
// at or behind the eye is marked invisible and keeps its old position.
double ProjectVertices(const Matrix4& view, const Matrix4& projection, const Matrix4& model,
                       const Vector4 (&vertices)[8], ProjectedVertex (&out)[8]);
