// FindFontFile: the one place the program looks for a font file. It asks fontconfig for the
// best match of a family ("DejaVu Sans" by default, which scripts/setup.sh installs) among the
// scalable TrueType and OpenType fonts the UI's rasterizer reads, once per family and process.
//
//   std::string error;
//   std::string file = engine::FindFontFile("DejaVu Sans", error);   // "" and why when none
#pragma once

#include <string>

namespace engine {

inline constexpr const char* kUIFontFamily = "DejaVu Sans";

// The file of the best match for `family`; empty, with `error` saying what was looked for and how
// to install it, when fontconfig has no scalable font at all.
std::string FindFontFile(const std::string& family, std::string& error);

}  // namespace engine
