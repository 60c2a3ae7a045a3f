#pragma once
// A pair of single-precision values: the trace and sample spacing of the axes.

namespace gpr {

struct Vec2f {
    float x = 0.0f;
    float y = 0.0f;

    Vec2f() = default;
    Vec2f(float fx, float fy) : x(fx), y(fy) {}
    Vec2f(int ix, int iy) : x(static_cast<float>(ix)), y(static_cast<float>(iy)) {}

    Vec2f operator/(const Vec2f& o) const { return Vec2f(x / o.x, y / o.y); }
};

}  // namespace gpr
