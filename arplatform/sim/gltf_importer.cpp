/*
 * Turns a glTF room into an environment folder: JSON, OBJ meshes, textures and a report. The
 * options and the output folder are checked first, then the room is loaded and its up axis, scale
 * and floor height are settled, in that order, since each step measures what the one before
 * produced. Semantic channels come from a side file, the file's extras or words in names.
 * Everything is written to a staging folder and loaded back as a world before it takes the place
 * of the output folder; decisions and gaps are gathered in the result and become the report.
 */
#include "arplatform/sim/gltf_importer.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <ostream>
#include <sstream>

#include "arplatform/semantic_channels.h"
#include "arplatform/sim/environment_loader.h"
#include "arplatform/sim/world.h"
#include "arplatform/sim/world_limits.h"
#include "engine/core/text_file.h"
#include "engine/render/image_io.h"

namespace arplatform::sim {

using engine::Vector2;
using engine::Vector3;
using nlohmann::json;
using ojson = nlohmann::ordered_json;
namespace fs = std::filesystem;

namespace {

// Also the mark of an earlier import: a non-empty folder is replaced only if it holds this file
// beside environment.json.
constexpr const char* kReportFile = "import-report.txt";
// 1 MiB, passed as the size limit when the side file is read.
constexpr size_t kMaxSideFileBytes = 1u << 20;
constexpr float kStartHeight = 1.4f;  // metres above the floor, as a person holds a phone

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// Formats a number for the report. A value that would round to zero is replaced by 0.0 so that no
// "-0.00" appears: with two decimals the limit is 0.005, so -0.004 prints as 0.00 and -0.006 as
// -0.01.
std::string Fixed(double v, int decimals = 2) {
  std::ostringstream s;
  s.setf(std::ios::fixed);
  s.precision(decimals);
  s << (std::fabs(v) < 0.5 * std::pow(10.0, -decimals) ? 0.0 : v);
  return s.str();
}

// A number for the environment file: four decimals are a tenth of a millimetre.
double Round4(double v) { return std::round(v * 1e4) / 1e4 + 0.0; }

// The shortest decimal text that reads back as the same float, so the OBJ files lose no precision.
// std::to_chars ignores the locale, so the decimal sign stays a point. Negative zero compares
// equal to 0.0f and is written as 0.
std::string Shortest(float v) {
  char buffer[32];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, v == 0.0f ? 0.0f : v);
  return std::string(buffer, result.ptr);
}

// ---- Semantics from names ------------------------------------------------------------------

// Lower-case words of a name: "DiningTable.001" -> dining, table; "wall_N2" -> wall, n.
std::vector<std::string> Words(const std::string& name) {
  std::vector<std::string> words;
  std::string w;
  // Does nothing when no letters are pending, so runs of separators and digits produce no empty
  // words.
  auto flush = [&] {
    if (!w.empty()) words.push_back(w);
    w.clear();
  };
  for (size_t i = 0; i < name.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (!std::isalpha(c)) {
      flush();
      continue;
    }
    // A capital starts a new word only after a lower-case letter, so "DiningTable" is split but a
    // run of capitals stays together: "TVStand" gives the single word "tvstand".
    if (std::isupper(c) && i > 0 && std::islower(static_cast<unsigned char>(name[i - 1]))) flush();
    w += static_cast<char>(std::tolower(c));
  }
  flush();
  return words;
}

// Looks up one lower-case word, as Words produces it, and returns nullptr if the word is unknown.
// The pointer leads into a static table, so it stays valid for the rest of the run.
const std::vector<std::string>* ChannelsOfWord(const std::string& word) {
  static const std::map<std::string, std::vector<std::string>> table = [] {
    std::map<std::string, std::vector<std::string>> t;
    // The channel names must be ones the environment loader knows: it refuses unknown channels,
    // and the import loads its own output. A word put twice keeps the later list.
    auto put = [&](std::initializer_list<const char*> words, std::vector<std::string> channels) {
      for (const char* w : words) t[w] = channels;
    };
    put({"floor", "flooring", "rug", "carpet", "parquet", "tiles", "pavement", "sidewalk", "road", "street", "asphalt",
         "plaza", "courtyard", "ground"},
        {"ground", "artificial_ground"});
    put({"grass", "lawn", "soil", "dirt", "sand", "terrain", "earth", "gravel"}, {"ground", "natural_ground"});
    put({"wall", "facade", "building", "door", "partition"}, {"wall"});
    put({"ceiling", "roof"}, {"ceiling"});
    put({"table",   "tabletop",   "desk",      "chair",      "armchair",  "stool",      "bench",
         "sofa",    "couch",      "bed",       "shelf",      "shelves",   "bookshelf",  "bookcase",
         "cabinet", "cupboard",   "counter",   "countertop", "dresser",   "wardrobe",   "drawer",
         "drawers", "nightstand", "sideboard", "ottoman",    "furniture", "whiteboard", "board"},
        {"furniture"});
    put({"sky", "skybox", "skydome"}, {"sky"});
    put({"plant", "tree", "bush", "shrub", "hedge", "foliage", "leaf", "leaves", "flower", "flowers", "fern"},
        {"foliage"});
    put({"person", "people", "human", "man", "woman", "character"}, {"person"});
    return t;
  }();
  auto it = table.find(word);
  // Falls back to the singular, so "chairs" finds "chair". Plurals that need more than a dropped
  // s, such as "shelves" and "leaves", are in the table themselves. Words of three letters or
  // fewer are not shortened.
  if (it == table.end() && word.size() > 3 && word.back() == 's') it = table.find(word.substr(0, word.size() - 1));
  return it == table.end() ? nullptr : &it->second;
}

// The channels the last known word of the name stands for ("Wall shelf" is furniture).
const std::vector<std::string>* ChannelsOfName(const std::string& name) {
  // Unknown words leave the earlier find in place, so "wall_N2", with the words wall and n, is
  // still a wall.
  const std::vector<std::string>* found = nullptr;
  for (const std::string& w : Words(name))
    if (const auto* c = ChannelsOfWord(w)) found = c;
  return found;
}

// Matches the whole text, case included, with * standing for any run of characters, even an empty
// one. On a mismatch it returns to the last * and lets it take one more character. With "wall*n"
// and "wall_an", the star first takes nothing, then "_", then "_a", after which n matches and both
// strings end together.
bool GlobMatch(const std::string& pattern, const std::string& text) {
  size_t p = 0, t = 0, star = std::string::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p, ++t;
    } else if (star != std::string::npos) {
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// The side file: {"NODE OR MESH NAME (may hold *)": "channel" | ["channel", ...], ...}.
struct SideEntry {
  std::string pattern;
  std::vector<std::string> channels;
  bool used = false;
};

// Reads and checks the whole side file before any of it is used. File, syntax and channel problems
// all become a GltfImportError naming the side file, not the glTF input. nlohmann::json keeps
// object keys sorted, so the entries come back in key order and not in the order written; this
// matters because the first matching entry decides.
std::vector<SideEntry> ReadSideFile(const std::string& path) {
  std::string text;
  try {
    text = engine::ReadTextFile(path, kMaxSideFileBytes);
  } catch (const engine::FileReadError& e) {
    throw GltfImportError(path, e.reason());
  }
  json root;
  try {
    root = json::parse(text);
  } catch (const json::exception&) {
    throw GltfImportError(path, "malformed JSON");
  }
  if (!root.is_object()) throw GltfImportError(path, "expected an object of node names and semantic channels");
  std::vector<SideEntry> entries;
  for (const auto& item : root.items()) {
    if (item.key() == "comment") continue;
    SideEntry e{item.key(), {}};
    std::string where = "/" + item.key();
    // Checks one channel name and adds it to the entry, dropping repeats. An empty list is
    // accepted and leaves the entry without channels, which marks a node as deliberately
    // unlabelled.
    auto add = [&](const json& v) {
      if (!v.is_string()) throw GltfImportError(path, where + ": expected a semantic channel name or a list of them");
      std::string name = v.get<std::string>();
      if (SemanticChannelIndex(name) < 0)
        throw GltfImportError(path, where + ": " + Quoted(name) + " is not a semantic channel");
      if (std::find(e.channels.begin(), e.channels.end(), name) == e.channels.end()) e.channels.push_back(name);
    };
    if (item.value().is_array()) {
      for (const json& v : item.value()) add(v);
    } else {
      add(item.value());
    }
    entries.push_back(std::move(e));
  }
  return entries;
}

std::string JoinChannels(const std::vector<std::string>& c) {
  if (c.empty()) return "none";
  std::string s;
  for (size_t i = 0; i < c.size(); ++i) s += (i ? ", " : "") + c[i];
  return s;
}

// ---- The room check ------------------------------------------------------------------------

// Turns the file's axes so that `up` ("x", "-z", ...) points along +y; a proper rotation.
Vector3 TurnUp(Vector3 p, const std::string& up) {
  // Each case is a quarter or half turn, not a mirroring, so triangles keep their winding. For
  // "z", the point (0, 0, 1) becomes (0, 1, 0) and (0, 1, 0) becomes (0, 0, -1). An up of "y" or
  // "+y" falls through and leaves the point alone.
  if (up == "z" || up == "+z") return {p.x, p.z, -p.y};
  if (up == "-z") return {p.x, -p.z, p.y};
  if (up == "x" || up == "+x") return {-p.y, p.x, p.z};
  if (up == "-x") return {p.y, -p.x, p.z};
  if (up == "-y") return {p.x, -p.y, -p.z};
  return p;
}

// A box that grows to hold the points added. It starts inside out, so the first point sets both
// corners; until then size() is negative and means nothing.
struct Bounds {
  Vector3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
  void Add(Vector3 p) {
    lo = Vector3::Min(lo, p);
    hi = Vector3::Max(hi, p);
  }
  Vector3 size() const { return hi - lo; }
};

Bounds RoomBounds(const GltfRoom& room) {
  Bounds b;
  for (const auto& part : room.parts)
    for (Vector3 p : part.positions) b.Add(p);
  return b;
}

// Area of the faces whose normal lies within 10° of each axis (either way).
std::array<double, 3> AxisAlignedArea(const GltfRoom& room) {
  std::array<double, 3> area{0, 0, 0};
  // The cosine of 10° is about 0.985. A unit vector can have only one component that large, so a
  // triangle counts towards one axis at most.
  const double cosLimit = std::cos(10.0 * M_PI / 180.0);
  for (const auto& part : room.parts)
    for (size_t i = 0; i + 2 < part.triangles.size(); i += 3) {
      Vector3 a = part.positions[part.triangles[i]], b = part.positions[part.triangles[i + 1]],
              c = part.positions[part.triangles[i + 2]];
      Vector3 n = Vector3::Cross(b - a, c - a);
      double len = n.magnitude();
      // Skips triangles without area, which have no normal; written this way round, the test also
      // skips a NaN length.
      if (!(len > 0)) continue;
      double comps[3] = {n.x / len, n.y / len, n.z / len};
      // The length of the cross product is twice the triangle's area, hence the factor 0.5.
      for (int k = 0; k < 3; ++k)
        if (std::fabs(comps[k]) >= cosLimit) area[k] += 0.5 * len;
    }
  return area;
}

// The height (y) of the largest surface facing up, in environment winding, or nothing.
std::optional<float> FloorHeight(const std::vector<std::vector<Vector3>>& positions,
                                 const std::vector<std::vector<uint32_t>>& triangles) {
  // Areas are summed per height rounded to a centimetre, so a floor made of many triangles counts
  // as one surface despite small differences in height. A mean height of 0.374 m goes under 37.
  std::map<long long, double> areaByCentimetre;
  const float cosLimit = std::cos(10.0f * static_cast<float>(M_PI) / 180.0f);
  for (size_t k = 0; k < positions.size(); ++k)
    for (size_t i = 0; i + 2 < triangles[k].size(); i += 3) {
      Vector3 a = positions[k][triangles[k][i]], b = positions[k][triangles[k][i + 1]],
              c = positions[k][triangles[k][i + 2]];
      Vector3 n = Vector3::Cross(b - a, c - a);
      float len = n.magnitude();
      // Only normals within 10° of straight up pass, so ceilings seen from below and walls are
      // left out. This relies on the winding already being turned for the environment axes.
      if (!(len > 0) || n.y / len < cosLimit) continue;
      areaByCentimetre[std::llround((a.y + b.y + c.y) / 3.0f * 100.0f)] += 0.5 * len;
    }
  if (areaByCentimetre.empty()) return std::nullopt;
  // The map is sorted by height and max_element keeps the first of equals, so of two equally large
  // surfaces the lower one is taken as the floor.
  auto best = std::max_element(areaByCentimetre.begin(), areaByCentimetre.end(),
                               [](const auto& x, const auto& y) { return x.second < y.second; });
  if (best->second < 0.25) return std::nullopt;  // no surface a person could stand on
  return static_cast<float>(best->first) / 100.0f;
}

// ---- Writing -------------------------------------------------------------------------------

std::string Slug(const std::string& name) {
  std::string s;
  for (char c : name) {
    unsigned char u = static_cast<unsigned char>(c);
    if (std::isalnum(u))
      s += static_cast<char>(std::tolower(u));
    else if (!s.empty() && s.back() != '_')
      s += '_';
    if (s.size() >= 40) break;
  }
  while (!s.empty() && s.back() == '_') s.pop_back();
  return s.empty() ? "part" : s;
}

// The index in front keeps file names apart when two names give the same slug. Object 7 called
// "Wall N" becomes "007_wall_n".
std::string Numbered(size_t index, const std::string& name) {
  char prefix[16];
  std::snprintf(prefix, sizeof prefix, "%03zu_", index);
  return prefix + Slug(name);
}

// Writes vertices, texture coordinates and faces as OBJ text. OBJ counts from 1, so every index
// goes up by one. A corner uses the same number for position and texture coordinate, as in "f 1/1
// 2/2 3/3", so uvs must be empty or run parallel to positions.
std::string ObjText(const std::vector<Vector3>& positions, const std::vector<Vector2>& uvs,
                    const std::vector<uint32_t>& triangles, const std::string& source) {
  std::string s = "# " + source + "\n";
  s.reserve(positions.size() * 40 + triangles.size() * 12);
  for (Vector3 p : positions) s += "v " + Shortest(p.x) + " " + Shortest(p.y) + " " + Shortest(p.z) + "\n";
  for (Vector2 t : uvs) s += "vt " + Shortest(t.x) + " " + Shortest(t.y) + "\n";
  for (size_t i = 0; i + 2 < triangles.size(); i += 3) {
    s += "f";
    for (int k = 0; k < 3; ++k) {
      std::string n = std::to_string(triangles[i + k] + 1);
      s += " " + n + (uvs.empty() ? "" : "/" + n);
    }
    s += "\n";
  }
  return s;
}

void WriteText(const fs::path& path, const std::string& text) {
  engine::WriteFileBytes(path.string(), text.data(), text.size());
}

// Both files have to be there, so a hand-made environment without a report is not taken for an
// import and is never replaced, even with --force. The error_code overloads turn a failed lookup
// into false instead of an exception.
bool HoldsEarlierImport(const fs::path& dir) {
  std::error_code ec;
  return fs::is_regular_file(dir / "environment.json", ec) && fs::is_regular_file(dir / kReportFile, ec);
}

}  // namespace

// Throws GltfImportError for the problems it finds itself, including an existing import without
// force. Until the staged copy has loaded successfully, an earlier import in the output folder is
// left as it was.
GltfImportResult ImportGltfRoom(const GltfImportOptions& o) {
  const std::string& input = o.input;
  if (o.out.empty()) throw GltfImportError(input, "no --out folder given");
  // The empty entry is valid and means that the axis is to be chosen from the geometry.
  static const char* kUps[] = {"", "x", "y", "z", "+x", "+y", "+z", "-x", "-y", "-z"};
  if (std::find(std::begin(kUps), std::end(kUps), o.up) == std::end(kUps))
    throw GltfImportError(input, "--up " + Quoted(o.up) + " is not an axis (x, y, z, -x, -y or -z)");
  if (o.scale && !(std::isfinite(*o.scale) && *o.scale > 0 && *o.scale <= 1000))
    throw GltfImportError(input, "--scale must be a number greater than 0 and at most 1000");

  // The folder by its own name ("env/." and "env/" are env), so that it has a parent to stage in.
  fs::path out = fs::absolute(o.out).lexically_normal();
  // Normalising "env/." leaves a trailing slash and so an empty file name; the parent path is then
  // the folder itself.
  if (!out.has_filename()) out = out.parent_path();
  if (out == out.root_path() || out.filename() == "..")
    throw GltfImportError(o.out, "is not a folder an import can replace; choose another --out");
  std::error_code ec;
  if (fs::exists(out, ec)) {
    if (!fs::is_directory(out, ec)) throw GltfImportError(o.out, "is not a folder");
    if (!fs::is_empty(out, ec)) {
      if (!HoldsEarlierImport(out))
        throw GltfImportError(o.out, "the folder is not empty and holds no earlier import; choose another --out");
      if (!o.force) throw GltfImportError(o.out, "holds an earlier import; pass --force to replace it");
    }
  }

  // The input is read only after the options and the output folder have passed, so a bad option is
  // reported without loading the room.
  GltfRoom room = LoadGltfRoom(input);
  GltfImportResult result;

  // Side file.
  std::string sidePath = o.semanticsFile;
  // Without an explicit side file, room.glb looks for room.semantics.json beside it. Its absence
  // is fine, whereas a file named in the options goes to ReadSideFile in any case and must be
  // readable.
  if (sidePath.empty()) {
    fs::path beside = fs::path(input).replace_extension(".semantics.json");
    if (fs::is_regular_file(beside, ec)) sidePath = beside.string();
  }
  std::vector<SideEntry> side;
  if (!sidePath.empty()) side = ReadSideFile(sidePath);

  // Up axis.
  std::string up = o.up;
  if (up.empty()) {
    // Measured in the file's own axes, before any turn. A room of 5 × 6 m and 2.5 m high with z up
    // has 60 m² of floor and ceiling along z, against 30 and 25 m² of walls, so z wins. On a tie
    // the earlier axis wins, so z has to be strictly larger than y.
    auto area = AxisAlignedArea(room);
    int best = static_cast<int>(std::max_element(area.begin(), area.end()) - area.begin());
    if (best == 2) {
      up = "z";
      result.checks.push_back(
          "up axis: the largest flat surfaces face along z, so the file was made with z up; turned it to y up (--up y "
          "keeps it)");
    } else if (best == 0) {
      up = "y";
      result.checks.push_back(
          "up axis: the largest flat surfaces face along x, which no room stands on; kept y up as glTF has it (--up "
          "chooses another)");
    } else {
      up = "y";
      result.checks.push_back(
          "up axis: y, as glTF has it (the largest flat surfaces, floor and ceiling, face along y)");
    }
  } else {
    result.checks.push_back("up axis: " + up + ", as --up says");
  }
  const bool turned = up != "y" && up != "+y";
  if (turned)
    for (auto& part : room.parts)
      for (Vector3& p : part.positions) p = TurnUp(p, up);
  // The camera has to turn with the geometry, or it would look at a different part of the room.
  if (room.camera && turned) {
    room.camera->position = TurnUp(room.camera->position, up);
    room.camera->forward = TurnUp(room.camera->forward, up);
  }
  // Turning is a rotation: winding and so the faces' sides are kept.

  // Scale.
  Bounds raw = RoomBounds(room);
  Vector3 rawSize = raw.size();
  // The longest side decides the unit. 600 units become 6 m as centimetres; 30000 would still be
  // 300 m that way, so they become 30 m as millimetres. Beyond 200000 neither guess fits and the
  // numbers are kept as metres, to be stopped by the world limit below. An explicit scale skips
  // the guessing.
  float largest = std::max({rawSize.x, rawSize.y, rawSize.z});
  double scale = 1.0;
  auto measures = [](Vector3 s) { return Fixed(s.x) + " × " + Fixed(s.y) + " × " + Fixed(s.z) + " m (x × y × z)"; };
  if (o.scale) {
    scale = *o.scale;
    result.checks.push_back("scale: " + Shortest(static_cast<float>(scale)) +
                            " m per unit, as --scale says; the room measures " +
                            measures(rawSize * static_cast<float>(scale)));
  } else if (largest > 200.0f && largest * 0.01f <= 200.0f) {
    scale = 0.01;
    result.checks.push_back("scale: the file measures " + Fixed(rawSize.x, 0) + " × " + Fixed(rawSize.y, 0) + " × " +
                            Fixed(rawSize.z, 0) +
                            " units, too large for metres: took them as centimetres (0.01); the room measures " +
                            measures(rawSize * 0.01f) + " (--scale 1 keeps metres)");
  } else if (largest > 200.0f && largest * 0.001f <= 200.0f) {
    scale = 0.001;
    result.checks.push_back(
        "scale: the file measures " + Fixed(largest, 0) +
        " units across, too large for metres: took them as millimetres (0.001); the room measures " +
        measures(rawSize * 0.001f));
  } else if (largest < 0.5f) {
    result.checks.push_back("scale: the room measures only " + measures(rawSize) +
                            ": glTF is in metres, so it was kept; --scale enlarges it");
  } else {
    result.checks.push_back("scale: metres, as glTF has them; the room measures " + measures(rawSize));
  }

  // Into environment axes: glTF is right-handed with −x right; the environment has +x right.
  // Negating x mirrors, so each triangle's winding turns to keep its front side.
  std::vector<std::vector<Vector3>> positions(room.parts.size());
  // positions and triangles run parallel to room.parts, with the same index k from here to the
  // writing of the meshes. room.parts itself keeps the unscaled, unmirrored vertices.
  std::vector<std::vector<uint32_t>> triangles(room.parts.size());
  const float s = static_cast<float>(scale);
  for (size_t k = 0; k < room.parts.size(); ++k) {
    const auto& part = room.parts[k];
    positions[k].reserve(part.positions.size());
    for (Vector3 p : part.positions) positions[k].emplace_back(-p.x * s, p.y * s, p.z * s);
    triangles[k] = part.triangles;
    for (size_t i = 0; i + 2 < triangles[k].size(); i += 3) std::swap(triangles[k][i + 1], triangles[k][i + 2]);
  }

  // Floor at y = 0.
  std::optional<float> floor = FloorHeight(positions, triangles);
  // Taken before the floor is moved, so the heights in it still need lift added; x and z are
  // unaffected.
  Bounds envBounds;
  for (const auto& list : positions)
    for (Vector3 p : list) envBounds.Add(p);
  float lift = 0.0f;
  if (!floor) {
    result.checks.push_back("floor: no surface of at least 0.25 m² faces up, so nothing was moved");
    result.unmapped.push_back(
        "no floor: no surface faces up, so no horizontal plane can be detected to stand things on");
  } else if (std::fabs(*floor) >= 0.01f) {
    // The height comes back in whole centimetres, so a floor at 0.004 m counts as 0 and stays put.
    // A floor at 0.37 m gives a lift of -0.37.
    lift = -*floor;
    result.checks.push_back("floor: moved the largest surface facing up from y = " + Fixed(*floor) + " to y = 0");
  } else {
    result.checks.push_back("floor: the largest surface facing up is at y = 0");
  }
  if (lift != 0.0f)
    for (auto& list : positions)
      for (Vector3& p : list) p.y += lift;
  // Checked after scaling and lifting, because these are the coordinates that get written. Failing
  // here gives the vertex in the message and happens before any folder is created.
  for (const auto& list : positions)
    for (Vector3 p : list)
      if (!WithinWorld(p))
        throw GltfImportError(
            input, "the room reaches farther than " + std::to_string(static_cast<int>(kMaxWorldMetres)) +
                       " m from its origin (a vertex at " + Fixed(p.x) + ", " + Fixed(p.y) + ", " + Fixed(p.z) + ")");

  // Start pose.
  ojson camera;
  if (room.camera) {
    // The camera position goes through the same scale, mirroring and lift as the vertices. The
    // forward vector is a direction, so it is only mirrored and normalised.
    Vector3 p = room.camera->position * s;
    p = {-p.x, p.y + lift, p.z};
    Vector3 f = room.camera->forward;
    f = Vector3(-f.x, f.y, f.z).normalized();
    // Yaw is 0 facing +z and 90 facing +x. Pitch is positive downwards: a forward y of -0.5 gives
    // a pitch of 30. The clamp keeps rounding just past 1 from making asin return NaN. Roll is
    // written as 0 whatever the camera node had.
    double yaw = std::atan2(f.x, f.z) * 180.0 / M_PI;
    double pitch = -std::asin(std::clamp(static_cast<double>(f.y), -1.0, 1.0)) * 180.0 / M_PI;
    if (!WithinWorld(p))
      throw GltfImportError(input, "camera node " + Quoted(room.camera->node) + " lies beyond the world");
    camera = {{"position", {Round4(p.x), Round4(p.y), Round4(p.z)}},
              {"yaw", Round4(yaw)},
              {"pitch", Round4(pitch)},
              {"roll", 0}};
    result.checks.push_back("start pose: the camera node " + Quoted(room.camera->node) + " (" + Fixed(p.x) + ", " +
                            Fixed(p.y) + ", " + Fixed(p.z) + "), yaw " + Fixed(yaw, 0) + "°, pitch " + Fixed(pitch, 0) +
                            "°");
  } else {
    float cx = (envBounds.lo.x + envBounds.hi.x) * 0.5f, cz = (envBounds.lo.z + envBounds.hi.z) * 0.5f;
    // With a floor found, it now lies at y = 0, so the camera stands at 1.4 m. Without one, the
    // lowest vertex stands in for the floor.
    float cy = (floor ? 0.0f : envBounds.lo.y + lift) + kStartHeight;
    camera = {{"position", {Round4(cx), Round4(cy), Round4(cz)}}, {"yaw", 0}, {"pitch", 15}, {"roll", 0}};
    result.checks.push_back("start pose: no camera in the file; 1.4 m above the floor at the room's centre (" +
                            Fixed(cx) + ", " + Fixed(cy) + ", " + Fixed(cz) + "), facing +z and 15° down");
  }

  // Objects.
  ojson objects = ojson::array();
  std::map<std::string, int> nameCount;
  std::vector<std::pair<std::string, std::string>> meshFiles;  // relative path, text
  std::vector<std::string> unlabelled;
  for (size_t k = 0; k < room.parts.size(); ++k) {
    const GltfRoomPart& part = room.parts[k];
    std::string name = part.node;
    // Repeated node names get a number from the second on: "chair", "chair 2". The semantics below
    // still match against the unnumbered part.node.
    if (int n = ++nameCount[name]; n > 1) name += " " + std::to_string(n);

    const GltfRoomMaterial* material = part.material >= 0 ? &room.materials[part.material] : nullptr;
    // Empty means nobody has decided yet, while a present but empty list means "no channels" was
    // asked for. That difference lets an empty side file entry stop the search through extras and
    // names.
    std::optional<std::vector<std::string>> channels;
    std::string source;
    for (auto& e : side)
      if (GlobMatch(e.pattern, part.node) || GlobMatch(e.pattern, part.mesh)) {
        // The loop runs on after the first match so that every matching entry counts as used, but
        // only the first one sets the channels.
        e.used = true;
        if (!channels) {
          channels = e.channels;
          source = "side file " + Quoted(e.pattern);
        }
      }
    if (!channels && part.extrasSemantics) {
      channels = part.extrasSemantics;
      source = "extras";
    }
    if (!channels) {
      // The node name is tried first, then the mesh, then the material; the first with a known
      // word decides, and the report says which one it was.
      const std::pair<const char*, std::string> names[] = {
          {"node name", part.node}, {"mesh name", part.mesh}, {"material name", material ? material->name : ""}};
      for (const auto& [label, text] : names)
        if (const auto* c = ChannelsOfName(text)) {
          channels = *c;
          source = std::string(label) + " " + Quoted(text);
          break;
        }
    }
    if (!channels) {
      // A node with several primitives comes by here once for each, but is listed only once.
      if (std::find(unlabelled.begin(), unlabelled.end(), part.node) == unlabelled.end())
        unlabelled.push_back(part.node);
      // From here on channels holds a value, so the code below can dereference it without asking.
      channels.emplace();
    } else {
      result.semantics.push_back(Quoted(name) + ": " + JoinChannels(*channels) + " (" + source + ")");
    }

    std::vector<Vector2> uvs;
    bool textured = material && material->image >= 0 && !part.uvs.empty();
    // uvs stays empty for parts without a texture, and ObjText then leaves out the texture
    // coordinates.
    if (textured) {
      uvs.reserve(part.uvs.size());
      for (Vector2 t : part.uvs) uvs.emplace_back(t.x, 1.0f - t.y);  // glTF's v runs down the picture
    }
    std::string meshFile = "meshes/" + Numbered(k, name) + ".obj";
    meshFiles.emplace_back(meshFile, ObjText(positions[k], uvs, triangles[k],
                                             "node " + Quoted(part.node) + ", mesh " + Quoted(part.mesh) +
                                                 ", primitive " + std::to_string(part.primitive)));
    ojson obj = {{"name", name}, {"shape", "mesh"}, {"mesh", meshFile}};
    engine::Color c = material ? material->baseColor : engine::Color::white();
    // Vertex colour tints the base colour channel by channel: 0.5 on a base of 0.8 gives 0.4. Only
    // a result other than opaque white is written.
    if (const auto& v = part.vertexColor) c = engine::Color(c.r * v->r, c.g * v->g, c.b * v->b, c.a * v->a);
    if (!(c.r == 1 && c.g == 1 && c.b == 1 && c.a == 1))
      obj["color"] = {Round4(c.r), Round4(c.g), Round4(c.b), Round4(c.a)};
    if (material) {
      // This path must be built exactly as in the texture loop below, from the image's index, name
      // and extension, or the object would refer to a file that is never written.
      if (textured)
        obj["texture"] = "textures/" + Numbered(material->image, room.images[material->image].name) + "." +
                         room.images[material->image].extension;
      if (material->unlit) obj["unlit"] = true;
    }
    if (!channels->empty()) obj["semantic"] = *channels;
    // Ground and furniture ask for feature points even without a texture, so a plain white floor
    // gets them too.
    bool standsOn = std::any_of(channels->begin(), channels->end(),
                                [](const std::string& c) { return c == "ground" || c == "furniture"; });
    if (textured || standsOn) obj["features"] = true;
    objects.push_back(std::move(obj));
    result.triangles += triangles[k].size() / 3;
  }
  for (const auto& e : side)
    if (!e.used) result.unmapped.push_back("the side file's entry " + Quoted(e.pattern) + " matches no node or mesh");
  if (!unlabelled.empty()) {
    std::string list;
    // Names at most eight nodes to keep the report short: ten unlabelled nodes give eight names
    // "and 2 more".
    for (size_t i = 0; i < unlabelled.size() && i < 8; ++i) list += (i ? ", " : "") + Quoted(unlabelled[i]);
    if (unlabelled.size() > 8) list += " and " + std::to_string(unlabelled.size() - 8) + " more";
    result.unmapped.push_back("no semantic channel for " + list +
                              ": no side-file entry, no extras \"semantic\", and no word of the name says what it is");
  }
  for (const std::string& u : room.unmapped) result.unmapped.push_back(u);

  // Textures: each image is checked by decoding it.
  std::vector<std::pair<std::string, const GltfRoomImage*>> textureFiles;
  for (size_t i = 0; i < room.images.size(); ++i) {
    const GltfRoomImage& im = room.images[i];
    std::string file = "textures/" + Numbered(i, im.name) + "." + im.extension;
    try {
      // The decoded picture is thrown away: decoding only proves that the bytes are readable, and
      // the original bytes are what gets written. A bad image ends the import before anything is
      // on disk.
      engine::DecodeImage(im.bytes.data(), im.bytes.size(), im.name);
    } catch (const std::exception& e) {
      throw GltfImportError(input, std::string("image ") + Quoted(im.name) + ": " + e.what());
    }
    // Keeps a pointer into room.images, so that list must not change until the textures are
    // written.
    textureFiles.emplace_back(file, &im);
  }
  result.objects = objects.size();
  result.textures = textureFiles.size();

  // ordered_json keeps the keys in the order given here, so the name and summary come first in the
  // written file. The totals must be final by this point, as they go into the summary.
  ojson env = {
      {"name", fs::path(input).stem().string()},
      {"summary", "Imported from " + fs::path(input).filename().string() + ": " + std::to_string(result.objects) +
                      " objects, " + std::to_string(result.triangles) + " triangles"},
      {"comment", "Imported from " + fs::path(input).filename().string() + " by torv env import; see " + kReportFile},
      {"camera", camera},
      {"objects", objects}};

  // Write everything into a folder beside DIR, load it back, then put it in DIR's place.
  fs::path parent = out.parent_path().empty() ? fs::path(".") : out.parent_path();
  // Staging beside the target, under the same parent, lets the finished folder be renamed into
  // place instead of copied. The process id keeps two imports apart, and a leftover of the same
  // name is cleared first.
  fs::path staging = parent / ("." + out.filename().string() + ".importing-" + std::to_string(::getpid()));
  fs::remove_all(staging, ec);
  try {
    fs::create_directories(staging / "meshes");
    fs::create_directories(staging / "textures");
  } catch (const fs::filesystem_error& e) {
    throw GltfImportError(o.out, std::string("cannot create the folder: ") + e.code().message());
  }
  std::string report;
  // Adds a titled block to the report; an empty list says "(nothing)", so a reader can tell that
  // there was nothing to list.
  auto section = [&](const char* title, const std::vector<std::string>& lines) {
    report += std::string(title) + ":\n";
    if (lines.empty()) report += "  (nothing)\n";
    for (const std::string& l : lines) report += "  " + l + "\n";
  };
  report += "Imported " + input + ": " + std::to_string(result.objects) + " objects, " +
            std::to_string(result.triangles) + " triangles, " + std::to_string(result.textures) +
            (result.textures == 1 ? " texture\n" : " textures\n");
  section("checks", result.checks);
  section("semantics", result.semantics);
  section("could not map", result.unmapped);
  try {
    for (const auto& [file, text] : meshFiles) WriteText(staging / file, text);
    for (const auto& [file, image] : textureFiles)
      engine::WriteFileBytes((staging / file).string(), image->bytes.data(), image->bytes.size());
    WriteText(staging / "environment.json", env.dump(2) + "\n");
    WriteText(staging / kReportFile, report);
    // Loads the staged environment with the normal loader, which resolves every mesh and texture
    // path inside the staging folder. Whatever fails, in writing or loading, removes the staging
    // folder and leaves the output folder untouched.
    World::Load((staging / "environment.json").string());
  } catch (const std::exception& e) {
    fs::remove_all(staging, ec);
    throw GltfImportError(o.out, std::string("the imported environment does not load: ") + e.what());
  }
  // The old folder has to go first, because a rename cannot replace a directory that still has
  // files in it.
  fs::remove_all(out, ec);
  fs::rename(staging, out, ec);
  if (ec) {
    fs::remove_all(staging, ec);
    throw GltfImportError(o.out, "cannot move the import into place: " + ec.message());
  }
  // Built from the path as the user gave it, not the absolute one, so a relative --out is shown as
  // a relative path.
  result.environmentFile = (fs::path(o.out) / "environment.json").lexically_normal().string();
  return result;
}

// The command line front of ImportGltfRoom. It prints the report from the file just written, so
// the console and import-report.txt agree, and adds a command to try the room. It returns 0 on
// success; an exception becomes one message on err and the value 2.
int RunEnvImportCommand(const GltfImportOptions& options, std::ostream& out, std::ostream& err) {
  try {
    GltfImportResult r = ImportGltfRoom(options);
    std::string report = engine::ReadTextFile((fs::path(options.out) / kReportFile).string(), 1u << 24);
    out << report << "Wrote " << r.environmentFile << "; run a scene in it with\n  torv run --scene HitTester --env "
        << options.out << "\n";
    return 0;
  } catch (const std::exception& e) {
    err << "torv env import: " << e.what() << "\n";
    return 2;
  }
}

}  // namespace arplatform::sim
