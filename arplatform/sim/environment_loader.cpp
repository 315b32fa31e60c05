/*
 * Turns the JSON text of an environment file into an EnvironmentDescription, stopping at the first
 * mistake with an EnvironmentError that names the file and the place in the JSON.
 * LoadEnvironmentFile reads the text and passes it to ParseEnvironment, which walks the top-level
 * keys and hands each list entry to a Parse function of its own. Those share one Reader, which
 * checks types and ranges and loads the images and meshes an entry names. Keys left out keep the
 * defaults of the description's structs, and posters also add a quad to the object list.
 */
#include "arplatform/sim/environment_loader.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <sstream>

#include "arplatform/semantic_channels.h"
#include "arplatform/sim/obj_loader.h"
#include "arplatform/sim/world_limits.h"
#include "engine/core/text_file.h"
#include "engine/render/image_io.h"

namespace arplatform::sim {

using engine::Color;
using engine::Quaternion;
using engine::Vector2;
using engine::Vector3;
using nlohmann::json;

namespace {

// The bounds of what a file may say (docs/environments.md): positions, sizes, scales and radii
// in metres; angles in degrees; light in lumens or kelvin; feature points per square metre.
constexpr double kMaxMetres = kMaxWorldMetres;
// The same angle limit that recorded camera paths are held to.
constexpr double kMaxDegrees = kMaxAngleDegrees;
// One bound for both light values, the lumens and the kelvin.
constexpr double kMaxLight = 100000.0;
// The error text in Features spells this number out, so change the two together.
constexpr double kMaxFeatureDensity = 20000.0;
constexpr size_t kMaxEnvironmentFileBytes = 16u << 20;

// Builds the place shown in errors: "/objects/3" and "size" give "/objects/3/size". The root's
// path is the empty string, so its keys come out as "/name".
std::string Join(const std::string& path, const std::string& key) { return path + "/" + key; }
// Prints a limit without decimals; std::to_string on the double itself would add ".000000".
std::string Whole(double limit) { return std::to_string(static_cast<long long>(limit)); }

// Walks one file's JSON, keeping the file name and base folder for errors and resources.
class Reader {
 public:
  Reader(std::string file, std::string base) : _file(std::move(file)), _base(std::move(base)) {}

  // Being noreturn, it lets ParseShape and the catch blocks of Image end in a call to it without a
  // return value.
  [[noreturn]] void Fail(const std::string& path, const std::string& reason) const {
    throw EnvironmentError(_file, path, reason);
  }

  // Called first for each JSON object: it proves that j is an object, which the later contains and
  // [] lookups need, and it turns a misspelt optional key into an error instead of a silent
  // default.
  void OnlyKeys(const json& j, const std::string& path, std::initializer_list<const char*> keys) const {
    if (!j.is_object()) Fail(path, "expected an object");
    for (const auto& item : j.items()) {
      const std::string& key = item.key();
      // JSON has no comment syntax, so a "comment" key is let through in each object checked here,
      // with a value of any type.
      if (key == "comment") continue;
      if (std::none_of(keys.begin(), keys.end(), [&](const char* k) { return key == k; }))
        Fail(Join(path, key), "unknown key \"" + key + "\"");
    }
  }

