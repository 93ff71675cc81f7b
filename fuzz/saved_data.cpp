// The SDK's record files (length-prefixed Base64 JSON): whatever bytes a damaged or hostile file
// holds, reading gives a record or a reason, never a fault; what reads back encodes to the same.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "publisher/external_data.h"
#include "publisher/saved_data_codec.h"

using namespace Vantrel::Internal::SavedData;

namespace {
void Require(bool ok) {
  if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::string error;
  if (auto text = DecodeRecord(bytes, &error)) {
    Require(DecodeRecord(EncodeRecord(*text)) == text);
    if (auto user = AnonymusUserData::FromJson(*text)) Require(AnonymusUserData::FromJson(user->ToJson()).has_value());
    if (auto stats = AnonStatisticsData::FromJson(*text)) {
      auto again = AnonStatisticsData::FromJson(stats->ToJson());
      Require(again && again->LevelCount() == stats->LevelCount() && again->RewardCount() == stats->RewardCount());
    }
  } else {
    Require(!error.empty());
  }
  // The pieces on their own: the text as a record's JSON, and as Base64.
  (void)AnonymusUserData::FromJson(bytes);
  (void)AnonStatisticsData::FromJson(bytes);
  if (auto decoded = Base64Decode(bytes)) Require(Base64Encode(*decoded) == bytes);
  Require(Base64Decode(Base64Encode(bytes)) == bytes);
  return 0;
}
