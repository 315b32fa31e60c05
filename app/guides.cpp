/*
 * Parses the short usage guides embedded in the program and serves them by scene name or as a
 * Markdown table. ParseGuide checks one text line by line, BuiltInGuides runs it over the embedded
 * array once and keeps the results, and FindGuide and SceneTableMarkdown read from that list. A
 * malformed guide throws at first use, with its file and, where one applies, its line.
 */
#include "app/guides.h"

#include <stdexcept>

namespace torv {

// The embedded files (generated from app/guides/*.md at build time).
struct EmbeddedGuide {
  const char* scene;
  const char* text;
};
extern const EmbeddedGuide kEmbeddedGuides[];
extern const int kEmbeddedGuideCount;

namespace {

// Also drops a trailing '\r', so guides with Windows line ends parse the same. The result is a
// view into the argument's text.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

bool TakeField(std::string_view line, std::string_view key, std::string& value) {
  // The colon must follow the key directly. `value` is written only on a match, and a repeated
  // field replaces the earlier one.
  if (line.substr(0, key.size()) != key || line.size() <= key.size() || line[key.size()] != ':') return false;
  value = std::string(Trim(line.substr(key.size() + 1)));
  return true;
}

// Table cells hold no line breaks or bars.
std::string Cell(std::string_view text) {
  std::string out;
  for (char c : text) out += c == '|' ? std::string("\\|") : std::string(1, c);
  return out;
}

}  // namespace

Guide ParseGuide(std::string_view scene, std::string_view text, std::string_view file) {
  Guide guide;
  guide.scene = std::string(scene);
  std::string phones;
  int number = 0;
  auto fail = [&](const std::string& why) {
    throw std::invalid_argument(std::string(file) + (number > 0 ? ":" + std::to_string(number) : "") + ": " + why);
  };
  size_t at = 0;
  // `<=` lets the text end without a newline. After a final newline it yields one more, empty
  // line, which is skipped; `at` then passes the size and the loop ends.
  while (at <= text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = Trim(text.substr(at, end - at));
    at = end + 1;
    ++number;
    if (line.empty()) continue;
    if (number == 1) {
      if (line.substr(0, 2) != "# " || Trim(line.substr(2)).empty()) fail("the first line must be \"# Title\"");
      guide.title = std::string(Trim(line.substr(2)));
    } else if (TakeField(line, "purpose", guide.purpose) || TakeField(line, "phones", phones)) {
    } else if (line.substr(0, 2) == "- ") {
      guide.steps.emplace_back(Trim(line.substr(2)));
    } else if (!guide.steps.empty()) {
      guide.steps.back() += " " + std::string(line);  // a bullet continued on the next line
    } else {
      fail("expected \"purpose:\", \"phones:\" or a \"- \" step, not \"" + std::string(line) + "\"");
    }
  }
  // The checks below concern the guide as a whole, so clearing the number makes fail() leave the
  // line out.
  number = 0;
  if (guide.title.empty()) fail("no \"# Title\" line");
  if (guide.purpose.empty()) fail("no \"purpose:\" line");
  if (phones != "1" && phones != "2") fail("\"phones:\" must be 1 or 2");
  if (guide.steps.empty()) fail("no \"- \" step");
  guide.phones = phones == "2" ? 2 : 1;
  return guide;
}

// Built on the first call and kept until the program ends, which is why FindGuide can return
// pointers into it. If a guide throws, the static stays uninitialised and the next call tries
// again.
const std::vector<Guide>& BuiltInGuides() {
  static const std::vector<Guide> guides = [] {
    std::vector<Guide> all;
    for (int i = 0; i < kEmbeddedGuideCount; ++i) {
      const std::string scene = kEmbeddedGuides[i].scene;
      all.push_back(ParseGuide(scene, kEmbeddedGuides[i].text, "app/guides/" + scene + ".md"));
    }
    return all;
  }();
  return guides;
}

// Gives null for a scene without a guide; the name must match exactly.
const Guide* FindGuide(std::string_view scene) {
  for (const Guide& g : BuiltInGuides())
    if (g.scene == scene) return &g;
  return nullptr;
}

std::string SceneTableMarkdown(const std::vector<std::string>& buildListNames) {
  std::string table =
      "| # | scene | title | what it shows | phones | how to use it |\n|---|---|---|---|---|---|\n";
  // The first column is the position in `buildListNames`, so pass the names in build order for it
  // to be the build index.
  for (size_t i = 0; i < buildListNames.size(); ++i) {
    const Guide* g = FindGuide(buildListNames[i]);
    if (g == nullptr) throw std::invalid_argument("the scene " + buildListNames[i] + " has no guide in app/guides/");
    std::string steps;
    // Steps share one cell, so they are joined with <br>; a real line break would end the table
    // row.
    for (const std::string& s : g->steps) steps += (steps.empty() ? "" : "<br>") + Cell(s);
    table += "| " + std::to_string(i) + " | `" + g->scene + "` | " + Cell(g->title) + " | " + Cell(g->purpose) +
             " | " + std::to_string(g->phones) + " | " + steps + " |\n";
  }
  return table;
}

}  // namespace torv
