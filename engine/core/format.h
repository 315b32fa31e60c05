// Invariant-culture number and value texts, as the scenes print them in labels and logs.
// Rounding is half away from zero on the exact binary value, so 0.125 prints "0.13" with "F2"
// while 1.005f (stored as 1.00499999…) prints "1.00". A result that rounds to zero drops its sign.
#pragma once

#include <string>

#include "engine/core/color.h"
#include "engine/core/quaternion.h"
#include "engine/core/vector2.h"
#include "engine/core/vector4.h"

namespace engine::fmtx {

// "F<decimals>": fixed point with exactly `decimals` digits after the point.
std::string Fixed(double value, int decimals);
inline std::string F2(double v) { return Fixed(v, 2); }
inline std::string F4(double v) { return Fixed(v, 4); }
inline std::string F5(double v) { return Fixed(v, 5); }
// The general format of a single-precision number: up to seven significant digits, no trailing
// zeros, scientific ("1.5E+07", "1E-06") when the exponent is below −4 or at least 7.
std::string General(float value);
// "{0:0.#}": at most one decimal, none when it would be zero.
std::string ZeroHash(double value);

// Engine default value texts: vectors "(x, y, z)" with "F2", quaternions with "F5",
// colours "RGBA(r, g, b, a)" with "F3".
std::string ToString(Vector2 v);
std::string ToString(Vector3 v);
std::string ToString(Vector4 v);
std::string ToString(Quaternion q);
std::string ToString(Color c);
// A vector with each component in "F<decimals>".
std::string ToString(Vector3 v, int decimals);

}  // namespace engine::fmtx
