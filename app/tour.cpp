/*
 * Runs each scene of the build on fresh devices and gathers the results in an HTML gallery.
 * RunTour first checks the output folder, graphics and room, then calls VisitScene for one scene
 * after another. That creates the phones, runs the scene's script or a plain wait, saves pictures
 * and a log, and returns a Visit. A step or screenshot that throws leaves its message in
 * Visit::error and the tour goes on. WriteGallery turns the collected visits into index.html at
 * the end.
 */
#include "app/tour.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/device.h"
#ifdef TORV_HAS_AR
#include "app/ar_environment_option.h"
#include "arplatform/sim/environment_library.h"
#endif
#include "app/pictures.h"
#include "app/run_command.h"
#include "app/script_context.h"
#include "engine/core/data_folder.h"
#include "engine/render/graphics_context.h"

namespace torv {

namespace {

// The input is read once and the output is not scanned again, so the & of an entity just written
// is not escaped twice. Quotes are covered because results also go into attributes.
std::string HtmlEscape(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// One visit's result, filled by VisitScene and read by WriteGallery. An empty error means success;
// after an exception there may be fewer pictures than phones.
struct Visit {
  std::string name;
  std::string room;  // the room's name when the visit is another room's second picture; else ""
  std::string path;
  std::vector<std::string> pictures;  // file names inside the tour folder, one per phone
  std::string logFile;                // the first phone's whole log, inside the tour folder
  std::string error;
  std::vector<std::string> lines;
};

// The phones a tour script asks for on its first line ("# devices N", 1 to 8); 1 without one.
int TourDevices(const std::filesystem::path& script) {
  std::ifstream in(script);
  std::string first;
  if (!std::getline(in, first) || first.rfind("# devices ", 0) != 0) return 1;
  try {
    // 10 is the length of "# devices ". Numbers out of range are clamped, so 12 gives 8 and 0
    // gives 1; text that is no number throws and gives 1.
    return std::clamp(std::stoi(first.substr(10)), 1, 8);
  } catch (const std::exception&) {
    return 1;
  }
}

// The scenes pictured a second time in each room other than the default: the room's surfaces,
// pictures, meshes and semantics.
constexpr const char* kSecondPictureScenes[] = {"HitTester", "ImageDetection", "Meshing", "SemanticSegmentation",
                                                "Localization"};

// "NN_Scene" for the tour's room, "NN_Scene_in_ROOM" for another room's second picture.
std::string VisitFileStem(int index, const Visit& v) {
  char stem[64];
  // Zero padding (3 becomes "03_") keeps up to 100 scenes in build order when the files are sorted
  // by name.
  std::snprintf(stem, sizeof stem, "%02d_", index);
  return stem + v.name + (v.room.empty() ? "" : "_in_" + v.room);
}

// The order of the setup matters: the scene's name leads to its script, the script's first line to
// the number of phones, and only then can the phones be created. An empty roomName marks a visit
// in the tour's own room.
Visit VisitScene(int index, const TourOptions& options, const std::string& toursFolder, const DeviceSettings& room,
                 const std::string& roomName = "") {
  Visit v;
  v.room = roomName;
  DeviceSettings settings = room;
  settings.tasks = options.tasks;
#ifdef TORV_HAS_AR
  // A fresh feature cache per visit, so the preloading scenes show their downloads every tour.
  struct Cache {
    // The process id and scene index keep the folder apart from those of other running tours and
    // other scenes. Being declared before the apps, cache is destroyed after them, so the folder
    // is removed once the phones are gone.
    std::filesystem::path path;
    ~Cache() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  } cache{std::filesystem::temp_directory_path() /
          ("torv-tour-cache-" + std::to_string(::getpid()) + "-" + std::to_string(index))};
  settings.cacheDirectory = cache.path.string();
#endif
  auto probe = CreateDevice(settings);
  v.path = probe->GetScenePathByBuildIndex(index);
  v.name = engine::Application::SceneNameFromPath(v.path);
  probe.reset();
  const std::filesystem::path script = std::filesystem::path(toursFolder) / (v.name + ".torvscript");
  const int phones = std::filesystem::exists(script) ? TourDevices(script) : 1;
  // Set before PhoneSettings derives each phone's own settings, so that all of them start from the
  // same hub.
  if (phones > 1) settings.hub = arplatform::net::NetworkHub::Create();
#ifdef TORV_HAS_AR
  if (phones > 1) settings.room = std::make_shared<arplatform::sim::PhoneRoom>();  // they see each other
#endif
  std::vector<std::unique_ptr<engine::Application>> apps;
  for (int d = 0; d < phones; ++d) {
    apps.push_back(CreateDevice(PhoneSettings(settings, d)));
    AttachRenderer(*apps.back());
  }
  engine::Application* app = apps.front().get();
  // Collects the first phone's messages for the gallery, apart from the lines ScriptContext keeps
  // for expectations.
  auto sub = app->log().logMessageReceived().Subscribe(
      [&v](const std::string& text, const std::string&, engine::LogType type) {
        v.lines.push_back(std::string("[") + engine::LogLevelName(type) + "] " + text);
      });
  std::ostringstream scriptOut;
  ScriptContext ctx(*app, 1.0f / 60.0f, scriptOut);
  // Starts at 1 because the constructor has already added the first phone.
  for (size_t d = 1; d < apps.size(); ++d) ctx.AddDevice(*apps[d]);
  ctx.outputFolder = options.out;
  try {
    ctx.Frames(1);
    // Scene 0 gets no load call. For the others every phone loads the scene, and one frame passes
    // so that the load has applied before the script or the wait begins.
    if (index != 0) {
      for (auto& a : apps) a->LoadScene(index);
      ctx.Frames(1);
    }
    if (std::filesystem::exists(script)) {
      // The whole script is parsed before its first step runs. currentStep is set ahead of run so
      // that a failure names the right line.
      for (const auto& step : ParseScriptFile(script.string(), DefaultScriptCommands())) {
        ctx.currentStep(step.where);
        step.run(ctx);
      }
    } else {
      ctx.Wait(options.secondsPerScene);
    }
    // Reached only if nothing threw, though failed expectations still get their pictures. Two
    // phones give names ending in "_phone1.png" and "_phone2.png".
    for (size_t d = 0; d < apps.size(); ++d) {
      const std::string file =
          VisitFileStem(index, v) + (apps.size() == 1 ? "" : "_phone" + std::to_string(d + 1)) + ".png";
      SaveScreenshot(*apps[d], (std::filesystem::path(options.out) / file).string());
      v.pictures.push_back(file);
    }
    if (ctx.failures() > 0) v.error = scriptOut.str();
  } catch (const std::exception& e) {
    v.error = e.what();
  }
  // Written after the catch, so a failed visit has a log too, with the error at its end. If the
  // stream fails, logFile stays empty and the gallery leaves out the link.
  const std::string logName = VisitFileStem(index, v) + ".log";
  std::ofstream log(std::filesystem::path(options.out) / logName);
  for (const auto& l : v.lines) log << l << "\n";
  if (!v.error.empty()) log << v.error << "\n";
  if (log) v.logFile = logName;
  return v;
}

// Links are bare file names, so they work as long as index.html, pictures and logs stay in one
// folder. Text from the visits goes through HtmlEscape, since log lines may contain markup
// characters.
void WriteGallery(const std::vector<Visit>& visits, const std::string& folder) {
  std::ofstream html(std::filesystem::path(folder) / "index.html");
  html << "<!doctype html>\n<html><head><meta charset=\"utf-8\"><title>TORV Examples tour</title>\n"
          "<style>body{font-family:sans-serif;background:#1d1f24;color:#e8e8ea;margin:24px}"
          ".grid{display:flex;flex-wrap:wrap;gap:28px}.scene{display:flex;gap:14px;max-width:900px}"
          ".phones{display:flex;gap:8px;flex:none}img{width:240px;border:1px solid #555;border-radius:8px}"
          "a{color:#8ab4f8}.log{width:360px;min-width:0}.log pre{white-space:pre-wrap;font-size:11px;"
          "color:#b8c0cc;max-height:400px;overflow:auto;margin:6px 0}.error{color:#ff8a80}</style></head>\n"
          "<body><h1>TORV Examples: every scene of the build</h1>\n"
          "<p>Each picture links to its full-size file; beside it is the scene's log as it ran.</p>\n"
          "<div class=\"grid\">\n";
  for (const auto& v : visits) {
    html << "<div class=\"scene\"><div class=\"phones\">";
    for (size_t i = 0; i < v.pictures.size(); ++i)
      html << "<a href=\"" << HtmlEscape(v.pictures[i]) << "\"><img src=\"" << HtmlEscape(v.pictures[i]) << "\" alt=\""
           << HtmlEscape(v.name) << (v.pictures.size() > 1 ? ", phone " + std::to_string(i + 1) : "")
           << "\" title=\"full size\"></a>";
    html << "</div><div class=\"log\"><h3>" << HtmlEscape(v.name + (v.room.empty() ? "" : " in the " + v.room))
         << "</h3><div>" << HtmlEscape(v.path) << "</div>\n";
    if (!v.error.empty()) html << "<pre class=\"error\">" << HtmlEscape(v.error) << "</pre>\n";
    html << "<pre>";
    for (const auto& l : v.lines) html << HtmlEscape(l) << "\n";
    html << "</pre>";
    if (!v.logFile.empty()) html << "<a href=\"" << HtmlEscape(v.logFile) << "\">whole log</a>";
    html << "</div></div>\n";
  }
  html << "</div></body></html>\n";
}

}  // namespace

int RunTour(const TourOptions& options, std::ostream& out, std::ostream& err) {
  std::error_code ec;
  std::filesystem::create_directories(options.out, ec);
  if (ec || !std::filesystem::is_directory(options.out)) {
    err << "torv tour: cannot make the folder \"" << options.out << "\": " << ec.message() << "\n";
    return 2;
  }
  try {
    // Tried once up front, so that a machine without usable graphics ends the tour with 2 instead
    // of failing scene by scene.
    EnsureGraphics();
  } catch (const std::exception& e) {
    err << "torv tour: " << e.what() << "\n";
    return 2;
  }
  DeviceSettings room;
#ifdef TORV_HAS_AR
  try {
    if (options.env) room.world = LoadEnvironmentOption(options.env);
  } catch (const std::invalid_argument& e) {
    err << "torv tour: " << e.what() << "\n";
    return 2;
  }
#else
  if (options.env) {
    err << "torv tour: --env needs a build with the AR platform\n";
    return 2;
  }
#endif
  std::string tours;
  try {
    tours = options.toursFolder.empty() ? (engine::DataFolder() / "tours").string() : options.toursFolder;
  } catch (const engine::DataFolderError& e) {
    err << "torv tour: " << e.what() << "\n";
    return 2;
  }
  // Kept for the whole tour: it gives the scene count here and the build indices for the second
  // pictures further down.
  const auto probe = CreateDevice({});
  int count = probe->sceneCountInBuildSettings();
  std::vector<Visit> visits;
  int failed = 0;
  for (int i = 0; i < count; ++i) {
    out << "[" << (i + 1) << "/" << count << "] " << std::flush;
    Visit v = VisitScene(i, options, tours, room);
    // Shows just the first line of the error. For a one-line error find returns npos, and substr
    // then takes it whole.
    out << v.name << (v.error.empty() ? " ... ok" : " ... FAILED: " + v.error.substr(0, v.error.find('\n'))) << "\n";
    failed += v.error.empty() ? 0 : 1;
    visits.push_back(std::move(v));
  }
#ifdef TORV_HAS_AR
  // Without --env: a second picture of a few scenes in each other shipped room.
  int seconds = 0;
  for (const auto& other :
       options.env ? std::vector<arplatform::sim::ShippedEnvironment>{} : arplatform::sim::ShippedEnvironments()) {
    // The first loop has already pictured the default room.
    if (other.name == arplatform::sim::kDefaultEnvironmentName) continue;
    DeviceSettings otherRoom;
    try {
      otherRoom.world = arplatform::sim::World::Load(other.path);
    } catch (const std::exception& e) {
      err << "torv tour: the room " << other.name << ": " << e.what() << "\n";
      ++failed;
      continue;
    }
    for (const char* scene : kSecondPictureScenes) {
      const int i = probe->FindBuildIndex(scene);
      if (i < 0) continue;  // not in this build
      Visit v = VisitScene(i, options, tours, otherRoom, other.name);
      out << "[" << other.name << "] " << v.name
          << (v.error.empty() ? " ... ok" : " ... FAILED: " + v.error.substr(0, v.error.find('\n'))) << "\n";
      failed += v.error.empty() ? 0 : 1;
      // Counts second pictures, not time.
      ++seconds;
      visits.push_back(std::move(v));
    }
  }
  count += seconds;
#endif
  WriteGallery(visits, options.out);
  out << "tour: " << (count - failed) << " of " << count << " scenes pictured; open "
      << (std::filesystem::absolute(options.out) / "index.html").string() << "\n";
  return failed == 0 ? 0 : 1;
}

}  // namespace torv
