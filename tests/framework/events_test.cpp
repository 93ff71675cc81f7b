// The game-flow event bus and the in-level messages.
#include <fstream>

#include "framework/events/event_bus.h"
#include "framework/events/uni_message.h"
#include "framework/settings/kinds.h"
#include "support/game_test_support.h"

using namespace game;

namespace {

// Sends news in two ways and checks who hears it: through a local bus whose events hold separate
// subscriber lists, and through messages that reach receivers registered for one message type.
// Handlers write into local variables that the tests compare straight after the send, so delivery
// has to happen inside the sending call. The last test also records the traffic in a trace file,
// which it closes before reading back.
class EventsTest : public testing_support::GameTest {};

class Owner : public platform::Component {};

struct Listener {
  std::vector<std::string>* log;
  std::string tag;
  IEventBus* bus = nullptr;
  bool leave = false;
  void OnLoaded() {
    log->push_back(tag);
    // Leaving from inside the handler changes the list while it is being broadcast. A loop by
    // index over the live list would then move the first b into a's place and skip it, logging a,
    // b instead of a, b, b.
    if (leave) bus->LevelLoadedEvent().Unsubscribe<&Listener::OnLoaded>(this);
  }
};

TEST_F(EventsTest, BroadcastsRunSubscribersInOrderOverTheListAsItWas) {
  EventBus bus;
  bus.BroadcastLevelLoaded();  // nobody listens: nothing happens
  std::vector<std::string> log;
  Listener a{&log, "a", &bus, true}, b{&log, "b", &bus};
  bus.LevelLoadedEvent().Subscribe<&Listener::OnLoaded>(&a);
  bus.LevelLoadedEvent().Subscribe<&Listener::OnLoaded>(&b);
  bus.LevelLoadedEvent().Subscribe<&Listener::OnLoaded>(&b);
  bus.BroadcastLevelLoaded();
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "b"}));  // a left during the broadcast; b still ran
  log.clear();
  bus.LevelLoadedEvent().Unsubscribe<&Listener::OnLoaded>(&b);  // one of the two
  bus.BroadcastLevelLoaded();
  EXPECT_EQ(log, (std::vector<std::string>{"b"}));
  // The other events are separate lists.
  bus.BroadcastPlayerWin();
  EXPECT_EQ(log.size(), 1u);
}

TEST_F(EventsTest, MessagesReachOnlyReceiversOfTheirTypeAndOnlyWhileTheyListen) {
  PublishMessage(nullptr, MessageType::MoveToNextPoint);  // lost: nobody listens
  std::vector<MessageType> seen;
  const SupportType* payload = nullptr;
  SupportType kind{};
  auto enter = ReceiveMessage(MessageType::EnterToPoint, [&](const UniMessage& m) { seen.push_back(m.MessageType()); });
  auto order = ReceiveMessage(MessageType::CreateSupports, [&](const UniMessage& m) {
    payload = m.ObjAs<SupportType>();
    // The value is copied while the message is being handled, so the check after the publish does
    // not depend on how long the payload pointer lasts.
    if (payload) kind = *payload;
    // Asking for a type other than the one sent gives null, not the same number read as another
    // enum.
    EXPECT_EQ(m.ObjAs<SkillsType>(), nullptr);
  });
  PublishMessage(nullptr, MessageType::ExitFromPoint);
  PublishMessage(nullptr, MessageType::EnterToPoint);
  PublishMessage(nullptr, MessageType::CreateSupports, SupportType::Healer);
  EXPECT_EQ(seen, std::vector<MessageType>{MessageType::EnterToPoint});
  EXPECT_EQ(kind, SupportType::Healer);
  enter.Dispose();
  PublishMessage(nullptr, MessageType::EnterToPoint);
  EXPECT_EQ(seen.size(), 1u);
}

TEST_F(EventsTest, MessagesEndWithTheirOwnerAndAreTraced) {
  const std::string trace = testing::TempDir() + "events_trace.jsonl";
  ASSERT_TRUE(platform::Trace::Open(trace));
  platform::GameObject* unit = platform::GameObject::Create("Unit");
  auto* owner = unit->AddComponent<Owner>();
  int heard = 0;
  ReceiveMessage(MessageType::UnitDie, [&](const UniMessage&) { ++heard; }).AddTo(owner);
  PublishMessage(owner, MessageType::UnitDie);
  PublishMessage(nullptr, MessageType::CreateSkills, SkillsType::Grenade);
  EventBus bus;
  bus.BroadcastGamePlayStart();
  platform::Destroy(unit);
  // A frame runs before the last UnitDie goes out. The receiver has ended with its owner by then,
  // so heard stays at 1.
  Frames(1);
  PublishMessage(nullptr, MessageType::UnitDie);
  EXPECT_EQ(heard, 1);
  platform::Trace::Close();

  std::ifstream in(trace);
  std::vector<nlohmann::json> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(nlohmann::json::parse(l));
  // Four sends make four lines: UnitDie, CreateSkills, GamePlayStartEvent and the UnitDie after
  // the unit is gone. CreateSkills had no receiver in this test and is traced all the same.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0]["kind"], "message");
  EXPECT_EQ(lines[0]["name"], "UnitDie");
  EXPECT_EQ(lines[0]["data"]["sender"], "Unit");
  EXPECT_EQ(lines[1]["data"]["payload"], "Grenade");
  EXPECT_TRUE(lines[1]["data"]["sender"].is_null());
  EXPECT_EQ(lines[2]["kind"], "event");
  EXPECT_EQ(lines[2]["name"], "GamePlayStartEvent");
  EXPECT_TRUE(lines[2].contains("frame"));
  EXPECT_TRUE(lines[2].contains("time"));
}

}  // namespace
