// The shop on the real upgrade screen: unlocking with veteran cards, buying with coins, selecting,
// the tabs, and what the next saved level end stores of it.
#include <string>
#include <vector>

#include "framework/events/uni_message.h"
#include "framework/progress/cards.h"
#include "framework/settings/property_settings.h"
#include "hud_test_support.h"
#include "ui/shop_tab.h"

using namespace game;

namespace {

// Plays the shop through clicks on its cards and tabs and compares the outcome in the settings
// assets, the labels and frames on screen, and the wallet. SetUp installs a haptic recorder and a
// counter for Selected messages before it opens the screen, and ClickCard reads both to tell a
// selecting click from a refused or unlocking one. Within a test the steps build on each other,
// since coins, cards and ownership carry over from click to click. The derived fixture edits the
// data before the game boots to withdraw one item from the shop.
class ShopTabTest : public hud_test::HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    platform::Haptics::SetDevice([this](platform::HapticType t) { pulses_.push_back(platform::Haptics::Name(t)); });
    selected_ = ReceiveMessage(MessageType::Selected, [this](const UniMessage&) { ++messages_; });
    OpenUpgradeScreen();
  }
  // The haptic device and the subscription hold callbacks that capture this fixture, so both are
  // released before it goes away.
  void TearDown() override {
    platform::Haptics::SetDevice({});
    selected_.Dispose();
    HudTest::TearDown();
  }
  // The path leaves out the canvas name; a direct platform Click, as in the tabs test, has to put
  // "MainCanvas/" in front.
  static std::string Card(const std::string& group, const std::string& asset) {
    return "UpgradePopup/Body/Shop/" + group + "/Content/" + asset;
  }
  DetailItem* CardAt(const std::string& group, const std::string& asset) { return At<DetailItem>(Card(group, asset)); }
  // Returns the instance the shop itself works on, so a pointer taken at the start of a test shows
  // later purchases and selections.
  template <class T = UnitSettings>
  static T* Asset(const std::string& path) { return platform::Resources::Load<T>(path); }
  bool SelectFrame(const std::string& group, const std::string& asset) {
    return At<platform::Image>(Card(group, asset) + "/SelectFrame")->enabled();
  }
  // Clicks a card and reports whether the click selected anything (a message and a success pulse).
  bool ClickCard(const std::string& group, const std::string& asset) {
    const int before = messages_;
    const size_t pulses = pulses_.size();
    EXPECT_TRUE(ClickAndSettle(Card(group, asset))) << group << "/" << asset;
    // Exactly one new message counts: with 3 before, 4 means selected, while 3 or 5 gives false,
    // and the next check then allows no new pulse.
    const bool selected = messages_ == before + 1;
    EXPECT_EQ(pulses_.size(), pulses + (selected ? 1 : 0));
    if (selected) {
      EXPECT_EQ(pulses_.back(), "success");
    }
    return selected;
  }

  std::vector<std::string> pulses_;
  int messages_ = 0;
  platform::Subscription selected_;
};

