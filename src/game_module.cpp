// Anchor of the game library; the game's parts register their components and assets themselves.
namespace game {
void LinkGame() {}
}  // namespace game
