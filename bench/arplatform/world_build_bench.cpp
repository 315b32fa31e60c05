// What building a world costs: the time from reading an environment file to a world ready for
// sensors, and the process's peak memory, for the living room, large environments within the
// surface bound (docs/environments.md, "Memory") and two past it, which must be refused at
// once. Each build runs in a child process of its own, so its peak memory is its own.
//
//   arplatform_world_build_bench
//
// Counters: ms (the build, or its refusal), peak_MiB (the child's peak resident memory),
// mesh_MiB (the world's mesh patches), patches, refused (1 when the file was refused; the
// error is its label). A child may take at most 6 GiB of address space; past that its build
// fails with std::bad_alloc.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "arplatform/sim/environment_loader.h"
#include "arplatform/sim/world.h"

namespace {

namespace fs = std::filesystem;
using arplatform::sim::World;

struct Outcome {
  double ms = 0.0;
  double peakMiB = 0.0;
  double meshMiB = 0.0;
  double patches = 0.0;
  double refused = 0.0;
  char error[256] = {};
};

// `count` boxes of `size` metres scattered over a square `spread` metres across, each turned its
// own way (the same every run).
std::string Boxes(int count, double size, double spread) {
  std::string json = "{\"camera\": {\"position\": [0, 1.4, -1]}, \"objects\": [";
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<double>(seed >> 8) / static_cast<double>(1u << 24);
  };
  auto number = [](double v) { return std::to_string(v); };
  for (int i = 0; i < count; ++i) {
    const double x = (next() - 0.5) * spread, z = (next() - 0.5) * spread, y = next() * size;
    const double rx = next() * 90, ry = next() * 90, rz = next() * 90;
    json += std::string(i ? ", " : "") + "{\"name\": \"box " + std::to_string(i) +
            "\", \"shape\": \"box\", \"position\": [" + number(x) + ", " + number(y) + ", " + number(z) +
            "], \"rotation\": [" + number(rx) + ", " + number(ry) + ", " + number(rz) + "], \"size\": [" +
            number(size) + ", " + number(size) + ", " + number(size) + "]}";
  }
  return json + "]}";
}

// A hall: a floor of side × side metres and four walls 4 m high around it.
std::string Hall(double side) {
  const std::string s = std::to_string(side), h = std::to_string(side / 2);
  return "{\"objects\": ["
         "{\"name\": \"floor\", \"shape\": \"box\", \"position\": [0, -0.05, 0], \"size\": [" +
         s + ", 0.1, " + s +
         "]},"
         "{\"name\": \"north\", \"shape\": \"box\", \"position\": [0, 2, " +
         h + "], \"size\": [" + s +
         ", 4, 0.1]},"
         "{\"name\": \"south\", \"shape\": \"box\", \"position\": [0, 2, -" +
         h + "], \"size\": [" + s +
         ", 4, 0.1]},"
         "{\"name\": \"east\", \"shape\": \"box\", \"position\": [" +
         h + ", 2, 0], \"size\": [0.1, 4, " + s +
         "]},"
         "{\"name\": \"west\", \"shape\": \"box\", \"position\": [-" +
         h + ", 2, 0], \"size\": [0.1, 4, " + s + "]}]}";
}

constexpr rlim_t kChildMemoryCap = rlim_t{6} << 30;

// A wavy terrain of n × n quads (2n² triangles) over 20 × 20 m, as an OBJ file, and an environment
// showing it.
std::string Terrain(const fs::path& dir, int n) {
  std::ofstream obj(dir / "terrain.obj");
  for (int z = 0; z <= n; ++z)
    for (int x = 0; x <= n; ++x) {
      const double fx = 20.0 * x / n - 10.0, fz = 20.0 * z / n - 10.0;
      obj << "v " << fx << " " << 0.2 * std::sin(fx) * std::cos(fz) << " " << fz << "\n";
    }
  for (int z = 0; z < n; ++z)
    for (int x = 0; x < n; ++x) {
      const int a = z * (n + 1) + x + 1, b = a + 1, c = a + n + 1, d = c + 1;
      obj << "f " << a << " " << c << " " << d << " " << b << "\n";
    }
  return "{\"objects\": [{\"name\": \"terrain\", \"shape\": \"mesh\", \"mesh\": \"terrain.obj\"}]}";
}

Outcome BuildInChild(const std::string& path) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    // A build that would take more than this is reported as out of memory (std::bad_alloc).
    const rlimit cap{kChildMemoryCap, kChildMemoryCap};
    setrlimit(RLIMIT_AS, &cap);
    Outcome out;
    auto start = std::chrono::steady_clock::now();
    try {
      auto world = World::Load(path);
      out.meshMiB = static_cast<double>(world->surfaces().meshBytes()) / (1024.0 * 1024.0);
      out.patches = static_cast<double>(world->surfaces().patches().size());
    } catch (const std::exception& e) {
      out.refused = 1.0;
      std::snprintf(out.error, sizeof out.error, "%s", e.what());
    }
    out.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    out.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    [[maybe_unused]] auto written = write(fds[1], &out, sizeof out);
    _exit(0);
  }
  close(fds[1]);
  Outcome out;
  if (read(fds[0], &out, sizeof out) != static_cast<ssize_t>(sizeof out)) out.refused = -1.0;  // the child died
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return out;
}

void BM_WorldBuild(benchmark::State& state, std::string path) {
  Outcome last;
  for (auto _ : state) {
    last = BuildInChild(path);
    state.SetIterationTime(last.ms / 1000.0);
  }
  if (last.refused < 0) {
    state.SkipWithError("the build's process died");
    return;
  }
  state.counters["ms"] = last.ms;
  state.counters["peak_MiB"] = last.peakMiB;
  state.counters["mesh_MiB"] = last.meshMiB;
  state.counters["patches"] = last.patches;
  state.counters["refused"] = last.refused;
  if (last.refused > 0) state.SetLabel(last.error);
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path dir = fs::temp_directory_path() / ("torv_world_build_bench_" + std::to_string(getpid()));
  fs::create_directories(dir);
  auto write = [&](const char* name, const std::string& text) {
    const fs::path p = dir / name;
    std::ofstream(p) << text;
    return p.string();
  };
  const std::pair<const char*, std::string> cases[] = {
      {"living_room", std::string(TORV_SOURCE_DIR) + "/assets/environments/living_room/environment.json"},
      {"hall_50m", write("hall_50.json", Hall(50))},
      {"hall_200m", write("hall_200.json", Hall(200))},
      {"terrain_1M_triangles", write("terrain.json", Terrain(dir, 708))},
      {"boxes_200_of_100m", write("boxes_200.json", Boxes(200, 100, 100))},
      {"boxes_40_of_1000m", write("boxes_40.json", Boxes(40, 1000, 1000))},
  };
  for (const auto& [name, path] : cases)
    benchmark::RegisterBenchmark((std::string("WorldBuild/") + name).c_str(), BM_WorldBuild, path)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fs::remove_all(dir);
  return 0;
}
