/*
 * Checks when routines resume and when they stop by stepping a small application frame by frame.
 * Each test builds its own Fixture, starts a routine on the Host component and advances by 1/60 s
 * per frame. The routines report through the host's log or through pointers to the test's locals,
 * so those must outlive the frames being stepped.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/scene/application.h"

using namespace engine;

namespace {

struct Host : Behaviour<Host> {
  std::vector<std::string> log;
};

Routine Child(Host* h) {
  h->log.push_back("child start");
  co_await NextFrame();
  h->log.push_back("child end");
}

Routine Parent(Host* h) {
  h->log.push_back("parent start");
  co_await Child(h);
  h->log.push_back("parent after child");
}

Routine Waiter(Host* h, int64_t* resumedFrame, Application* app) {
  co_await WaitForSeconds(0.5f);
  *resumedFrame = app->time().frameCount();
  h->log.push_back("waited");
}

Routine Forever(int* ticks) {
  for (;;) {
    ++*ticks;
    co_await NextFrame();
  }
}

struct Fixture {
  Application app;
  Host* host;
  Fixture() {
    app.AddSceneToBuild("S.scene", [](Scene& s) { s.CreateObject("h")->AddComponent<Host>(); });
    app.LoadScene(0);
    app.Frame(1.0f / 60);
    host = app.FindObjectOfType<Host>();
  }
};

}  // namespace

TEST(Routine, RunsToFirstWaitAtOnceAndWaitsForChildren) {
  Fixture f;
  f.host->StartRoutine(Parent(f.host));
  EXPECT_EQ(f.host->log, (std::vector<std::string>{"parent start", "child start"}));
  f.app.Frame(1.0f / 60);
  EXPECT_EQ(f.host->log.back(), "child end");
  f.app.Frame(1.0f / 60);
  EXPECT_EQ(f.host->log.back(), "parent after child");
  EXPECT_EQ(f.app.routines().count(), 0u);
}

TEST(Routine, WaitForSecondsResumesOnFirstFrameAtOrAfterTheTime) {
  Fixture f;
  int64_t resumed = 0;
  int64_t startFrame = f.app.time().frameCount();
  f.host->StartRoutine(Waiter(f.host, &resumed, &f.app));
  // Zero stands for not resumed yet, and the bound of 40 makes a lost wakeup fail the check
  // instead of looping forever.
  for (int i = 0; i < 40 && resumed == 0; ++i) f.app.Frame(1.0f / 60);
  // 0.5 s at 1/60 s per frame: 30 frames later.
  EXPECT_EQ(resumed - startFrame, 30);
}

TEST(Routine, StopByHandleAndDestroyingTheOwnerEndTheRoutine) {
  Fixture f;
  int ticks = 0;
  RoutineHandle h = f.host->StartRoutine(Forever(&ticks));
  f.app.Frame(1.0f / 60);
  // One tick comes from the start itself, the second from the frame.
  EXPECT_EQ(ticks, 2);
  f.host->StopRoutine(h);
  EXPECT_FALSE(f.app.routines().IsRunning(h));
  f.app.Frame(1.0f / 60);
  EXPECT_EQ(ticks, 2);

  f.host->StartRoutine(Forever(&ticks));
  f.app.Destroy(&f.host->gameObject());
  f.app.Frame(1.0f / 60);
  // Read after the frame that follows Destroy, so the test leaves open whether that frame still
  // ticks once.
  int after = ticks;
  f.app.Frame(1.0f / 60);
  EXPECT_EQ(ticks, after);
  EXPECT_EQ(f.app.routines().count(), 0u);
}

TEST(Routine, ARoutineMayStopItself) {
  Fixture f;
  struct Ctx {
    Host* host;
    RoutineHandle handle;
    int steps = 0;
  } ctx{f.host, {}, 0};
  auto body = [](Ctx* c) -> Routine {
    for (;;) {
      // The first step runs inside StartRoutine, before ctx.handle is assigned, so the stop waits
      // for step two, when the handle is set. The body still runs on to its co_await and is not
      // resumed after that.
      if (++c->steps == 2) c->host->StopRoutine(c->handle);
      co_await NextFrame();
    }
  };
  ctx.handle = f.host->StartRoutine(body(&ctx));
  for (int i = 0; i < 5; ++i) f.app.Frame(1.0f / 60);
  EXPECT_EQ(ctx.steps, 2);
}
