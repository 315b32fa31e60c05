/*
 * Reads a screen size from text and checks window settings against their limits, describing a bad
 * value in a message for the user.
 */
#include "app/window/window_options.h"

#include <charconv>

namespace torv {

namespace {
constexpr int kMinScreen = 16;
constexpr int kMaxScreen = 8192;

// Accepts only a whole number that fills the text: from_chars stops at the first other character,
// so "1080px" fails the end check, and a number too big for int sets ec.
bool ParseInt(std::string_view text, int& value) {
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}
}  // namespace

bool ParseScreenSize(std::string_view text, int& width, int& height, std::string& error) {
  // Splits at the first x, so "1080x1920x2" leaves "1920x2" as the height and fails.
  auto x = text.find_first_of("xX");
  int w = 0, h = 0;
  if (x == std::string_view::npos || !ParseInt(text.substr(0, x), w) || !ParseInt(text.substr(x + 1), h)) {
    error = "Bad screen size '" + std::string(text) + "': expected WIDTHxHEIGHT in pixels, for example 1080x1920";
    return false;
  }
  if (w < kMinScreen || h < kMinScreen || w > kMaxScreen || h > kMaxScreen) {
    error = "Bad screen size '" + std::string(text) + "': each side must be from " + std::to_string(kMinScreen) +
            " to " + std::to_string(kMaxScreen) + " pixels";
    return false;
  }
  // Written only after both checks, so a failure leaves the caller's values alone.
  width = w;
  height = h;
  return true;
}

std::string ValidateWindowOptions(const WindowOptions& options) {
  if (options.devices < 1 || options.devices > WindowOptions::kMaxDevices)
    return "Bad device count " + std::to_string(options.devices) + ": from 1 to " +
           std::to_string(WindowOptions::kMaxDevices) + " devices can share the window";
  if (options.frames < 0) return "Bad frame count " + std::to_string(options.frames) + ": it must be 0 or more";
  if (options.windowWidth < 0 || options.windowHeight < 0) return "Bad window size: it must be 0 (fit) or more";
  return {};
}

}  // namespace torv
