// The registry, the preference-store service and the asset provider.
#include <filesystem>
#include <fstream>

#include "framework/progress/game_variables.h"
#include "framework/services/asset_provider.h"
#include "framework/services/save_load_service.h"
#include "framework/settings/game_settings.h"
#include "support/game_test_support.h"
#include "ui/move_icon.h"

using namespace game;

namespace {

// Checks the service container, the typed key-value store service and the asset loader through
// their public calls, comparing pointers where the same object must come back. The container is
// one shared instance that hands back the very pointers it was given, so a test has to keep its
// services alive while they are registered. The save tests write through SaveLoadService and read
// back through it or, for the file check, through a second store opened on the same database. The
// asset tests load by path from the game's data and also cover the failures, which arrive as
// DataError exceptions.
class RegistryTest : public testing_support::GameTest {};

struct IProbe : IService {};
struct ProbeA : IProbe {};
struct ProbeB : IProbe {};

TEST_F(RegistryTest, OneSlotPerExactTypeAndTheLastRegistrationWins) {
  ProbeA a;
  ProbeB b;
  auto& services = AllServices::Container();
  EXPECT_EQ(&services, &AllServices::Container());
  services.RegisterSingle<IProbe>(&a);
  EXPECT_EQ(services.Single<IProbe>(), &a);
  EXPECT_EQ(services.Single<ProbeA>(), nullptr);  // the concrete type has no slot of its own
  services.RegisterSingle<IProbe>(&b);
  EXPECT_EQ(services.Single<IProbe>(), &b);
  // The probes live on this test's stack and the container holds their addresses, so the slots are
  // emptied before the probes go out of scope.
  AllServices::ForgetAll();
  EXPECT_EQ(services.Single<IProbe>(), nullptr);
}

class SaveLoadTest : public testing_support::GameTest {};

TEST_F(SaveLoadTest, MissingKeysGiveDefaultsAndBooleansAreOneOrZero) {
  SaveLoadService s;
  // The start values differ from the expected results, so the checks show that a failed TryLoad
  // overwrites its output: i goes from -7 to 0 and b from true to false.
  int i = -7;
  float f = -7;
  std::string str = "x";
  bool b = true;
  EXPECT_EQ(s.LoadInt("never", 42), 42);
  EXPECT_FALSE(s.TryLoadInt("never", i));
  EXPECT_EQ(i, 0);
  EXPECT_FALSE(s.TryLoadFloat("never", f));
  EXPECT_EQ(f, 0.f);
  EXPECT_FALSE(s.TryLoadString("never", str));
  EXPECT_EQ(str, "");
  EXPECT_FALSE(s.TryLoadBool("never", b));
  EXPECT_FALSE(b);
  EXPECT_TRUE(s.LoadBool("never", true));

  s.SaveBool("flag", true);
  EXPECT_EQ(s.LoadInt("flag", 0), 1);
  s.SaveInt("flag", 2);  // only 1 counts as true
  // The default passed here is true, so a false result can only come from the stored 2.
  EXPECT_FALSE(s.LoadBool("flag", true));
  // The return value tells whether the key was found, not whether the flag is set: with 2 stored
  // it is true while b becomes false.
  EXPECT_TRUE(s.TryLoadBool("flag", b));
  EXPECT_FALSE(b);

  s.SaveFloat("f", 1.5f);
  s.SaveString("s", "hello");
  EXPECT_EQ(s.LoadFloat("f", 0), 1.5f);
  EXPECT_EQ(s.LoadString("s", ""), "hello");
  s.CleanAllData();
  EXPECT_EQ(s.LoadInt("flag", 9), 9);
  EXPECT_FALSE(s.TryLoadString("s", str));
}

TEST_F(SaveLoadTest, EverySaveReachesTheFileBeforeItReturns) {
  // The process id in the name keeps test processes that run at the same time off each other's
  // file.
  const auto file = std::filesystem::temp_directory_path() / ("convoy-saveload-" + std::to_string(::getpid()) + ".sqlite");
  std::filesystem::remove(file);
  ASSERT_TRUE(platform::PrefStore::Main().Open(file.string()));
  SaveLoadService s;
  s.SaveInt("LevelNumber", 4);
  // A second store on the same file sees only what has been written out. A value still held in
  // memory by the first would read as the default -1 instead of 4.
  platform::PrefStore other;
  ASSERT_TRUE(other.Open(file.string()));
  EXPECT_EQ(other.GetInt("LevelNumber", -1), 4);
  other.Close();
  platform::PrefStore::Main().Close();
  std::filesystem::remove(file);
}

class AssetProviderTest : public testing_support::GameTest {};

TEST_F(AssetProviderTest, EveryLoadYieldsTheSameAsset) {
  AssetProvider p;
  auto* a = p.GetDataAsset<GameSettings>("Settings/GameSettings");
  EXPECT_EQ(a, p.GetDataAsset<GameSettings>("Settings/GameSettings"));
  auto all = p.GetAllDataAssets<PropertySettings>("Soldiers");
  ASSERT_FALSE(all.empty());
  // Feeding an asset's own path back into the single lookup gives the same pointer, so folder
  // loads and single loads share their assets.
  EXPECT_EQ(all[0], p.GetDataAsset<PropertySettings>(all[0]->path()));
  // A path that names one asset gives that one.
  auto ult = p.GetAllDataAssets<PropertySettings>("Ultimate/Ultimate");
  ASSERT_EQ(ult.size(), 1u);
  // The asset is requested through its base type, and the cast shows that the object behind it is
  // the derived class.
  EXPECT_NE(dynamic_cast<UltimateSettings*>(ult[0]), nullptr);
}

TEST_F(AssetProviderTest, MissingOrWrongAssetsStopWithTheFileNamed) {
  AssetProvider p;
  // A plain try block is used because the message matters as well as the type. FAIL ends the test
  // if nothing is thrown.
  try {
    p.GetDataAsset<GameSettings>("Settings/NoSuchSettings");
    FAIL() << "expected a DataError";
  } catch (const platform::DataError& e) {
    EXPECT_NE(std::string(e.what()).find("Settings/NoSuchSettings.json"), std::string::npos) << e.what();
  }
  try {
    p.GetDataAsset<GameSettings>("Soldiers/Newbie");
    FAIL() << "expected a DataError";
  } catch (const platform::DataError& e) {
    EXPECT_NE(std::string(e.what()).find("is not a GameSettings"), std::string::npos) << e.what();
  }
  EXPECT_THROW(p.Instantiate("UI/NoSuchTemplate"), platform::DataError);
}

TEST_F(AssetProviderTest, InstantiateAtAPositionUsesIdentityRotation) {
  AssetProvider p;
  platform::GameObject* parent = platform::GameObject::Create("Parent");
  parent->transform()->SetPosition({10, 0, 0});
  parent->transform()->SetEulerAngles({0, 90, 0});
  auto* at = p.Instantiate("UI/MoveCash", platform::Vec3(1, 2, 3));
  EXPECT_EQ(at->transform()->Position(), platform::Vec3(1, 2, 3));
  // The w of a rotation is the cosine of half its angle, so 1 means no turn, while the parent's 90
  // degrees would give about 0.707.
  EXPECT_NEAR(at->transform()->Rotation().w, 1.f, 1e-6f);
  auto* under = p.Instantiate("UI/MoveCash", parent->transform());
  EXPECT_EQ(under->transform()->Parent(), parent->transform());
  EXPECT_NEAR(under->transform()->Position().x, 10.f, 1e-5f);
  EXPECT_NE(p.Instantiate<MoveIcon>("UI/MoveCash"), nullptr);
  EXPECT_EQ(p.GetAssetAmount("UI/Popups"), 8);
  // The same query answers for both templates without throwing: one yields a MoveIcon, the other
  // does not.
  EXPECT_TRUE(p.GetObject<MoveIcon>("UI/MoveCash"));
  EXPECT_FALSE(p.GetObject<MoveIcon>("UI/MainCanvas"));
}

}  // namespace