  // Every number of a file passes here: finite and within ±limit (kMaxMetres unless the value
  // has bounds of its own), so no arithmetic downstream can overflow.
  float Number(const json& j, const std::string& path, double limit = kMaxMetres) const {
    if (!j.is_number()) Fail(path, "expected a number");
    double v = j.get<double>();
    if (!std::isfinite(v)) Fail(path, "expected a finite number");
    // The limit is tested on the double, before narrowing, so a value such as 1e300 is refused
    // before the cast to float, which could not hold it.
    if (!(std::fabs(v) <= limit)) Fail(path, "must be between -" + Whole(limit) + " and " + Whole(limit));
    return static_cast<float>(v);
  }
  float Positive(const json& j, const std::string& path, double limit = kMaxMetres) const {
    float v = Number(j, path, limit);
    // Tested on the float, so 1e-60, which is positive as a double but rounds to 0 as a float, is
    // refused too.
    if (!(v > 0.0f)) Fail(path, "must be greater than 0");
    return v;
  }
  std::string Text(const json& j, const std::string& path) const {
    if (!j.is_string()) Fail(path, "expected a string");
    return j.get<std::string>();
  }
  bool Bool(const json& j, const std::string& path) const {
    if (!j.is_boolean()) Fail(path, "expected true or false");
    return j.get<bool>();
  }
  Vector3 Vec3(const json& j, const std::string& path, double limit = kMaxMetres) const {
    if (!j.is_array() || j.size() != 3) Fail(path, "expected an array of 3 numbers");
    // Each element is read under its own index, so an error points at "/position/1" and not just
    // at the array.
    return {Number(j[0], path + "/0", limit), Number(j[1], path + "/1", limit), Number(j[2], path + "/2", limit)};
  }
  Vector2 Vec2(const json& j, const std::string& path) const {
    if (!j.is_array() || j.size() != 2) Fail(path, "expected an array of 2 numbers");
    return {Number(j[0], path + "/0"), Number(j[1], path + "/1")};
  }
  Quaternion Rotation(const json& j, const std::string& path) const {
    // Passes the angle limit in place of the metre limit that Vec3 applies by default.
    return Quaternion::Euler(Vec3(j, path, kMaxDegrees));
  }

  // Takes "#rrggbb", "#rrggbbaa" or an array of 3 or 4 numbers. "#ff8000" gives red 1, green 128 /
  // 255 = 0.502, blue 0 and alpha 1.
  Color ColorValue(const json& j, const std::string& path) const {
    if (j.is_string()) {
      std::string s = j.get<std::string>();
      // The search starts after the '#'. Since the digits are all checked here, std::stoi below
      // cannot fail on them.
      bool hex = (s.size() == 7 || s.size() == 9) && s[0] == '#' &&
                 s.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos;
      if (!hex) Fail(path, "expected \"#rrggbb\" or \"#rrggbbaa\", not \"" + s + "\"");
      auto channel = [&](size_t at) { return static_cast<float>(std::stoi(s.substr(at, 2), nullptr, 16)) / 255.0f; };
      return {channel(1), channel(3), channel(5), s.size() == 9 ? channel(7) : 1.0f};
    }
    if (!j.is_array() || (j.size() != 3 && j.size() != 4))
      Fail(path, "expected \"#rrggbb\" or 3 or 4 numbers from 0 to 1");
    // Starts as all ones, so an array of 3 numbers leaves alpha opaque.
    float c[4] = {1, 1, 1, 1};
    for (size_t i = 0; i < j.size(); ++i) {
      // The limit of 1 still admits -1 to 0, so the next line has to refuse the negative values.
      c[i] = Number(j[i], path + "/" + std::to_string(i), 1.0);
      if (c[i] < 0.0f || c[i] > 1.0f) Fail(path + "/" + std::to_string(i), "must be between 0 and 1");
    }
    return {c[0], c[1], c[2], c[3]};
  }

  // Accepts one channel name or an array of them. Repeats are dropped and the order of first
  // mention is kept; an empty array gives an empty list.
  std::vector<std::string> Semantics(const json& j, const std::string& path) const {
    std::vector<std::string> names;
    auto add = [&](const json& item, const std::string& at) {
      std::string name = Text(item, at);
      if (SemanticChannelIndex(name) < 0) Fail(at, "\"" + name + "\" is not a semantic channel");
      if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    };
    if (j.is_array()) {
      for (size_t i = 0; i < j.size(); ++i) add(j[i], path + "/" + std::to_string(i));
    } else {
      add(j, path);
    }
    return names;
  }

  // true means the caller's default density, false means 0, and a number is the density itself.
  float Features(const json& j, const std::string& path, float defaultDensity) const {
    if (j.is_boolean()) return j.get<bool>() ? defaultDensity : 0.0f;
    // The wide limit lets a value such as 30000 reach the check below, which explains the range in
    // terms of feature density; Number's general message would not.
    float v = Number(j, path, 1e9);
    if (v < 0.0f || v > kMaxFeatureDensity)
      Fail(path, "feature density must be between 0 and 20000 points per square metre");
    return v;
  }

