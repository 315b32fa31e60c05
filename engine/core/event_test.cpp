/*
 * Exercises Event's promises about order, token lifetime and changes made while a dispatch runs.
 * Each test counts or records handler calls, then checks what a later Invoke or Reset does.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "engine/core/event.h"

using namespace engine;

TEST(Event, SubscribersRunInOrderUntilTheirTokenEnds) {
  Event<int> e;
  std::vector<int> calls;
  Subscription a = e.Subscribe([&](int v) { calls.push_back(v); });
  {
    // This token ends with the block, so Invoke(2) reaches only the first handler.
    Subscription b = e.Subscribe([&](int v) { calls.push_back(v * 10); });
    e.Invoke(1);
  }
  e.Invoke(2);
  a.Reset();
  e.Invoke(3);
  EXPECT_EQ(calls, (std::vector<int>{1, 10, 2}));
  EXPECT_EQ(e.SubscriberCount(), 0u);
}

TEST(Event, UnsubscribingDuringDispatchStopsLaterCallsAtOnce) {
  Event<> e;
  int first = 0, second = 0;
  // Declared ahead of the first handler, which captures it, but filled after it, so that the
  // second handler comes later in the order.
  Subscription s2;
  Subscription s1 = e.Subscribe([&] {
    ++first;
    s2.Reset();  // the second handler must not run in this dispatch
  });
  s2 = e.Subscribe([&] { ++second; });
  e.Invoke();
  e.Invoke();
  EXPECT_EQ(first, 2);
  EXPECT_EQ(second, 0);
}

TEST(Event, HandlerCanUnsubscribeItselfAndSubscribeOthers) {
  Event<> e;
  int self = 0, late = 0;
  Subscription own, added;
  own = e.Subscribe([&] {
    ++self;
    // The running handler is a copy, so dropping its own slot leaves its captures usable on the
    // next line.
    own.Reset();
    added = e.Subscribe([&] { ++late; });
  });
  e.Invoke();
  EXPECT_EQ(late, 0);  // subscribed during the dispatch: first called by the next one
  e.Invoke();
  EXPECT_EQ(self, 1);
  EXPECT_EQ(late, 1);
}

TEST(Event, TokenOutlivingEventIsHarmless) {
  Subscription s;
  {
    Event<> e;
    s = e.Subscribe([] {});
  }
  // The token holds only a weak reference, which expired with the event, so Reset finds nothing to
  // remove.
  EXPECT_FALSE(s.Active());
  s.Reset();
}

TEST(Event, AThrowingHandlerLeavesTheEventUsable) {
  Event<> e;
  int calls = 0;
  Subscription thrower = e.Subscribe([] { throw std::runtime_error("x"); });
  // The depth count is restored during unwinding, which lets the following Reset erase the slot.
  EXPECT_THROW(e.Invoke(), std::runtime_error);
  thrower.Reset();
  EXPECT_EQ(e.SubscriberCount(), 0u);
  Subscription counter = e.Subscribe([&] { ++calls; });
  e.Invoke();
  EXPECT_EQ(calls, 1);
}
