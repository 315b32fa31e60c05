// CarGameLayout: where the car game's screen elements go, drawn up on a 1080 × 1920 screen and
// scaled to the real one (the smaller of the two ratios, so nothing leaves the screen). The status
// line (clear of the corner where the window labels each phone), the speed and the option buttons
// form a band along the top, the log (when shown) sits under that band, the driving buttons fill
// the two bottom corners; `clearView` is the middle of the screen, where the car and the flags
// stand while the player drives, and nothing lies in it.
#pragma once

#include <algorithm>
#include <cmath>

#include "engine/core/rect.h"

struct CarGameLayout {
  float scale;
  engine::Rect status, speed, logButton, meshButton, restartButton, log;
  engine::Rect turnLeft, turnRight, reverse, accelerate;
  engine::Rect clearView;

  CarGameLayout(float width, float height) : scale(std::min(width / 1080.0f, height / 1920.0f)) {
    const float margin = 30 * scale, gap = 16 * scale;
    status = {margin, 56 * scale, width - 2 * margin, 60 * scale};
    const float row = 130 * scale, rowHeight = 80 * scale, button = 240 * scale;
    speed = {margin, row, 300 * scale, rowHeight};
    restartButton = {width - margin - button, row, button, rowHeight};
    meshButton = {restartButton.x - gap - button, row, button, rowHeight};
    logButton = {meshButton.x - gap - button, row, button, rowHeight};
    const float band = row + rowHeight + gap;
    log = {margin, band, width - 2 * margin, 300 * scale};
    const float size = 180 * scale, top = height - margin - size;
    turnLeft = {margin, top, size, size};
    turnRight = {margin + size + gap, top, size, size};
    accelerate = {width - margin - size, top, size, size};
    reverse = {accelerate.x - gap - size, top, size, size};
    const float viewTop = log.y + log.height + gap;
    clearView = {0, viewTop, width, top - gap - viewTop};
  }
  int Font(int pixelsAt1080) const { return std::max(8, static_cast<int>(std::lround(pixelsAt1080 * scale))); }
};
