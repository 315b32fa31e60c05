/*
 * Tests that load environment files through the real loader and compare the resulting description,
 * world or error with expected values. One test reads the default room; the others share a fixture
 * that fills a temporary folder with small good and bad resources and writes the JSON under test
 * beside them, so relative paths resolve there. Failures are checked by file, JSON path and a
 * fragment of the reason. The last test goes on to a built world and casts a ray into it.
 */
#include "arplatform/sim/environment_loader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "arplatform/sim/environment_library.h"
#include "arplatform/sim/world.h"

namespace arplatform::sim {
namespace {

namespace fs = std::filesystem;

// Checks the room by object name, because scenes find things in it by those names. The two size
// checks on the floor are exact, while feature points and planes only have lower bounds, so the
// room can gain detail without breaking the test.
TEST(Environment, DefaultLivingRoomHasWhatScenesExpect) {
  auto world = World::Default();
  const EnvironmentDescription& env = world->description();
  EXPECT_EQ(env.name, "living_room");
  // Returns the first object with exactly this name, or nullptr. The pointer refers into
  // env.objects, so it is good only while world lives. ASSERT_NE follows the lookups that are
  // dereferenced repeatedly, since a null pointer would otherwise crash the test instead of
  // failing it.
  auto find = [&](const std::string& name) -> const EnvironmentObject* {
    for (const auto& o : env.objects)
      if (o.name == name) return &o;
    return nullptr;
  };
  const EnvironmentObject* table = find("table top");
  ASSERT_NE(table, nullptr);
  // The position is the middle of the object, so half the height is added to get its upper face.
  // The tolerance accepts tops from 0.67 m to 0.77 m.
  EXPECT_NEAR(table->position.y + table->size.y * 0.5f, 0.72f, 0.05f) << "a table about 0.7 m high";
  const EnvironmentObject* shoe = find("shoe");
  ASSERT_NE(shoe, nullptr);
  EXPECT_EQ(shoe->shape, ShapeKind::Mesh);
  EXPECT_GT(shoe->featureDensity, 500.0f);
  ASSERT_NE(find("sky"), nullptr);
  EXPECT_EQ(find("sky")->semantics, std::vector<std::string>{"sky"});
  // This has to be an ASSERT, since the next lines index posters[0].
  ASSERT_EQ(env.posters.size(), 3u);
  EXPECT_EQ(env.posters[0].name, "crowd");
  // With a 4:3 picture, a height of 0.6 m goes with a width of 0.8 m: 0.8 × 3 / 4 = 0.6.
  EXPECT_NEAR(env.posters[0].physicalHeight, 0.6f, 1e-4f) << "from the picture's 4:3 aspect";
  EXPECT_EQ(env.places.size(), 2u);
  // Floor 5 × 6 m.
  const EnvironmentObject* floor = find("floor");
  ASSERT_NE(floor, nullptr);
  EXPECT_EQ(floor->size.x, 5.0f);
  EXPECT_EQ(floor->size.z, 6.0f);
  EXPECT_GT(world->featurePoints().size(), 1000u);
  EXPECT_GT(world->surfaces().planes().size(), 10u);
}

// Gives each test a fresh folder with the resources the JSON snippets name. SetUp creates it,
// Write and Path work inside it, and TearDown deletes it with everything a test added.
class EnvironmentFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's folder.
    dir = fs::temp_directory_path() / ("torv_env_test_" + std::to_string(::getpid()));
    // Creates dir and textures in one go; it must come before the copy and the writes, which do
    // not create folders themselves.
    fs::create_directories(dir / "textures");
    // A tiny valid JPEG and PNG taken from the default room's assets.
    fs::copy_file(fs::path(World::DefaultEnvironmentPath()).parent_path() / "textures/sky.jpg",
                  dir / "textures/sky.jpg", fs::copy_options::overwrite_existing);
    // The file exists but holds no picture, so it gets past the "no such file" check and fails
    // only when it is read as an image.
    Write("textures/not_an_image.png", "plain text");
    Write("shape.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    // 5000 m is within the 10000 m bound, so this mesh is accepted by itself. A scale of 3 takes
    // the vertex to 15000 m, which must then be blamed on the scale and not on the mesh.
    Write("wide.obj", "v 0 0 0\nv 5000 0 0\nv 0 1 0\nf 1 2 3\n");
    Write("broken.obj", "v 0 0 0\nv 1 0 0\nf 1 2 7\n");
  }
  void TearDown() override { fs::remove_all(dir); }
  // The temporary stream is closed at the end of the statement, so the text is on disk before a
  // loader opens the file. An existing file is overwritten.
  void Write(const std::string& name, const std::string& text) { std::ofstream(dir / name) << text; }
  std::string Path(const std::string& name) const { return (dir / name).string(); }

