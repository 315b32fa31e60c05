/*
 * Builds small glTF rooms in memory, runs them through ImportGltfRoom and checks what lands on
 * disk. A Gltf collects JSON and binary data and serialises them as a GLB, or a test dumps its
 * JSON as a .gltf with outside buffers. The fixture writes those bytes into a folder of the test's
 * own and imports them from there. Successful imports are checked through the returned report and
 * by loading the environment again as a World or reading its files; failing ones by the
 * GltfImportError text and by what is left of the output folder. Many checks address nodes, meshes
 * and accessors by number, so the order in which a test adds things matters.
 */
#include "arplatform/sim/gltf_importer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>

#include "arplatform/sim/world.h"
#include "engine/core/text_file.h"
#include "engine/render/image_io.h"

namespace arplatform::sim {
namespace {

namespace fs = std::filesystem;
using engine::Vector3;
using nlohmann::json;
using ::testing::HasSubstr;

// A glTF under construction: its JSON and its binary buffer.
struct Gltf {
  // "buffers" stays empty here: Glb() fills it in on its copy, and a test that dumps j as .gltf
  // text has to set it itself.
  json j = {{"asset", {{"version", "2.0"}}},
            {"scene", 0},
            {"scenes", {{{"nodes", json::array()}}}},
            {"nodes", json::array()},
            {"meshes", json::array()},
            {"accessors", json::array()},
            {"bufferViews", json::array()},
            {"buffers", json::array()}};
  // The one buffer that all views point into, as buffer 0.
  std::vector<uint8_t> bin;

