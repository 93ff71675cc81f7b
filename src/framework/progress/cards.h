// A reward of a number of cards; its class decides which counter it goes to.
#pragma once

namespace game {

class CardBase {
 public:
  explicit CardBase(int count) : count(count) {}
  virtual ~CardBase() = default;
  int count;
};

class CardVeteran final : public CardBase {
 public:
  using CardBase::CardBase;
};

class CardSwat final : public CardBase {
 public:
  using CardBase::CardBase;
};

}  // namespace game