  // Loads an environment whose objects are `objects` (JSON text); returns the error or "".
  EnvironmentError Error(const std::string& text) {
    // Takes the whole JSON document, not just its objects. Each call replaces env.json, so a loop
    // over cases can reuse the name.
    Write("env.json", text);
    try {
      LoadEnvironmentFile(Path("env.json"));
    } catch (const EnvironmentError& e) {
      return e;
    }
    // A document that loads without complaint yields an empty file name, so the caller's
    // comparison with Path("env.json") fails instead of passing unnoticed.
    return EnvironmentError("", "", "no error");
  }
  fs::path dir;
};

// Runs a table of broken documents through Error. The JSON path must match exactly, while the
// reason only has to contain the given fragment, so messages can be reworded around it.
TEST_F(EnvironmentFiles, ProblemsNameTheFileTheJsonPathAndTheReason) {
  struct Case {
    std::string json;
    std::string path;
    std::string reason;
  };
  // The closing brace is left off on purpose: a case either appends further keys to the box or
  // closes it with "}".
  const std::string box = R"({"name": "b", "shape": "box", "size": [1, 1, 1])";
  // An empty path means the text failed before any value could be located: the stray comma, and
  // 1e400, which overflows a double while being parsed. By contrast 3.4e38 is a valid number, so
  // the range check catches it and can name /objects/0/position/1.
  const Case cases[] = {
      {R"({"objects": [)" + box + "}, ]}", "", "malformed JSON at line 1"},
      {R"({"objects": [)" + box + R"(, "texture": "textures/missing.jpg"}]})", "/objects/0/texture", "no such file"},
      {R"({"objects": [)" + box + R"(, "texture": "textures/not_an_image.png"}]})", "/objects/0/texture",
       "cannot read the image"},
      {R"({"objects": [{"name": "m", "shape": "mesh", "mesh": "missing.obj"}]})", "/objects/0/mesh", "no such file"},
      {R"({"objects": [{"name": "m", "shape": "mesh", "mesh": "broken.obj"}]})", "/objects/0/mesh",
       "broken.obj:3: face corner \"7\" names no defined vertex"},
      {R"({"objects": [)" + box + R"(, "colour": "red"}]})", "/objects/0/colour", "unknown key"},
      {R"({"objects": [{"name": "b", "shape": "box", "size": [1, -1, 1]}]})", "/objects/0/size",
       "every size must be greater than 0"},
      {R"({"objects": [{"name": "b", "shape": "box", "size": [1, 1]}]})", "/objects/0/size", "array of 3 numbers"},
      {R"({"objects": [{"name": "b", "shape": "cone", "size": [1, 1, 1]}]})", "/objects/0/shape", "unknown shape"},
      {R"({"objects": [)" + box + R"(, "semantic": ["ground", "lava"]}]})", "/objects/0/semantic/1",
       "\"lava\" is not a semantic channel"},
      {R"({"objects": [)" + box + R"(}], "posters": [{"name": "p", "image": "textures/not_an_image.png",
          "physicalWidth": 0.5}]})",
       "/posters/0/image", "is not a JPEG file"},
      {R"({"objects": [)" + box + R"(}], "posters": [{"name": "p", "image": "textures/sky.jpg"}]})", "/posters/0",
       "physicalWidth"},
      {R"({"objects": [)" + box + R"(}], "places": [{"identifier": "   "}]})", "/places/0/identifier", "white space"},
      {R"({"objects": [)" + box + R"(}], "camera": {"position": [0, 1, "x"]}})", "/camera/position/2",
       "expected a number"},
      {R"({"objects": []})", "/objects", "at least one object"},
      // Numbers beyond what the world can hold: a double overflow, and values past the bounds.
      {R"({"objects": [{"name": "b", "shape": "box", "size": [1, 1, 1], "position": [1e400, 0, 0]}]})", "",
       "too large"},
      {R"({"objects": [)" + box + R"(, "position": [0, 3.4e38, 0]}]})", "/objects/0/position/1",
       "must be between -10000 and 10000"},
      {R"({"objects": [{"name": "b", "shape": "box", "size": [1, 20000, 1]}]})", "/objects/0/size/1",
       "must be between -10000 and 10000"},
      {R"({"objects": [{"name": "m", "shape": "mesh", "mesh": "wide.obj", "scale": [3, 1, 1]}]})", "/objects/0/scale",
       "beyond 10000 m"},
      {R"({"objects": [)" + box + R"(, "rotation": [0, 1e30, 0]}]})", "/objects/0/rotation/1", "between"},
      {R"({"objects": [)" + box + R"(}], "camera": {"yaw": -1e39}})", "/camera/yaw", "between"},
      {R"({"objects": [)" + box + R"(}], "light": {"colorTemperature": 1e20}})", "/light/colorTemperature", "between"},
      {R"({"objects": [)" + box + R"(}], "places": [{"identifier": "p", "radius": 1e12}]})", "/places/0/radius",
       "between"},
      {R"({"objects": [)" + box + R"(}], "spots": [1]})", "/spots", "object of named spots"},
      {R"({"objects": [)" + box + R"(}], "spots": {"a b": {"position": [0, 0, 0]}}})", "/spots", "letters, digits"},
      {R"({"objects": [)" + box + R"(}], "spots": {"door": {"yaw": 3}}})", "/spots/door", "needs a \"position\""},
      {R"({"objects": [)" + box + R"(}], "spots": {"door": {"position": [0, 0, 0], "pitch": "up"}}})",
       "/spots/door/pitch", "expected a number"},
      {R"({"objects": [)" + box + R"(}], "summary": 3})", "/summary", "expected a string"},
  };
  // EXPECT is used throughout, so one failing case does not hide the ones after it; the JSON text
  // or the message is printed to tell which case it was.
  for (const Case& c : cases) {
    EnvironmentError e = Error(c.json);
    EXPECT_EQ(e.file(), Path("env.json")) << c.json;
    EXPECT_EQ(e.jsonPath(), c.path) << c.json;
    EXPECT_NE(e.reason().find(c.reason), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find(Path("env.json")), std::string::npos);
  }
  // Starts out empty, so if nothing is thrown the reason stays "" and the comparison below fails.
  EnvironmentError missing("", "", "");
  try {
    LoadEnvironmentFile(Path("absent.json"));
  } catch (const EnvironmentError& e) {
    missing = e;
  }
  EXPECT_EQ(missing.reason(), "no such file");
  // A directory or an endless device is refused, not read as empty or forever.
  for (const std::string& path : {dir.string(), std::string("/dev/zero")}) {
    try {
      // The next line is reached only if the load did not throw, which is itself the failure.
      LoadEnvironmentFile(path);
      ADD_FAILURE() << path;
    } catch (const EnvironmentError& e) {
      EXPECT_EQ(e.file(), path);
      // /dev/zero never reaches an end, so the reader has to stop at a size limit; the directory
      // must be recognised as one.
      EXPECT_NE(e.reason().find(path == "/dev/zero" ? "larger than" : "directory"), std::string::npos) << e.what();
    }
  }
}

