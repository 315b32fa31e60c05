// Writes the pictures and the shoe mesh of the default living room environment into
// assets/environments/ (textures/, images/, meshes/). Deterministic: the same files every run.
// Usage: torv_make_living_room_assets ASSETS_ENVIRONMENTS_DIR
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

struct Rgb {
  float r, g, b;
};

// A pseudo-random value from 0 to 1: the low 24 bits of the mix over their maximum. Unsigned
// arithmetic lets negative coordinates wrap, and equal arguments give equal results, so no state
// is kept between pixels.
float Hash(int x, int y, int seed) {
  uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u + seed * 2147483647u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return static_cast<float>((h ^ (h >> 16)) & 0xFFFFFF) / static_cast<float>(0xFFFFFF);
}

// Smooth value noise in [0, 1] with the given cell size in pixels.
float Noise(float x, float y, float cell, int seed) {
  float fx = x / cell, fy = y / cell;
  // Floor, unlike a plain cast, keeps negative coordinates in their own cell, so tx and ty stay at
  // 0 or above.
  int ix = static_cast<int>(std::floor(fx)), iy = static_cast<int>(std::floor(fy));
  float tx = fx - ix, ty = fy - iy;
  // Smoothstep flattens the slope at cell borders, which hides the grid: 0.25 becomes 0.0625 *
  // 2.5, about 0.156, while 0.5 stays 0.5.
  tx = tx * tx * (3 - 2 * tx);
  ty = ty * ty * (3 - 2 * ty);
  float a = Hash(ix, iy, seed), b = Hash(ix + 1, iy, seed), c = Hash(ix, iy + 1, seed), d = Hash(ix + 1, iy + 1, seed);
  return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

// Three layers, the cell size halving from one to the next. The weights add up to 1, so the sum
// stays in 0 to 1.
float Fractal(float x, float y, float cell, int seed) {
  return 0.5f * Noise(x, y, cell, seed) + 0.3f * Noise(x, y, cell / 2, seed + 1) +
         0.2f * Noise(x, y, cell / 4, seed + 2);
}

// t is not clamped: 0 gives a, 1 gives b and larger values run on past b, as in the lowest rows of
// the mountains picture.
Rgb Mix(Rgb a, Rgb b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

void Write(const std::filesystem::path& path, int w, int h, const std::function<Rgb(int, int)>& pixel) {
  std::vector<uint8_t> data(static_cast<size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      Rgb c = pixel(x, y);
      uint8_t* p = &data[(static_cast<size_t>(y) * w + x) * 3];
      // Clamping keeps the cast in a byte's range and the added 0.5 rounds to nearest: 0.5 gives
      // 127.5 + 0.5, stored as 128.
      p[0] = static_cast<uint8_t>(std::clamp(c.r, 0.0f, 1.0f) * 255.0f + 0.5f);
      p[1] = static_cast<uint8_t>(std::clamp(c.g, 0.0f, 1.0f) * 255.0f + 0.5f);
      p[2] = static_cast<uint8_t>(std::clamp(c.b, 0.0f, 1.0f) * 255.0f + 0.5f);
    }
  std::filesystem::create_directories(path.parent_path());
  if (!stbi_write_jpg(path.string().c_str(), w, h, 3, data.data(), 85))
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
}

void Textures(const std::filesystem::path& dir) {
  Write(dir / "textures/wood_floor.jpg", 128, 128, [](int x, int y) {
    int plank = y / 16;
    // Scaling x by 0.25 stretches the grain along the plank; the offset and seed per plank stop it
    // from running on into the next.
    float grain = Fractal(x * 0.25f + plank * 37.0f, static_cast<float>(y), 6.0f, 3 + plank);
    Rgb base = Mix({0.55f, 0.38f, 0.22f}, {0.72f, 0.52f, 0.32f}, Hash(plank, 0, 7));
    Rgb c = Mix(base, {0.35f, 0.22f, 0.12f}, grain * 0.5f);
    // A dark row between planks and one end joint in each, staggered by 53 pixels: at x = 0 in
    // plank 0, x = 75 in plank 1.
    if (y % 16 == 0 || (x + plank * 53) % 128 == 0) c = Mix(c, {0.2f, 0.13f, 0.07f}, 0.7f);
    return c;
  });
  Write(dir / "textures/wood_dark.jpg", 128, 128, [](int x, int y) {
    float grain = Fractal(static_cast<float>(x), y * 0.2f, 5.0f, 11);
    return Mix({0.32f, 0.2f, 0.12f}, {0.18f, 0.11f, 0.06f}, grain);
  });
  Write(dir / "textures/fabric.jpg", 128, 128, [](int x, int y) {
    float weave = ((x / 2 + y / 2) % 2 == 0) ? 0.08f : -0.05f;
    float n = Fractal(static_cast<float>(x), static_cast<float>(y), 12.0f, 21);
    Rgb c = Mix({0.22f, 0.33f, 0.48f}, {0.3f, 0.42f, 0.58f}, n);
    return Rgb{c.r + weave, c.g + weave, c.b + weave};
  });
  Write(dir / "textures/books.jpg", 128, 128, [](int x, int y) {
    int shelf = y / 32;
    if (y % 32 < 3) return Rgb{0.3f, 0.2f, 0.12f};
    // Spines are 7 pixels wide; the shift of 17 per shelf keeps their edges from lining up between
    // neighbouring shelves.
    int book = (x + shelf * 17) / 7;
    Rgb colors[] = {
        {0.6f, 0.15f, 0.12f}, {0.15f, 0.35f, 0.5f}, {0.8f, 0.7f, 0.3f}, {0.2f, 0.45f, 0.25f}, {0.85f, 0.85f, 0.8f}};
    // Hash can reach 1, which gives index 5; the remainder brings it back to 0, inside the array.
    Rgb c = colors[static_cast<int>(Hash(book, shelf, 5) * 5) % 5];
    if ((x + shelf * 17) % 7 == 0) c = Mix(c, {0, 0, 0}, 0.5f);
    // Drawn last so it covers the spines: up to 8 rows above a book show the dark back, which
    // varies the book heights.
    if (y % 32 < 3 + static_cast<int>(Hash(book, shelf, 9) * 8)) c = {0.25f, 0.17f, 0.1f};
    return c;
  });
  Write(dir / "textures/leaves.jpg", 128, 128, [](int x, int y) {
    float n = Fractal(static_cast<float>(x), static_cast<float>(y), 10.0f, 31);
    float spots = Noise(static_cast<float>(x), static_cast<float>(y), 3.0f, 33);
    return Mix({0.1f, 0.35f, 0.12f}, {0.35f, 0.6f, 0.2f}, n * 0.7f + spots * 0.3f);
  });
  Write(dir / "textures/grass.jpg", 128, 128, [](int x, int y) {
    float n = Fractal(static_cast<float>(x), static_cast<float>(y), 8.0f, 41);
    return Mix({0.2f, 0.42f, 0.15f}, {0.42f, 0.62f, 0.25f}, n);
  });
  Write(dir / "textures/sky.jpg", 256, 128, [](int x, int y) {
    float t = static_cast<float>(y) / 128.0f;  // top row first
    Rgb sky = Mix({0.35f, 0.55f, 0.9f}, {0.75f, 0.85f, 0.97f}, t);
    // Clouds start where the noise exceeds 0.55 and reach full strength near 0.88; the factor 1.6
    // on y flattens them.
    float cloud = std::clamp((Fractal(static_cast<float>(x), y * 1.6f, 40.0f, 51) - 0.55f) * 3.0f, 0.0f, 1.0f);
    return Mix(sky, {1, 1, 1}, cloud * (1.0f - t * 0.5f));
  });
  Write(dir / "textures/shoe.jpg", 128, 128, [](int x, int y) {
    bool stripe = ((x + y) / 10) % 3 == 0;
    float n = Fractal(static_cast<float>(x), static_cast<float>(y), 4.0f, 61);
    Rgb c = stripe ? Rgb{0.95f, 0.95f, 0.92f} : Rgb{0.8f, 0.15f, 0.12f};
    if ((x % 16 < 2) || (y % 16 < 2)) c = Mix(c, {0.1f, 0.1f, 0.1f}, 0.6f);
    return Mix(c, {0.2f, 0.05f, 0.05f}, n * 0.3f);
  });
}

void Posters(const std::filesystem::path& dir) {
  // A crowd: rows of heads and shoulders in many colours.
  Write(dir / "images/crowd.jpg", 256, 192, [](int x, int y) {
    Rgb c = Mix({0.85f, 0.8f, 0.7f}, {0.6f, 0.65f, 0.75f}, y / 192.0f);
    // Rows go from back to front: the next row's heads start 27 pixels below this row's head
    // centres and cover its shoulders, which reach down 29.
    for (int row = 0; row < 5; ++row) {
      int cy = 40 + row * 34;
      for (int col = -1; col < 12; ++col) {
        int cx = col * 24 + (row % 2) * 12 + static_cast<int>(Hash(col, row, 71) * 8);
        float hx = static_cast<float>(x - cx), hy = static_cast<float>(y - cy);
        Rgb shirt = Mix({0.8f, 0.2f, 0.2f}, {0.2f, 0.3f, 0.8f}, Hash(col, row, 72));
        shirt = Mix(shirt, {0.9f, 0.8f, 0.2f}, Hash(col, row, 73) * 0.6f);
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
    // Offsets divided by the half axes turn each ellipse into a unit circle: the body reaches 60
    // pixels to either side and 85 up and down.
    float bx = (x - 96) / 60.0f, by = (y - 150) / 85.0f;
    float hx = (x - 96) / 34.0f, hy = (y - 62) / 32.0f;
    float fur = Noise(static_cast<float>(x), static_cast<float>(y), 2.5f, 82) * 0.15f;
    if (bx * bx + by * by < 1.0f || hx * hx + hy * hy < 1.0f) c = {0.92f - fur, 0.94f - fur, 0.97f - fur};
    // The absolute value mirrors x about 96, so one circle of radius 4 draws both eyes, at x = 84
    // and x = 108.
    float ex = std::fabs(x - 96.0f) - 12, ey = y - 58.0f;
    if (ex * ex + ey * ey < 16) c = {0.05f, 0.05f, 0.1f};
    if (std::fabs(x - 96.0f) < 10 && std::fabs(y - 78.0f) < 3) c = {0.5f, 0.1f, 0.15f};
    return c;
  });
  // Mountains under an evening sky.
  Write(dir / "images/mountains.jpg", 256, 160, [](int x, int y) {
    float t = y / 160.0f;
    Rgb c = Mix({0.95f, 0.6f, 0.35f}, {0.35f, 0.3f, 0.55f}, 1.0f - t);
    // y counts downwards, so y > ridge1 means below the ridge line. Later tests paint nearer
    // layers over farther ones.
    float ridge1 = 70 + 35 * std::sin(x * 0.03f) + 20 * Fractal(static_cast<float>(x), 0, 25.0f, 91);
    float ridge2 = 100 + 20 * std::sin(x * 0.05f + 1.3f) + 15 * Fractal(static_cast<float>(x), 5, 15.0f, 92);
    if (y > ridge1) c = Mix({0.3f, 0.28f, 0.4f}, {0.2f, 0.18f, 0.3f}, (y - ridge1) / 90.0f);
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
    // Half width grows from 0.035 at the heel to about 0.05 midway, then tapers to 0.015 at the
    // toe.
    float halfWidth = 0.035f + 0.015f * std::sin(t * 3.14159f) + (t > 0.85f ? -0.02f * (t - 0.85f) / 0.15f : 0.0f);
    // Both branches give 0.092 at t = 0.6, so the top line has no step; it falls from 0.11 to
    // 0.022.
    float height = t < 0.6f ? 0.11f - 0.03f * t : 0.092f - 0.07f * (t - 0.6f) / 0.4f;
    for (int a = 0; a < around; ++a) {
      float ang = 2.0f * 3.14159265f * a / around;
      vx.push_back(x);
      // Maps the sine from -1..1 to 0..height so the lowest point of a ring rests on y = 0; max
      // removes negative rounding errors.
      vy.push_back(std::max(0.0f, (0.5f + 0.5f * std::sin(ang)) * height));
      vz.push_back(std::cos(ang) * halfWidth);
    }
  }
  std::filesystem::create_directories(path.parent_path());
  std::ofstream f(path);
  f << "# A shoe for the living room environment (generated)\n";
  for (size_t i = 0; i < vx.size(); ++i) f << "v " << vx[i] << " " << vy[i] << " " << vz[i] << "\n";
  for (int s = 0; s < sections; ++s)
    for (int a = 0; a < around; ++a)
      f << "vt " << static_cast<float>(a) / around << " " << static_cast<float>(s) / (sections - 1) << "\n";
  // OBJ indices start at 1. The remainder closes the ring: index(0, 12) is 1, the same as index(0,
  // 0). Positions and texture coordinates were written in the same order, so one index serves
  // both.
  auto index = [&](int s, int a) { return s * around + (a % around) + 1; };
  for (int s = 0; s + 1 < sections; ++s)
    for (int a = 0; a < around; ++a) {
      int i0 = index(s, a), i1 = index(s + 1, a), i2 = index(s + 1, a + 1), i3 = index(s, a + 1);
      f << "f " << i0 << "/" << i0 << " " << i3 << "/" << i3 << " " << i2 << "/" << i2 << " " << i1 << "/" << i1
        << "\n";
    }
  // A fan from point 0 of the first and last ring closes the ends, 10 triangles each; these faces
  // carry position indices alone.
  for (int a = 1; a + 1 < around; ++a) {
    f << "f " << index(0, 0) << " " << index(0, a) << " " << index(0, a + 1) << "\n";
    int last = sections - 1;
    f << "f " << index(last, 0) << " " << index(last, a + 1) << " " << index(last, a) << "\n";
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s ASSETS_ENVIRONMENTS_DIR\n", argv[0]);
    return 2;
  }
  std::filesystem::path dir = argv[1];
  Textures(dir);
  Posters(dir);
  Shoe(dir / "meshes/shoe.obj");
  return 0;
}
