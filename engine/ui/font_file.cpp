/*
 * Resolves a family name to a font file through fontconfig and remembers the answer. FindFontFile
 * guards a process-wide map and calls Lookup on a miss; Lookup returns a pair of file and error
 * text, of which exactly one is empty.
 */
#include "engine/ui/font_file.h"

#include <fontconfig/fontconfig.h>

#include <map>
#include <mutex>
#include <utility>

namespace engine {

namespace {

std::pair<std::string, std::string> Lookup(const std::string& family) {
  const std::string missing = "no font for \"" + family +
                              "\": fontconfig finds no scalable TrueType or OpenType font (install fonts-dejavu-core: "
                              "scripts/setup.sh)";
  if (!FcInit()) return {"", "fontconfig could not be initialised, so no font for \"" + family + "\" was found"};
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family.c_str()));
  if (pattern == nullptr) return {"", "\"" + family + "\" is not a font name fontconfig reads"};
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  // The list is sorted by closeness to the pattern, so the first entry that passes the checks
  // below is the best usable one.
  FcFontSet* fonts = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
  FcPatternDestroy(pattern);
  std::string file;
  // The best match that the rasterizer reads: a scalable TrueType or OpenType (CFF) file.
  for (int i = 0; fonts != nullptr && i < fonts->nfont && file.empty(); ++i) {
    FcChar8* path = nullptr;
    FcChar8* format = nullptr;
    FcBool scalable = FcFalse;
    if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &path) != FcResultMatch) continue;
    if (FcPatternGetBool(fonts->fonts[i], FC_SCALABLE, 0, &scalable) != FcResultMatch || !scalable) continue;
    if (FcPatternGetString(fonts->fonts[i], FC_FONTFORMAT, 0, &format) != FcResultMatch) continue;
    const std::string kind = reinterpret_cast<const char*>(format);
    // Copied into a std::string because path points into the font set, which is destroyed after
    // the loop.
    if (kind == "TrueType" || kind == "CFF") file = reinterpret_cast<const char*>(path);
  }
  if (fonts != nullptr) FcFontSetDestroy(fonts);
  return file.empty() ? std::pair<std::string, std::string>{"", missing} : std::pair<std::string, std::string>{file, ""};
}

}  // namespace

std::string FindFontFile(const std::string& family, std::string& error) {
  static std::mutex mutex;
  static std::map<std::string, std::pair<std::string, std::string>> found;
  // Held during the lookup too, so simultaneous first calls for a family search only once.
  std::lock_guard lock(mutex);
  auto it = found.find(family);
  // Failures are stored as well: a font installed later is not noticed until the process restarts.
  if (it == found.end()) it = found.emplace(family, Lookup(family)).first;
  error = it->second.second;
  return it->second.first;
}

}  // namespace engine
