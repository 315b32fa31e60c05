/*
 * Turns OBJ text into a mesh in one pass over the lines. Positions and texture coordinates collect
 * in lists, and each face corner looks up its entries there and becomes a vertex of its own. Faces
 * resolve their indices against what has been read so far, so a v or vt line has to stand before
 * the faces that use it. Bad input ends the parse with an exception, and the mesh is created only
 * after the whole text has passed.
 */
#include "arplatform/sim/obj_loader.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "engine/core/text_file.h"

namespace arplatform::sim {

using engine::Vector2;
using engine::Vector3;

namespace {

constexpr size_t kMaxObjFileBytes = 256u << 20;

std::runtime_error Fail(const std::string& file, int line, const std::string& reason) {
  return std::runtime_error(file + ":" + std::to_string(line) + ": " + reason);
}

// The whole word has to be consumed, so "1.5x" fails, and isfinite turns away "inf" and "nan",
// which from_chars accepts.
bool ParseNumber(const std::string& word, float& out) {
  const char* end = word.data() + word.size();
  auto [ptr, ec] = std::from_chars(word.data(), end, out);
  return ec == std::errc() && ptr == end && std::isfinite(out);
}

// A 1-based (or negative, counted from the end) OBJ index into a list of `count` items.
bool ResolveIndex(const std::string& text, size_t count, int& out) {
  if (text.empty()) return false;
  long value = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || ptr != text.data() + text.size() || value == 0) return false;
  // With 8 items, 1 becomes 0 and -1 becomes 7, while 9 and -9 become 8 and -1 and fail the range
  // check.
  long resolved = value > 0 ? value - 1 : static_cast<long>(count) + value;
  if (resolved < 0 || resolved >= static_cast<long>(count)) return false;
  out = static_cast<int>(resolved);
  return true;
}

}  // namespace

std::shared_ptr<engine::Mesh> ParseObj(const std::string& text, const std::string& file) {
  std::vector<Vector3> positions;
  std::vector<Vector2> texcoords;
  std::vector<Vector3> vertices;
  std::vector<Vector2> uvs;
  std::vector<int> triangles;
  bool anyTexcoords = false;

  std::istringstream in(text);
  std::string line;
  int lineNumber = 0;
  while (std::getline(in, line)) {
    ++lineNumber;
    if (auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::string keyword;
    if (!(words >> keyword)) continue;
    if (keyword == "v" || keyword == "vt") {
      float values[3] = {0, 0, 0};
      int needed = keyword == "v" ? 3 : 2;
      std::string word;
      int n = 0;
      while (words >> word) {
        // Words past the third are counted but not parsed, so extra values behind the coordinates
        // are accepted whatever they hold.
        if (n < 3 && !ParseNumber(word, values[n]))
          throw Fail(file, lineNumber, "\"" + word + "\" is not a finite number");
        ++n;
      }
      if (n < needed) throw Fail(file, lineNumber, keyword + " needs " + std::to_string(needed) + " numbers");
      if (keyword == "v")
        positions.push_back({values[0], values[1], values[2]});
      else
        texcoords.push_back({values[0], values[1]});
    } else if (keyword == "f") {
      std::vector<int> corner;
      std::string word;
      while (words >> word) {
        std::string vi = word.substr(0, word.find('/'));
        int p = 0;
        if (!ResolveIndex(vi, positions.size(), p))
          throw Fail(file, lineNumber, "face corner \"" + word + "\" names no defined vertex");
        Vector2 uv;
        if (auto slash = word.find('/'); slash != std::string::npos) {
          // For "7/2/5" this gives "2", and for "7//5" it is empty and the corner keeps the
          // default uv. Without a second slash the count is huge and substr takes the rest of the
          // word.
          std::string ti = word.substr(slash + 1, word.find('/', slash + 1) - slash - 1);
          int t = 0;
          if (!ti.empty()) {
            if (!ResolveIndex(ti, texcoords.size(), t))
              throw Fail(file, lineNumber, "face corner \"" + word + "\" names no defined texture coordinate");
            uv = texcoords[t];
            anyTexcoords = true;
          }
        }
        // Faces do not share vertices even where they name the same position, so a position can
        // carry a different uv in each face.
        corner.push_back(static_cast<int>(vertices.size()));
        vertices.push_back(positions[p]);
        uvs.push_back(uv);
      }
      if (corner.size() < 3) throw Fail(file, lineNumber, "a face needs at least three corners");
      // A fan around the first corner: four corners 0 1 2 3 give (0, 1, 2) and (0, 2, 3).
      for (size_t i = 1; i + 1 < corner.size(); ++i) {
        triangles.push_back(corner[0]);
        triangles.push_back(corner[i]);
        triangles.push_back(corner[i + 1]);
      }
    }
    // Other keywords (vn, o, g, s, usemtl, mtllib, l, p) carry nothing the simulation uses.
  }
  if (triangles.empty()) throw Fail(file, lineNumber, "the file holds no faces");

  auto mesh = std::make_shared<engine::Mesh>();
  mesh->name = file;
  mesh->SetVertices(std::move(vertices));
  mesh->SetTriangles(std::move(triangles));
  // uvs has one entry per vertex in either case; if no corner named a texture coordinate they are
  // all defaults and are left out.
  if (anyTexcoords) mesh->SetUVs(std::move(uvs));
  mesh->RecalculateNormals();
  mesh->Submit();
  return mesh;
}

std::shared_ptr<engine::Mesh> LoadObjFile(const std::string& path) {
  // ReadTextFile's errors are runtime_errors reading "PATH: reason".
  return ParseObj(engine::ReadTextFile(path, kMaxObjFileBytes), path);
}

}  // namespace arplatform::sim
