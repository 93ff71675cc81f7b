// The reactive kit: watchers, streams, timers, events, broker, routines and tasks.
#include <memory>
#include <string>
#include <vector>

#include "platform/test_support.h"

using namespace platform;

namespace {

class ReactiveTest : public testing_support::EngineTest {};

TEST_F(ReactiveTest, WatcherReportsAtOnceThenOncePerFrameForSeveralChanges) {
  ObservableValue<int> v(1);
  std::vector<int> seen;
  Subscription s = rx::WatchValue<int>(v, [&](const int& x) { seen.push_back(x); });
  EXPECT_EQ(seen, std::vector<int>{1});
  v = 2;
  v = 3;
  v = 4;
  Frames(1);
  EXPECT_EQ(seen, (std::vector<int>{1, 4}));
  v = 5;
  v = 4;  // back to the last reported value within the frame: nothing to report
  Frames(1);
  EXPECT_EQ(seen, (std::vector<int>{1, 4}));
  s.Dispose();
  v = 9;
  Frames(1);
  EXPECT_EQ(seen, (std::vector<int>{1, 4}));
}

TEST_F(ReactiveTest, WatcherEndsWithItsOwnerAndWithTheWatchedObject) {
  ObservableValue<int> v(0);
  int owner_calls = 0, watched_calls = 0;
  GameObject* owner = GameObject::Create("owner");
  auto* oc = owner->AddComponent<Component>();
  rx::WatchValue<int>(v, [&](const int&) { ++owner_calls; }).AddTo(oc);
  GameObject* watched = GameObject::Create("watched");
  rx::WatchValue<int>(v, [&](const int&) { ++watched_calls; }, watched);
  Destroy(owner);
  Destroy(watched);
  Frames(1);
  v = 1;
  Frames(2);
  EXPECT_EQ(owner_calls, 1);
  EXPECT_EQ(watched_calls, 1);
}

// Watchers of values are polled only after their value was set; what they report, and in which
// order, is as if all were polled in the order they were made.
TEST_F(ReactiveTest, WatchersReportInTheOrderTheyWereMadeAndSeeChangesMadeEarlierInTheFrame) {
  ObservableValue<int> a(0), b(0);
  int c = 0;
  std::vector<std::string> log;
  auto note = [&](const char* who) { return [&log, who](const int& x) { log.push_back(who + std::to_string(x)); }; };
  SubscriptionBag bag;
  rx::WatchValue<int>(b, note("early b ")).AddTo(bag);
  rx::WatchValue<int>(a, [&](const int& x) {
    log.push_back("a " + std::to_string(x));
    b = x;  // the later watcher of b sees this in this frame, the earlier one in the next
  }).AddTo(bag);
  rx::Watch<int>([&] { return c; }, note("c ")).AddTo(bag);
  rx::WatchValue<int>(b, note("late b ")).AddTo(bag);
  EXPECT_EQ(log, (std::vector<std::string>{"early b 0", "a 0", "c 0", "late b 0"}));
  log.clear();
  c = 5;
  a = 1;
  Frames(1);
  EXPECT_EQ(log, (std::vector<std::string>{"a 1", "c 5", "late b 1"}));
  log.clear();
  Frames(1);
  EXPECT_EQ(log, (std::vector<std::string>{"early b 1"}));
  log.clear();
  Frames(3);
  EXPECT_TRUE(log.empty());
  b.SetValueAndForceNotify(1);  // told, but equal to the last report
  a = 2;
  Frames(1);
  EXPECT_EQ(log, (std::vector<std::string>{"a 2", "late b 2"}));
}

TEST_F(ReactiveTest, WatchersOfAValueThatIsGoneEndAndDisposedOnesDoNotPileUp) {
  const size_t before = world().scheduler().WatcherCount();
  int calls = 0;
  auto gone = std::make_unique<ObservableValue<int>>(1);
  Subscription s = rx::WatchValue<int>(*gone, [&](const int&) { ++calls; });
  gone.reset();
  Frames(2);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(world().scheduler().WatcherCount(), before);
  s.Dispose();  // after its value: nothing to undo

  ObservableValue<int> kept(0);
  for (int i = 0; i < 1000; ++i) rx::WatchValue<int>(kept, [&](const int&) { ++calls; }).Dispose();
  EXPECT_LT(world().scheduler().WatcherCount(), before + 200);
  kept = 3;
  Frames(1);
  EXPECT_EQ(calls, 1001);
  EXPECT_EQ(world().scheduler().WatcherCount(), before);
}

TEST_F(ReactiveTest, UntilDisableEndsASubscriptionWhenTheObjectIsDeactivated) {
  GameObject* go = GameObject::Create("go");
  auto* c = go->AddComponent<Component>();
  int n = 0;
  rx::EveryUpdate([&] { ++n; }).UntilDisable(c);
  Frames(2);
  EXPECT_EQ(n, 2);
  go->SetActive(false);
  Frames(2);
  EXPECT_EQ(n, 2);
}

TEST_F(ReactiveTest, TimersRunInScaledTimeAndStopAtTimeScaleZero) {
  int once = 0, repeats = 0;
  rx::Timer(0.5, [&] { ++once; });
  Subscription rep = rx::Interval(0.25, [&] { ++repeats; });
  engine().RunFor(0.49);
  EXPECT_EQ(once, 0);
  EXPECT_EQ(repeats, 1);
  Time::SetTimeScale(0);
  engine().RunFor(5);
  EXPECT_EQ(once, 0);
  EXPECT_EQ(repeats, 1);
  Time::SetTimeScale(1);
  engine().RunFor(0.05);
  EXPECT_EQ(once, 1);
  EXPECT_EQ(repeats, 2);
  engine().RunFor(1);
  EXPECT_EQ(once, 1);
  EXPECT_EQ(repeats, 6);
  rep.Dispose();
  engine().RunFor(1);
  EXPECT_EQ(repeats, 6);
}

TEST_F(ReactiveTest, FixedStepsFollowScaledTime) {
  int steps = 0;
  rx::EveryFixedUpdate([&] {
    ++steps;
    EXPECT_FLOAT_EQ(Time::deltaTime(), 0.02f);
  });
  engine().RunFor(1.0);
  EXPECT_NEAR(steps, 50, 1);
  Time::SetTimeScale(0.5f);
  steps = 0;
  engine().RunFor(1.0);
  EXPECT_NEAR(steps, 25, 1);
}

struct Counter {
  int n = 0;
  void Hit() { ++n; }
};

TEST_F(ReactiveTest, EventsAllowChangesDuringARaiseAndUnsubscribeOneOccurrence) {
  Event<> e;
  Counter a, b;
  e.Subscribe<&Counter::Hit>(&a);
  e.Subscribe<&Counter::Hit>(&a);
  e.Invoke();
  EXPECT_EQ(a.n, 2);
  e.Unsubscribe<&Counter::Hit>(&a);  // a delegate built anew from the same object and method
  e.Invoke();
  EXPECT_EQ(a.n, 3);

  // A handler that removes itself still lets later handlers of this raise run.
  Event<> f;
  int later = 0;
  Event<>::Handler self;
  self = f.Subscribe([&] { f.Unsubscribe(self); });
  f.Subscribe([&] { ++later; });
  f.Subscribe<&Counter::Hit>(&b);
  f.Invoke();
  f.Invoke();
  EXPECT_EQ(later, 2);
  EXPECT_EQ(b.n, 2);
  EXPECT_EQ(f.Count(), 2u);
  e.Unsubscribe<&Counter::Hit>(&b);  // not subscribed: nothing happens
}

struct Msg {
  int v;
};

TEST_F(ReactiveTest, BrokerDeliversInOrderAndHandlesChangesDuringDelivery) {
  auto& broker = MessageBroker::Default();
  std::vector<std::string> got;
  Subscription second;
  broker.Receive<Msg>([&](const Msg& m) {
    got.push_back("first" + std::to_string(m.v));
    second.Dispose();  // disposed during the delivery: gets nothing more
    broker.Receive<Msg>([&](const Msg& m2) { got.push_back("late" + std::to_string(m2.v)); });
  });
  second = broker.Receive<Msg>([&](const Msg& m) { got.push_back("second" + std::to_string(m.v)); });
  broker.Publish(Msg{1});
  EXPECT_EQ(got, std::vector<std::string>{"first1"});
  got.clear();
  broker.Publish(Msg{2});
  ASSERT_GE(got.size(), 2u);
  EXPECT_EQ(got[0], "first2");
  EXPECT_EQ(got[1], "late2");
  // Nested publish inside a delivery is delivered at once, in order.
  std::vector<int> nested;
  MessageBroker b2;
  b2.Receive<int>([&](const int& v) {
    nested.push_back(v);
    if (v == 0) b2.Publish(1);
  });
  b2.Receive<int>([&](const int& v) { nested.push_back(10 + v); });
  b2.Publish(0);
  EXPECT_EQ(nested, (std::vector<int>{0, 1, 11, 10}));
}

Routine Steps(std::vector<std::string>& log) {
  log.push_back("first");
  co_await NextFrame{};
  log.push_back("second");
  co_await Seconds(0.5);
  log.push_back("after wait");
}

TEST_F(ReactiveTest, RoutineFirstStepRunsInsideStartThenWaits) {
  std::vector<std::string> log;
  StartRoutine(Steps(log));
  EXPECT_EQ(log, std::vector<std::string>{"first"});
  Frames(1);
  EXPECT_EQ(log, (std::vector<std::string>{"first", "second"}));
  engine().RunFor(0.45);
  EXPECT_EQ(log.size(), 2u);
  engine().RunFor(0.1);
  EXPECT_EQ(log.back(), "after wait");
}

// The condition is written in the await itself, and is too large to be kept in place by a
// std::function (three references and a limit).
Routine WaitsForFlag(const bool& flag, int& checks, std::vector<std::string>& log) {
  log.push_back("waiting");
  co_await WaitUntil{[&flag, &checks, &log, limit = 1000] {
    ++checks;
    return flag || checks > limit || log.empty();
  }};
  log.push_back("met");
}

TEST_F(ReactiveTest, AConditionWrittenInTheAwaitIsCheckedEachFrameAndFreedOnceWhetherMetOrStopped) {
  bool flag = false, never = false;
  int checks = 0, stopped_checks = 0;
  std::vector<std::string> log, stopped_log;
  StartRoutine(WaitsForFlag(flag, checks, log));
  RoutineHandle stopped = StartRoutine(WaitsForFlag(never, stopped_checks, stopped_log));
  EXPECT_EQ(checks, 1) << "checked once as it is awaited";
  Frames(2);
  EXPECT_EQ(checks, 3);
  EXPECT_EQ(log, std::vector<std::string>{"waiting"});
  flag = true;
  stopped.Stop();  // while it waits: its frame and condition go at once
  Frames(2);
  EXPECT_EQ(checks, 4);
  EXPECT_EQ(log, (std::vector<std::string>{"waiting", "met"}));
  EXPECT_EQ(stopped_checks, 3);
  EXPECT_EQ(stopped_log, std::vector<std::string>{"waiting"});
  EXPECT_TRUE(stopped.Done());
}

Routine Forever(int& n) {
  for (;;) {
    ++n;
    co_await NextFrame{};
  }
}

TEST_F(ReactiveTest, RoutineOwnedByAComponentEndsWithIt) {
  GameObject* go = GameObject::Create("go");
  auto* c = go->AddComponent<Component>();
  int n = 0;
  StartRoutine(Forever(n), c);
  Frames(2);
  EXPECT_EQ(n, 3);
  Destroy(go);  // alive until the end of this frame, so the routine steps once more
  Frames(3);
  EXPECT_EQ(n, 4);
}

Routine Ticks(int& n, double seconds) {
  for (;;) {
    ++n;
    co_await Seconds(seconds);
  }
}
Routine StopsOnItsSecondStep(int& n, RoutineHandle& self, RoutineHandle& other) {
  ++n;
  co_await NextFrame{};
  ++n;
  other.Stop();  // waits later in the list
  self.Stop();
  co_await NextFrame{};
  ++n;
}
Routine StopsInItsWaitCondition(int& n, RoutineHandle& self) {
  ++n;
  // Checked at once (false), then in the next frame, when it stops its own routine and still reads
  // what it holds.
  WaitUntil stops{[&n, &self, checks = 0]() mutable {
    if (++checks < 2) return false;
    self.Stop();
    return n > 0;
  }};
  co_await stops;
  ++n;
}
Routine ClearsTheRunner(int& n) {
  ++n;
  co_await NextFrame{};
  ++n;
  World::Current().routines().Clear();
  co_await NextFrame{};
  ++n;
}

TEST_F(ReactiveTest, RoutinesStoppedThroughTheirHandlesTheirConditionsOrAClearStepNoMore) {
  RoutineRunner& runner = world().routines();
  const size_t before = runner.Count();
  int waiting = 0, stopper = 0, other = 0;
  RoutineHandle waiting_h = StartRoutine(Ticks(waiting, 0.1));
  RoutineHandle self_h, other_h;
  self_h = StartRoutine(StopsOnItsSecondStep(stopper, self_h, other_h));
  other_h = StartRoutine(Forever(other));
  Frames(1);
  EXPECT_EQ(stopper, 2);
  EXPECT_EQ(other, 1) << "stopped before its turn in the frame";
  EXPECT_TRUE(self_h.Done());
  EXPECT_TRUE(other_h.Done());
  waiting_h.Stop();  // while it waits for its time
  engine().RunFor(0.5);
  EXPECT_EQ(waiting, 1);
  EXPECT_EQ(stopper, 2);
  EXPECT_EQ(other, 1);
  EXPECT_EQ(runner.Count(), before);

  int conditioned = 0;
  RoutineHandle conditioned_h;
  conditioned_h = StartRoutine(StopsInItsWaitCondition(conditioned, conditioned_h));
  Frames(3);
  EXPECT_EQ(conditioned, 1) << "stopped by its own wait condition";
  EXPECT_TRUE(conditioned_h.Done());
  EXPECT_EQ(runner.Count(), before);

  int inner = 0, outer = 0;
  auto parent = [](int& o, int& in) -> Routine {
    ++o;
    co_await Forever(in);
    ++o;
  };
  RoutineHandle parent_h = StartRoutine(parent(outer, inner));
  Frames(2);
  parent_h.Stop();
  Frames(2);
  EXPECT_EQ(outer, 1);

  int clearer = 0, after = 0;
  StartRoutine(ClearsTheRunner(clearer));
  RoutineHandle after_h = StartRoutine(Forever(after));
  Frames(3);
  EXPECT_EQ(clearer, 2);
  EXPECT_EQ(after, 1);
  EXPECT_TRUE(after_h.Done());
  EXPECT_EQ(runner.Count(), 0u);
}

Routine Child(std::vector<int>& log) {
  log.push_back(1);
  co_await NextFrame{};
  log.push_back(2);
}
Routine Parent(std::vector<int>& log) {
  co_await Child(log);
  log.push_back(3);
}

TEST_F(ReactiveTest, RoutineAwaitsAnotherRoutine) {
  std::vector<int> log;
  StartRoutine(Parent(log));
  EXPECT_EQ(log, std::vector<int>{1});
  Frames(3);
  EXPECT_EQ(log, (std::vector<int>{1, 2, 3}));
}

Task<int> Value(int v) {
  co_await DelayMs(100);
  co_return v;
}
Task<int> Fails() {
  co_await DelayMs(10);
  throw std::runtime_error("boom");
  co_return 0;
}
Task<void> Chain(std::vector<std::string>& log) {
  log.push_back("start");
  const int a = co_await Value(2);
  log.push_back("a=" + std::to_string(a));
  const int w = co_await RunOnWorker([] { return 40; });
  log.push_back("w=" + std::to_string(w));
  co_await Fails();
  log.push_back("never");
}

TEST_F(ReactiveTest, TaskChainResumesOnMainThreadAndAFailureEndsIt) {
  std::vector<std::string> log;
  Task<void> t = Chain(log);
  EXPECT_EQ(log, std::vector<std::string>{"start"});
  engine().RunFor(1.0);
  EXPECT_EQ(log, (std::vector<std::string>{"start", "a=2", "w=40"}));
  EXPECT_TRUE(t.Done());
  EXPECT_TRUE(t.Failed());
}

TEST_F(ReactiveTest, ObjectPoolLimitsAndCollectionCheck) {
  int created = 0, destroyed = 0, got = 0, released = 0;
  ObjectPool<int> pool([&] { return ++created; }, [&](int&) { ++got; }, [&](int&) { ++released; },
                       [&](int&) { ++destroyed; }, true, 2, 2);
  int a = pool.Get(), b = pool.Get(), c = pool.Get();
  EXPECT_EQ(created, 3);
  EXPECT_EQ(pool.CountActive(), 3);
  pool.Release(a);
  pool.Release(b);
  pool.Release(c);  // past the maximum size: destroyed
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(pool.CountInactive(), 2);
  EXPECT_THROW(pool.Release(b), std::logic_error);
  EXPECT_EQ(pool.Get(), b);  // last released first
  EXPECT_EQ(created, 3);
  pool.Clear();
  EXPECT_EQ(destroyed, 2);
  EXPECT_EQ(got, 4);
  EXPECT_EQ(released, 3);
}

}  // namespace

