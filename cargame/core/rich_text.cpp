/*
 * Turns colour markup into lines of one colour each, then measures and draws them. Lines parses
 * the text and Rows finds how many wrapped rows a line takes. PreferredHeight and Draw both build
 * on these two, so they count rows the same way, and both parse the text anew on each call.
 */
#include "cargame/core/rich_text.h"

#include <algorithm>
#include <cstdlib>
#include <map>

#include "engine/ui/ui_system.h"

namespace {

// Named colours of the markup, and "#rrggbb" / "#rrggbbaa".
bool ParseColor(std::string value, engine::Color& out) {
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
  static const std::map<std::string, engine::Color> named = {
      {"white", {1, 1, 1, 1}},     {"green", {0.35f, 0.95f, 0.45f, 1}}, {"yellow", {1, 0.9f, 0.25f, 1}},
      {"red", {1, 0.35f, 0.3f, 1}}, {"black", {0, 0, 0, 1}},            {"grey", {0.6f, 0.6f, 0.6f, 1}}};
  if (auto it = named.find(value); it != named.end()) {
    out = it->second;
    return true;
  }
  // A hash with three or four hex pairs is 7 or 9 characters long; other lengths, zero included,
  // leave before value[0] is read.
  if (value.size() != 7 && value.size() != 9) return false;
  if (value[0] != '#') return false;
  float c[4] = {1, 1, 1, 1};
  // Pairs start at 1, 3, 5 and perhaps 7: "#ff8000" gives 1, 0.502 and 0, and alpha keeps its
  // default of 1.
  for (size_t i = 0; i * 2 + 1 < value.size(); ++i) {
    std::string pair = value.substr(1 + i * 2, 2);
    char* end = nullptr;
    long v = std::strtol(pair.c_str(), &end, 16);
    if (end != pair.c_str() + 2) return false;
    c[i] = static_cast<float>(v) / 255.0f;
  }
  out = {c[0], c[1], c[2], c[3]};
  return true;
}

}  // namespace

std::vector<RichText::Run> RichText::Lines(const std::string& markup, engine::Color baseColor) {
  std::vector<Run> lines(1, Run{"", baseColor});
  std::vector<engine::Color> open;
  size_t i = 0;
  while (i < markup.size()) {
    if (markup.compare(i, 7, "<color=") == 0) {
      size_t close = markup.find('>', i);
      engine::Color c;
      // An unknown colour or a missing '>' falls through, and the tag is then copied as plain
      // text.
      if (close != std::string::npos && ParseColor(markup.substr(i + 7, close - i - 7), c)) {
        open.push_back(c);
        // A line has one colour, so a tag after its first character affects just the lines that
        // follow.
        if (lines.back().text.empty()) lines.back().color = c;
        i = close + 1;
        continue;
      }
    }
    if (markup.compare(i, 8, "</color>") == 0) {
      if (!open.empty()) open.pop_back();
      i += 8;
      continue;
    }
    if (markup[i] == '\n') {
      lines.push_back(Run{"", open.empty() ? baseColor : open.back()});
    } else {
      lines.back().text += markup[i];
    }
    ++i;
  }
  // Text ending in a line feed leaves an empty last line, which would otherwise add a row; blank
  // lines further up stay. Empty markup gives no lines at all.
  if (lines.back().text.empty()) lines.pop_back();
  return lines;
}

std::vector<int> RichText::Rows(const std::vector<Run>& lines) const {
  std::vector<int> rows(lines.size(), 1);
  auto* ui = wordWrap && rect.width > 0.0f ? app().FindService<engine::UISystem>() : nullptr;
  if (ui != nullptr)
    for (size_t i = 0; i < lines.size(); ++i)
      rows[i] = ui->WrappedLineCount(lines[i].text, static_cast<float>(fontSize), rect.width);
  return rows;
}

float RichText::PreferredHeight() const {
  int rows = 0;
  for (int r : Rows(Lines(text, color))) rows += r;
  // Without lines the height is still one row; three rows at font size 20 give 3 × 20 × 1.25 = 75.
  return static_cast<float>(std::max(rows, 1)) * static_cast<float>(fontSize) * 1.25f;
}

void RichText::Draw(engine::UIDrawList& list) const {
  engine::Rect area = screenRect();
  float lineHeight = static_cast<float>(fontSize) * 1.25f;
  list.PushClip(area);
  const engine::Rect clip = list.currentClip();
  const std::vector<Run> lines = Lines(text, color);
  const std::vector<int> rows = Rows(lines);
  float y = area.y;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (y >= clip.yMax()) break;
    const float height = lineHeight * static_cast<float>(rows[i]);
    // Lines wholly above the clip are skipped but still move y on, which keeps later lines in
    // place.
    if (y + height > clip.y)
      list.Text({area.x, y, area.width, height}, lines[i].text, static_cast<float>(fontSize), lines[i].color,
                engine::TextAnchor::UpperLeft, wordWrap);
    y += height;
  }
  list.PopClip();
}
