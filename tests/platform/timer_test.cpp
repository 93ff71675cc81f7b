// Timers made or ended from inside timer callbacks: the squad's spawn timers start scan intervals,
// the medic's poll starts its heal timer, and energy refills on an interval beside them all.
#include <string>
#include <vector>

#include "platform/test_support.h"

using namespace platform;

namespace {

class TimerTest : public testing_support::EngineTest {};

// Timers of three kinds, made in this order: one-shots that each make a timer when they fire,
// repeating intervals, and one-shots that make themselves again each time they fire.
struct Shape {
  const char* name;
  int makers;
  int intervals;
  int chains;
  double run;
};

constexpr double kInterval = 0.5;
// A chain makes its next link in the frame the last one fired, so at 60 frames a second each
// link of 0.09 s lasts six frames.
constexpr double kChainStep = 0.09;
constexpr double kChainLink = 0.1;

void Rearm(std::vector<int>& fired, int id) {
  rx::Timer(kChainStep, [&fired, id] {
    ++fired[id];
    Rearm(fired, id);
  });
}

TEST_F(TimerTest, EveryTimerFiresAtEachDueTimeWhateverCallbacksMake) {
  const Shape shapes[] = {
      {"a maker beside 63 intervals", 1, 63, 0, 3.05},
      {"100 self-making chains", 0, 0, 100, 1.05},
      {"makers, intervals and chains", 3, 70, 40, 2.05},
      {"a maker on a list at its second sweep size", 1, 127, 0, 2.05},
  };
  for (const Shape& s : shapes) {
    SCOPED_TRACE(s.name);
    engine_.reset();
    engine_ = std::make_unique<Engine>();
    std::vector<int> made(s.makers, 0), made_fired(s.makers, 0);
    std::vector<int> intervals(s.intervals, 0), chains(s.chains, 0);
    std::vector<Subscription> keep;
    for (int i = 0; i < s.makers; ++i)
      rx::Timer(0.05, [&, i] {
        ++made[i];
        rx::Timer(0.2, [&, i] { ++made_fired[i]; });
      });
    for (int i = 0; i < s.intervals; ++i) keep.push_back(rx::Interval(kInterval, [&, i] { ++intervals[i]; }));
    for (int i = 0; i < s.chains; ++i) Rearm(chains, i);
    engine().RunFor(s.run);
    const int interval_times = static_cast<int>(s.run / kInterval);
    const int chain_times = static_cast<int>(s.run / kChainLink);
    for (int i = 0; i < s.makers; ++i) {
      EXPECT_EQ(made[i], 1) << "maker " << i;
      EXPECT_EQ(made_fired[i], 1) << "maker " << i;
    }
    for (int i = 0; i < s.intervals; ++i) EXPECT_EQ(intervals[i], interval_times) << "interval " << i;
    for (int i = 0; i < s.chains; ++i) EXPECT_EQ(chains[i], chain_times) << "chain " << i;
    for (Subscription& k : keep) EXPECT_FALSE(k.IsDisposed());
  }
}

// Intervals due in the same frame fire in the order they were made, while their callbacks end
// later ones and make new ones; an ended one fires no more, a new one from its first period on.
TEST_F(TimerTest, TimersDueTogetherFireInTheOrderTheyWereMadeWhileCallbacksEndAndMakeOthers) {
  constexpr double kPeriod = 0.2;
  constexpr int kFirst = 90;
  struct Fired {
    int64_t frame;
    int id;
  };
  std::vector<Fired> log;
  std::vector<Subscription> subs;
  std::vector<int> fired;
  std::vector<int> ended_at;  // the firing count at which an interval was ended, or -1
  std::function<void(int)> make = [&](int id) {
    fired.push_back(0);
    ended_at.push_back(-1);
    subs.push_back(rx::Interval(kPeriod, [&, id] {
      log.push_back({world().time().frame_count, id});
      const int n = ++fired[id];
      if (id < kFirst && id % 10 == 3 && n == 2 && !subs[id + 1].IsDisposed()) {
        subs[id + 1].Dispose();  // due later in this frame: it must not fire
        ended_at[id + 1] = fired[id + 1];
      }
      if (id < kFirst && id % 7 == 0 && n == 1) make(static_cast<int>(fired.size()));
    }));
  };
  for (int i = 0; i < kFirst; ++i) make(i);
  engine().RunFor(2.1);

  const int times = static_cast<int>(2.1 / kPeriod);
  for (size_t id = 0; id < fired.size(); ++id) {
    int expected = static_cast<int>(id) < kFirst ? times : times - 1;
    if (ended_at[id] >= 0) expected = ended_at[id];
    EXPECT_EQ(fired[id], expected) << "interval " << id;
  }
  EXPECT_EQ(fired.size(), kFirst + (kFirst + 6) / 7);
  for (size_t i = 1; i < log.size(); ++i)
    if (log[i].frame == log[i - 1].frame) {
      EXPECT_LT(log[i - 1].id, log[i].id) << "frame " << log[i].frame;
    }
}

// A callback that ends every timer and makes new ones: the old ones fire no more, the new ones
// wait for their own time.
TEST_F(TimerTest, ACallbackThatClearsTheSchedulerAndMakesTimersLeavesOnlyTheNewOnes) {
  int old_fired = 0, new_fired = 0;
  std::vector<Subscription> keep;
  for (int i = 0; i < 5; ++i) keep.push_back(rx::Interval(0.1, [&] { ++old_fired; }));
  rx::Timer(0.1, [&] {
    world().scheduler().Clear();
    for (int i = 0; i < 10; ++i) keep.push_back(rx::Timer(0.25, [&] { ++new_fired; }));
  });
  for (int i = 0; i < 5; ++i) keep.push_back(rx::Interval(0.1, [&] { ++old_fired; }));
  engine().RunFor(0.15);
  EXPECT_EQ(old_fired, 5) << "the ones made before the clearing timer fired once";
  EXPECT_EQ(new_fired, 0);
  engine().RunFor(0.3);
  EXPECT_EQ(old_fired, 5);
  EXPECT_EQ(new_fired, 10);
}

}  // namespace