namespace {
Routine WaitFor(double seconds, bool& done) {
  co_await Seconds(seconds);
  done = true;
}
Routine LoadsBadData() {
  co_await NextFrame{};
  throw DataError("Levels/Broken.json: /points: bad");
}
}  // namespace

// NaN delays and frame times come from bad data or options: they must neither stall nor spin.
TEST_F(ReactiveTest, NaNDelaysAndFrameTimesNeitherStallNorSpin) {
  int once = 0, repeats = 0;
  bool waited = false;
  rx::Timer(NAN, [&] { ++once; });
  Subscription rep = rx::Interval(NAN, [&] { ++repeats; });
  StartRoutine(WaitFor(NAN, waited));
  engine().Step(NAN);
  engine().Step(-1);
  engine().Step(INFINITY);
  EXPECT_TRUE(std::isfinite(Time::time()));
  Frames(2);
  EXPECT_EQ(once, 1);
  EXPECT_TRUE(waited);
  EXPECT_GT(repeats, 0);
  EXPECT_LE(repeats, 1000 * 5);  // bounded catch-up, not a loop
  rep.Dispose();
}

// A data error inside a routine ends the frame with that error, instead of the game going on without it.
TEST_F(ReactiveTest, ADataErrorInARoutineEndsTheFrameWithIt) {
  StartRoutine(LoadsBadData());
  try {
    Frames(1);
    ADD_FAILURE() << "the frame went on";
  } catch (const DataError& e) {
    EXPECT_STREQ(e.what(), "Levels/Broken.json: /points: bad");
  }
  Frames(1);  // reported once
}
