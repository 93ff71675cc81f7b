// Draws a SceneDraw with OpenGL: one instanced draw per mesh batch, one draw for the lines and one
// for the particles. It keeps to what OpenGL ES 3.0 also has (vertex arrays, instancing, GLSL written
// for "#version 330 core" that maps line for line to "#version 300 es"), so a phone port can reuse it.
// It needs a current GL 3.3 core (or ES 3.0) context for its whole life.
#pragma once

#include <memory>
#include <string>

namespace platform {

struct SceneDraw;

// The first lines of every shader for the context's flavour of GL.
std::string ShaderPrelude();

class GlRenderer {
 public:
  // Compiles the shaders and uploads the meshes; throws std::runtime_error if a shader fails.
  GlRenderer();
  ~GlRenderer();
  GlRenderer(const GlRenderer&) = delete;
  GlRenderer& operator=(const GlRenderer&) = delete;

  // Draws the scene over the current framebuffer (already cleared) of `width` x `height` pixels.
  void Draw(const SceneDraw& scene, int width, int height);
  // Draw calls of the last Draw.
  int DrawCalls() const { return draw_calls_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int draw_calls_ = 0;
};

}  // namespace platform
