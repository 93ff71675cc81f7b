// The game's window: SDL2 with an OpenGL 3.3 core context (calls through libepoxy), the scene drawn
// by GlRenderer and the UI by Dear ImGui. The render module opens it when the engine is not headless;
// it then fills platform::Automation's `window_frame` (events, one step of the engine by the real
// frame time, drawing, present) and `screenshot` (a PNG of the window).
//
// WindowSession is the part of the loop that does not need a window: it turns window events into
// input, pause and screen size, and steps the engine by real time, so tests drive it with simulated
// events. Minimising pauses the game (components hear OnApplicationPause(true), then false on
// restore) and no frame is stepped while minimised.
#pragma once

#include <memory>
#include <string>

#include "platform/input/window_input.h"

namespace platform {

class Engine;
class World;

class WindowSession {
 public:
  // Hitches (a stop in a debugger, a dragged window) step at most this much game time.
  static constexpr double kMaxFrameTime = 0.1;

  // Makes the window's input (merged with the engine's scripted input) the world's input, until
  // the session ends while that world still runs.
  explicit WindowSession(Engine& engine);
  ~WindowSession();
  WindowSession(const WindowSession&) = delete;
  WindowSession& operator=(const WindowSession&) = delete;

  void Handle(const WindowEvent& e);
  // Steps one frame of `elapsed` real seconds (clamped to 0..kMaxFrameTime); false, and no step,
  // while minimised.
  bool Advance(double elapsed);
  bool minimised() const { return minimised_; }
  bool closed() const { return closed_; }

 private:
  Engine& engine_;
  World* world_;
  WindowInput input_;
  bool minimised_ = false;
  bool closed_ = false;
};

class Window {
 public:
  // Opens the window (EngineConfig width, height and title) and its GL context; throws
  // std::runtime_error saying what failed.
  static std::unique_ptr<Window> Open(Engine& engine);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Handles the window's events, steps the engine unless minimised, draws and presents; false once
  // the window was closed.
  bool Frame();
  // Draws the current state into the back buffer, without presenting it.
  void Render();
  // Draws the current state and writes it to `file` as a PNG.
  bool Screenshot(const std::string& file, std::string* error);
  void SetVsync(bool on);
  // Draw calls of the last Render: the scene's batches, lines and particles, and the UI's.
  int DrawCalls() const;
  WindowSession& session();

 private:
  Window();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