TEST_F(ShopTabTest, ACardIsBoughtWithCoinsThenSelectedAndTheChoiceIsStored) {
  UnitSettings* newbie = Asset("Soldiers/Newbie");
  UnitSettings* veteran = Asset("Soldiers/Veteran");
  ASSERT_TRUE(newbie->IsSelected());
  EXPECT_TRUE(SelectFrame("Soldiers", "Newbie"));
  EXPECT_EQ(TextAt(Card("Soldiers", "Veteran") + "/Price/Value"), "buy 1500");
  EXPECT_TRUE(At(Card("Soldiers", "Veteran") + "/Price")->activeSelf());
  EXPECT_FALSE(At(Card("Soldiers", "Newbie") + "/Price")->activeSelf()) << "owned";
  EXPECT_EQ(TextAt(Card("Soldiers", "Veteran") + "/Name"), veteran->Description());

  EXPECT_FALSE(ClickCard("Soldiers", "Veteran")) << "no coins";
  EXPECT_FALSE(veteran->IsOpened());
  EXPECT_TRUE(newbie->IsSelected());

  // 1600 covers the price of 1500 and leaves the 100 checked below, which the later clicks on
  // owned cards must not change.
  vars_->AddCoins(1600);
  EXPECT_TRUE(ClickCard("Soldiers", "Veteran"));
  EXPECT_EQ(vars_->CoinsCount().Value(), 100);
  EXPECT_TRUE(veteran->IsOpened());
  EXPECT_TRUE(veteran->IsSelected());
  EXPECT_FALSE(newbie->IsSelected());
  EXPECT_TRUE(SelectFrame("Soldiers", "Veteran"));
  EXPECT_FALSE(SelectFrame("Soldiers", "Newbie"));
  EXPECT_FALSE(At(Card("Soldiers", "Veteran") + "/Price")->activeSelf());
  // Index 0 is the Soldiers group.
  EXPECT_EQ(At<ShopTab>("UpgradePopup/Body/Shop")->SelectedCard(0), CardAt("Soldiers", "Veteran"));

  // Owned cards select without spending, also the one already selected.
  EXPECT_TRUE(ClickCard("Soldiers", "Newbie"));
  EXPECT_TRUE(ClickCard("Soldiers", "Newbie"));
  EXPECT_TRUE(newbie->IsSelected());
  EXPECT_FALSE(veteran->IsSelected());
  EXPECT_TRUE(ClickCard("Soldiers", "Veteran"));
  EXPECT_EQ(vars_->CoinsCount().Value(), 100);

  // Winning ends the level, and the stored values are read after that; the card that lost the
  // selection is checked as well as the chosen one.
  WinAndGoOn("UpgradePopup/Body/GoButton");
  EXPECT_EQ(Stored("OpenVeteran"), 1);
  EXPECT_EQ(Stored("SelectVeteran"), 1);
  EXPECT_EQ(Stored("SelectNewbie"), 0);
}

TEST_F(ShopTabTest, ALockedCardIsUnlockedWithCardsFirstAndSelectsOnlyOnceBought) {
  UnitSettings* swat = Asset("Soldiers/Swat");  // locked: 15 cards, then 6000 coins
  ASSERT_TRUE(swat->IsLocked());
  const std::string card = Card("Soldiers", "Swat");
  EXPECT_TRUE(At(card + "/Lock")->activeSelf());
  EXPECT_FALSE(At(card + "/Price")->activeSelf());
  EXPECT_EQ(TextAt(card + "/Lock/Cards"), "0/15");

  vars_->AddCards(CardVeteran(14));
  // Coins are plentiful here so that the refusal below can only come from the missing fifteenth
  // card.
  vars_->AddCoins(10000);
  Frames(1);
  EXPECT_EQ(TextAt(card + "/Lock/Cards"), "14/15") << "the lock counts the cards live";
  EXPECT_FALSE(ClickCard("Soldiers", "Swat"));
  EXPECT_TRUE(swat->IsLocked());
  EXPECT_EQ(vars_->CardsVeteranCount().Value(), 14);
  EXPECT_EQ(vars_->CoinsCount().Value(), 10000);

  // The fifteenth card makes the unlock possible. It uses up all 15 cards and no coins, so buying
  // takes another click.
  vars_->AddCards(CardVeteran(1));
  Frames(1);
  EXPECT_EQ(TextAt(card + "/Lock/Cards"), "15/15");
  EXPECT_FALSE(ClickCard("Soldiers", "Swat")) << "unlocking never selects";
  EXPECT_FALSE(swat->IsLocked());
  EXPECT_FALSE(swat->IsOpened());
  EXPECT_EQ(vars_->CardsVeteranCount().Value(), 0);
  EXPECT_EQ(vars_->CoinsCount().Value(), 10000);
  EXPECT_FALSE(At(card + "/Lock")->activeSelf());
  EXPECT_TRUE(At(card + "/Price")->activeSelf());
  EXPECT_EQ(TextAt(card + "/Price/Value"), "buy 6000");
  EXPECT_EQ(TextAt(card + "/Lock/Cards"), "0/15") << "still counting";

  // With the lock gone the same click now buys: 10000 - 6000 leaves 4000, and the selection moves
  // over from Newbie.
  EXPECT_TRUE(ClickCard("Soldiers", "Swat"));
  EXPECT_EQ(vars_->CoinsCount().Value(), 4000);
  EXPECT_TRUE(swat->IsOpened());
  EXPECT_TRUE(swat->IsSelected());
  EXPECT_FALSE(Asset("Soldiers/Newbie")->IsSelected());
}