// A spot with angles is a view and one with just a position is a point. The "comment" key among
// the spots is skipped, so three keys give two spots, and an unknown name gives nullptr.
TEST_F(EnvironmentFiles, SpotsAreViewsOrPoints) {
  Write("env.json", R"({"summary": "a box", "objects": [{"name": "b", "shape": "box", "size": [1, 1, 1]}],
      "spots": {"comment": "two spots", "door": {"position": [1, 1.4, 2], "yaw": 90, "pitch": 10},
                "lamp": {"position": [0, 2, 0]}}})");
  const EnvironmentDescription env = LoadEnvironmentFile(Path("env.json"));
  EXPECT_EQ(env.summary, "a box");
  ASSERT_EQ(env.spots.size(), 2u);
  const EnvironmentSpot* door = env.FindSpot("door");
  ASSERT_NE(door, nullptr);
  EXPECT_TRUE(door->hasView);
  EXPECT_EQ(door->yaw, 90.0f);
  EXPECT_EQ(door->pitch, 10.0f);
  EXPECT_EQ(door->position.z, 2.0f);
  ASSERT_NE(env.FindSpot("lamp"), nullptr);
  EXPECT_FALSE(env.FindSpot("lamp")->hasView);
  EXPECT_EQ(env.FindSpot("window"), nullptr);
}

