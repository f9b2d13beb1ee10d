// Vector4 and Matrix4: the scene's double-precision homogeneous maths.
// Column vectors (v' = M v), angles in degrees, and every rotation or
// translation post-multiplies, so a chain of calls acts on a point in the
// reverse order of the calls.
#pragma once

#include <numbers>

// Converts the scene's time values, taken as degrees, to radians.
inline constexpr double kDegToRad = std::numbers::pi * (1.0 / 180.0);

struct Vector4 {
    double x = 0, y = 0, z = 0, w = 0;

    Vector4() = default;
    Vector4(double x_, double y_, double z_) : x(x_), y(y_), z(z_), w(0) {}
    Vector4(double x_, double y_, double z_, double w_) : x(x_), y(y_), z(z_), w(w_) {}

    // Scales x, y, z to unit length unless already within 1e-6 of it, in
    // which case the vector is left bit for bit. Zero length gives NaN.
    Vector4& Normalize();
};

double Dot(const Vector4& a, const Vector4& b);    // w ignored
Vector4 Cross(const Vector4& a, const Vector4& b); // w = 0

struct Matrix4 {
    double m[4][4];

    Matrix4() { SetIdentity(); }
    Matrix4& SetIdentity();
    Matrix4& SetElement(int row, int col, double value) {
        m[row][col] = value;
        return *this;
    }

    Matrix4& RotateX(double degrees);
    Matrix4& RotateY(double degrees);
    Matrix4& RotateZ(double degrees);
    Matrix4& TranslateX(double t);
    Matrix4& TranslateY(double t);
    Matrix4& TranslateZ(double t);
    // The view matrix for an eye looking along the unit vector dir.
    Matrix4& LookAt(const Vector4& eye, const Vector4& dir, const Vector4& up);
};

Matrix4 operator*(const Matrix4& a, const Matrix4& b);
Vector4 operator*(const Matrix4& m, const Vector4& v); // no divide by w
