// The scene's vector and matrix arithmetic. Rotations and translations work
// in place on the columns they change.
#include "scene/matrix.h"

#include <cmath>

Vector4& Vector4::Normalize() {
    const double len = std::sqrt(x * x + y * y + z * z);
    if (std::fabs(len - 1.0) > 1e-6) {
        x /= len;
        y /= len;
        z /= len;
    }
    return *this;
}

double Dot(const Vector4& a, const Vector4& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Vector4 Cross(const Vector4& a, const Vector4& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0};
}

Matrix4& Matrix4::SetIdentity() {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m[r][c] = r == c ? 1.0 : 0.0;
    return *this;
}

namespace {

// The angle as the scene has always turned it: degrees / 360 of a full turn.
double Radians(double degrees) {
    return degrees * (1.0 / 360.0) * std::numbers::pi * 2.0;
}

// M = M * R for a rotation in the plane of columns i and j:
// col i = i*c + j*s, col j = j*c - i*s (sign picks the direction).
void RotateColumns(double (&m)[4][4], int i, int j, double c, double s) {
    for (int r = 0; r < 4; ++r) {
        const double a = m[r][i], b = m[r][j];
        m[r][i] = a * c + b * s;
        m[r][j] = b * c - a * s;
    }
}

void AddColumn(double (&m)[4][4], int col, double t) {
    for (int r = 0; r < 4; ++r)
        m[r][3] = m[r][3] + m[r][col] * t;
}

} // namespace

Matrix4& Matrix4::RotateX(double degrees) {
    const double th = Radians(degrees);
    RotateColumns(m, 1, 2, std::cos(th), std::sin(th));
    return *this;
}

Matrix4& Matrix4::RotateY(double degrees) {
    // col0 = col0*c - col2*s; col2 = col2*c + col0*s
    const double th = Radians(degrees);
    RotateColumns(m, 0, 2, std::cos(th), -std::sin(th));
    return *this;
}

Matrix4& Matrix4::RotateZ(double degrees) {
    const double th = Radians(degrees);
    RotateColumns(m, 0, 1, std::cos(th), std::sin(th));
    return *this;
}

Matrix4& Matrix4::TranslateX(double t) {
    AddColumn(m, 0, t);
    return *this;
}
Matrix4& Matrix4::TranslateY(double t) {
    AddColumn(m, 1, t);
    return *this;
}
Matrix4& Matrix4::TranslateZ(double t) {
    AddColumn(m, 2, t);
    return *this;
}

Matrix4& Matrix4::LookAt(const Vector4& eye, const Vector4& dir, const Vector4& up) {
    Matrix4 t;
    t.m[0][3] = -eye.x;
    t.m[1][3] = -eye.y;
    t.m[2][3] = -eye.z;
    Vector4 u = Cross(up, dir);
    u.Normalize();
    Vector4 v = Cross(dir, u);
    v.Normalize();
    Matrix4 r;
    const Vector4* rows[3] = {&u, &v, &dir};
    for (int i = 0; i < 3; ++i) {
        r.m[i][0] = rows[i]->x;
        r.m[i][1] = rows[i]->y;
        r.m[i][2] = rows[i]->z;
    }
    *this = r * t;
    return *this;
}

Matrix4 operator*(const Matrix4& a, const Matrix4& b) {
    Matrix4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k)
                sum += a.m[i][k] * b.m[k][j];
            r.m[i][j] = sum;
        }
    return r;
}

Vector4 operator*(const Matrix4& m, const Vector4& v) {
    double out[4];
    for (int i = 0; i < 4; ++i)
        out[i] = m.m[i][0] * v.x + m.m[i][1] * v.y + m.m[i][2] * v.z + m.m[i][3] * v.w;
    return {out[0], out[1], out[2], out[3]};
}
