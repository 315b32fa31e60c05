// Writes the pictures and meshes of the shipped rooms into assets/environments/NAME/ (textures/,
// images/, meshes/) for NAME living_room, kitchen, office and courtyard; each room's
// environment.json names them. Deterministic: the same files every run.
// Usage: torv_make_environment_assets ASSETS_ENVIRONMENTS_DIR
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
#pragma GCC diagnostic pop

namespace {

// Channels run from 0 to 1, but painters may overshoot; Write clamps them when it makes bytes.
struct Rgb {
  float r, g, b;
};

// Maps a lattice point and a seed to a repeatable value. The arithmetic is unsigned, so overflow
// and negative coordinates wrap in a defined way. The low 24 bits are divided by their largest
// value, so 1 itself can come out: callers that scale the result to an array index need a modulo
// after it.
float Hash(int x, int y, int seed) {
  uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u + seed * 2147483647u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return static_cast<float>((h ^ (h >> 16)) & 0xFFFFFF) / static_cast<float>(0xFFFFFF);
}

// Smooth value noise in [0, 1] with the given cell size in pixels.
float Noise(float x, float y, float cell, int seed) {
  float fx = x / cell, fy = y / cell;
  // floor and not a plain cast, which rounds towards zero: x = -1 with cell 4 gives -0.25, which
  // must fall in cell -1 with tx = 0.75.
  int ix = static_cast<int>(std::floor(fx)), iy = static_cast<int>(std::floor(fy));
  float tx = fx - ix, ty = fy - iy;
  // Easing makes the slope zero at the cell borders, so no creases show there: 0.25 becomes 0.0625
  // * 2.5 = 0.156.
  tx = tx * tx * (3 - 2 * tx);
  ty = ty * ty * (3 - 2 * ty);
  float a = Hash(ix, iy, seed), b = Hash(ix + 1, iy, seed), c = Hash(ix, iy + 1, seed), d = Hash(ix + 1, iy + 1, seed);
  // Blends along x on the upper and lower edges of the cell, then between the two results along y.
  return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

// Adds three octaves of Noise, each with half the cell size of the one before: cell 6 gives 6, 3
// and 1.5 pixels. The weights sum to 1, so the result stays in [0, 1]. It uses up the seeds seed
// to seed + 2.
float Fractal(float x, float y, float cell, int seed) {
  return 0.5f * Noise(x, y, cell, seed) + 0.3f * Noise(x, y, cell / 2, seed + 1) +
         0.2f * Noise(x, y, cell / 4, seed + 2);
}

// t is not clamped, so a value above 1 goes past b instead of stopping there.
Rgb Mix(Rgb a, Rgb b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

// Calls `pixel` once for each pixel, with y = 0 as the top row of the picture, and saves the
// result as a JPEG. The buffer holds three bytes per pixel with no padding between rows, the
// layout stb expects.
void Write(const std::filesystem::path& path, int w, int h, const std::function<Rgb(int, int)>& pixel) {
  std::vector<uint8_t> data(static_cast<size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      Rgb c = pixel(x, y);
      uint8_t* p = &data[(static_cast<size_t>(y) * w + x) * 3];
      // The clamp comes first because converting an out-of-range float to a byte is undefined.
      // Adding 0.5 rounds to the nearest: 0.5 gives 128, and 1 gives 255.5, cut to 255.
      p[0] = static_cast<uint8_t>(std::clamp(c.r, 0.0f, 1.0f) * 255.0f + 0.5f);
      p[1] = static_cast<uint8_t>(std::clamp(c.g, 0.0f, 1.0f) * 255.0f + 0.5f);
      p[2] = static_cast<uint8_t>(std::clamp(c.b, 0.0f, 1.0f) * 255.0f + 0.5f);
    }
  // stb does not create folders, so the parent has to exist before the file is written.
  std::filesystem::create_directories(path.parent_path());
  if (!stbi_write_jpg(path.string().c_str(), w, h, 3, data.data(), 85))
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
}

// Planks are 16 rows high and run along x, eight of them in a 128-pixel picture.
Rgb WoodFloor(int x, int y) {
  int plank = y / 16;
  // Scaling x by 0.25 stretches the grain fourfold along the plank. The offset and the seed both
  // depend on the plank, so the grain does not run on across a seam.
  float grain = Fractal(x * 0.25f + plank * 37.0f, static_cast<float>(y), 6.0f, 3 + plank);
  Rgb base = Mix({0.55f, 0.38f, 0.22f}, {0.72f, 0.52f, 0.32f}, Hash(plank, 0, 7));
  Rgb c = Mix(base, {0.35f, 0.22f, 0.12f}, grain * 0.5f);
  // Darkens the first row of each plank and one butt joint per 128 pixels. The joint moves from
  // plank to plank: plank 1 has it at x = 75, plank 2 at x = 22.
  if (y % 16 == 0 || (x + plank * 53) % 128 == 0) c = Mix(c, {0.2f, 0.13f, 0.07f}, 0.7f);
  return c;
}

Rgb WoodDark(int x, int y) {
  // Scaling y by 0.2 makes the grain five times longer down the picture than across it.
  float grain = Fractal(static_cast<float>(x), y * 0.2f, 5.0f, 11);
  return Mix({0.32f, 0.2f, 0.12f}, {0.18f, 0.11f, 0.06f}, grain);
}

Rgb Fabric(int x, int y) {
  // A checkerboard of 2 × 2 pixel squares, lighter and darker by turns, stands for the threads.
  float weave = ((x / 2 + y / 2) % 2 == 0) ? 0.08f : -0.05f;
  float n = Fractal(static_cast<float>(x), static_cast<float>(y), 12.0f, 21);
  Rgb c = Mix({0.22f, 0.33f, 0.48f}, {0.3f, 0.42f, 0.58f}, n);
  return Rgb{c.r + weave, c.g + weave, c.b + weave};
}

// Paints shelves 32 rows high: a board in the first three rows, then spines seven pixels wide in
// one of five colours.
Rgb Books(int x, int y) {
  int shelf = y / 32;
  if (y % 32 < 3) return Rgb{0.3f, 0.2f, 0.12f};
  // The shift of 17 pixels per shelf keeps the spines of one shelf from lining up with those
  // above.
  int book = (x + shelf * 17) / 7;
  Rgb colors[] = {
      {0.6f, 0.15f, 0.12f}, {0.15f, 0.35f, 0.5f}, {0.8f, 0.7f, 0.3f}, {0.2f, 0.45f, 0.25f}, {0.85f, 0.85f, 0.8f}};
  // When Hash gives exactly 1 the product is 5, one past the end; the modulo brings it back to 0.
  Rgb c = colors[static_cast<int>(Hash(book, shelf, 5) * 5) % 5];
  if ((x + shelf * 17) % 7 == 0) c = Mix(c, {0, 0, 0}, 0.5f);
  // Varies the height of the books by painting backing above them. A hash of 0.5 gives 4, so rows
  // 3 to 6 of the shelf are backing and the spine starts at row 7. It comes last so that it also
  // covers the dark line between spines.
  if (y % 32 < 3 + static_cast<int>(Hash(book, shelf, 9) * 8)) c = {0.25f, 0.17f, 0.1f};
  return c;
}

Rgb Leaves(int x, int y) {
  float n = Fractal(static_cast<float>(x), static_cast<float>(y), 10.0f, 31);
  float spots = Noise(static_cast<float>(x), static_cast<float>(y), 3.0f, 33);
  // The weights 0.7 and 0.3 sum to 1, so the blend stays between the two greens.
  return Mix({0.1f, 0.35f, 0.12f}, {0.35f, 0.6f, 0.2f}, n * 0.7f + spots * 0.3f);
}

Rgb Grass(int x, int y) {
  float n = Fractal(static_cast<float>(x), static_cast<float>(y), 8.0f, 41);
  return Mix({0.2f, 0.42f, 0.15f}, {0.42f, 0.62f, 0.25f}, n);
}

Rgb Sky(int x, int y) {
  float t = static_cast<float>(y) / 128.0f;  // top row first
  Rgb sky = Mix({0.35f, 0.55f, 0.9f}, {0.75f, 0.85f, 0.97f}, t);
  // Only noise above 0.55 makes cloud, and the factor 3 sharpens its edge: 0.7 gives a cover of
  // 0.45. Scaling y by 1.6 flattens the clouds.
  float cloud = std::clamp((Fractal(static_cast<float>(x), y * 1.6f, 40.0f, 51) - 0.55f) * 3.0f, 0.0f, 1.0f);
  return Mix(sky, {1, 1, 1}, cloud * (1.0f - t * 0.5f));
}

Rgb ShoeTexture(int x, int y) {
  // Diagonal stripes with a period of 30 in x + y: 10 pale, then 20 red.
  bool stripe = ((x + y) / 10) % 3 == 0;
  float n = Fractal(static_cast<float>(x), static_cast<float>(y), 4.0f, 61);
  Rgb c = stripe ? Rgb{0.95f, 0.95f, 0.92f} : Rgb{0.8f, 0.15f, 0.12f};
  if ((x % 16 < 2) || (y % 16 < 2)) c = Mix(c, {0.1f, 0.1f, 0.1f}, 0.6f);
  return Mix(c, {0.2f, 0.05f, 0.05f}, n * 0.3f);
}

// The living room's textures.
void Textures(const std::filesystem::path& dir) {
  Write(dir / "textures/wood_floor.jpg", 128, 128, WoodFloor);
  Write(dir / "textures/wood_dark.jpg", 128, 128, WoodDark);
  Write(dir / "textures/fabric.jpg", 128, 128, Fabric);
  Write(dir / "textures/books.jpg", 128, 128, Books);
  Write(dir / "textures/leaves.jpg", 128, 128, Leaves);
  Write(dir / "textures/grass.jpg", 128, 128, Grass);
  // The height has to stay 128, because Sky divides y by that number to get its gradient.
  Write(dir / "textures/sky.jpg", 256, 128, Sky);
  Write(dir / "textures/shoe.jpg", 128, 128, ShoeTexture);
}

// Paints three pictures. Every room calls this with its own folder, so each gets its own copy.
void Posters(const std::filesystem::path& dir) {
  // A crowd: rows of heads and shoulders in many colours.
  Write(dir / "images/crowd.jpg", 256, 192, [](int x, int y) {
    Rgb c = Mix({0.85f, 0.8f, 0.7f}, {0.6f, 0.65f, 0.75f}, y / 192.0f);
    // Rows are painted from the top of the picture down, so the people in front cover those
    // behind.
    for (int row = 0; row < 5; ++row) {
      int cy = 40 + row * 34;
      // Columns run from -1 to 11, past both sides of the picture, so that people are cut off at
      // its edges instead of leaving gaps there.
      for (int col = -1; col < 12; ++col) {
        int cx = col * 24 + (row % 2) * 12 + static_cast<int>(Hash(col, row, 71) * 8);
        float hx = static_cast<float>(x - cx), hy = static_cast<float>(y - cy);
        Rgb shirt = Mix({0.8f, 0.2f, 0.2f}, {0.2f, 0.3f, 0.8f}, Hash(col, row, 72));
        shirt = Mix(shirt, {0.9f, 0.8f, 0.2f}, Hash(col, row, 73) * 0.6f);
        // The head is a disc of radius 8. The shoulders below it widen downwards: 20 pixels under
        // the head's centre they reach 15 to each side.
        if (hx * hx + hy * hy < 64)
          c = Mix({0.85f, 0.65f, 0.5f}, {0.45f, 0.3f, 0.2f}, Hash(col, row, 74));
        else if (hy > 6 && hy < 30 && std::fabs(hx) < 11 + hy * 0.2f)
          c = shirt;
      }
    }
    return c;
  });
  // A white creature on a deep blue ground.
  Write(dir / "images/yeti.jpg", 192, 256, [](int x, int y) {
    Rgb c =
        Mix({0.1f, 0.2f, 0.45f}, {0.2f, 0.4f, 0.7f}, Fractal(static_cast<float>(x), static_cast<float>(y), 30.0f, 81));
    // Body and head are ellipses, each scaled so that a squared length below 1 is inside. The body
    // spans rows 65 to 235 and the head 30 to 94, so they overlap and read as one figure.
    float bx = (x - 96) / 60.0f, by = (y - 150) / 85.0f;
    float hx = (x - 96) / 34.0f, hy = (y - 62) / 32.0f;
    float fur = Noise(static_cast<float>(x), static_cast<float>(y), 2.5f, 82) * 0.15f;
    if (bx * bx + by * by < 1.0f || hx * hx + hy * hy < 1.0f) c = {0.92f - fur, 0.94f - fur, 0.97f - fur};
    // The absolute value mirrors x about the middle, so one test paints both eyes, at x = 84 and
    // 108.
    float ex = std::fabs(x - 96.0f) - 12, ey = y - 58.0f;
    if (ex * ex + ey * ey < 16) c = {0.05f, 0.05f, 0.1f};
    if (std::fabs(x - 96.0f) < 10 && std::fabs(y - 78.0f) < 3) c = {0.5f, 0.1f, 0.15f};
    return c;
  });
  // Mountains under an evening sky.
  Write(dir / "images/mountains.jpg", 256, 160, [](int x, int y) {
    float t = y / 160.0f;
    Rgb c = Mix({0.95f, 0.6f, 0.35f}, {0.35f, 0.3f, 0.55f}, 1.0f - t);
    // The noise is sampled at a fixed y, which gives one ridge height per column. Rows count
    // downwards, so y > ridge1 means below the skyline.
    float ridge1 = 70 + 35 * std::sin(x * 0.03f) + 20 * Fractal(static_cast<float>(x), 0, 25.0f, 91);
    float ridge2 = 100 + 20 * std::sin(x * 0.05f + 1.3f) + 15 * Fractal(static_cast<float>(x), 5, 15.0f, 92);
    if (y > ridge1) c = Mix({0.3f, 0.28f, 0.4f}, {0.2f, 0.18f, 0.3f}, (y - ridge1) / 90.0f);
    // Snow covers the 8 rows under the far ridge. The near ridge is painted after it and hides it
    // wherever the two cross.
    if (y > ridge1 && y < ridge1 + 8) c = Mix(c, {0.95f, 0.95f, 1.0f}, 0.7f);
    if (y > ridge2) c = Mix({0.15f, 0.3f, 0.2f}, {0.08f, 0.15f, 0.1f}, (y - ridge2) / 60.0f);
    return c;
  });
}

// A low-poly shoe along +x (toe at x = 0.14, heel at −0.14), sole on y = 0.
void Shoe(const std::filesystem::path& path) {
  const int sections = 14, around = 12;
  std::vector<float> vx, vy, vz;
  for (int s = 0; s < sections; ++s) {
    float t = static_cast<float>(s) / (sections - 1);
    float x = -0.14f + 0.28f * t;
    // The width swells in the middle, and past t = 0.85 the toe narrows by up to 0.02, from about
    // 0.035 to 0.015 at the tip.
    float halfWidth = 0.035f + 0.015f * std::sin(t * 3.14159f) + (t > 0.85f ? -0.02f * (t - 0.85f) / 0.15f : 0.0f);
    // Both branches give 0.092 at t = 0.6, so the top line has no step; it ends at 0.022 at the
    // toe.
    float height = t < 0.6f ? 0.11f - 0.03f * t : 0.092f - 0.07f * (t - 0.6f) / 0.4f;
    for (int a = 0; a < around; ++a) {
      float ang = 2.0f * 3.14159265f * a / around;
      vx.push_back(x);
      // Shifting the sine to the range 0 to 1 puts the lowest point of each section on the ground;
      // the max catches rounding below zero.
      vy.push_back(std::max(0.0f, (0.5f + 0.5f * std::sin(ang)) * height));
      vz.push_back(std::cos(ang) * halfWidth);
    }
  }
  std::filesystem::create_directories(path.parent_path());
  std::ofstream f(path);
  f << "# A shoe for the living room environment (generated)\n";
  for (size_t i = 0; i < vx.size(); ++i) f << "v " << vx[i] << " " << vy[i] << " " << vz[i] << "\n";
  // Texture coordinates follow the same order as the vertices, one for each, so a single index
  // serves for both in the faces.
  for (int s = 0; s < sections; ++s)
    for (int a = 0; a < around; ++a)
      f << "vt " << static_cast<float>(a) / around << " " << static_cast<float>(s) / (sections - 1) << "\n";
  // OBJ indices start at 1. The modulo closes the ring: point 12 of section 1 gives 13, the same
  // as its point 0.
  auto index = [&](int s, int a) { return s * around + (a % around) + 1; };
  for (int s = 0; s + 1 < sections; ++s)
    for (int a = 0; a < around; ++a) {
      int i0 = index(s, a), i1 = index(s + 1, a), i2 = index(s + 1, a + 1), i3 = index(s, a + 1);
      f << "f " << i0 << "/" << i0 << " " << i3 << "/" << i3 << " " << i2 << "/" << i2 << " " << i1 << "/" << i1
        << "\n";
    }
  // Each end is a fan of ten triangles from point 0 of its ring. The two ends list their points in
  // opposite orders because they face opposite ways.
  for (int a = 1; a + 1 < around; ++a) {
    f << "f " << index(0, 0) << " " << index(0, a) << " " << index(0, a + 1) << "\n";
    int last = sections - 1;
    f << "f " << index(last, 0) << " " << index(last, a + 1) << " " << index(last, a) << "\n";
  }
}

// A surface of revolution about +y: `profile` gives the radius at each height (metres, bottom
// first), `around` segments round; texture u round it, v up it. Closed at the bottom.
void Lathe(const std::filesystem::path& path, const char* comment, const std::vector<std::pair<float, float>>& profile,
           int around) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream f(path);
  f << "# " << comment << " (generated)\n";
  const int rows = static_cast<int>(profile.size());
  for (int r = 0; r < rows; ++r)
    for (int a = 0; a <= around; ++a) {
      float ang = 2.0f * 3.14159265f * a / around;
      f << "v " << std::sin(ang) * profile[r].second << " " << profile[r].first << " "
        << std::cos(ang) * profile[r].second << "\n";
    }
  // v follows the row number, not the height: in a profile of nine rows, row 1 is at 0.125 however
  // high it lies. The division needs a profile of at least two rows.
  for (int r = 0; r < rows; ++r)
    for (int a = 0; a <= around; ++a)
      f << "vt " << static_cast<float>(a) / around << " " << static_cast<float>(r) / (rows - 1) << "\n";
  // The centre of the base comes after the whole grid in both lists, so its position and its
  // texture coordinate share one index.
  f << "v 0 " << profile[0].first << " 0\nvt 0.5 0\n";
  auto index = [&](int r, int a) { return r * (around + 1) + a + 1; };
  for (int r = 0; r + 1 < rows; ++r)
    for (int a = 0; a < around; ++a) {
      // Going round first and then up makes the faces point outwards. Where the radius is 0, as in
      // the top row of the fruit bowl, two corners meet and the quad becomes a triangle.
      int i0 = index(r, a), i1 = index(r, a + 1), i2 = index(r + 1, a + 1), i3 = index(r + 1, a);
      f << "f " << i0 << "/" << i0 << " " << i1 << "/" << i1 << " " << i2 << "/" << i2 << " " << i3 << "/" << i3
        << "\n";
    }
  // For nine rows and 16 segments this is 9 * 17 + 1 = 154, the entry just after the grid.
  const int centre = rows * (around + 1) + 1;
  // a + 1 comes before a so that the base faces down. The top gets no such fan: a profile that
  // does not end at radius 0 stays open.
  for (int a = 0; a < around; ++a)
    f << "f " << centre << "/" << centre << " " << index(0, a + 1) << "/" << index(0, a + 1) << " " << index(0, a)
      << "/" << index(0, a) << "\n";
}

// A sky dome of radius 1 round the origin, seen from inside: u round the horizon, v from 0 at
// the horizon (a little below it) to 1 at the zenith.
void SkyDome(const std::filesystem::path& path) {
  const int around = 48, rings = 12;
  std::filesystem::create_directories(path.parent_path());
  std::ofstream f(path);
  f << "# A sky dome, seen from inside (generated)\n";
  for (int r = 0; r <= rings; ++r) {
    // Elevation runs from -0.08 radians, just under the horizon, to a quarter turn at the zenith,
    // in equal steps.
    float elevation = -0.08f + (3.14159265f / 2 + 0.08f) * r / rings;
    for (int a = 0; a <= around; ++a) {
      float ang = 2.0f * 3.14159265f * a / around;
      f << "v " << std::sin(ang) * std::cos(elevation) << " " << std::sin(elevation) << " "
        << std::cos(ang) * std::cos(elevation) << "\n";
    }
  }
  // u runs from 0 to 3, so the picture repeats three times round the horizon and the sampler has
  // to wrap it.
  for (int r = 0; r <= rings; ++r)
    for (int a = 0; a <= around; ++a) f << "vt " << 3.0f * a / around << " " << static_cast<float>(r) / rings << "\n";
  auto index = [&](int r, int a) { return r * (around + 1) + a + 1; };
  for (int r = 0; r < rings; ++r)
    for (int a = 0; a < around; ++a) {
      // The corners are listed in the opposite order to Lathe's, which turns the faces inwards,
      // towards a viewer in the dome.
      int i0 = index(r, a), i1 = index(r, a + 1), i2 = index(r + 1, a + 1), i3 = index(r + 1, a);
      f << "f " << i0 << "/" << i0 << " " << i3 << "/" << i3 << " " << i2 << "/" << i2 << " " << i1 << "/" << i1
        << "\n";
    }
}

// Square tiles of `tile` pixels with grout lines, each tile's colour drawn between two colours.
Rgb Tiles(int x, int y, int tile, Rgb a, Rgb b, Rgb grout, int seed) {
  int tx = x / tile, ty = y / tile;
  // Grout takes the first two rows and columns of each tile, so neighbours share one line and do
  // not draw two.
  if (x % tile < 2 || y % tile < 2) return grout;
  Rgb c = Mix(a, b, Hash(tx, ty, seed));
  float speck = Noise(static_cast<float>(x), static_cast<float>(y), 2.0f, seed + 1);
  float cloud = Fractal(static_cast<float>(x), static_cast<float>(y), 24.0f, seed + 2);
  // Cloud darkens the tile a little: at 0.5 the blend is 0.3 of the way to 80 percent, so 6
  // percent darker. Only noise peaks above 0.93 add a pale speck.
  return Mix(Mix(c, {c.r * 0.8f, c.g * 0.8f, c.b * 0.8f}, cloud * 0.6f), {1, 1, 1}, speck > 0.93f ? 0.3f : 0.0f);
}

// Rectangles of w × h pixels laid in running bond (each row shifted by half), with mortar.
Rgb Bond(int x, int y, int w, int h, Rgb a, Rgb b, Rgb mortar, int seed) {
  int row = y / h;
  // Odd rows shift by half a width, and both the column and the vertical joints are taken from the
  // shifted x. With w = 64 and h = 32, the pixel (40, 40) is in row 1 at sx = 72, so in column 1.
  int sx = x + (row % 2) * (w / 2);
  int col = sx / w;
  if (y % h < 2 || sx % w < 2) return mortar;
  Rgb c = Mix(a, b, Hash(col, row, seed));
  return Mix(c, {c.r * 0.75f, c.g * 0.75f, c.b * 0.75f},
             Fractal(static_cast<float>(x), static_cast<float>(y), 6.0f, seed + 1) * 0.5f);
}

void SkyDomeTexture(const std::filesystem::path& path) {
  Write(path, 256, 128, [](int x, int y) {
    // Dividing by 127 and not 128 makes the bottom row exactly 0.
    float t = 1.0f - static_cast<float>(y) / 127.0f;  // 0 at the horizon (bottom row), 1 at the zenith
    // The square root brings the blue in quickly above the horizon: a quarter of the way up, the
    // blend is already half done. The max keeps its argument from going negative.
    Rgb sky = Mix({0.8f, 0.87f, 0.95f}, {0.28f, 0.5f, 0.88f}, std::sqrt(std::max(0.0f, t)));
    // The comparison counts as 0 or 1, so the four lowest rows, 124 to 127, get no cloud.
    float cloud =
        std::clamp((Fractal(static_cast<float>(x), y * 2.2f, 36.0f, 57) - 0.52f) * 3.0f, 0.0f, 1.0f) * (t > 0.03f);
    return Mix(sky, {0.98f, 0.98f, 1.0f}, cloud * 0.85f);
  });
}

void Kitchen(const std::filesystem::path& dir) {
  Posters(dir);
  Write(dir / "textures/wood_dark.jpg", 128, 128, WoodDark);
  Write(dir / "textures/leaves.jpg", 128, 128, Leaves);
  Write(dir / "textures/grass.jpg", 128, 128, Grass);
  Write(dir / "textures/sky.jpg", 256, 128, Sky);
  // Beige stone tiles of 40 cm, four to the picture.
  Write(dir / "textures/floor_tiles.jpg", 256, 256, [](int x, int y) {
    // 64 divides 256 evenly, so the grout lines keep their spacing where the picture repeats.
    return Tiles(x, y, 64, {0.78f, 0.72f, 0.62f}, {0.7f, 0.63f, 0.52f}, {0.55f, 0.52f, 0.48f}, 101);
  });
  // White subway tiles in running bond.
  Write(dir / "textures/backsplash.jpg", 256, 256, [](int x, int y) {
    // The picture holds eight rows, an even number, so the half shift still alternates when it
    // repeats upwards.
    return Bond(x, y, 64, 32, {0.93f, 0.93f, 0.9f}, {0.86f, 0.88f, 0.86f}, {0.62f, 0.62f, 0.6f}, 111);
  });
  // One painted cabinet door: a sage panel in a raised frame, a steel handle near the top.
  Write(dir / "textures/cabinet.jpg", 128, 128, [](int x, int y) {
    Rgb paint{0.56f, 0.64f, 0.55f};
    float n = Fractal(static_cast<float>(x), static_cast<float>(y), 20.0f, 121) * 0.06f;
    Rgb c{paint.r + n, paint.g + n, paint.b + n};
    if (x < 3 || y < 3 || x > 124 || y > 124) return Rgb{0.25f, 0.28f, 0.24f};  // the gap between doors
    bool frame = x < 16 || x > 111 || y < 16 || y > 111;
    // A light edge at the top and left and a dark one at the bottom and right make the panel look
    // lit from the upper left.
    bool bevel = (x >= 16 && x < 19) || (y >= 16 && y < 19);
    bool shadow = (x > 108 && x <= 111) || (y > 108 && y <= 111);
    if (!frame && bevel) c = Mix(c, {1, 1, 1}, 0.35f);
    if (!frame && shadow) c = Mix(c, {0, 0, 0}, 0.3f);
    // The handle is painted last because it lies across the panel, on rows 23 to 26.
    if (y > 22 && y < 27 && x > 44 && x < 84) c = {0.78f, 0.79f, 0.8f};
    return c;
  });
  // Dark speckled granite.
  Write(dir / "textures/granite.jpg", 128, 128, [](int x, int y) {
    float n = Fractal(static_cast<float>(x), static_cast<float>(y), 5.0f, 131);
    // Hash is drawn per pixel with no smoothing, so about one pixel in ten becomes a sharp fleck.
    float speck = Hash(x, y, 132);
    Rgb c = Mix({0.16f, 0.15f, 0.15f}, {0.3f, 0.28f, 0.27f}, n);
    if (speck > 0.9f) c = Mix(c, {0.75f, 0.72f, 0.68f}, 0.6f);
    return c;
  });
  // Brushed steel, streaked along x.
  Write(dir / "textures/steel.jpg", 128, 128, [](int x, int y) {
    // Scaling x by 0.05 makes a streak cell 30 pixels long but only 1.5 rows high.
    float streak = Noise(x * 0.05f, static_cast<float>(y), 1.5f, 141);
    float n = Fractal(static_cast<float>(x), static_cast<float>(y), 30.0f, 142);
    float v = 0.68f + 0.1f * streak + 0.08f * n;
    return Rgb{v, v + 0.01f, v + 0.03f};
  });
  // An oven front: a dark glass window in a steel door, a control strip with four knobs.
  Write(dir / "textures/oven.jpg", 128, 128, [](int x, int y) {
    float v = 0.66f + 0.08f * Noise(x * 0.05f, static_cast<float>(y), 1.5f, 151);
    Rgb c{v, v + 0.01f, v + 0.03f};
    if (y < 20) {
      c = {0.2f, 0.2f, 0.21f};
      for (int k = 0; k < 4; ++k) {
        // The knobs are centred at x = 22, 50, 78 and 106, each a disc of radius about 5.5.
        float dx = x - (22.0f + k * 28.0f), dy = y - 10.0f;
        if (dx * dx + dy * dy < 30) c = {0.75f, 0.75f, 0.76f};
      }
    } else if (x > 14 && x < 114 && y > 40 && y < 112) {
      // The gradient runs along the diagonal, so the glass is darkest at the lower left and
      // brightest at the upper right.
      c = Mix({0.05f, 0.05f, 0.07f}, {0.22f, 0.22f, 0.25f}, std::clamp((x - y + 40) / 120.0f, 0.0f, 1.0f));
    }
    // The handle lies on the steel between the control strip and the window, on rows 27 to 30.
    if (y > 26 && y < 31 && x > 20 && x < 108) c = {0.85f, 0.85f, 0.86f};
    return c;
  });
  // A hob: black glass with four burner rings.
  Write(dir / "textures/hob.jpg", 128, 128, [](int x, int y) {
    Rgb c{0.07f, 0.07f, 0.08f};
    const float cx[] = {34, 94, 34, 94}, cy[] = {34, 34, 94, 94}, r[] = {20, 16, 16, 22};
    for (int k = 0; k < 4; ++k) {
      float d = std::sqrt((x - cx[k]) * (x - cx[k]) + (y - cy[k]) * (y - cy[k]));
      // Each burner gets two rings, the inner at 0.55 of the radius: for the first they lie at 20
      // and 11 pixels.
      if (std::fabs(d - r[k]) < 1.5f || std::fabs(d - r[k] * 0.55f) < 1.0f) c = {0.45f, 0.45f, 0.47f};
    }
    return c;
  });
  // Blue and white glazed china.
  Write(dir / "textures/china.jpg", 128, 128, [](int x, int y) {
    Rgb white{0.93f, 0.93f, 0.95f}, blue{0.12f, 0.24f, 0.6f};
    float band = std::sin(y * 0.35f) * 0.5f + 0.5f;
    float flower = std::sin(x * 0.4f) * std::sin(y * 0.4f);
    Rgb c = white;
    // The order decides which wins where patterns overlap: the solid stripe first, then the
    // flowers, then the paler lines.
    if (y % 32 < 4)
      c = blue;
    else if (flower > 0.55f)
      c = Mix(white, blue, 0.85f);
    else if (band > 0.92f)
      c = Mix(white, blue, 0.5f);
    return Mix(c, {0.6f, 0.6f, 0.7f}, Noise(static_cast<float>(x), static_cast<float>(y), 3.0f, 161) * 0.15f);
  });
  // A fruit bowl's fruit: apples, oranges and lemons.
  Write(dir / "textures/fruit.jpg", 128, 128, [](int x, int y) {
    Rgb colours[] = {{0.75f, 0.12f, 0.1f}, {0.95f, 0.55f, 0.1f}, {0.92f, 0.85f, 0.25f}, {0.45f, 0.7f, 0.2f}};
    // A row holds seven cells of 21 pixels, the last one cut short, so multiplying by 7 gives
    // every cell its own number.
    int cell = (x / 21) + (y / 21) * 7;
    Rgb c = colours[static_cast<int>(Hash(cell, 0, 171) * 4) % 4];
    float dx = x % 21 - 10.5f, dy = y % 21 - 10.5f;
    // Shade falls towards the corners, where it drops slightly below zero: 1 - 220.5 / 200 is
    // about -0.1. Write clamps that to black, which separates the fruits.
    float shade = 1.0f - (dx * dx + dy * dy) / 200.0f;
    if (dx * dx + dy * dy < 3) c = {0.95f, 0.95f, 0.9f};
    return Rgb{c.r * shade, c.g * shade, c.b * shade};
  });
  Lathe(dir / "meshes/fruit_bowl.obj", "A fruit bowl heaped with fruit, for the kitchen",
        {{0.0f, 0.05f},
         {0.02f, 0.07f},
         {0.05f, 0.13f},
         {0.09f, 0.15f},
         {0.11f, 0.155f},
         {0.14f, 0.12f},
         {0.17f, 0.08f},
         {0.19f, 0.03f},
         {0.195f, 0.0f}},
        16);
}

void Office(const std::filesystem::path& dir) {
  Posters(dir);
  Write(dir / "textures/books.jpg", 128, 128, Books);
  Write(dir / "textures/leaves.jpg", 128, 128, Leaves);
  Write(dir / "textures/grass.jpg", 128, 128, Grass);
  Write(dir / "textures/sky.jpg", 256, 128, Sky);
  // Grey-blue carpet tiles of 50 cm, the pile turned a quarter on every other tile.
  Write(dir / "textures/carpet.jpg", 256, 256, [](int x, int y) {
    int tx = x / 128, ty = y / 128;
    bool turned = (tx + ty) % 2 == 1;
    // Swapping the two scales turns the fibres: stretched along x on turned tiles, along y on the
    // others.
    float fibre = turned ? Noise(x * 0.3f, y * 1.5f, 1.0f, 201) : Noise(x * 1.5f, y * 0.3f, 1.0f, 201);
    float n = Fractal(static_cast<float>(x), static_cast<float>(y), 16.0f, 202);
    Rgb c = Mix({0.3f, 0.34f, 0.4f}, {0.4f, 0.44f, 0.5f}, n * 0.6f + fibre * 0.4f);
    if (turned) c = Mix(c, {0.25f, 0.28f, 0.33f}, 0.15f);
    if (x % 128 == 0 || y % 128 == 0) c = Mix(c, {0.15f, 0.16f, 0.2f}, 0.5f);
    return c;
  });
  // Light beech laminate.
  Write(dir / "textures/beech.jpg", 128, 128, [](int x, int y) {
    float grain = Fractal(x * 0.15f, static_cast<float>(y), 4.0f, 211);
    return Mix({0.84f, 0.7f, 0.52f}, {0.72f, 0.56f, 0.38f}, grain * 0.7f);
  });
  // Charcoal office-chair fabric.
  Write(dir / "textures/chair_fabric.jpg", 128, 128, [](int x, int y) {
    float weave = ((x / 2 + y / 2) % 2 == 0) ? 0.04f : -0.03f;
    float n = Fractal(static_cast<float>(x), static_cast<float>(y), 10.0f, 221);
    Rgb c = Mix({0.16f, 0.17f, 0.2f}, {0.24f, 0.25f, 0.29f}, n);
    return Rgb{c.r + weave, c.g + weave, c.b + weave};
  });
  // Acoustic ceiling tiles of 60 cm.
  Write(dir / "textures/ceiling_tiles.jpg", 128, 128, [](int x, int y) {
    if (x % 64 < 2 || y % 64 < 2) return Rgb{0.7f, 0.7f, 0.68f};
    // About 15 percent of the pixels become pits, picked one by one without smoothing.
    float pits = Hash(x, y, 231) > 0.85f ? -0.08f : 0.0f;
    float v = 0.9f + pits + 0.03f * Noise(static_cast<float>(x), static_cast<float>(y), 8.0f, 232);
    return Rgb{v, v, v - 0.02f};
  });
  // A whiteboard after a lesson: a plotted curve, a diagram and lines of writing in three inks.
  Write(dir / "textures/whiteboard.jpg", 512, 256, [](int x, int y) {
    Rgb c = Mix({0.96f, 0.97f, 0.97f}, {0.86f, 0.88f, 0.9f},
                Fractal(static_cast<float>(x), static_cast<float>(y), 60.0f, 241) * 0.5f);
    if (x < 6 || y < 6 || x > 505 || y > 249) return Rgb{0.72f, 0.74f, 0.76f};  // the aluminium frame
    const Rgb blue{0.1f, 0.2f, 0.6f}, red{0.75f, 0.12f, 0.1f}, black{0.1f, 0.1f, 0.12f};
    // Axes and a curve on the left.
    if ((x == 40 || x == 41) && y > 30 && y < 200) c = black;
    if ((y == 199 || y == 200) && x > 40 && x < 230) c = black;
    // A bell curve upside down in rows, since y counts downwards: its peak is at row 45 for x =
    // 130, it passes row 140 at x = 175 and flattens out towards row 195.
    float curve = 195 - 150 * std::exp(-std::pow((x - 130) / 45.0f, 2.0f));
    if (x > 42 && x < 228 && std::fabs(y - curve) < 1.6f) c = red;
    // Boxes joined by arrows in the middle.
    for (int k = 0; k < 3; ++k) {
      // The boxes start at x = 270, 340 and 410, with the middle one 60 rows lower.
      int bx = 270 + k * 70, by = 50 + (k % 2) * 60;
      bool edge = (x >= bx && x <= bx + 50 && (y == by || y == by + 1 || y == by + 30 || y == by + 31)) ||
                  (y >= by && y <= by + 30 && (x == bx || x == bx + 1 || x == bx + 50 || x == bx + 51));
      if (edge) c = blue;
      if (k < 2 && std::fabs(y - (by + 15 + (x - bx - 50) * ((k % 2) ? -3.0f : 3.0f) / 10.0f)) < 1.2f && x > bx + 51 &&
          x < bx + 70)
        c = blue;
    }
    // Lines of writing at the bottom right.
    for (int line = 0; line < 4; ++line) {
      int ly = 160 + line * 18;
      // Each line is 8 rows high and ends 30 pixels before the one above it.
      if (y >= ly && y < ly + 8 && x > 270 && x < 480 - line * 30) {
        // This noise does not change with y inside a line, so the gaps between words run through
        // its full height; the sine below cuts the rest into slanted strokes.
        float word = Noise(x * 0.25f, static_cast<float>(line), 1.0f, 242 + line);
        float stroke = std::sin(x * 1.3f + y * 0.7f);
        if (word > 0.35f && stroke > 0.3f) c = line % 2 ? black : blue;
      }
    }
    return c;
  });
  // A cork noticeboard with pinned sheets.
  Write(dir / "textures/noticeboard.jpg", 256, 128, [](int x, int y) {
    float n = Fractal(static_cast<float>(x), static_cast<float>(y), 3.0f, 251);
    Rgb c = Mix({0.62f, 0.45f, 0.28f}, {0.5f, 0.35f, 0.2f}, n);
    if (x < 5 || y < 5 || x > 250 || y > 122) return Rgb{0.35f, 0.24f, 0.14f};
    for (int k = 0; k < 6; ++k) {
      // Sheets never overlap: one starts at most 10 pixels late and is 30 wide, so it ends by 54 +
      // 40k, the earliest start of the next.
      int px = 14 + k * 40 + static_cast<int>(Hash(k, 0, 252) * 10), py = 14 + static_cast<int>(Hash(k, 1, 252) * 30);
      int pw = 30, ph = 40 + static_cast<int>(Hash(k, 2, 252) * 30);
      if (x >= px && x < px + pw && y >= py && y < py + ph) {
        c = Hash(k, 3, 252) > 0.6f ? Rgb{0.95f, 0.9f, 0.55f} : Rgb{0.95f, 0.95f, 0.93f};
        // Every sixth row holds writing, and the hash of the row shortens it by up to 12 pixels
        // for a ragged right edge.
        if ((y - py) % 6 == 3 && x > px + 3 && x < px + pw - 3 - static_cast<int>(Hash(k, y, 253) * 12))
          c = {0.3f, 0.3f, 0.35f};
        // The pin comes after the sheet and its writing so that it lies on top of both.
        if ((x - px - pw / 2) * (x - px - pw / 2) + (y - py - 3) * (y - py - 3) < 5) c = {0.85f, 0.1f, 0.1f};
      }
    }
    return c;
  });
  // A globe: blue seas, green and brown land, lines of latitude and longitude.
  Write(dir / "textures/globe.jpg", 256, 128, [](int x, int y) {
    float land = Fractal(static_cast<float>(x), static_cast<float>(y), 22.0f, 261);
    // Noise above 0.55 is land. The blend then runs from green towards brown: 0.7 gives 0.6, and
    // higher peaks go past the brown.
    Rgb c = land > 0.55f ? Mix({0.3f, 0.55f, 0.25f}, {0.6f, 0.5f, 0.3f}, (land - 0.55f) * 4.0f)
                         : Mix({0.1f, 0.3f, 0.65f}, {0.2f, 0.45f, 0.8f}, land);
    if (y < 10 || y > 118) c = {0.92f, 0.94f, 0.96f};
    // The grid is painted after the ice caps, so its lines cross them too.
    if (x % 32 == 0 || y % 21 == 0) c = Mix(c, {0.9f, 0.85f, 0.6f}, 0.6f);
    return c;
  });
}

void Courtyard(const std::filesystem::path& dir) {
  Posters(dir);
  Write(dir / "textures/wood_dark.jpg", 128, 128, WoodDark);
  Write(dir / "textures/leaves.jpg", 128, 128, Leaves);
  Write(dir / "textures/grass.jpg", 128, 128, Grass);
  SkyDomeTexture(dir / "textures/sky_dome.jpg");
  SkyDome(dir / "meshes/sky_dome.obj");
  // Grey stone slabs of 60 × 40 cm in running bond, two metres of them a picture.
  Write(dir / "textures/paving.jpg", 256, 256, [](int x, int y) {
    // At 128 pixels to the metre, 60 cm is 76.8 pixels and 40 cm is 51.2, rounded to 77 and 51.
    Rgb c = Bond(x, y, 77, 51, {0.62f, 0.6f, 0.56f}, {0.5f, 0.49f, 0.46f}, {0.36f, 0.35f, 0.33f}, 301);
    float stain = Fractal(static_cast<float>(x), static_cast<float>(y), 50.0f, 302);
    // Green is darkened less than red and blue, which gives the stains a faint green tint.
    return Mix(c, {c.r * 0.8f, c.g * 0.82f, c.b * 0.8f}, stain * 0.5f);
  });
  Write(dir / "textures/brick.jpg", 128, 128, [](int x, int y) {
    return Bond(x, y, 32, 12, {0.58f, 0.27f, 0.18f}, {0.45f, 0.22f, 0.16f}, {0.72f, 0.7f, 0.64f}, 311);
  });
  // One bay of the upper floors, 3 m wide and 3 m high: brick round a sash window with a stone
  // sill and lintel, the panes reflecting the sky.
  Write(dir / "textures/facade.jpg", 256, 256, [](int x, int y) {
    Rgb c = Bond(x, y, 32, 12, {0.6f, 0.3f, 0.2f}, {0.47f, 0.23f, 0.17f}, {0.74f, 0.72f, 0.66f}, 321);
    // With 256 pixels for 3 m, the opening is about 1.2 m wide and 1.85 m high.
    const int left = 78, right = 178, top = 48, bottom = 206;
    if (x >= left - 6 && x <= right + 6 && y >= top - 14 && y < top) c = {0.84f, 0.8f, 0.72f};          // lintel
    if (x >= left - 10 && x <= right + 10 && y > bottom && y <= bottom + 10) c = {0.84f, 0.8f, 0.72f};  // sill
    if (x >= left && x <= right && y >= top && y <= bottom) {
      // Besides the outer border, the bars at x = 128 and y = 127 lie on the middle of the opening
      // and split it into four panes. They have to move if its bounds change.
      bool frame = x < left + 6 || x > right - 6 || y < top + 6 || y > bottom - 6 || std::abs(x - 128) < 3 ||
                   std::abs(y - 127) < 4;
      float t = static_cast<float>(y - top) / (bottom - top);
      Rgb glass = Mix({0.55f, 0.66f, 0.78f}, {0.18f, 0.22f, 0.3f}, t);
      // A slanted gleam centred on x = 60 + 0.6 y: at row 100 it is strongest at x = 120 and is
      // gone 12 pixels to either side.
      glass =
          Mix(glass, {0.85f, 0.9f, 0.95f}, std::clamp(0.4f - std::fabs((x - y * 0.6f) - 60.0f) / 30.0f, 0.0f, 0.4f));
      c = frame ? Rgb{0.92f, 0.92f, 0.9f} : glass;
    }
    return c;
  });
  // One bay of the ground floor: a shop window on a painted stall riser, a fascia above.
  Write(dir / "textures/shopfront.jpg", 256, 256, [](int x, int y) {
    Rgb paint{0.15f, 0.28f, 0.26f};
    Rgb c = Mix(paint, {0.1f, 0.2f, 0.19f}, Noise(static_cast<float>(x), static_cast<float>(y), 12.0f, 331) * 0.4f);
    if (y < 40) {
      c = {0.12f, 0.22f, 0.2f};
      // The sine cuts strokes about seven pixels apart, and the modulo drops every third block of
      // 14 pixels, which leaves gaps between words.
      if (y > 14 && y < 28 && x > 40 && x < 216 && std::sin(x * 0.9f) > -0.2f && (x / 14) % 3 != 2)
        c = {0.9f, 0.8f, 0.45f};  // lettering
    } else if (x > 16 && x < 240 && y > 52 && y < 200) {
      float t = static_cast<float>(y - 52) / 148.0f;
      c = Mix({0.42f, 0.5f, 0.58f}, {0.12f, 0.14f, 0.17f}, t);
      if (std::abs(x - 128) < 3) c = paint;
      if (y > 150 && y < 200 && ((x / 20) % 2 == 0)) c = Mix(c, {0.7f, 0.55f, 0.35f}, 0.5f);  // goods inside
    }
    if (y >= 200 && y < 206) c = {0.8f, 0.78f, 0.72f};
    return c;
  });
  // A wooden door with four panels.
  Write(dir / "textures/door.jpg", 128, 256, [](int x, int y) {
    Rgb c = Mix({0.3f, 0.12f, 0.1f}, {0.22f, 0.08f, 0.07f}, Fractal(x * 0.3f, static_cast<float>(y), 6.0f, 341));
    bool panel = (x > 16 && x < 58) || (x > 70 && x < 112);
    bool rows = (y > 20 && y < 110) || (y > 130 && y < 236);
    // Two column ranges crossed with two row ranges give the four panels.
    if (panel && rows) c = Mix(c, {0, 0, 0}, 0.15f);
    if (x > 96 && x < 104 && y > 118 && y < 126) c = {0.8f, 0.7f, 0.3f};
    return c;
  });
  Write(dir / "textures/bark.jpg", 64, 128, [](int x, int y) {
    // The noise cells come out 2 pixels wide and about 13 high, so the bark is furrowed from top
    // to bottom.
    float n = Fractal(x * 2.0f, y * 0.3f, 4.0f, 351);
    return Mix({0.35f, 0.27f, 0.2f}, {0.18f, 0.14f, 0.1f}, n);
  });
  // A mosaic of glazed tiles for the planter urn.
  Write(dir / "textures/mosaic.jpg", 128, 128, [](int x, int y) {
    Rgb colours[] = {{0.1f, 0.35f, 0.6f}, {0.9f, 0.85f, 0.7f}, {0.75f, 0.3f, 0.15f}, {0.2f, 0.5f, 0.45f}};
    if (x % 8 == 0 || y % 8 == 0) return Rgb{0.8f, 0.78f, 0.72f};
    // 16 tiles fit in a row of 128 pixels, so this numbers each tile uniquely and all its pixels
    // get one colour.
    int cell = x / 8 + (y / 8) * 16;
    float ring = std::sin(y * 0.2f) * 0.5f + 0.5f;
    // The ring depends on y alone, so colours gather in horizontal bands while the hash scatters
    // them. The weights sum to 1, so the product can reach 4 at most, which the modulo wraps to 0.
    return colours[static_cast<int>((Hash(cell, 0, 361) * 0.6f + ring * 0.4f) * 4) % 4];
  });
  Lathe(dir / "meshes/urn.obj", "A planter urn for the courtyard",
        {{0.0f, 0.18f},
         {0.08f, 0.2f},
         {0.12f, 0.14f},
         {0.2f, 0.16f},
         {0.35f, 0.24f},
         {0.5f, 0.28f},
         {0.62f, 0.27f},
         {0.7f, 0.3f},
         {0.74f, 0.3f}},
        20);
}
}  // namespace

int main(int argc, char** argv) {
  // Exactly one argument is needed; without it nothing is written and the exit code is 2.
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s ASSETS_ENVIRONMENTS_DIR\n", argv[0]);
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  const std::filesystem::path living = dir / "living_room";
  // The living room has no function of its own: its textures, posters and shoe are written here
  // one by one, while the other rooms bundle theirs.
  Textures(living);
  Posters(living);
  Shoe(living / "meshes/shoe.obj");
  Kitchen(dir / "kitchen");
  Office(dir / "office");
  Courtyard(dir / "courtyard");
  return 0;
}
