/*
 * Fits the rotation and translation that best carry one point set onto another, and checks whether
 * a matrix is such a rigid motion. The fit centres both sets, sums their cross-covariance, builds
 * a symmetric 4×4 matrix from it and takes the eigenvector of the largest eigenvalue as the
 * rotation's quaternion; the translation then follows from the centroids. The sums run in double
 * and are cast to float only for the resulting matrix. Nothing is kept between calls.
 */
#include "arplatform/sharedar/rigid_alignment.h"

#include <array>
#include <cmath>

namespace arplatform {

using engine::Matrix4x4;
using engine::Vector3;

namespace {

using Mat4d = std::array<std::array<double, 4>, 4>;

// Eigenvector of the largest eigenvalue of a symmetric 4×4 matrix, by cyclic Jacobi rotations.
std::array<double, 4> LargestEigenvector(Mat4d a) {
  Mat4d v{};
  for (int i = 0; i < 4; ++i) v[i][i] = 1.0;
  for (int sweep = 0; sweep < 50; ++sweep) {
    double off = 0.0;
    for (int p = 0; p < 4; ++p)
      for (int q = p + 1; q < 4; ++q) off += a[p][q] * a[p][q];
    // The squared off-diagonal entries measure how far a is from diagonal; the sweep limit ends
    // the loop should they never get this small.
    if (off < 1e-30) break;
    for (int p = 0; p < 4; ++p) {
      for (int q = p + 1; q < 4; ++q) {
        if (std::abs(a[p][q]) < 1e-300) continue;
        // t is the tangent of the angle that zeroes a[p][q], and the smaller of the two solutions
        // keeps the turn within 45°. With 2 at both diagonal places and a[p][q] = 1, theta is 0, t
        // is 1 and c = s ≈ 0.707, which leaves 1 and 3 on the diagonal.
        double theta = (a[q][q] - a[p][p]) / (2.0 * a[p][q]);
        double t = (theta >= 0 ? 1.0 : -1.0) / (std::abs(theta) + std::sqrt(theta * theta + 1.0));
        double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
        for (int k = 0; k < 4; ++k) {  // a = a·J
          double akp = a[k][p], akq = a[k][q];
          a[k][p] = c * akp - s * akq;
          a[k][q] = s * akp + c * akq;
        }
        for (int k = 0; k < 4; ++k) {  // a = Jᵀ·a
          double apk = a[p][k], aqk = a[q][k];
          a[p][k] = c * apk - s * aqk;
          a[q][k] = s * apk + c * aqk;
        }
        // v gathers the same rotations, so its column i ends as the eigenvector for a[i][i].
        for (int k = 0; k < 4; ++k) {
          double vkp = v[k][p], vkq = v[k][q];
          v[k][p] = c * vkp - s * vkq;
          v[k][q] = s * vkp + c * vkq;
        }
      }
    }
  }
  int best = 0;
  for (int i = 1; i < 4; ++i)
    if (a[i][i] > a[best][best]) best = i;
  return {v[0][best], v[1][best], v[2][best], v[3][best]};
}

}  // namespace

bool FitRigidTransform(std::span<const PointPair> pairs, RigidFit& fit) {
  if (pairs.size() < 3) return false;
  double cf[3] = {0, 0, 0}, ct[3] = {0, 0, 0};
  for (const PointPair& p : pairs) {
    if (!p.from.IsFinite() || !p.to.IsFinite()) return false;
    cf[0] += p.from.x, cf[1] += p.from.y, cf[2] += p.from.z;
    ct[0] += p.to.x, ct[1] += p.to.y, ct[2] += p.to.z;
  }
  const double n = static_cast<double>(pairs.size());
  for (int i = 0; i < 3; ++i) cf[i] /= n, ct[i] /= n;

  // Cross-covariance S[i][j] = Σ from_i · to_j of the centred points.
  double s[3][3] = {};
  double spreadFrom[3][3] = {};
  for (const PointPair& p : pairs) {
    double f[3] = {p.from.x - cf[0], p.from.y - cf[1], p.from.z - cf[2]};
    double t[3] = {p.to.x - ct[0], p.to.y - ct[1], p.to.z - ct[2]};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        s[i][j] += f[i] * t[j];
        spreadFrom[i][j] += f[i] * f[j];
      }
  }
  // Collinear (or coincident) points: the spread matrix has rank below 2.
  {
    const auto& c = spreadFrom;
    double trace = c[0][0] + c[1][1] + c[2][2];
    // The sum of the principal 2×2 minors is zero when the points vary along one direction only.
    // Comparing it with the squared trace makes the test independent of the object's size. Points
    // at x = 0, 1, 2 on a line give trace 2 and minors 0, and are refused.
    double minors = c[0][0] * c[1][1] - c[0][1] * c[1][0] + c[1][1] * c[2][2] - c[1][2] * c[2][1] + c[0][0] * c[2][2] -
                    c[0][2] * c[2][0];
    if (trace <= 1e-12 || minors <= 1e-9 * trace * trace) return false;
  }
  const double sxx = s[0][0], sxy = s[0][1], sxz = s[0][2], syx = s[1][0], syy = s[1][1], syz = s[1][2];
  const double szx = s[2][0], szy = s[2][1], szz = s[2][2];
  Mat4d k = {{{sxx + syy + szz, syz - szy, szx - sxz, sxy - syx},
              {syz - szy, sxx - syy - szz, sxy + syx, szx + sxz},
              {szx - sxz, sxy + syx, -sxx + syy - szz, syz + szy},
              {sxy - syx, szx + sxz, syz + szy, -sxx - syy + szz}}};
  auto q = LargestEigenvector(k);  // (w, x, y, z)
  double norm = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  if (!(norm > 0.0)) return false;
  double w = q[0] / norm, x = q[1] / norm, y = q[2] / norm, z = q[3] / norm;
  double r[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
                    {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
                    {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)}};
  double t[3];
  // With this translation the centroid of the from points lands exactly on the centroid of the to
  // points.
  for (int i = 0; i < 3; ++i) t[i] = ct[i] - (r[i][0] * cf[0] + r[i][1] * cf[1] + r[i][2] * cf[2]);

