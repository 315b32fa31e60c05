// The bare passes of one screen picture through the renderer's own programs and a screen-sized
// RenderTarget (RGBA8 colour, 32-bit float depth), used to measure what the software renderer
// cannot go below: the floor of an AR picture is the clear plus one full-screen pass of the
// camera image (a half-size image magnified bilinearly over the whole screen).
#pragma once

#include <algorithm>
#include <chrono>
#include <memory>
#include <span>
#include <vector>

#include "bench/render/checker_texture.h"
#include "engine/render/gl.h"
#include "engine/render/gpu_resources.h"
#include "engine/render/graphics_context.h"
#include "engine/render/material.h"
#include "engine/render/primitive_meshes.h"
#include "engine/render/render_system.h"
#include "engine/render/render_target.h"
#include "engine/scene/application.h"

namespace torv::bench {

struct FloorPasses {
  FloorPasses(engine::GraphicsContext& context, int width, int height)
      : gfx(context),
        resources(context.resources()),
        target(context, {width, height, false}),
        cameraImage(CheckerTexture(width / 2, height / 2)) {
    render.Bind(context);
    view.projection = engine::Matrix4x4::identity();
    view.worldToCamera = engine::Matrix4x4::identity();
    view.position = {0, 0, -1};
  }

  void Clear() {
    engine::RenderPassOptions clear;
    clear.clearColor = engine::Color(1, 0, 1, 1);
    render.Render(target, view, {}, clear);
  }
  void Fullscreen(engine::ShaderProgram& program, GLuint texture) {
    target.Bind();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    program.Use();
    program.Set("uNdcDepth", 0.0f);
    program.Set("uTop", engine::Color(0.36f, 0.38f, 0.42f));
    program.Set("uBottom", engine::Color(0.13f, 0.14f, 0.16f));
    program.Set("uTexture", 0);
    program.Set("uScreenToTexture", engine::Matrix4x4::identity());
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    resources.DrawFullscreen();
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }
  void CameraImage() { Fullscreen(resources.background, resources.textures.Get(*cameraImage, resources.NextEpoch())); }
  void Layer(const engine::MaterialPtr& material) {
    engine::DrawItem item{quad, quadToClip, material, 0};
    render.Render(target, view, std::span<const engine::DrawItem>(&item, 1), {.clear = false});
  }
  uint32_t CentrePixel() const {
    const engine::Color c = target.ReadColor().GetPixel(target.width() / 2, target.height() / 2);
    auto byte = [](float v) { return static_cast<uint32_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return (byte(c.r) << 16) | (byte(c.g) << 8) | byte(c.b);
  }
  // Median milliseconds of the floor (clear, then the camera image, finished with glFinish).
  double FloorMedianMs(int repetitions) {
    Clear();
    CameraImage();
    glFinish();
    std::vector<double> samples;
    for (int i = 0; i < repetitions; ++i) {
      auto start = std::chrono::steady_clock::now();
      Clear();
      CameraImage();
      glFinish();
      samples.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
  }

  engine::GraphicsContext& gfx;
  engine::Application app;
  engine::RenderSystem& render = app.Service<engine::RenderSystem>();
  engine::GpuResources& resources;
  engine::RenderTarget target;
  engine::TexturePtr cameraImage;
  // A quad spanning clip space at ndc depth 0.5, seen through identity view and projection.
  std::shared_ptr<engine::Mesh> quad = engine::CreatePrimitiveMesh(engine::PrimitiveType::Quad);
  engine::Matrix4x4 quadToClip =
      engine::Matrix4x4::TRS({0, 0, 0.5f}, engine::Quaternion::identity(), {2, 2, 1});
  engine::RenderView view;
};

}  // namespace torv::bench