TEST_F(EnvironmentFiles, EnvNamesAShippedRoomAFolderOrAFile) {
  Write("environment.json", R"({"objects": [{"name": "b", "shape": "box", "size": [1, 1, 1]}]})");
  Write("other.json", R"({"objects": [{"name": "b", "shape": "box", "size": [1, 1, 1]}]})");
  EXPECT_EQ(ResolveEnvironment(dir.string()), (dir / "environment.json").string());
  EXPECT_EQ(ResolveEnvironment(Path("other.json")), Path("other.json"));
  // Both paths are made canonical because the same file may be reached by differently spelled
  // paths.
  EXPECT_EQ(fs::canonical(ResolveEnvironment(kDefaultEnvironmentName)), fs::canonical(World::DefaultEnvironmentPath()));
  const auto rooms = ShippedEnvironments();
  ASSERT_FALSE(rooms.empty());
  EXPECT_EQ(rooms.front().name, kDefaultEnvironmentName) << "the default is listed first";
  // An unknown name, a folder that exists but holds no environment.json, and an empty name. Only
  // the folder gets its own message; the other two must point to the list of rooms.
  for (const std::string& bad : {std::string("no_such_room"), (dir / "textures").string(), std::string()}) {
    try {
      ResolveEnvironment(bad);
      ADD_FAILURE() << bad;
    } catch (const EnvironmentError& e) {
      EXPECT_EQ(e.file(), bad);
      const bool folder = bad == (dir / "textures").string();
      EXPECT_NE(e.reason().find(folder ? "holds no environment.json" : "torv envs` lists them: living_room"),
                std::string::npos)
          << e.what();
    }
  }
}

// 3e38 still fits in a float, whose largest value is about 3.4e38, so the number parses and only
// the distance check can refuse it. Here the mesh itself is at fault, so the path ends in /mesh,
// unlike the scaled wide.obj.
TEST_F(EnvironmentFiles, HugeMeshVerticesAreRefused) {
  Write("huge.obj", "v 0 0 0\nv 3e38 0 0\nv 0 1 0\nf 1 2 3\n");
  EnvironmentError e = Error(R"({"objects": [{"name": "m", "shape": "mesh", "mesh": "huge.obj"}]})");
  EXPECT_EQ(e.jsonPath(), "/objects/0/mesh");
  EXPECT_NE(e.reason().find("farther than 10000 m"), std::string::npos) << e.what();
}

TEST_F(EnvironmentFiles, ResourcesResolveAgainstTheFilesFolder) {
  // The floor is a 2 × 2 quad turned 90° about x to lie flat, and it has no position. The texture,
  // mesh and poster paths are relative to env.json, not to the working directory.
  Write("env.json", R"({"name": "tiny", "objects": [
      {"name": "floor", "shape": "quad", "size": [2, 2], "rotation": [90, 0, 0], "texture": "textures/sky.jpg",
       "color": "#ff8000", "semantic": "ground", "features": true},
      {"name": "thing", "shape": "mesh", "mesh": "shape.obj", "scale": [2, 2, 2]}],
      "posters": [{"name": "sky", "image": "textures/sky.jpg", "physicalWidth": 1.0, "position": [0, 1, 1]}]})");
  auto world = World::Load(Path("env.json"));
  const auto& objects = world->description().objects;
  ASSERT_EQ(objects.size(), 3u) << "the poster is a textured quad of the world";
  EXPECT_NE(objects[0].texture, nullptr);
  // The green part of #ff8000 is hexadecimal 80, which is 128 of 255.
  EXPECT_FLOAT_EQ(objects[0].color.g, 128.0f / 255.0f);
  EXPECT_EQ(objects[0].featureDensity, 60.0f);
  // The poster's quad comes after the two listed objects, and its poster field is the index into
  // the posters list.
  EXPECT_EQ(objects[2].poster, 0);
  // The floor quad faces up: a ray from above hits it at y = 0.
  WorldHit hit;
  // The ray starts 1 m up at x = 0.2 and z = 0.3, inside the floor's reach of 1 m each way from
  // the origin and clear of the poster at z = 1.
  ASSERT_TRUE(world->Raycast({0.2f, 1, 0.3f}, {0, -1, 0}, 5, hit));
  EXPECT_EQ(world->objects()[hit.object].name, "floor");
  EXPECT_NEAR(hit.point.y, 0.0f, 1e-5f);
  EXPECT_NEAR(hit.normal.y, 1.0f, 1e-5f);
  EXPECT_NEAR(world->TriangleNormal(hit.triangle).y, 1.0f, 1e-5f) << "the quad's front faces up";
}

}  // namespace
}  // namespace arplatform::sim
