// The description of a simulated environment, as read from an environment file (JSON; the
// format is documented in docs/environments.md). Plain data: the loader fills it, checks it and
// loads the textures, images and meshes it names; World turns it into geometry. Coordinates are
// the environment's own (metres, y up, z forward, x right); rotations are engine Euler angles.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/color.h"
#include "engine/core/mesh.h"
#include "engine/core/quaternion.h"
#include "engine/core/vector2.h"
#include "engine/render/texture.h"

namespace arplatform::sim {

enum class ShapeKind { Box, Quad, Cylinder, Sphere, Mesh };

// "box", "quad", "cylinder", "sphere", "mesh".
const char* ShapeKindName(ShapeKind kind);

struct EnvironmentObject {
  std::string name;
  ShapeKind shape = ShapeKind::Box;
  engine::Vector3 position;
  engine::Quaternion rotation;
  // Box: full extents. Quad: width (x) and height (y); it faces local −z. Cylinder: diameter
  // (x, z) and height (y). Sphere: diameters. Mesh: a scale applied to the file's vertices.
  engine::Vector3 size{1, 1, 1};
  engine::Color color = engine::Color::white();
  engine::TexturePtr texture;                      // null: colour only
  std::string texturePath;                         // as written in the file
  engine::Vector2 textureScale{1, 1};              // repeats of the texture across each face
  bool unlit = false;                              // drawn without shading (the sky)
  std::vector<std::string> semantics;              // channel names, see World::SemanticChannelNames
  float featureDensity = 0.0f;                     // feature points per square metre; 0: shows no features
  bool detectPlanes = true;                        // its flat faces may become detected planes
  std::shared_ptr<const engine::Mesh> sourceMesh;  // Mesh: the file's triangles
  std::string meshPath;
  int poster = -1;  // index into EnvironmentDescription::posters when a poster
};

// A picture on a surface that carries a reference image for image detection.
struct EnvironmentPoster {
  std::string name;
  std::string imagePath;  // the JPEG, absolute
  engine::TexturePtr image;
  float physicalWidth = 0.5f;   // metres
  float physicalHeight = 0.5f;  // from the picture's aspect
  engine::Vector3 position;
  engine::Quaternion rotation;  // the picture faces local −z
};

// A place a visual positioning service knows: localization succeeds when the camera is inside
// the region and sees it.
struct MappedPlace {
  std::string identifier;
  engine::Vector3 position;
  engine::Quaternion rotation;
  float radius = 2.0f;  // metres around the position
};

// A named spot of the room that scenes and scripts ask for instead of coordinates: a camera pose
// (a position with yaw and pitch) or a target point (a position alone).
struct EnvironmentSpot {
  std::string name;
  engine::Vector3 position;
  bool hasView = false;  // yaw, pitch and roll say where a camera there looks
  float yaw = 0.0f;
  float pitch = 0.0f;
  float roll = 0.0f;
};

struct EnvironmentCamera {
  engine::Vector3 position{0, 1.4f, 0};
  float yaw = 0.0f;
  float pitch = 0.0f;
  float roll = 0.0f;
};

struct EnvironmentLight {
  float ambientIntensity = 1000.0f;  // lumens, 1000 = neutral
  float colorTemperature = 6500.0f;  // kelvin
};

struct EnvironmentDescription {
  std::string name;
  std::string summary;  // one line saying what the room is, for listings
  std::string file;     // the file it was read from ("" when built in code)
  std::vector<EnvironmentObject> objects;
  std::vector<EnvironmentPoster> posters;
  std::vector<MappedPlace> places;
  std::vector<EnvironmentSpot> spots;
  EnvironmentCamera camera;
  EnvironmentLight light;

  // The spot of that name, or null.
  const EnvironmentSpot* FindSpot(const std::string& spotName) const {
    for (const EnvironmentSpot& spot : spots)
      if (spot.name == spotName) return &spot;
    return nullptr;
  }
};

}  // namespace arplatform::sim
