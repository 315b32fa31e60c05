// The checkered test texture the render benchmarks draw with: 32-pixel squares of two colours,
// bilinear and repeating.
#pragma once

#include <memory>

#include "engine/render/texture.h"

namespace torv::bench {

inline engine::TexturePtr CheckerTexture(int width, int height) {
  auto t = std::make_shared<engine::Texture2D>(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      t->SetPixel(x, y,
                  ((x / 32 + y / 32) % 2) != 0 ? engine::Color(0.9f, 0.85f, 0.7f) : engine::Color(0.35f, 0.45f, 0.6f));
  t->wrapMode = engine::TextureWrapMode::Repeat;
  t->Apply();
  return t;
}

}  // namespace torv::bench