  // Appends the bytes to bin and returns the new bufferView's index. The padding comes before the
  // offset is taken, so each view starts at a multiple of 4, which glTF needs for float and 32-bit
  // index data; after 5 bytes the next view starts at 8.
  int View(const void* data, size_t size) {
    while (bin.size() % 4) bin.push_back(0);
    size_t at = bin.size();
    bin.insert(bin.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    j["bufferViews"].push_back({{"buffer", 0}, {"byteOffset", at}, {"byteLength", size}});
    return static_cast<int>(j["bufferViews"].size()) - 1;
  }
  // `size` is in bytes and `count` in elements, and nothing here checks that they agree. Each call
  // also adds a view, so accessor and view numbers stay equal until a test calls View itself.
  int Accessor(const void* data, size_t size, int componentType, size_t count, const char* type) {
    j["accessors"].push_back(
        {{"bufferView", View(data, size)}, {"componentType", componentType}, {"count", count}, {"type", type}});
    return static_cast<int>(j["accessors"].size()) - 1;
  }
  // A node with one triangle primitive of quads (four corners each, counter-clockwise from the front).
  int Node(const std::string& name, const std::vector<Vector3>& corners, json extra = json::object()) {
    std::vector<float> p;
    std::vector<uint32_t> idx;
    // Four corners make one quad; one to three left over at the end are dropped.
    for (size_t q = 0; q + 3 < corners.size(); q += 4) {
      // Each quad has its own four vertices, so the second quad's indices start at 4.
      uint32_t base = static_cast<uint32_t>(p.size() / 3);
      for (size_t k = 0; k < 4; ++k) p.insert(p.end(), {corners[q + k].x, corners[q + k].y, corners[q + k].z});
      // Splits the quad along its first diagonal. Both triangles keep the order of the corners, so
      // they face the same way as the quad.
      idx.insert(idx.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
    // 5126 is glTF's code for float and 5125 for unsigned 32-bit. One quad gives 12 floats: 48
    // bytes, 4 elements. The positions go in before the indices, so the first node has accessor 0
    // for positions and 1 for indices.
    int pos = Accessor(p.data(), p.size() * 4, 5126, p.size() / 3, "VEC3");
    int ind = Accessor(idx.data(), idx.size() * 4, 5125, idx.size(), "SCALAR");
    j["meshes"].push_back(
        {{"name", name + " mesh"}, {"primitives", {{{"attributes", {{"POSITION", pos}}}, {"indices", ind}}}}});
    json node = {{"name", name}, {"mesh", j["meshes"].size() - 1}};
    // Merged last, so `extra` can add keys such as "scale" or "extras" and would also win over the
    // name or mesh set above.
    node.update(extra);
    j["nodes"].push_back(node);
    int index = static_cast<int>(j["nodes"].size()) - 1;
    // Makes the node a root of the scene; a node missing from this list, and from any children
    // list, is not part of the scene.
    j["scenes"][0]["nodes"].push_back(index);
    return index;
  }
  // Lays out the GLB container: bytes 0-3 magic, 4-7 version, 8-11 total length, 12-15 length of
  // the JSON chunk, 16-19 its type, and the JSON text from byte 20. The malformed-file cases
  // overwrite bytes at these fixed places, so a change of layout breaks them.
  std::vector<uint8_t> Glb() {
    json copy = j;
    while (bin.size() % 4) bin.push_back(0);
    // A buffer without a uri stands for the GLB's binary chunk. This replaces whatever a test put
    // in j["buffers"], so cases about outside buffers dump the JSON instead of calling Glb().
    if (!bin.empty()) copy["buffers"] = {{{"byteLength", bin.size()}}};
    std::string text = copy.dump();
    while (text.size() % 4) text += ' ';
    std::vector<uint8_t> out;
    // GLB numbers are little-endian whatever the host's byte order, hence the shifts.
    auto u32 = [&](uint32_t v) {
      for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(v >> (8 * k)));
    };
    u32(0x46546C67);
    u32(2);
    // The total counts the 12-byte header, 8 bytes of chunk header for the JSON and 8 more for the
    // binary chunk when there is one. Both chunks are already padded to 4 bytes here, and their
    // stated lengths include the padding.
    u32(static_cast<uint32_t>(12 + 8 + text.size() + (bin.empty() ? 0 : 8 + bin.size())));
    u32(static_cast<uint32_t>(text.size()));
    u32(0x4E4F534A);
    out.insert(out.end(), text.begin(), text.end());
    if (!bin.empty()) {
      u32(static_cast<uint32_t>(bin.size()));
      u32(0x004E4942);
      out.insert(out.end(), bin.begin(), bin.end());
    }
    return out;
  }
};

// Quads of a closed room facing in, floor at y = floorY, in glTF's axes (y up).
void AddRoom(
    Gltf& g, float w, float h, float d, float floorY = 0, float unit = 1,
    std::function<Vector3(Vector3)> turn = [](Vector3 p) { return p; }) {
  // The room is centred on x and z, so its floor's centre is at x = z = 0 unless `turn` moves it.
  float x = w / 2, z = d / 2, lo = floorY, hi = floorY + h;
  // Takes the corners by value and changes its own copy. The unit is applied to every coordinate,
  // floorY included, and before the turn. `turn` has to be a rotation: a mirroring one would make
  // the quads face outwards.
  auto q = [&](std::vector<Vector3> c) {
    for (auto& p : c) p = turn(p * unit);
    return c;
  };
  // Node order is relied on elsewhere: in a new Gltf the floor is node and mesh 0, the ceiling 1
  // and the walls 2. The walls are four quads in one mesh, so 16 vertices.
  g.Node("Floor", q({{-x, lo, -z}, {-x, lo, z}, {x, lo, z}, {x, lo, -z}}));
  g.Node("Ceiling", q({{-x, hi, -z}, {x, hi, -z}, {x, hi, z}, {-x, hi, z}}));
  g.Node("Walls", q({{-x, lo, -z},
                     {x, lo, -z},
                     {x, hi, -z},
                     {-x, hi, -z},
                     {x, lo, z},
                     {-x, lo, z},
                     {-x, hi, z},
                     {x, hi, z},
                     {-x, lo, z},
                     {-x, lo, -z},
                     {-x, hi, -z},
                     {-x, hi, z},
                     {x, lo, -z},
                     {x, lo, z},
                     {x, hi, z},
                     {x, hi, -z}}));
}

class GltfImportTest : public ::testing::Test {
 protected:
  // The folder is named after the test, so tests running at once do not share it, and anything
  // left by an aborted run is removed first.
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("torv_gltf_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  // Creates missing parent folders, so a name may hold a path such as "rooms/bad.gltf". Returns
  // the full path, the same text that error messages are expected to start with.
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    fs::create_directories((dir / name).parent_path());
    engine::WriteFileBytes((dir / name).string(), bytes.data(), bytes.size());
    return (dir / name).string();
  }
  std::string Write(const std::string& name, const std::string& text) {
    return Write(name, std::vector<uint8_t>(text.begin(), text.end()));
  }
  // Sets o.input from the argument, whatever the options held. Without an `out` the import goes to
  // dir/out, so a second import in the same test meets the first one's folder and needs `force` or
  // another `out`.
  GltfImportResult Import(const std::string& input, GltfImportOptions o = {}) {
    o.input = input;
    if (o.out.empty()) o.out = (dir / "out").string();
    return ImportGltfRoom(o);
  }
  static std::string Joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\n";
    return s;
  }
  // Uses EXPECT because ASSERT cannot be used in a function that returns a value. For a missing
  // object the list is empty and a caller's loop over it checks nothing, but the test has already
  // failed here.
  static std::vector<Vector3> Positions(const World& w, const std::string& object) {
    int i = w.FindObject(object);
    EXPECT_GE(i, 0) << object;
    return i < 0 ? std::vector<Vector3>{} : w.objects()[i].mesh->vertices();
  }

  fs::path dir;
};

// The turn sends y to z and z to −y, a rotation, so fronts stay fronts. The floor, 400 × 500, is
// larger than the biggest wall, 500 × 250, which lets the surfaces show the up axis. Its height of
// 120 units becomes 1.20 m at 0.01 and is then taken off, so the ceiling goes from 370 units to
// 3.70 m and ends at 2.5 m.
TEST_F(GltfImportTest, AZUpRoomInCentimetresIsTurnedScaledAndStoodOnTheFloor) {
  Gltf g;
  // Made with z up, in centimetres, its floor 1.2 m above the origin.
  AddRoom(g, 400, 250, 500, 120, 1, [](Vector3 p) { return Vector3(p.x, -p.z, p.y); });
  GltfImportResult r = Import(Write("den.glb", g.Glb()));
  std::string checks = Joined(r.checks);
  EXPECT_THAT(checks, HasSubstr("made with z up; turned it to y up"));
  EXPECT_THAT(checks, HasSubstr("took them as centimetres (0.01)"));
  EXPECT_THAT(checks, HasSubstr("moved the largest surface facing up from y = 1.20 to y = 0"));

  auto world = World::Load(r.environmentFile);
  int floor = world->FindObject("Floor");
  ASSERT_GE(floor, 0);
  const WorldObject& f = world->objects()[floor];
  for (uint32_t t = f.firstTriangle; t < f.firstTriangle + f.triangleCount; ++t)
    EXPECT_GT(world->TriangleNormal(t).y, 0.99f);  // faces up, so it becomes a plane
  for (Vector3 p : Positions(*world, "Floor")) EXPECT_NEAR(p.y, 0.0f, 1e-5f);
  // Starts below any expected height, so an empty ceiling fails the check for 2.5.
  float top = -1;
  for (Vector3 p : Positions(*world, "Ceiling")) top = std::max(top, p.y);
  EXPECT_NEAR(top, 2.5f, 1e-4f);
  bool floorPlane = false;
  for (const auto& c : world->surfaces().planes())
    floorPlane |= c.object == static_cast<uint32_t>(floor) && c.alignment == PlaneAlignment::Horizontal;
  EXPECT_TRUE(floorPlane);
  // The start pose stands 1.4 m above the floor's centre.
  EXPECT_NEAR(world->description().camera.position.y, 1.4f, 1e-4f);
}

// The environment's x is glTF's x negated, while y and z stay. That reverses the winding of every
// triangle, and a mirroring node reverses it once more, so facing up is checked as well as
// position.
TEST_F(GltfImportTest, AxesAreMirroredIntoTheEnvironmentsForMeshesAndTheCameraAndMirroringNodesKeepTheirFronts) {
  Gltf g;
  AddRoom(g, 4, 2.5, 5);
  // A rug in glTF's −x half, under a node that mirrors it (scale −1 on z).
  int rug = g.Node("Rug", {{-1.5f, 0.01f, 0.5f}, {-0.5f, 0.01f, 0.5f}, {-0.5f, 0.01f, -0.5f}, {-1.5f, 0.01f, -0.5f}},
                   {{"scale", {1, 1, -1}}});
  (void)rug;
  // A camera at glTF (0.5, 1.6, 2) turned 90° about y, so it looks along glTF's −x.
  g.j["cameras"] = {{{"type", "perspective"}, {"perspective", {{"yfov", 1.0}, {"znear", 0.1}}}}};
  g.j["nodes"].push_back({{"name", "Eye"},
                          {"camera", 0},
                          {"translation", {0.5, 1.6, 2}},
                          {"rotation", {0, std::sqrt(0.5), 0, std::sqrt(0.5)}}});
  // This node was not added through Node(), so it has to be put into the scene by hand.
  g.j["scenes"][0]["nodes"].push_back(g.j["nodes"].size() - 1);
  GltfImportResult r = Import(Write("room.glb", g.Glb()));
  auto world = World::Load(r.environmentFile);
  const EnvironmentCamera& eye = world->description().camera;
  EXPECT_NEAR(eye.position.x, -0.5f, 1e-4f);
  EXPECT_NEAR(eye.position.y, 1.6f, 1e-4f);
  EXPECT_NEAR(eye.position.z, 2.0f, 1e-4f);
  EXPECT_NEAR(eye.yaw, 90.0f, 1e-3f);  // glTF's −x is the environment's right
  EXPECT_NEAR(eye.pitch, 0.0f, 1e-3f);
  int i = world->FindObject("Rug");
  ASSERT_GE(i, 0);
  const WorldObject& o = world->objects()[i];
  // The rug's corners run counter-clockwise seen from above before the node's scale. Negating z
  // turns that round, and glTF says such a mesh still shows its front, so the normals must point
  // up.
  for (uint32_t t = o.firstTriangle; t < o.firstTriangle + o.triangleCount; ++t)
    EXPECT_GT(world->TriangleNormal(t).y, 0.99f);
  // glTF's −x is the environment's right (+x).
  for (Vector3 p : Positions(*world, "Rug")) EXPECT_GT(p.x, 0.4f);
}

// Each added node exercises one source: "Thing" has extras, "Bush_01" and "KitchenCounter" have
// telling names, and "Widget" has nothing to go by. "Floor" has both a name and a side file entry,
// and the side file has to win.
TEST_F(GltfImportTest, SemanticsComeFromTheSideFileThenExtrasThenNamesAndTheRestIsReported) {
  Gltf g;
  AddRoom(g, 4, 2.5, 5);
  // One upright quad of half a metre, in spite of its name, far smaller than the floor and ceiling
  // that the room checks look for.
  std::vector<Vector3> box = {{0, 0, 0}, {0.5f, 0, 0}, {0.5f, 0.5f, 0}, {0, 0.5f, 0}};
  g.Node("Thing", box, {{"extras", {{"semantic", "furniture"}}}});
  g.Node("Bush_01", box);
  g.Node("Widget", box);
  g.Node("KitchenCounter", box);
  // A second primitive on the floor's mesh, reusing the floor's positions. It must be reported and
  // dropped without losing the triangles of the first.
  g.j["meshes"][0]["primitives"].push_back({{"attributes", {{"POSITION", 0}}}, {"mode", 1}});  // lines
  std::string input = Write("room.glb", g.Glb());
  // Named after room.glb and put beside it, so it is found without the semanticsFile option. "Fl*"
  // matches the floor; "Nothing" matches no name and has to be reported.
  Write("room.semantics.json", R"({"Fl*": ["ground", "natural_ground"], "Nothing": "sky"})");
  GltfImportResult r = Import(input);
  std::string semantics = Joined(r.semantics), unmapped = Joined(r.unmapped);
  EXPECT_THAT(semantics, HasSubstr("\"Floor\": ground, natural_ground (side file \"Fl*\")"));
  EXPECT_THAT(semantics, HasSubstr("\"Thing\": furniture (extras)"));
  EXPECT_THAT(semantics, HasSubstr("\"Bush_01\": foliage (node name \"Bush_01\")"));
  EXPECT_THAT(semantics, HasSubstr("\"KitchenCounter\": furniture"));
  EXPECT_THAT(semantics, HasSubstr("\"Walls\": wall"));
  EXPECT_THAT(unmapped, HasSubstr("no semantic channel for \"Widget\""));
  EXPECT_THAT(unmapped, HasSubstr("the side file's entry \"Nothing\" matches no node or mesh"));
  EXPECT_THAT(unmapped, HasSubstr("points and lines have no surface and were left out (\"Floor mesh\")"));
  auto world = World::Load(r.environmentFile);
  EXPECT_EQ(world->objects()[world->FindObject("Floor")].channelMask, (1u << 0) | (1u << 1));
}

TEST_F(GltfImportTest, BaseAndVertexColoursAndTexturesAreKeptWithTheirPicturesUprightAndTransformed) {
  Gltf g;
  AddRoom(g, 4, 2.5, 5);
  engine::Texture2D picture(2, 2, engine::TextureFormat::RGBA8);
  picture.Apply();
  std::vector<uint8_t> png = engine::EncodePng(picture);
  // One pair for each floor corner, in the order in which AddRoom lists them.
  std::vector<float> uv = {0, 0, 1, 0, 1, 1, 0, 1};
  int uvs = g.Accessor(uv.data(), uv.size() * 4, 5126, 4, "VEC2");
  g.j["meshes"][0]["primitives"][0]["attributes"]["TEXCOORD_0"] = uvs;
  // An image kept in a bufferView has no file name to go by, so glTF requires its mimeType. Its
  // name shows up again in the file name 000_oak.png.
  g.j["images"] = {{{"bufferView", g.View(png.data(), png.size())}, {"mimeType", "image/png"}, {"name", "oak"}}};
  g.j["textures"] = {{{"source", 0}}};
  // The walls' vertex colours (linear 0.214, sRGB 0.5) tint their paint.
  std::vector<float> grey(16 * 4, 0.2140f);
  int colors = g.Accessor(grey.data(), grey.size() * 4, 5126, 16, "VEC4");
  g.j["meshes"][2]["primitives"][0]["attributes"]["COLOR_0"] = colors;
  // The transform gives u' = 0.5 + 2u and v' = 2v, and the import then writes 1 − v'. Corner (0,
  // 0) becomes (0.5, 0) and is written as "0.5 1"; corner (1, 1) becomes (2.5, 2) and is written
  // as "2.5 -1".
  json shifted = {{"index", 0}, {"extensions", {{"KHR_texture_transform", {{"offset", {0.5, 0}}, {"scale", {2, 2}}}}}}};
  // The paint has no alphaMode, which means opaque, so its alpha of 0.5 must come out as 1. The
  // expected 0.25 is 0.5 × 0.5, the product of the two sRGB values; converting the linear product,
  // about 0.046, would give about 0.24 and fail the tolerance.
  g.j["materials"] = {
      {{"name", "floorboards"}, {"pbrMetallicRoughness", {{"baseColorTexture", shifted}}}},
      {{"name", "paint"}, {"pbrMetallicRoughness", {{"baseColorFactor", {0.2140, 0.2140, 0.2140, 0.5}}}}}};
  g.j["meshes"][0]["primitives"][0]["material"] = 0;
  g.j["meshes"][2]["primitives"][0]["material"] = 1;
  GltfImportResult r = Import(Write("room.glb", g.Glb()));
  EXPECT_EQ(r.textures, 1u);
  json env = json::parse(engine::ReadTextFile(r.environmentFile, 1 << 20));
  // Objects come in the order of the nodes, so 0 is the floor and 2 the walls.
  const json& floor = env["objects"][0];
  EXPECT_EQ(floor["texture"], "textures/000_oak.png");
  // Linear 0.214 is sRGB 0.5, twice over; alpha counts only for blended materials.
  EXPECT_NEAR(env["objects"][2]["color"][0].get<double>(), 0.25, 1e-3);
  EXPECT_EQ(env["objects"][2]["color"][3].get<double>(), 1.0);
  std::string obj = engine::ReadTextFile((dir / "out" / floor["mesh"].get<std::string>()).string(), 1 << 20);
  // Shifted by half and doubled, then upright: glTF's v runs down the picture, the environment's up.
  EXPECT_THAT(obj, HasSubstr("vt 0.5 1\n"));
  EXPECT_THAT(obj, HasSubstr("vt 2.5 -1\n"));
  EXPECT_TRUE(fs::is_regular_file(dir / "out" / "textures" / "000_oak.png"));
}

TEST_F(GltfImportTest, MalformedFilesAreClearErrorsNamingTheFile) {
  // `make` gets a new Gltf holding a single floor quad and returns the file's bytes; `error` is a
  // part of the message that must come back.
  struct Case {
    const char* name;
    std::function<std::vector<uint8_t>(Gltf&)> make;
    const char* error;
  };
  auto glb = [](Gltf& g) { return g.Glb(); };
  auto text = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
  // The inner lambda holds `edit` by value because it runs from the table, long after withJson has
  // returned.
  auto withJson = [](std::function<void(json&)> edit) {
    return [edit](Gltf& g) {
      edit(g.j);
      return g.Glb();
    };
  };
  const Case cases[] = {
      {"empty", [](Gltf&) { return std::vector<uint8_t>{}; }, "not a glTF file"},
      {"wrong magic",
       [&](Gltf& g) {
         auto b = glb(g);
         // Spoils the last byte of the magic; the rest of the file stays as it was.
         b[3] = 'X';
         return b;
       },
       "not a glTF file"},
      {"header only",
       [&](Gltf& g) {
         auto b = glb(g);
         // Keeps the magic and version but cuts off the total length.
         b.resize(8);
         return b;
       },
       "truncated: a GLB file starts with a 12-byte header"},
      {"truncated",
       [&](Gltf& g) {
         auto b = glb(g);
         // The header still states the old length, 10 bytes more than the file now has.
         b.erase(b.end() - 10, b.end());
         return b;
       },
       "truncated: its header says"},
      {"version 1",
       [&](Gltf& g) {
         auto b = glb(g);
         b[4] = 1;
         return b;
       },
       "GLB version 1"},
      {"JSON chunk runs out",
       [&](Gltf& g) {
         auto b = glb(g);
         // Raises the JSON chunk's length to at least 65535, far more than this small file holds,
         // while the total length stays right.
         b[12] = 0xFF;
         b[13] = 0xFF;
         return b;
       },
       "the JSON chunk runs past the end"},
      {"bad JSON chunk",
       [&](Gltf& g) {
         auto b = glb(g);
         b[20] = ']';
         return b;
       },
       "the JSON chunk is malformed at line 1, column 1"},
      {"bad JSON text", [&](Gltf&) { return text("{\"asset\": {\"version\": \"2.0\"},\n  \"nodes\": [,]}"); },
       "malformed JSON at line 2, column 13"},
      {"glTF 1", withJson([](json& j) { j["asset"]["version"] = "1.0"; }), "glTF version \"1.0\""},
      {"draco", withJson([](json& j) { j["extensionsRequired"] = {"KHR_draco_mesh_compression"}; }),
       "needs the extension \"KHR_draco_mesh_compression\""},
      {"deep JSON", withJson([](json& j) {
         json deep = 1;
         // json::array is spelled out because plain braces around a single json value may copy it
         // instead of wrapping it, depending on the compiler, and then nothing would nest.
         for (int i = 0; i < 100; ++i) deep = json::array({deep});
         j["nodes"][0]["extras"] = deep;
       }),
       "nests deeper than 64"},
      {"accessor past its view", withJson([](json& j) { j["accessors"][0]["count"] = 5; }),
       "reaches past the end of its bufferView: 5 elements need 60 bytes, the view holds 48"},
      {"huge count", withJson([](json& j) { j["accessors"][0]["count"] = 4000000000u; }),
       "holds 4000000000 elements, more than"},
      {"huge offset", withJson([](json& j) { j["accessors"][0]["byteOffset"] = 18446744073709551000u; }),
       "reaches past the end of its bufferView"},
      {"index out of range", withJson([](json& j) { j["accessors"][0]["count"] = 2; }),
       "index 2 (at 2) names no vertex; the primitive has 2"},
      {"accessor that does not exist", withJson([](json& j) { j["meshes"][0]["primitives"][0]["indices"] = 99; }),
       "accessor out of bounds"},
      {"view past its buffer", withJson([](json& j) { j["bufferViews"][0]["byteLength"] = 100000; }),
       "bufferView 0 reaches past the end of buffer 0"},
      {"huge buffer",
       [&](Gltf& g) {
         auto j = g.j;
         // No x.bin exists either, so the claimed size has to be refused before the file is looked
         // for; otherwise the message would be "no such file".
         j["buffers"] = {{{"byteLength", 1000000000000LL}, {"uri", "x.bin"}}};
         return text(j.dump());
       },
       "buffer 0 claims 1000000000000 bytes"},
      {"missing buffer",
       [&](Gltf& g) {
         auto j = g.j;
         j["buffers"] = {{{"byteLength", g.bin.size()}, {"uri", "gone.bin"}}};
         return text(j.dump());
       },
       "buffer 0: no such file"},
      {"buffer out of the folder",
       [&](Gltf& g) {
         auto j = g.j;
         // Taken from rooms/, this leads one folder up, although it begins with a plain folder
         // name. Neither "sub" nor the file exists, so the place must be judged before the file is
         // opened.
         j["buffers"] = {{{"byteLength", 4}, {"uri", "sub/../../secret.bin"}}};
         return text(j.dump());
       },
       "\"sub/../../secret.bin\" lies outside the folder of the file"},
      {"escaped dots",
       [&](Gltf& g) {
         auto j = g.j;
         // %2e is an escaped dot, so the path has to be judged after the escapes are decoded.
         j["buffers"] = {{{"byteLength", 4}, {"uri", "%2e%2e/secret.bin"}}};
         return text(j.dump());
       },
       "lies outside the folder"},
      {"absolute path",
       [&](Gltf& g) {
         auto j = g.j;
         j["buffers"] = {{{"byteLength", 4}, {"uri", "/etc/passwd"}}};
         return text(j.dump());
       },
       "lies outside the folder"},
      {"file URL",
       [&](Gltf& g) {
         auto j = g.j;
         j["buffers"] = {{{"byteLength", 4}, {"uri", "file:///etc/passwd"}}};
         return text(j.dump());
       },
       "lies outside the folder"},
      {"network",
       [&](Gltf& g) {
         auto j = g.j;
         j["buffers"] = {{{"byteLength", 4}, {"uri", "https://example.org/a.bin"}}};
         return text(j.dump());
       },
       "is on the network"},
      {"missing image", withJson([](json& j) {
         // No texture or material uses this image, and its missing file is still an error.
         j["images"] = {{{"uri", "wood.png"}}};
       }),
       "image 0: no such file"},
      {"image out of the folder", withJson([](json& j) {
         j["images"] = {{{"uri", "../wood.png"}}};
       }),
       "image 0: \"../wood.png\" lies outside"},
      {"only lines", withJson([](json& j) {
         // Lines alone are merely left out and reported, but a room with nothing else in it is an
         // error.
         for (auto& m : j["meshes"]) m["primitives"][0]["mode"] = 1;
       }),
       "holds no triangles"},
      {"no such mode", withJson([](json& j) { j["meshes"][0]["primitives"][0]["mode"] = 9; }),
       "mode 9 is not a glTF primitive mode"},
      {"not triangles", withJson([](json& j) { j["accessors"][1]["count"] = 5; }),
       "5 corners are not a whole number of triangles"},
      {"node cycle", withJson([](json& j) { j["nodes"][0]["children"] = {0}; }), "node \"Floor\" is its own ancestor"},
      {"missing node", withJson([](json& j) { j["scenes"][0]["nodes"].push_back(42); }),
       "names node 42, which does not exist"},
      {"bad extras", withJson([](json& j) {
         // An unknown channel written in extras is an error, unlike a name that suggests no
         // channel, which goes to the report.
         j["nodes"][0]["extras"] = {{"semantic", "sofa"}};
       }),
       "\"sofa\" is not a semantic channel"},
      {"infinite transform", withJson([](json& j) {
         // 1e300 is a finite double but far beyond the largest float, about 3.4e38, so the JSON is
         // valid and the trouble shows in the positions.
         j["nodes"][0]["scale"] = {1e300, 1e300, 1e300};
       }),
       "is not a finite position"},
  };
  for (const Case& c : cases) {
    Gltf g;
    // The numbers in the expected messages come from this quad: 4 positions of 12 bytes fill 48,
    // so a count of 5 needs 60. Its indices are 0 1 2 0 2 3, so with a count of 2 the first bad
    // one is the 2 at place 2.
    g.Node("Floor", {{-2, 0, -2}, {-2, 0, 2}, {2, 0, 2}, {2, 0, -2}});
    std::vector<uint8_t> bytes = c.make(g);
    // Every case gets the name .gltf, even those made by Glb(), so a GLB has to be recognised by
    // its content.
    std::string file = Write("rooms/bad.gltf", bytes);
    try {
      Import(file);
      // Does not leave the loop, so the remaining cases still run. An exception of another type is
      // not caught here and ends the test.
      ADD_FAILURE() << c.name << ": no error";
    } catch (const GltfImportError& e) {
      EXPECT_THAT(e.what(), HasSubstr(file + ": ")) << c.name;
      EXPECT_THAT(e.what(), HasSubstr(c.error)) << c.name;
    }
    EXPECT_FALSE(fs::exists(dir / "out")) << c.name;
  }
}

// A floor whose positions are all sparse: zeros replaced by the four corners.
Gltf SparseFloor(uint8_t lastIndex) {
  Gltf g;
  g.Node("Floor", {{-2, 0, -2}, {-2, 0, 2}, {2, 0, 2}, {2, 0, -2}});
  uint8_t indices[4] = {0, 1, 2, lastIndex};
  // Views 0 and 1 hold the quad's positions and indices, so this is view 2. The real positions
  // stay in view 0 and now serve as the sparse values.
  int view = g.View(indices, 4);
  json& a = g.j["accessors"][0];
  // An accessor without a bufferView starts as all zeros, so every corner has to come from the
  // sparse part. 5121, used below, is glTF's code for an unsigned byte.
  a.erase("bufferView");
  a["sparse"] = {
      {"count", 4}, {"indices", {{"bufferView", view}, {"componentType", 5121}}}, {"values", {{"bufferView", 0}}}};
  return g;
}

TEST_F(GltfImportTest, SparseAccessorsReplaceTheirElements) {
  Gltf g = SparseFloor(3);
  GltfImportResult r = Import(Write("room.glb", g.Glb()));
  auto world = World::Load(r.environmentFile);
  // If the sparse values were ignored, all corners would be at the origin and both results would
  // be 0.
  float minX = 1e9f, maxZ = -1e9f;
  for (Vector3 p : Positions(*world, "Floor")) minX = std::min(minX, p.x), maxZ = std::max(maxZ, p.z);
  EXPECT_FLOAT_EQ(minX, -2.0f);
  EXPECT_FLOAT_EQ(maxZ, 2.0f);
  Gltf bad = SparseFloor(9);
  try {
    GltfImportOptions o;
    // dir/out is taken by the first import, which would be refused for that reason before or
    // instead of the sparse index.
    o.out = (dir / "bad").string();
    Import(Write("bad.glb", bad.Glb()), o);
    ADD_FAILURE() << "no error";
  } catch (const GltfImportError& e) {
    EXPECT_THAT(e.what(), HasSubstr("(accessor 0): sparse index 9 names no element"));
  }
}

// The link's target exists and has the stated length, and the uri has no dots in it, so where the
// link leads is the sole ground for refusing it.
TEST_F(GltfImportTest, ALinkInTheRoomsFolderLeadingOutOfItIsRefused) {
  Gltf g;
  g.Node("Floor", {{-2, 0, -2}, {-2, 0, 2}, {2, 0, 2}, {2, 0, -2}});
  Write("secret.bin", g.bin);
  fs::create_directories(dir / "rooms");
  fs::create_symlink(dir / "secret.bin", dir / "rooms" / "link.bin");
  json j = g.j;
  j["buffers"] = {{{"byteLength", g.bin.size()}, {"uri", "link.bin"}}};
  std::string file = Write("rooms/room.gltf", j.dump());
  try {
    Import(file);
    ADD_FAILURE() << "no error";
  } catch (const GltfImportError& e) {
    EXPECT_THAT(e.what(), HasSubstr(file + ": buffer 0: \"link.bin\" lies outside the folder of the file"));
  }
  // The same file beside the room is read.
  fs::remove(dir / "rooms" / "link.bin");
  // Now a real file under the same name, so the unchanged room.gltf imports. The refused attempt
  // left no dir/out behind, so no `force` is needed.
  Write("rooms/link.bin", g.bin);
  EXPECT_EQ(Import(file).objects, 1u);
}

// Goes through the states the output folder can be in: holding someone's own file, holding an
// earlier import, and holding one while a forced import fails.
TEST_F(GltfImportTest, TheOutputFolderIsReplacedOnlyWhenAskedAndOnlyByAWholeImport) {
  Gltf g;
  AddRoom(g, 4, 2.5, 5);
  std::string good = Write("room.glb", g.Glb());
  fs::create_directories(dir / "busy");
  Write("busy/notes.txt", "mine");
  GltfImportOptions o;
  o.out = (dir / "busy").string();
  EXPECT_THROW(Import(good, o), GltfImportError);
  EXPECT_TRUE(fs::exists(dir / "busy" / "notes.txt"));

  Import(good);
  EXPECT_THROW(Import(good), GltfImportError);  // an earlier import stays without --force
  GltfImportOptions force;
  force.force = true;
  std::vector<uint8_t> broken = g.Glb();
  // Half the file no longer matches the length in its header. With `force` set, the failure must
  // come before the earlier import is touched.
  broken.resize(broken.size() / 2);
  EXPECT_THROW(Import(Write("broken.glb", broken), force), GltfImportError);
  EXPECT_TRUE(fs::is_regular_file(dir / "out" / "environment.json"));  // the earlier import is whole
  GltfImportResult r = Import(good, force);
  EXPECT_EQ(r.objects, 3u);
  // The last part of this path is "." and not the folder's name, which matters when a folder is
  // swapped for another by name.
  force.out = (dir / "out" / ".").string();  // the same folder, named from inside
  Import(good, force);
  EXPECT_TRUE(fs::is_regular_file(dir / "out" / "environment.json"));
  // Looks at the direct entries of dir, beside the output folders, so that no working folder with
  // ".importing" in its name stays behind after failed or finished imports.
  for (const auto& entry : fs::directory_iterator(dir))
    EXPECT_EQ(entry.path().filename().string().find(".importing"), std::string::npos);
}

}  // namespace
}  // namespace arplatform::sim
