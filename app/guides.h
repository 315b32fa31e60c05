// Each scene's guide: a short data file per scene (app/guides/NAME.md, built into the program)
// with a readable title, a one-line purpose, the phones it is meant for and a how-to. The window's
// side panel shows it and the README's scene table is rendered from the same files, so the two
// never drift. Format:
//
//   # Readable title
//   purpose: one line
//   phones: 1 | 2
//
//   - how-to lines (short bullets)
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace torv {

struct Guide {
  std::string scene;  // the build list's scene name
  std::string title;
  std::string purpose;
  int phones = 1;
  std::vector<std::string> steps;  // the how-to, one bullet each (without the "- ")
};

// Parses one guide file; throws std::invalid_argument naming `file` and the line that is wrong.
Guide ParseGuide(std::string_view scene, std::string_view text, std::string_view file);

// The guides built into the program, by scene name (null for a scene without one).
const Guide* FindGuide(std::string_view scene);
const std::vector<Guide>& BuiltInGuides();

// The README's scene table (Markdown) for the scenes of the build list in order, each row from its
// guide: name, title, what it shows, phones, how to use it. A scene without a guide is an error.
std::string SceneTableMarkdown(const std::vector<std::string>& buildListNames);

}  // namespace torv
