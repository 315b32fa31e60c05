/*
 * Turns the guide for one phone, and the log lines recorded from it, into a column of wrapped text
 * drawn with ImGui. DeviceLogs subscribes to a device's log and appends to that device's own
 * deque; Draw is handed one such deque and reads it afresh on each call. Draw works down the
 * column with a running y, each section adding the height it took, and the log gets what is left,
 * filled from the bottom up. Scroll changes only an offset, which the next Draw limits to the
 * lines that exist. Contains answers from the position and height that Draw last stored, so it is
 * false until the first Draw.
 */
#include "app/window/side_panel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>

#include "engine/scene/application.h"

namespace torv {

namespace {

constexpr ImU32 kBackground = IM_COL32(22, 22, 27, 255);
constexpr ImU32 kRule = IM_COL32(60, 60, 70, 255);
constexpr ImU32 kHeading = IM_COL32(150, 200, 255, 255);
constexpr ImU32 kText = IM_COL32(225, 225, 230, 255);
constexpr ImU32 kDim = IM_COL32(160, 160, 170, 255);

// Wait and Problem use the same colours as warnings and errors in LogColour, so change them
// together to keep guide and log matching.
ImU32 ToneColour(PanelTone tone) {
  switch (tone) {
    case PanelTone::Wait:
      return IM_COL32(240, 200, 90, 255);
    case PanelTone::Act:
      return IM_COL32(110, 190, 255, 255);
    case PanelTone::Done:
      return IM_COL32(110, 220, 130, 255);
    case PanelTone::Problem:
      return IM_COL32(255, 110, 100, 255);
  }
  return kText;
}

ImU32 LogColour(engine::LogType type) {
  switch (type) {
    case engine::LogType::Warning:
      return IM_COL32(240, 200, 90, 255);
    case engine::LogType::Error:
    case engine::LogType::Exception:
    case engine::LogType::Assert:
      return IM_COL32(255, 110, 100, 255);
    case engine::LogType::Log:
      break;
  }
  return IM_COL32(200, 200, 205, 255);
}

// Guides mark commands and names with backticks; the panel shows plain text.
std::string Plain(const std::string& text) {
  // Dropping single bytes is enough: a backtick never occurs inside a multi-byte UTF-8 character,
  // so "…" or "×" come through whole.
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != '`') out += c;
  return out;
}

// Draws text wrapped to `width` at (x, y) and returns the height it took.
struct Writer {
  ImDrawList* draw;
  float size;
  // The font baked nearest to `scale` × the window's size (the window's own when there is one).
  ImFont* FontFor(float scale) const {
    // The search starts from the current font and replaces it only for a strictly smaller
    // difference, so a tie keeps the earlier choice. With size 20 and scale 0.85 it looks for the
    // font nearest 17.
    ImFont* best = ImGui::GetFont();
    for (ImFont* f : ImGui::GetIO().Fonts->Fonts)
      if (std::abs(f->FontSize - size * scale) < std::abs(best->FontSize - size * scale)) best = f;
    return best;
  }
  // Measures with the same font and wrap width as Write, so the log can work out where an entry
  // starts before drawing it.
  float Height(const std::string& text, float width, float scale = 1.0f) const {
    ImFont* font = FontFor(scale);
    return font->CalcTextSizeA(font->FontSize, FLT_MAX, width, text.c_str()).y;
  }
  float Write(const std::string& text, float x, float y, float width, ImU32 colour, float scale = 1.0f) const {
    ImFont* font = FontFor(scale);
    draw->AddText(font, font->FontSize, ImVec2(x, y), colour, text.c_str(), nullptr, width);
    return font->CalcTextSizeA(font->FontSize, FLT_MAX, width, text.c_str()).y;
  }
};

}  // namespace