  // Relative names start from the base folder, not the working directory: with base "rooms/den",
  // "../shared/a.png" becomes "rooms/shared/a.png".
  std::string Resolve(const std::string& relative) const {
    std::filesystem::path p(relative);
    return p.is_absolute() ? p.string() : (std::filesystem::path(_base) / p).lexically_normal().string();
  }

  engine::TexturePtr Image(const std::string& relative, const std::string& path, bool jpegOnly) const {
    std::string full = Resolve(relative);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(full, ec)) Fail(path, "no such file \"" + full + "\"");
    if (jpegOnly) {
      std::ifstream f(full, std::ios::binary);
      // A JPEG begins with the bytes FF D8, so the content decides and not the file's extension. A
      // file too short to fill both bytes leaves a zero behind and is refused as well.
      unsigned char magic[2] = {0, 0};
      f.read(reinterpret_cast<char*>(magic), 2);
      if (magic[0] != 0xFF || magic[1] != 0xD8) Fail(path, "\"" + full + "\" is not a JPEG file");
    }
    try {
      return engine::LoadImageFile(full);
    } catch (const std::exception& e) {
      // Rethrown through Fail so that the error names the JSON entry that asked for the image, not
      // only the image.
      Fail(path, std::string("cannot read the image: ") + e.what());
    }
  }

  std::shared_ptr<const engine::Mesh> MeshFile(const std::string& relative, const std::string& path) const {
    std::string full = Resolve(relative);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(full, ec)) Fail(path, "no such file \"" + full + "\"");
    std::shared_ptr<const engine::Mesh> mesh;
    try {
      mesh = LoadObjFile(full);
    } catch (const std::exception& e) {
      Fail(path, std::string("cannot read the mesh: ") + e.what());
    }
    // The test is written as a negated "within the limit" so that a NaN coordinate, for which each
    // comparison is false, fails too.
    for (const Vector3& v : mesh->vertices())
      if (!(std::fabs(v.x) <= kMaxMetres && std::fabs(v.y) <= kMaxMetres && std::fabs(v.z) <= kMaxMetres))
        Fail(path, "\"" + full + "\" has a vertex farther than " + Whole(kMaxMetres) + " m from its origin");
    return mesh;
  }
  // A mesh object's scaled vertices stay within the bounds too.
  void CheckScaledMesh(const engine::Mesh& mesh, Vector3 scale, const std::string& path) const {
    // Needed besides the check in MeshFile: a vertex at 0.6 of the limit passes there, but a scale
    // of 2 takes it to 1.2 times the limit.
    for (const Vector3& v : mesh.vertices())
      if (!(std::fabs(v.x * scale.x) <= kMaxMetres && std::fabs(v.y * scale.y) <= kMaxMetres &&
            std::fabs(v.z * scale.z) <= kMaxMetres))
        Fail(path, "scales the mesh beyond " + Whole(kMaxMetres) + " m from its origin");
  }

 private:
  // Put in front of each error; it is not opened here.
  std::string _file;
  // The folder that relative image and mesh names start from.
  std::string _base;
};

ShapeKind ParseShape(const Reader& r, const json& j, const std::string& path) {
  std::string s = r.Text(j, path);
  // Compares with ShapeKindName, so the spelling lives in one place. A new kind has to be added to
  // this list as well, or files cannot use it.
  for (ShapeKind k : {ShapeKind::Box, ShapeKind::Quad, ShapeKind::Cylinder, ShapeKind::Sphere, ShapeKind::Mesh})
    if (s == ShapeKindName(k)) return k;
  r.Fail(path, "unknown shape \"" + s + "\" (box, quad, cylinder, sphere or mesh)");
}

