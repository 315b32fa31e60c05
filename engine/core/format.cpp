#include "engine/core/format.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <string>

namespace engine::fmtx {

namespace {

// Decimal digits of |value| (exact), split as integer digits and fraction digits.
struct Decimal {
  bool negative = false;
  std::string intDigits;   // no leading zeros except a single "0"
  std::string fracDigits;  // exact expansion, may be long
};

Decimal Exact(double value) {
  Decimal d;
  d.negative = std::signbit(value);
  char buf[800];
  // Binary floating point values have finite decimal expansions; 400 digits cover every double
  // that comes from a float and any double of ordinary magnitude exactly.
  std::snprintf(buf, sizeof buf, "%.400f", std::fabs(value));
  std::string s(buf);
  auto dot = s.find('.');
  d.intDigits = s.substr(0, dot);
  d.fracDigits = dot == std::string::npos ? "" : s.substr(dot + 1);
  return d;
}

// Adds one unit at the last digit of `digits`; returns true when it carried out of the top.
bool Increment(std::string& digits) {
  for (size_t i = digits.size(); i-- > 0;) {
    if (digits[i] == '9') {
      digits[i] = '0';
    } else {
      ++digits[i];
      return false;
    }
  }
  return true;
}

bool AllZero(const std::string& s) { return s.find_first_not_of("0.") == std::string::npos; }

std::string NonFinite(double value) {
  if (std::isnan(value)) return "NaN";
  return value > 0 ? "Infinity" : "-Infinity";
}

}  // namespace

std::string Fixed(double value, int decimals) {
  if (!std::isfinite(value)) return NonFinite(value);
  if (decimals < 0) decimals = 0;
  Decimal d = Exact(value);
  std::string kept = d.intDigits + d.fracDigits.substr(0, decimals);
  bool roundUp = static_cast<size_t>(decimals) < d.fracDigits.size() && d.fracDigits[decimals] >= '5';
  if (roundUp && Increment(kept)) kept = "1" + kept;
  std::string intPart = kept.substr(0, kept.size() - decimals);
  std::string out = intPart;
  if (decimals > 0) {
    out += '.';
    out.append(kept, kept.size() - decimals, std::string::npos);
  }
  if (d.negative && !AllZero(out)) out = "-" + out;
  return out;
}

std::string General(float valueF) {
  double value = valueF;
  if (!std::isfinite(value)) return NonFinite(value);
  if (value == 0.0) return "0";
  constexpr int kDigits = 7;
  Decimal d = Exact(value);
  // Significant digits and the decimal exponent of the first of them.
  std::string all = d.intDigits + d.fracDigits;
  size_t first = all.find_first_not_of('0');
  int exponent = static_cast<int>(d.intDigits.size()) - 1 - static_cast<int>(first);
  std::string sig = all.substr(first, kDigits);
  while (sig.size() < kDigits) sig.push_back('0');
  if (first + kDigits < all.size() && all[first + kDigits] >= '5' && Increment(sig)) {
    sig = "1" + sig;
    sig.pop_back();
    ++exponent;
  }
  while (sig.size() > 1 && sig.back() == '0') sig.pop_back();
  std::string out;
  if (exponent < -4 || exponent >= kDigits) {
    out = sig.substr(0, 1);
    if (sig.size() > 1) {
      out += '.';
      out.append(sig, 1, std::string::npos);
    }
    char e[16];
    std::snprintf(e, sizeof e, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    out += e;
  } else if (exponent < 0) {
    out = "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + sig;
  } else {
    size_t intLen = static_cast<size_t>(exponent) + 1;
    if (sig.size() <= intLen) {
      out = sig + std::string(intLen - sig.size(), '0');
    } else {
      out = sig.substr(0, intLen);
      out += '.';
      out.append(sig, intLen, std::string::npos);
    }
  }
  if (d.negative) out = "-" + out;
  return out;
}

std::string ZeroHash(double value) {
  std::string s = Fixed(value, 1);
  if (s.size() >= 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
  if (s == "-0") s = "0";
  return s;
}

namespace {
// "(a, b, …)" built by appending (GCC 12 warns falsely on chains of string concatenations).
std::string Tuple(const char* open, std::initializer_list<std::string> parts) {
  std::string out = open;
  bool first = true;
  for (const auto& p : parts) {
    if (!first) out += ", ";
    out += p;
    first = false;
  }
  out += ')';
  return out;
}
}  // namespace

std::string ToString(Vector2 v) { return Tuple("(", {F2(v.x), F2(v.y)}); }
std::string ToString(Vector3 v) { return ToString(v, 2); }
std::string ToString(Vector3 v, int decimals) {
  return Tuple("(", {Fixed(v.x, decimals), Fixed(v.y, decimals), Fixed(v.z, decimals)});
}
std::string ToString(Vector4 v) { return Tuple("(", {F2(v.x), F2(v.y), F2(v.z), F2(v.w)}); }
std::string ToString(Quaternion q) { return Tuple("(", {F5(q.x), F5(q.y), F5(q.z), F5(q.w)}); }
std::string ToString(Color c) {
  return Tuple("RGBA(", {Fixed(c.r, 3), Fixed(c.g, 3), Fixed(c.b, 3), Fixed(c.a, 3)});
}

}  // namespace engine::fmtx
