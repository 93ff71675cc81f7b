/*
 * Creates the shared component on demand. Destroying it clears the shared reference, so a later
 * request makes a new one, and also takes down its game object.
 */
#include "publisher/vantrel_callbacks.h"

VantrelCallbacks* VantrelCallbacks::Instance() {
  if (!instance) CreateInstance();
  return instance.Get();
}

void VantrelCallbacks::CreateInstance() {
  if (instance) return;
  platform::GameObject* go = platform::GameObject::Create("VantrelCallbacks");
  instance.Reset(go->AddComponent<VantrelCallbacks>());
  platform::DontDestroyOnLoad(go);
}

void VantrelCallbacks::OnDestroy() {
  if (instance.Get() == this) instance.Reset();
  if (gameObject() && !gameObject()->IsDestroying()) platform::Destroy(gameObject());
}

CONVOY_COMPONENT(VantrelCallbacks);