// Reads one entry of "objects". The shape is read before the dimensions because it decides which
// keys are legal: a mesh takes "mesh" and an optional "scale", the other shapes require "size".
EnvironmentObject ParseObject(const Reader& r, const json& j, const std::string& path) {
  r.OnlyKeys(j, path,
             {"name", "shape", "position", "rotation", "size", "scale", "color", "texture", "textureScale", "unlit",
              "semantic", "features", "planes", "mesh"});
  EnvironmentObject o;
  if (!j.contains("name")) r.Fail(path, "an object needs a \"name\"");
  o.name = r.Text(j["name"], Join(path, "name"));
  if (!j.contains("shape")) r.Fail(path, "an object needs a \"shape\"");
  o.shape = ParseShape(r, j["shape"], Join(path, "shape"));
  if (j.contains("position")) o.position = r.Vec3(j["position"], Join(path, "position"));
  if (j.contains("rotation")) o.rotation = r.Rotation(j["rotation"], Join(path, "rotation"));
  if (o.shape == ShapeKind::Mesh) {
    if (j.contains("size")) r.Fail(Join(path, "size"), "a mesh takes \"scale\", not \"size\"");
    if (!j.contains("mesh")) r.Fail(path, "a mesh object needs a \"mesh\" file");
    o.meshPath = r.Text(j["mesh"], Join(path, "mesh"));
    // Loaded before "scale" is read, because the scale is checked against the mesh's vertices.
    // Without a scale, size stays (1, 1, 1) and the check made in MeshFile is enough.
    o.sourceMesh = r.MeshFile(o.meshPath, Join(path, "mesh"));
    if (j.contains("scale")) {
      o.size = r.Vec3(j["scale"], Join(path, "scale"));
      if (!(o.size.x > 0 && o.size.y > 0 && o.size.z > 0))
        r.Fail(Join(path, "scale"), "every scale must be greater than 0");
      r.CheckScaledMesh(*o.sourceMesh, o.size, Join(path, "scale"));
    }
  } else {
    if (j.contains("scale")) r.Fail(Join(path, "scale"), "only mesh objects take \"scale\"; use \"size\"");
    if (j.contains("mesh")) r.Fail(Join(path, "mesh"), "only objects of shape \"mesh\" take a mesh file");
    if (!j.contains("size")) r.Fail(path, "a " + std::string(ShapeKindName(o.shape)) + " needs a \"size\"");
    const json& s = j["size"];
    std::string sp = Join(path, "size");
    if (o.shape == ShapeKind::Quad) {
      Vector2 q = r.Vec2(s, sp);
      // A quad has no depth, so its size is given as two numbers and z is set to 0. That is why it
      // cannot share the check below, which wants all three above 0.
      o.size = {q.x, q.y, 0.0f};
      if (!(q.x > 0 && q.y > 0)) r.Fail(sp, "width and height must be greater than 0");
    } else {
      o.size = r.Vec3(s, sp);
      if (!(o.size.x > 0 && o.size.y > 0 && o.size.z > 0)) r.Fail(sp, "every size must be greater than 0");
    }
  }
  if (j.contains("color")) o.color = r.ColorValue(j["color"], Join(path, "color"));
  if (j.contains("texture")) {
    o.texturePath = r.Text(j["texture"], Join(path, "texture"));
    o.texture = r.Image(o.texturePath, Join(path, "texture"), false);
    // Object textures tile across faces (textureScale repeats) and are seen at every distance.
    o.texture->wrapMode = engine::TextureWrapMode::Repeat;
    // These settings are written through the texture pointer, so they apply to whoever else holds
    // the same texture.
    o.texture->filterMode = engine::FilterMode::Mipmapped;
  }
  if (j.contains("textureScale")) {
    o.textureScale = r.Vec2(j["textureScale"], Join(path, "textureScale"));
    if (!(o.textureScale.x > 0 && o.textureScale.y > 0)) r.Fail(Join(path, "textureScale"), "must be greater than 0");
  }
  if (j.contains("unlit")) o.unlit = r.Bool(j["unlit"], Join(path, "unlit"));
  if (j.contains("semantic")) o.semantics = r.Semantics(j["semantic"], Join(path, "semantic"));
  // Leaving "features" out keeps the density at 0, so an object shows no features unless asked to;
  // true gives 60 points per square metre.
  if (j.contains("features")) o.featureDensity = r.Features(j["features"], Join(path, "features"), 60.0f);
  if (j.contains("planes")) o.detectPlanes = r.Bool(j["planes"], Join(path, "planes"));
  return o;
}

