/*
 * Checks FindFontFile against the fonts installed on the machine and against a configuration
 * without any. The first test therefore needs the DejaVu Sans font to be present; the second runs
 * the lookup in a child process and judges it by exit code and stderr.
 */
#include "engine/ui/font_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>

namespace engine {
namespace {

TEST(FontFile, TheUIFamilyIsFoundAndOtherNamesFallBackToAScalableFont) {
  std::string error;
  const std::string dejavu = FindFontFile(kUIFontFamily, error);
  EXPECT_EQ(error, "");
  EXPECT_TRUE(std::filesystem::exists(dejavu)) << dejavu;
  EXPECT_NE(dejavu.find("DejaVuSans"), std::string::npos) << dejavu;
  // Fontconfig ranks the fonts it has instead of demanding an exact name, so an unknown family
  // still yields a file and no error.
  const std::string other = FindFontFile("No Such Family At All", error);
  EXPECT_EQ(error, "");
  EXPECT_TRUE(std::filesystem::exists(other)) << other;
  EXPECT_EQ(FindFontFile(kUIFontFamily, error), dejavu);  // the same answer, from the first lookup
}

TEST(FontFileDeathTest, NoFontsAtAllIsAClearError) {
  // A fontconfig configuration that names no font folder, read by a fresh process.
  const auto folder = std::filesystem::temp_directory_path() / ("torv-no-fonts-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const auto conf = folder / "fonts.conf";
  std::ofstream(conf) << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig><cachedir>"
                      << folder.string() << "</cachedir></fontconfig>\n";
  // This style re-executes the test binary, so the child starts with an empty result map and reads
  // FONTCONFIG_FILE when fontconfig first initialises.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setenv("FONTCONFIG_FILE", conf.c_str(), 1);
        std::string error;
        const std::string file = FindFontFile(kUIFontFamily, error);
        std::cerr << error << std::endl;
        std::exit(file.empty() ? 0 : 1);
      },
      testing::ExitedWithCode(0), "no font for \"DejaVu Sans\".*install fonts-dejavu-core");
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace engine