  Matrix4x4 m = Matrix4x4::identity();
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) m(i, j) = static_cast<float>(r[i][j]);
    m(i, 3) = static_cast<float>(t[i]);
  }
  double sum = 0.0;
  for (const PointPair& p : pairs) {
    double e = 0.0;
    const double from[3] = {p.from.x, p.from.y, p.from.z}, to[3] = {p.to.x, p.to.y, p.to.z};
    for (int i = 0; i < 3; ++i) {
      double d = r[i][0] * from[0] + r[i][1] * from[1] + r[i][2] * from[2] + t[i] - to[i];
      e += d * d;
    }
    sum += e;
  }
  // fit is written only here, so a refused input leaves the caller's value as it was.
  fit.transform = m;
  fit.rmsErrorMetres = std::sqrt(sum / n);
  return true;
}

bool IsRigidPose(const Matrix4x4& pose, float tolerance) {
  if (!pose.IsFinite()) return false;
  if (std::abs(pose(3, 0)) > tolerance || std::abs(pose(3, 1)) > tolerance || std::abs(pose(3, 2)) > tolerance ||
      std::abs(pose(3, 3) - 1.0f) > tolerance)
    return false;
  Vector3 c[3];
  for (int j = 0; j < 3; ++j) c[j] = {pose(0, j), pose(1, j), pose(2, j)};
  for (int i = 0; i < 3; ++i)
    for (int j = i; j < 3; ++j) {
      float d = Vector3::Dot(c[i], c[j]);
      // For i == j the dot product is the squared column length: a scale of 2 gives 4, not 1.
      if (std::abs(d - (i == j ? 1.0f : 0.0f)) > tolerance) return false;
    }
  // A mirror image also has orthonormal columns; this triple product is the determinant, −1 for a
  // mirror and +1 for a rotation.
  return Vector3::Dot(Vector3::Cross(c[0], c[1]), c[2]) > 0.0f;
}

}  // namespace arplatform