// Adds two linked entries to env: the poster with its reference image, and a quad that shows the
// picture in the world. It takes env itself because it writes to both lists and compares the name
// with the posters read so far.
void ParsePoster(const Reader& r, const json& j, const std::string& path, EnvironmentDescription& env) {
  r.OnlyKeys(j, path, {"name", "image", "physicalWidth", "position", "rotation", "semantic", "features"});
  EnvironmentPoster p;
  if (!j.contains("name")) r.Fail(path, "a poster needs a \"name\"");
  p.name = r.Text(j["name"], Join(path, "name"));
  if (p.name.empty()) r.Fail(Join(path, "name"), "must not be empty");
  // Poster names must be unique; the later of two equal names is the one reported.
  for (const auto& other : env.posters)
    if (other.name == p.name) r.Fail(Join(path, "name"), "another poster is already named \"" + p.name + "\"");
  if (!j.contains("image")) r.Fail(path, "a poster needs an \"image\" (a JPEG file)");
  std::string relative = r.Text(j["image"], Join(path, "image"));
  p.imagePath = r.Resolve(relative);
  p.image = r.Image(relative, Join(path, "image"), true);
  if (!j.contains("physicalWidth")) r.Fail(path, "a poster needs a \"physicalWidth\" in metres");
  p.physicalWidth = r.Positive(j["physicalWidth"], Join(path, "physicalWidth"));
  // Keeps the picture's proportions: 0.5 m wide with 800 x 600 pixels gives 0.5 * 600 / 800 =
  // 0.375 m.
  p.physicalHeight = p.physicalWidth * static_cast<float>(p.image->height()) / static_cast<float>(p.image->width());
  if (j.contains("position")) p.position = r.Vec3(j["position"], Join(path, "position"));
  if (j.contains("rotation")) p.rotation = r.Rotation(j["rotation"], Join(path, "rotation"));

  // The picture itself is a textured quad of the world.
  EnvironmentObject o;
  o.name = "poster " + p.name;
  o.shape = ShapeKind::Quad;
  o.position = p.position;
  o.rotation = p.rotation;
  o.size = {p.physicalWidth, p.physicalHeight, 0.0f};
  o.texture = p.image;
  o.texturePath = relative;
  // Posters show features by default, unlike plain objects. "features" may still override this,
  // with true meaning the same 400.
  o.featureDensity = 400.0f;
  // "planes" is not among a poster's keys, so a file cannot turn this back on.
  o.detectPlanes = false;
  if (j.contains("semantic")) o.semantics = r.Semantics(j["semantic"], Join(path, "semantic"));
  if (j.contains("features")) o.featureDensity = r.Features(j["features"], Join(path, "features"), 400.0f);
  // Must be taken before the push_back below, while the list's size is still the index this poster
  // is about to get. The fields copied from p above must likewise be read before p is moved away.
  o.poster = static_cast<int>(env.posters.size());
  env.posters.push_back(std::move(p));
  env.objects.push_back(std::move(o));
}

MappedPlace ParsePlace(const Reader& r, const json& j, const std::string& path) {
  r.OnlyKeys(j, path, {"identifier", "position", "rotation", "radius"});
  MappedPlace m;
  if (!j.contains("identifier")) r.Fail(path, "a place needs an \"identifier\"");
  m.identifier = r.Text(j["identifier"], Join(path, "identifier"));
  // Finds nothing both in an empty string and in one made of white space, so one test covers the
  // two cases.
  if (m.identifier.find_first_not_of(" \t\r\n") == std::string::npos)
    r.Fail(Join(path, "identifier"), "must not be empty or only white space");
  if (j.contains("position")) m.position = r.Vec3(j["position"], Join(path, "position"));
  if (j.contains("rotation")) m.rotation = r.Rotation(j["rotation"], Join(path, "rotation"));
  if (j.contains("radius")) m.radius = r.Positive(j["radius"], Join(path, "radius"));
  return m;
}