void DeviceLogs::Attach(engine::Application& device, int index, bool print) {
  // Growing to reach a higher index leaves null slots for devices not attached yet; Lines checks
  // for them.
  if (static_cast<size_t>(index) >= _lines.size()) _lines.resize(static_cast<size_t>(index) + 1);
  _lines[static_cast<size_t>(index)] = std::make_unique<std::deque<Line>>();
  // The callback keeps this raw pointer. It survives later growth of _lines because the vector
  // moves the unique_ptrs, not the deques they own.
  std::deque<Line>* lines = _lines[static_cast<size_t>(index)].get();
  _subscriptions.push_back(device.log().logMessageReceived().Subscribe(
      [lines, index, print](const std::string& text, const std::string&, engine::LogType type) {
        // Only the newest entry is compared, by level and text, so A, A, B, A is stored as A
        // twice, B, then A again.
        if (!lines->empty() && lines->back().type == type && lines->back().text == text) {
          ++lines->back().repeats;
        } else {
          lines->push_back({type, text});
          // One entry is added at a time, so removing one from the front is enough to get back to
          // kLines.
          if (lines->size() > kLines) lines->pop_front();
        }
        // Printing sits outside the folding above, so a repeated message is still printed each
        // time it arrives.
        if (print) std::cout << "#" << index + 1 << " [" << engine::LogLevelName(type) << "] " << text << std::endl;
      }));
}

const std::deque<DeviceLogs::Line>& DeviceLogs::Lines(int device) const {
  // The function returns a reference, so devices without a log need an empty deque that outlives
  // the call.
  static const std::deque<Line> none;
  if (device < 0 || static_cast<size_t>(device) >= _lines.size() || !_lines[static_cast<size_t>(device)]) return none;
  return *_lines[static_cast<size_t>(device)];
}

float SidePanel::WidthFor(float windowWidth, float ratio) {
  // Takes 40% of the window, but at least 200 and at most kWidth, both times the ratio. At ratio
  // 1, a window 1280 wide gives 420, 800 gives 320 and 400 gives 200.
  return std::min(kWidth * ratio, std::max(200.0f * ratio, windowWidth * 0.4f));
}

void SidePanel::Scroll(float lines) { _scrollLines = std::max(0.0f, _scrollLines + lines); }

