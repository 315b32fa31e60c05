/*
 * Drives the localization scene through an Application stepped by hand and checks its buttons,
 * fields, status label and placed content. A fixture loads the scene into a simulated living room,
 * keeps the log lines and finds the components; each test then acts through fields, buttons or
 * simulated events and reads the outcome back. Field edits land on the attempt component, while
 * events raised on the event manager reach the label and the anchors. Destroyed objects stay in
 * the scene until a frame ends, so tests step a frame before counting objects.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "arplatform/ar_session_factory.h"
#include "arplatform/ar_test_support.h"
#include "arplatform/sim/simulated_device.h"
#include "arplatform/sim/world.h"
#include "engine/scene/application.h"
#include "engine/scene/game_object.h"
#include "sharedspace/localization/localization_example_manager.h"
#include "sharedspace/localization/localization_scene.h"
#include "sharedspace/localization/persistence_manager.h"

using namespace engine;
using namespace Korvel::TORVExamples::Localization;

namespace {

constexpr float kFrame = 1.0f / 60.0f;

// The localization scene on one device in the living room, with its log kept.
struct LocalizationScene {
  // The world and the load time are set before the scene loads, so the scene starts against the
  // finished simulated device. The components are looked up only after one frame has run on the
  // loaded scene.
  LocalizationScene() {
    app = std::make_unique<Application>(ApplicationSettings{.tasks = arplatform::test::TestTasks()});
    app->AddSceneToBuild("sharedspace/Localization.scene", BuildLocalizationScene);
    app->Service<arplatform::sim::SimulatedDevice>().SetWorld(arplatform::sim::World::Default());
    app->Service<arplatform::sim::SimulatedDevice>().settings().awarenessLoadSeconds = 0.0f;
    // Subscribed before LoadScene so that lines logged while the scene loads are kept as well. The
    // handler holds this, so the fixture must stay where it was built; tests keep it as a local
    // and pass it by reference.
    _log = app->log().logMessageReceived().Subscribe(
        [this](const std::string& line, const std::string&, LogType) { log.push_back(line); });
    app->LoadScene(0);
    app->Frame(kFrame);
    manager = app->FindObjectOfType<LocalizationExampleManager>();
    persistence = app->FindObjectOfType<PersistenceManager>();
    events = app->FindObjectOfType<arplatform::ARLocalizationEventManager>();
    attempt = app->FindObjectOfType<arplatform::ARLocalizationAttemptManager>();
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) app->Frame(kFrame);
  }
  // Both lookups are dereferenced directly, so the name must belong to an object in the scene that
  // has an InputField.
  InputField& Field(const std::string& name) { return *app->Find(name)->GetComponent<InputField>(); }
  std::string Status() { return manager->_statusLabel->text; }
  // Matches a part of a line among all lines since construction, so callers can give just the
  // fixed start of a message and leave out values that vary.
  bool Logged(const std::string& text) const {
    for (const auto& line : log)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
  // Objects of the scene named `name`, at any depth (objects being destroyed still count until
  // the frame ends).
  int Count(const std::string& name) const {
    int n = 0;
    // A std::function, because the lambda has to call itself through the captured reference. It
    // goes on below a match, so a match nested under another is counted too.
    std::function<void(const GameObject&)> walk = [&](const GameObject& o) {
      if (o.name == name) ++n;
      for (size_t i = 0; i < o.transform().childCount(); ++i) walk(o.transform().GetChild(i)->gameObject());
    };
    for (const auto& root : app->activeScene()->rootObjects()) walk(*root);
    return n;
  }
  // Clicks the button as a user would, then steps two frames so that the session has started and
  // its first frames have been handled before a test looks.
  void RunAR() {
    manager->_runARButton->onClick.Invoke();
    Frames(2);
  }

  std::unique_ptr<Application> app;
  LocalizationExampleManager* manager = nullptr;
  PersistenceManager* persistence = nullptr;
  arplatform::ARLocalizationEventManager* events = nullptr;
  arplatform::ARLocalizationAttemptManager* attempt = nullptr;
  std::vector<std::string> log;

 private:
  // Declared last and therefore destroyed first: the handler is gone before the vector it writes
  // to and before the application that logs.
  Subscription _log;
};

}  // namespace

// Follows the controls before, during and after a session. The fields show the attempt's numbers
// without decimals, so a timeout of 30 reads "30".
TEST(LocalizationExampleManager, StartsWithoutASessionAndMirrorsTheAttemptSettings) {
  LocalizationScene s;
  EXPECT_FALSE(s.manager->_statusBar->activeSelf());
  EXPECT_TRUE(s.manager->_runARButton->gameObject().activeSelf());
  EXPECT_FALSE(s.manager->_stopARButton->gameObject().activeSelf());
  EXPECT_FALSE(s.manager->_attemptLocalizationButton->interactable);
  EXPECT_FALSE(s.manager->_stopLocalizationButton->interactable);
  EXPECT_FALSE(s.manager->_depthLoadingPopup->activeSelf());
  EXPECT_EQ(s.Field("VpsServiceURLField").text(), "");
  EXPECT_EQ(s.Field("LocalizationTimeoutField").text(), "30");
  EXPECT_EQ(s.Field("RequestTimeLimitField").text(), "10");
  EXPECT_EQ(s.Field("MapIdField").text(), "living_room_sofa");
  EXPECT_FALSE(s.Logged("needs a"));

  s.RunAR();
  EXPECT_TRUE(s.manager->_statusBar->activeSelf());
  EXPECT_FALSE(s.manager->_runARButton->gameObject().activeSelf());
  EXPECT_TRUE(s.manager->_attemptLocalizationButton->interactable);
  EXPECT_TRUE(s.Logged("Session was initialized: "));
  // A second session is not followed: pausing it changes nothing.
  auto second = s.app->Service<arplatform::ARSessionFactory>().Create();
  second->Run({});
  s.Frames(2);
  second->Pause();
  s.Frames(1);
  EXPECT_TRUE(s.manager->_statusBar->activeSelf());
  // Disposing of the second session must not count as the end of the first, so the Stop button has
  // to stay visible.
  second->Dispose();
  s.Frames(1);
  EXPECT_TRUE(s.manager->_stopARButton->gameObject().activeSelf());

  s.manager->_stopARButton->onClick.Invoke();
  s.Frames(1);
  EXPECT_FALSE(s.manager->_statusBar->activeSelf());
  EXPECT_FALSE(s.manager->_attemptLocalizationButton->interactable);
}

TEST(LocalizationExampleManager, SettingsFieldsEditTheAttemptOnlyWithNumbers) {
  LocalizationScene s;
  struct Case {
    const char* text;
    float timeout;
  };
  // The rows share one scene and run in order, so a refused text must leave the value of the row
  // before it: the first three keep 30, and "nan" keeps the 7 that " 7 " has just set. Surrounding
  // spaces and exponents are accepted, but trailing letters are not.
  for (const Case& c : {Case{"12a", 30}, Case{"", 30}, Case{"abc", 30}, Case{"12.5", 12.5f}, Case{" 7 ", 7},
                        Case{"nan", 7}, Case{"1e3", 1000}}) {
    s.Field("LocalizationTimeoutField").text(c.text);
    EXPECT_FLOAT_EQ(s.attempt->localizationTimeout, c.timeout) << c.text;
  }
  s.Field("RequestTimeLimitField").text("2.5");
  EXPECT_FLOAT_EQ(s.attempt->requestTimeLimit, 2.5f);
  // The address and the map identifier are plain text: they are taken over as typed, even when
  // empty or only spaces.
  s.Field("VpsServiceURLField").text("http://127.0.0.1:7780");
  EXPECT_EQ(s.attempt->serviceEndpoint, "http://127.0.0.1:7780");
  s.Field("VpsServiceURLField").text("");
  EXPECT_EQ(s.attempt->serviceEndpoint, "");
  s.Field("MapIdField").text("  ");
  EXPECT_EQ(s.attempt->mapIdentifier, "  ");
}

TEST(LocalizationExampleManager, ManualLocalizationsAreShownInTheStatusLabel) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, const char*>> fields;
    std::string status;
  };
  // Each row lists just the fields it fills in. An empty confidence means 1 but an unreadable one
  // means 0, and an empty identifier becomes "manual". "1.2.3" counts as 0 rather than 1.2,
  // because the whole text must be a number. An angle of -90 is shown as 270, the same rotation
  // expressed between 0 and 360.
  const std::vector<Case> cases = {
      {"all empty", {},
       "Localization Updated\noffset: (0.00, 0.00, 0.00), angles: (0.00, 0.00, 0.00)\nconfidence: 1\nguid: manual"},
      {"confidence not a number", {{"ConfidenceField", "abc"}, {"MapIdField", "den"}},
       "Localization Updated\noffset: (0.00, 0.00, 0.00), angles: (0.00, 0.00, 0.00)\nconfidence: 0\nguid: den"},
      {"negative angles", {{"RyField", "-90"}, {"TxField", "1.5"}, {"TzField", "-2"}, {"ConfidenceField", "0.25"}},
       "Localization Updated\noffset: (1.50, 0.00, -2.00), angles: (0.00, 270.00, 0.00)\nconfidence: 0.25\nguid: manual"},
      {"text that is not a number", {{"TyField", "1.2.3"}, {"RxField", "x"}},
       "Localization Updated\noffset: (0.00, 0.00, 0.00), angles: (0.00, 0.00, 0.00)\nconfidence: 1\nguid: manual"},
  };
  for (const auto& c : cases) {
    // A fresh scene for each row, so that texts typed for one do not carry over into the next.
    LocalizationScene s;
    s.RunAR();
    // The scene starts with living_room_sofa in this field, which would otherwise be used as the
    // identifier. It is emptied before the row's own fields are filled, so that a row can still
    // set "den".
    s.Field("MapIdField").text("");
    for (const auto& [field, text] : c.fields) s.Field(field).text(text);
    s.manager->ApplyManualLocalization();
    EXPECT_EQ(s.Status(), c.status) << c.name;
  }
  LocalizationScene s;
  s.RunAR();
  s.Field("MapIdField").text("");
  s.manager->ApplyManualLocalization();
  EXPECT_TRUE(s.Logged("Apply Manual Localization (id=manual, tx=0, ty=0, tz=0, rx=0, ry=0, rz=0, c=1)"));
  // An identifier of spaces goes to the platform, which refuses it: the label keeps its text.
  const std::string before = s.Status();
  s.Field("MapIdField").text("   ");
  s.manager->ApplyManualLocalization();
  // The values are logged even when the platform refuses them, so the log line alone does not show
  // that a localization took place.
  EXPECT_TRUE(s.Logged("Apply Manual Localization (id=   ,"));
  EXPECT_EQ(s.Status(), before);
}

TEST(LocalizationExampleManager, StatusTextsForUpdatesFailuresAndClears) {
  LocalizationScene s;
  s.RunAR();
  // The dots grow from none to three and then start over, so the fifth report has to show none
  // again.
  const char* dots[] = {"", ".", "..", "...", ""};
  for (const char* d : dots) {
    s.events->ReportUpdated();
    EXPECT_EQ(s.Status(), std::string("Localization attempt underway") + d);
  }
  // A manual failure gives no particular reason, which the label shows as Unknown.
  s.manager->FailManualLocalization();
  EXPECT_EQ(s.Status(), "Localization Failed\nreason: Unknown");
  EXPECT_TRUE(s.Logged("Fail Manual Localization"));
  s.manager->ResetLocalization();
  EXPECT_EQ(s.Status(), "Localization Cleared");
  EXPECT_TRUE(s.Logged("Reset Localization"));
  // The hard-coded calls are expected to log and nothing more, so the label must still hold the
  // text left by the reset.
  s.manager->HardCodedLocalization();
  s.manager->HardCodedLocalizationFail();
  EXPECT_TRUE(s.Logged("Hard Coded Localization"));
  EXPECT_TRUE(s.Logged("Hard Coded Localization Fail"));
  EXPECT_EQ(s.Status(), "Localization Cleared");
}

TEST(LocalizationExampleManager, CopyLatestMapIdAlsoSetsTheAttemptsIdentifier) {
  LocalizationScene s;
  // Before any localization the latest identifier is empty, and copying it replaces the initial
  // living_room_sofa in both the field and the attempt.
  s.manager->CopyLatestMapId();
  EXPECT_EQ(s.Field("MapIdField").text(), "");
  EXPECT_EQ(s.attempt->mapIdentifier, "");
  s.Field("MapIdField").text("den");
  s.manager->ApplyManualLocalization();
  // Typing here changes the field without localizing, so the copy has to bring back "den", the
  // last map actually localized against.
  s.Field("MapIdField").text("elsewhere");
  s.manager->CopyLatestMapId();
  EXPECT_EQ(s.Field("MapIdField").text(), "den");
  EXPECT_EQ(s.attempt->mapIdentifier, "den");
}

TEST(LocalizationExampleManager, DepthPopupWaitsForTheFirstFrameWithDepthOnlyWhenDepthIsWanted) {
  // Samples the popup inside the initialization event. By the time RunAR returns, two frames have
  // passed and a popup that was shown may already be closed, so checking afterwards could not tell
  // the two cases apart.
  auto popupAtInitialization = [](LocalizationScene& s) {
    // Heard after the manager, which subscribed first.
    auto shown = std::make_shared<bool>(false);
    auto sub = s.app->Service<arplatform::ARSessionFactory>().sessionInitialized().Subscribe(
        [&s, shown](const std::shared_ptr<arplatform::ARSession>&) { *shown = s.manager->_depthLoadingPopup->activeSelf(); });
    s.RunAR();
    return *shown;
  };
  {
    LocalizationScene s;
    EXPECT_FALSE(popupAtInitialization(s));
    EXPECT_FALSE(s.manager->_depthLoadingPopup->activeSelf());
  }
  LocalizationScene s;
  // Depth has to be switched on before the session runs, since the popup is decided when the
  // session is initialized.
  s.manager->_depthToggle->isOn(true);
  EXPECT_TRUE(s.manager->_depthManager->featuresEnabled());
  EXPECT_TRUE(s.manager->_depthVisualization->enabled());
  EXPECT_TRUE(popupAtInitialization(s));
  // The session's first frames carry depth: the popup is gone and the depth view shows it.
  EXPECT_FALSE(s.manager->_depthLoadingPopup->activeSelf());
  s.Frames(5);
  EXPECT_TRUE(s.manager->_depthVisualization->texture);
  s.manager->_depthToggle->isOn(false);
  EXPECT_FALSE(s.manager->_depthManager->featuresEnabled());
  EXPECT_FALSE(s.manager->_depthVisualization->enabled());
}

TEST(PersistenceManager, OneAnchorPerMapMovedOnLaterSuccessesAndAllClearedTogether) {
  LocalizationScene s;
  // Only x differs between poses, so an anchor's position tells which success placed it last.
  auto pose = [](float x) { return Matrix4x4::TRS({x, 0.5f, 1}, Quaternion::Euler(0, 30, 0), Vector3::one()); };
  // Two successes for one map with no frame between them: the second must find the anchor made by
  // the first and move it to x = 2 instead of creating another.
  s.events->SimulateLocalizationSuccess("den", pose(1), 1);
  s.events->SimulateLocalizationSuccess("den", pose(2), 1);
  s.Frames(1);
  ASSERT_EQ(s.Count("den"), 1);
  EXPECT_EQ(s.Count("PersistedContent"), 1);
  GameObject* den = s.app->Find("den");
  EXPECT_EQ(den->transform().parent(), nullptr);
  EXPECT_LT((den->transform().position() - Vector3(2, 0.5f, 1)).magnitude(), 1e-5f);
  // The content keeps its own local placement under the anchor.
  EXPECT_EQ(den->transform().GetChild(0)->localPosition(), Vector3::zero());
  s.events->SimulateLocalizationSuccess("attic", pose(3), 1);
  s.Frames(1);
  EXPECT_EQ(s.Count("attic"), 1);
  EXPECT_EQ(s.Count("PersistedContent"), 2);
  EXPECT_EQ(s.persistence->localizations()->size(), 2u);

  s.events->SimulateLocalizationClear();
  s.Frames(1);
  EXPECT_EQ(s.Count("den") + s.Count("attic") + s.Count("PersistedContent"), 0);
  EXPECT_TRUE(s.Logged("Localization cleared"));
  // After a clear the same identifier must get a new anchor with new content, not a reference to
  // the destroyed one.
  s.events->SimulateLocalizationSuccess("den", pose(4), 1);
  s.Frames(1);
  EXPECT_EQ(s.Count("den"), 1);
  EXPECT_EQ(s.Count("PersistedContent"), 1);
  EXPECT_TRUE(s.Logged("Localization succeeded: den"));

  // Without a template the anchors are empty but still placed and cleared.
  s.persistence->_persistedContentTemplate = Ref<GameObject>();
  s.events->SimulateLocalizationSuccess("bare", pose(5), 1);
  s.Frames(1);
  ASSERT_EQ(s.Count("bare"), 1);
  EXPECT_EQ(s.app->Find("bare")->transform().childCount(), 0);
  // The second clear has no anchors left to destroy and must pass without effect.
  s.events->SimulateLocalizationClear();
  s.events->SimulateLocalizationClear();
  s.Frames(1);
  EXPECT_EQ(s.Count("bare"), 0);
}

TEST(LocalizationScene, ARealLocalizationPutsTheContentOnTheSofa) {
  LocalizationScene s;
  auto& device = s.app->Service<arplatform::sim::SimulatedDevice>();
  // The session starts at this pose and the camera then moves, so session space differs from world
  // space and the expected position has to be converted below.
  device.cameraRig().SetPose({{0.4f, 1.3f, 0.2f}, 20, 5});
  s.RunAR();
  device.cameraRig().SetPose({{-0.3f, 1.4f, 0.9f}, 0, 10});
  s.Frames(1);
  s.manager->_attemptLocalizationButton->onClick.Invoke();
  auto start = std::chrono::steady_clock::now();
  // Gives up after just under 1800 frames, about thirty seconds. Each frame waits for its time
  // counted from the start, for example frame 90 at 1.5 seconds, so frames do not outrun the real
  // clock and small delays do not add up.
  for (int frame = 1; s.Count("living_room_sofa") == 0 && frame < 60 * 30; ++frame) {
    s.app->Frame(kFrame);
    std::this_thread::sleep_until(start + std::chrono::duration<double>(frame * kFrame));
  }
  ASSERT_EQ(s.Count("living_room_sofa"), 1) << s.Status();
  // rfind with position 0 tests for a prefix. The numbers after it are measured and vary, so they
  // are left out of the comparison.
  EXPECT_EQ(s.Status().rfind("Localization Updated\noffset: ", 0), 0u) << s.Status();
  EXPECT_NE(s.Status().find("\nguid: living_room_sofa"), std::string::npos);
  auto session = s.app->Service<arplatform::ARSessionFactory>().latestSession();
  // The expected point is given in world coordinates, while the anchor is placed in session
  // coordinates. Five centimetres are allowed for measuring error.
  Vector3 truth = session->worldToSession().MultiplyPoint3x4({-0.3f, 0.8f, 2.2f});
  EXPECT_LT((s.app->Find("living_room_sofa")->transform().position() - truth).magnitude(), 0.05f);
}