TEST_F(ShopTabTest, TabsShowTheirGroupAndEachGroupKeepsItsOwnSelection) {
  auto sprite = [&](const char* tab) { return At<platform::Image>(std::string("UpgradePopup/Body/Shop/Tabs/") + tab)->sprite; };
  auto* active = platform::Resources::Load<platform::Sprite>("Sprites/UI/TabActive");
  auto* inactive = platform::Resources::Load<platform::Sprite>("Sprites/UI/TabInactive");
  EXPECT_EQ(sprite("SoldiersTab"), active) << "as authored";
  EXPECT_FALSE(At("UpgradePopup/Body/Shop/Skills")->activeSelf());
  // A raw click is used since it is expected to miss: the card's group is inactive.
  EXPECT_FALSE(platform::ui::Click(engine(), "MainCanvas/" + Card("Skills", "Snipe"))) << "behind its tab";

  for (int i = 0; i < 2; ++i) {  // the active tab clicked again stays active
    ASSERT_TRUE(ClickAndSettle("UpgradePopup/Body/Shop/Tabs/SkillsTab"));
    EXPECT_EQ(sprite("SkillsTab"), active);
    EXPECT_EQ(sprite("SoldiersTab"), inactive);
    EXPECT_TRUE(At("UpgradePopup/Body/Shop/Skills")->activeSelf());
    EXPECT_FALSE(At("UpgradePopup/Body/Shop/Soldiers")->activeSelf());
  }

  // Snipe must cost no more than these 2500 coins, or the click would be refused.
  vars_->AddCoins(2500);
  EXPECT_TRUE(ClickCard("Skills", "Snipe"));
  EXPECT_TRUE(Asset<SkillSettings>("Skills/Snipe")->IsSelected());
  EXPECT_FALSE(Asset<SkillSettings>("Skills/Grenade")->IsSelected());
  EXPECT_TRUE(Asset("Soldiers/Newbie")->IsSelected()) << "other groups keep theirs";
  EXPECT_TRUE(Asset("Supports/Healer")->IsSelected());

  ASSERT_TRUE(ClickAndSettle("UpgradePopup/Body/Shop/Tabs/SupportsTab"));
  EXPECT_EQ(sprite("SkillsTab"), inactive);
  EXPECT_FALSE(At("UpgradePopup/Body/Shop/Skills")->activeSelf());
  EXPECT_TRUE(At("UpgradePopup/Body/Shop/Supports")->activeSelf());
  EXPECT_EQ(TextAt(Card("Supports", "Miner") + "/Lock/Cards"), "0/10");
}

// An item the data does not offer in the shop gets no card.
class ShopOfferTest : public ShopTabTest {
 protected:
  // The data is edited before the boot, so the game does not start with Snipe on offer.
  void BeforeBoot() override {
    auto snipe = data_.Read("Skills/Snipe");
    snipe["_isAvailableInUpgrade"] = false;
    data_.Write("Skills/Snipe", snipe);
  }
  std::string ResourceRoot() const override { return data_.Root(); }
  testing_support::DataCopy data_{"shop-offer"};
};

TEST_F(ShopOfferTest, AnItemNotOfferedHasNoCard) {
  // The Skills group is still behind its tab here; At finds its content all the same, and with
  // Snipe withdrawn Grenade is the one card left.
  platform::Transform* content = At("UpgradePopup/Body/Shop/Skills/Content")->transform();
  ASSERT_EQ(content->Children().size(), 1u);
  EXPECT_EQ(content->Children()[0]->gameObject()->name(), "Grenade");
}

}  // namespace