void SidePanel::Draw(ImDrawList* draw, const SidePanelContent& content, const std::deque<DeviceLogs::Line>& log,
                     int phone, int phones, float x, float width, float height, float ratio) {
  _x = x;
  _height = height;
  _drawn = true;
  const Writer w{draw, ImGui::GetFontSize()};
  const float pad = 12.0f * ratio, gap = 8.0f * ratio;
  const float left = x + pad, textWidth = width - 2 * pad;
  draw->AddRectFilled(ImVec2(x, 0), ImVec2(x + width, height), kBackground);
  draw->AddLine(ImVec2(x, 0), ImVec2(x, height), kRule, 1.0f * ratio);
  // Moves y by one and a half gaps in total, with the line drawn after the first half gap.
  auto rule = [&](float& y) {
    y += gap * 0.5f;
    draw->AddLine(ImVec2(left, y), ImVec2(x + width - pad, y), kRule, 1.0f * ratio);
    y += gap;
  };
  auto heading = [&](float& y, const char* text) {
    y += w.Write(text, left, y, textWidth, kHeading, 0.85f) + 2 * ratio;
  };

  float y = pad;
  const std::string title = "Phone " + std::to_string(phone + 1) + ": " + (content.title.empty() ? "—" : content.title);
  y += w.Write(title, left, y, textWidth, IM_COL32(255, 255, 255, 255), 1.25f);
  if (!content.purpose.empty()) y += w.Write(Plain(content.purpose), left, y, textWidth, kDim) + 2 * ratio;
  if (content.phones > phones)
    y += w.Write("Meant for " + std::to_string(content.phones) + " phones: this window has " + std::to_string(phones) +
                     ". Start it with: torv window --devices " + std::to_string(content.phones) + " --scene " +
                     content.scene,
                 left, y, textWidth, ToneColour(PanelTone::Problem), 0.85f);
  else if (content.phones > 1)
    y += w.Write("A scene for " + std::to_string(content.phones) + " phones", left, y, textWidth, kDim, 0.85f);
  if (!content.room.empty()) y += w.Write(content.room, left, y, textWidth, kDim, 0.85f);
  if (!content.connection.empty()) y += w.Write(content.connection, left, y, textWidth, ToneColour(PanelTone::Wait));
  rule(y);

  if (!content.nextStep.empty()) {
    heading(y, "WHAT TO DO NOW");
    const float dot = 5.0f * ratio;
    draw->AddCircleFilled(ImVec2(left + dot, y + w.size * 0.6f), dot, ToneColour(content.tone));
    y += w.Write(Plain(content.nextStep), left + 4 * dot, y, textWidth - 4 * dot, ToneColour(content.tone)) + 2 * ratio;
    for (const std::string& note : content.notes)
      y += w.Write(Plain(note), left + 4 * dot, y, textWidth - 4 * dot, kText, 0.9f) + ratio;
    rule(y);
  }

  if (!content.steps.empty()) {
    heading(y, "HOW TO USE THIS SCENE");
    for (const std::string& step : content.steps) {
      // The bullet's height is not added to y, so the step's text starts on the same row,
      // indented.
      w.Write("•", left, y, textWidth, kDim, 0.9f);
      y += w.Write(Plain(step), left + 14 * ratio, y, textWidth - 14 * ratio, kText, 0.9f) + 2 * ratio;
    }
    rule(y);
  }

  if (!content.scenes.empty()) {
    heading(y, "SCENES");
    for (const auto& s : content.scenes) {
      // Tested before each entry, so the list stops once y has passed 72% of the height and the
      // log keeps some room. At height 1000, no entry starts below 720.
      if (y > height * 0.72f) {
        y += w.Write("… (scroll the phone's list for the rest)", left, y, textWidth, kDim, 0.85f);
        break;
      }
      std::string line = std::to_string(s.index) + "  " + s.title + (s.phones > 1 ? "  [2 phones]" : "");
      y += w.Write(line, left, y, textWidth, s.phones > 1 ? ToneColour(PanelTone::Act) : kText, 0.9f);
      y += w.Write(Plain(s.purpose), left + 22 * ratio, y, textWidth - 22 * ratio, kDim, 0.8f) + 2 * ratio;
    }
    rule(y);
  }

  // The log fills the rest, newest line at the bottom; the wheel scrolls back.
  heading(y, _scrollLines > 0 ? "LOG (scrolled back: wheel down to follow)" : "LOG");
  const float top = y, bottom = height - pad;
  // Leaves before PushClipRect, which keeps the push and pop paired.
  if (bottom <= top) return;
  draw->PushClipRect(ImVec2(x, top), ImVec2(x + width, bottom), true);
  const size_t skip = std::min(log.size(), static_cast<size_t>(_scrollLines));
  // Storing the limited value back lets the wheel respond at once: with 10 entries and an offset
  // of 25, the next step down starts from 10.
  _scrollLines = static_cast<float>(skip);
  float at = bottom;
  // The index drops before the body runs: 10 entries with 3 skipped start at entry 6. An empty
  // log, or one skipped entirely, draws nothing.
  for (size_t i = log.size() - skip; i-- > 0 && at > top;) {
    const std::string text =
        log[i].repeats > 1 ? log[i].text + "  (×" + std::to_string(log[i].repeats) + ")" : log[i].text;
    const float h = w.Height(text, textWidth, 0.85f);
    // Moves up by the entry's height before writing, so a long entry may start above the log area;
    // the clip rectangle cuts off that part.
    at -= h + ratio;
    w.Write(text, left, at, textWidth, LogColour(log[i].type), 0.85f);
  }
  draw->PopClipRect();
}

}  // namespace torv