// Reads one member of "spots", where the key is the spot's name and the value its position and
// optional angles.
EnvironmentSpot ParseSpot(const Reader& r, const std::string& name, const json& j, const std::string& path) {
  r.OnlyKeys(j, path, {"position", "yaw", "pitch", "roll"});
  constexpr const char* kNameCharacters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";
  // A bad name is reported at "/spots", with the name quoted in the message, since the fault lies
  // in the key and not in a value below it.
  if (name.empty() || name.find_first_not_of(kNameCharacters) != std::string::npos)
    r.Fail("/spots", "a spot's name must be letters, digits and '_', not \"" + name + "\"");
  EnvironmentSpot spot;
  spot.name = name;
  if (!j.contains("position")) r.Fail(path, "a spot needs a \"position\"");
  spot.position = r.Vec3(j["position"], Join(path, "position"));
  // One angle is enough to make the spot a camera pose, and the others stay 0: a yaw of 90 alone
  // looks level along +x. Without any angle it is a bare target point.
  spot.hasView = j.contains("yaw") || j.contains("pitch") || j.contains("roll");
  if (j.contains("yaw")) spot.yaw = r.Number(j["yaw"], Join(path, "yaw"), kMaxDegrees);
  if (j.contains("pitch")) spot.pitch = r.Number(j["pitch"], Join(path, "pitch"), kMaxDegrees);
  if (j.contains("roll")) spot.roll = r.Number(j["roll"], Join(path, "roll"), kMaxDegrees);
  return spot;
}

}  // namespace

const char* ShapeKindName(ShapeKind kind) {
  // ParseShape reads these names back, so changing one changes what environment files must say.
  switch (kind) {
    case ShapeKind::Box:
      return "box";
    case ShapeKind::Quad:
      return "quad";
    case ShapeKind::Cylinder:
      return "cylinder";
    case ShapeKind::Sphere:
      return "sphere";
    case ShapeKind::Mesh:
      return "mesh";
  }
  // Reached only by a value that is none of the listed kinds.
  return "?";
}

// The message reads "FILE: PLACE: reason", or "FILE: reason" when the trouble has no place in the
// JSON, as with a file that cannot be read. The three parts are also kept separately.
EnvironmentError::EnvironmentError(const std::string& file, const std::string& jsonPath, const std::string& reason)
    : std::runtime_error(file + ": " + (jsonPath.empty() ? "" : jsonPath + ": ") + reason),
      _file(file),
      _jsonPath(jsonPath),
      _reason(reason) {}

