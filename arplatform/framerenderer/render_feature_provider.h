// What a custom frame renderer draws for and who adds to its picture.
//
// ARRenderTarget: the camera whose screen the frame renderer draws (its pixel size is the
// screen's). Holds the camera by handle, so a destroyed camera reads as no target.
//
// IRenderFeatureProvider: an addition to the frame renderer's material. It names the shader
// features it can switch (Features), reports switching them through ActiveFeaturesChanged (a set
// of enabled and a set of disabled names; the frame renderer turns the material's keywords on and
// off accordingly), and is asked once per frame renderer update to set its textures, matrices and
// numbers on the material (UpdateRenderState). Features named by no provider are left alone.
#pragma once

#include <set>
#include <string>

#include "engine/core/event.h"
#include "engine/render/camera.h"

namespace arplatform {

class FrameRendererMaterial;

struct ARRenderTarget {
  engine::Ref<engine::Camera> camera;

  static ARRenderTarget ForCamera(engine::Camera* camera) { return {engine::Ref<engine::Camera>(camera)}; }
  bool valid() const { return static_cast<bool>(camera); }
  int pixelWidth() const { return camera ? camera->pixelWidth() : 0; }
  int pixelHeight() const { return camera ? camera->pixelHeight() : 0; }
};

struct RenderFeatureChange {
  std::set<std::string> enabled;
  std::set<std::string> disabled;
};

class IRenderFeatureProvider {
 public:
  virtual ~IRenderFeatureProvider() = default;
  virtual ARRenderTarget Target() const = 0;
  virtual const std::set<std::string>& Features() const = 0;
  virtual engine::Event<const RenderFeatureChange&>& ActiveFeaturesChanged() = 0;
  virtual void UpdateRenderState(FrameRendererMaterial& material) = 0;
};

}  // namespace arplatform