// Parses the text first and then reads the sections in a fixed order, whatever their order in the
// file. Nothing is returned for a file that is only partly good, because the first error throws.
EnvironmentDescription ParseEnvironment(const std::string& jsonText, const std::string& file,
                                        const std::string& baseDirectory) {
  json root;
  try {
    root = json::parse(jsonText);
  } catch (const json::out_of_range&) {
    // A number beyond double range ("1e400"): the parser names no position.
    throw EnvironmentError(file, "", "a number is too large to read (beyond ±1.8e308)");
  } catch (const json::parse_error& e) {
    // Turn the byte offset into a line and column a person can find.
    size_t at = std::min(e.byte > 0 ? e.byte - 1 : 0, jsonText.size());
    size_t line = 1 + static_cast<size_t>(std::count(jsonText.begin(), jsonText.begin() + static_cast<long>(at), '\n'));
    size_t lineStart = jsonText.rfind('\n', at == 0 ? 0 : at - 1);
    size_t column = lineStart == std::string::npos ? at + 1 : at - lineStart;
    throw EnvironmentError(file, "",
                           "malformed JSON at line " + std::to_string(line) + ", column " + std::to_string(column));
  }
  Reader r(file, baseDirectory);
  r.OnlyKeys(root, "", {"name", "summary", "camera", "light", "objects", "posters", "places", "spots"});
  EnvironmentDescription env;
  env.file = file;
  // Without a "name" the file name serves, less its extension: "rooms/kitchen.json" becomes
  // "kitchen".
  env.name = root.contains("name") ? r.Text(root["name"], "/name") : std::filesystem::path(file).stem().string();
  if (root.contains("summary")) env.summary = r.Text(root["summary"], "/summary");
  if (root.contains("camera")) {
    const json& c = root["camera"];
    r.OnlyKeys(c, "/camera", {"position", "yaw", "pitch", "roll"});
    // Each camera key is optional on its own, so a file giving just a yaw keeps the default
    // position at a height of 1.4 m.
    if (c.contains("position")) env.camera.position = r.Vec3(c["position"], "/camera/position");
    if (c.contains("yaw")) env.camera.yaw = r.Number(c["yaw"], "/camera/yaw", kMaxDegrees);
    if (c.contains("pitch")) env.camera.pitch = r.Number(c["pitch"], "/camera/pitch", kMaxDegrees);
    if (c.contains("roll")) env.camera.roll = r.Number(c["roll"], "/camera/roll", kMaxDegrees);
  }
  if (root.contains("light")) {
    const json& l = root["light"];
    r.OnlyKeys(l, "/light", {"ambientIntensity", "colorTemperature"});
    // Positive refuses 0 as well, so a file cannot ask for no ambient light at all.
    if (l.contains("ambientIntensity"))
      env.light.ambientIntensity = r.Positive(l["ambientIntensity"], "/light/ambientIntensity", kMaxLight);
    if (l.contains("colorTemperature"))
      env.light.colorTemperature = r.Positive(l["colorTemperature"], "/light/colorTemperature", kMaxLight);
  }
  // Returns null for a missing list, which skips its loop below. The pointer leads into root, so
  // root must stay unchanged while the entries are read.
  auto list = [&](const char* key) -> const json* {
    if (!root.contains(key)) return nullptr;
    if (!root[key].is_array()) r.Fail(std::string("/") + key, "expected an array");
    return &root[key];
  };
  if (const json* objects = list("objects"))
    for (size_t i = 0; i < objects->size(); ++i)
      env.objects.push_back(ParseObject(r, (*objects)[i], "/objects/" + std::to_string(i)));
  // Read after the objects, so the quads of posters follow the plain objects in env.objects.
  if (const json* posters = list("posters"))
    for (size_t i = 0; i < posters->size(); ++i) ParsePoster(r, (*posters)[i], "/posters/" + std::to_string(i), env);
  if (const json* places = list("places"))
    for (size_t i = 0; i < places->size(); ++i)
      env.places.push_back(ParsePlace(r, (*places)[i], "/places/" + std::to_string(i)));
  if (root.contains("spots")) {
    const json& spots = root["spots"];
    if (!spots.is_object()) r.Fail("/spots", "expected an object of named spots");
    // The JSON library keeps an object's members sorted by key, so spots come out in name order,
    // not file order. As "comment" is skipped here, no spot can have that name.
    for (const auto& item : spots.items())
      if (item.key() != "comment") env.spots.push_back(ParseSpot(r, item.key(), item.value(), "/spots/" + item.key()));
  }
  // Checked after the posters, whose quads count: a file with one poster and no "objects" passes.
  if (env.objects.empty()) r.Fail("/objects", "an environment needs at least one object");
  return env;
}

EnvironmentDescription LoadEnvironmentFile(const std::string& path) {
  std::string text;
  try {
    text = engine::ReadTextFile(path, kMaxEnvironmentFileBytes);
  } catch (const engine::FileReadError& e) {
    // Passes on just the reason, because EnvironmentError puts the path in front itself.
    throw EnvironmentError(path, "", e.reason());
  }
  std::string base = std::filesystem::path(path).parent_path().string();
  // A bare file name such as "room.json" has an empty parent path; "." then stands for the working
  // directory as the base for relative names.
  return ParseEnvironment(text, path, base.empty() ? "." : base);
}

}  // namespace arplatform::sim
