/*
 * Turns a prepared scene into GL calls through three small shader programs: instanced lit meshes,
 * plain coloured triangles and soft particles. Building the Impl compiles the programs, uploads
 * the mesh shapes once and records their attribute layouts in vertex arrays; after that, a draw
 * only refills the streaming buffers and binds those arrays. One instance buffer serves all the
 * mesh shapes, so each batch fills it just before its own draw. Attribute order in the C++ code
 * must match the shaders' layout locations, because nothing looks attributes up by name.
 */
#include "platform/render/gl_renderer.h"

#include <epoxy/gl.h>

#include <array>
#include <cstddef>
#include <initializer_list>
#include <stdexcept>
#include <vector>

#include <glm/gtc/type_ptr.hpp>

#include "platform/render/meshes.h"
#include "platform/render/scene_draw.h"

namespace platform {

namespace {

// Lit meshes; the instance carries the model matrix and the colours. The normal matrix of a
// rotation-and-scale model is the model with each axis divided by its squared length.
constexpr const char* kMeshVertex = R"(
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec4 i_model0;
layout(location = 3) in vec4 i_model1;
layout(location = 4) in vec4 i_model2;
layout(location = 5) in vec4 i_model3;
layout(location = 6) in vec4 i_color;
layout(location = 7) in vec4 i_emission;
uniform mat4 u_view_projection;
out vec3 v_world;
out vec3 v_normal;
out vec4 v_color;
out vec4 v_emission;
void main() {
  mat4 model = mat4(i_model0, i_model1, i_model2, i_model3);
  vec4 world = model * vec4(a_position, 1.0);
  vec3 s2 = vec3(dot(model[0].xyz, model[0].xyz), dot(model[1].xyz, model[1].xyz), dot(model[2].xyz, model[2].xyz));
  v_normal = mat3(model) * (a_normal / max(s2, vec3(1e-8)));
  v_world = world.xyz;
  v_color = i_color;
  v_emission = i_emission;
  gl_Position = u_view_projection * world;
}
)";

// Lambert light plus ambient plus emission; a ground (emission.w > 0) adds grid lines a shade darker.
constexpr const char* kMeshFragment = R"(
in vec3 v_world;
in vec3 v_normal;
in vec4 v_color;
in vec4 v_emission;
uniform vec3 u_light_dir;
uniform vec3 u_light_color;
uniform vec3 u_ambient;
out vec4 o_color;
void main() {
  vec3 n = normalize(v_normal);
  if (!gl_FrontFacing) n = -n;
  vec3 base = v_color.rgb;
  if (v_emission.w > 0.0) {
    vec2 g = v_world.xz / v_emission.w;
    vec2 d = abs(fract(g - 0.5) - 0.5) / max(fwidth(g), vec2(1e-4));
    float line = 1.0 - min(min(d.x, d.y), 1.0);
    base = mix(base, base * 0.78, line);
  }
  float diffuse = max(dot(n, -u_light_dir), 0.0);
  // A little light from below the horizon keeps the shadowed sides from going flat.
  float sky = 0.85 + 0.15 * n.y;
  vec3 lit = base * (u_ambient * sky + u_light_color * diffuse) + v_emission.rgb;
  o_color = vec4(min(lit, vec3(1.0)), v_color.a);
}
)";

// Positions arrive already in world space, so unlike the mesh shader there is no model matrix.
// Draw uses this program for the scene's lines, which come as triangles.
constexpr const char* kColorVertex = R"(
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec4 a_color;
uniform mat4 u_view_projection;
out vec4 v_color;
void main() {
  v_color = a_color;
  gl_Position = u_view_projection * vec4(a_position, 1.0);
}
)";

constexpr const char* kColorFragment = R"(
in vec4 v_color;
out vec4 o_color;
void main() { o_color = v_color; }
)";

// Particles: each quad is a round blob, full in its middle and fading to nothing at its rim, so
// fire, smoke and flashes read as soft puffs instead of squares.
constexpr const char* kParticleVertex = R"(
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec4 a_color;
layout(location = 2) in vec2 a_corner;
uniform mat4 u_view_projection;
out vec4 v_color;
out vec2 v_corner;
void main() {
  v_color = a_color;
  v_corner = a_corner;
  gl_Position = u_view_projection * vec4(a_position, 1.0);
}
)";

constexpr const char* kParticleFragment = R"(
in vec4 v_color;
in vec2 v_corner;
out vec4 o_color;
void main() {
  float r = length(v_corner);
  if (r >= 1.0) discard;
  float soft = 1.0 - smoothstep(0.25, 1.0, r);
  // A brighter heart gives a flame or a flash its glow and a puff its roundness.
  vec3 heart = v_color.rgb * (1.0 + 0.45 * (1.0 - smoothstep(0.0, 0.55, r)));
  o_color = vec4(min(heart, vec3(1.0)), v_color.a * soft);
}
)";

// Throws with the driver's log when a shader or program failed to build.
template <class GetIv, class GetLog>
void Check(GLuint object, GLenum status, GetIv get_iv, GetLog get_log, const char* what) {
  GLint ok = 0;
  get_iv(object, status, &ok);
  if (ok) return;
  // GL cuts a longer log to fit and ends it with a null, so the message carries at most 2047
  // characters of it.
  char log[2048] = {};
  get_log(object, static_cast<GLsizei>(sizeof log), nullptr, log);
  throw std::runtime_error(std::string(what) + ": " + log);
}

// The prelude has to come first because GLSL accepts #version only ahead of all other code. GL
// copies the source during glShaderSource, so the local string may die on return.
GLuint Compile(GLenum type, const char* body) {
  const std::string src = ShaderPrelude() + body;
  const char* text = src.c_str();
  const GLuint s = glCreateShader(type);
  glShaderSource(s, 1, &text, nullptr);
  glCompileShader(s);
  Check(s, GL_COMPILE_STATUS, glGetShaderiv, glGetShaderInfoLog, "shader does not compile");
  return s;
}

// A linked program with its uniform locations. A location stays -1 when the shaders lack that
// uniform, as with the light in the colour and particle programs, and GL ignores writes to -1.
struct Program {
  GLuint id = 0;
  GLint view_projection = -1, light_dir = -1, light_color = -1, ambient = -1;
  void Build(const char* vs, const char* fs) {
    const GLuint v = Compile(GL_VERTEX_SHADER, vs);
    const GLuint f = Compile(GL_FRAGMENT_SHADER, fs);
    id = glCreateProgram();
    glAttachShader(id, v);
    glAttachShader(id, f);
    glLinkProgram(id);
    // Shaders still attached are only marked here; GL frees them when the program itself is
    // deleted.
    glDeleteShader(v);
    glDeleteShader(f);
    Check(id, GL_LINK_STATUS, glGetProgramiv, glGetProgramInfoLog, "shaders do not link");
    // Locations exist only after a successful link, so these lookups follow the check.
    view_projection = glGetUniformLocation(id, "u_view_projection");
    light_dir = glGetUniformLocation(id, "u_light_dir");
    light_color = glGetUniformLocation(id, "u_light_color");
    ambient = glGetUniformLocation(id, "u_ambient");
  }
};

struct GpuMesh {
  GLuint vao = 0, vbo = 0, ibo = 0;
  GLsizei index_count = 0;
};

// The constructor casts 0 to 5 to MeshKind and Draw indexes the mesh array by a batch's kind, so a
// new kind needs this count raised along with a case in BuildMesh.
constexpr size_t kMeshKinds = 6;

}  // namespace

// Asks epoxy about the current context, so one must be current. The ES variant sets a float
// precision because ES fragment shaders have no default one.
std::string ShaderPrelude() {
  return epoxy_is_desktop_gl() ? "#version 330 core\n" : "#version 300 es\nprecision highp float;\n";
}

struct GlRenderer::Impl {
  Program mesh, color, particle;
  std::array<GpuMesh, kMeshKinds> meshes{};
  GLuint instances = 0;  // shared by every mesh's vertex array
  GLuint color_vao = 0, color_vbo = 0;
  GLuint particle_vao = 0, particle_vbo = 0;

  Impl() {
    mesh.Build(kMeshVertex, kMeshFragment);
    color.Build(kColorVertex, kColorFragment);
    particle.Build(kParticleVertex, kParticleFragment);
    // Must exist before the uploads below, since each of them ties its per-instance attributes to
    // this buffer.
    glGenBuffers(1, &instances);
    for (size_t k = 0; k < kMeshKinds; ++k) Upload(meshes[k], BuildMesh(static_cast<MeshKind>(k)));
    MakeVertexArray<ColorVertex>(color_vao, color_vbo, {{3, offsetof(ColorVertex, position)}, {4, offsetof(ColorVertex, color)}});
    MakeVertexArray<ParticleVertex>(particle_vao, particle_vbo,
                                    {{3, offsetof(ParticleVertex, position)},
                                     {4, offsetof(ParticleVertex, color)},
                                     {2, offsetof(ParticleVertex, corner)}});
    glBindVertexArray(0);
  }

  // Deletes GL objects by name, so the context that made them must still be current.
  ~Impl() {
    for (auto& m : meshes) {
      glDeleteVertexArrays(1, &m.vao);
      glDeleteBuffers(1, &m.vbo);
      glDeleteBuffers(1, &m.ibo);
    }
    glDeleteBuffers(1, &instances);
    glDeleteVertexArrays(1, &color_vao);
    glDeleteBuffers(1, &color_vbo);
    glDeleteVertexArrays(1, &particle_vao);
    glDeleteBuffers(1, &particle_vbo);
    glDeleteProgram(mesh.id);
    glDeleteProgram(color.id);
    glDeleteProgram(particle.id);
  }

  // A vertex array over its own buffer of `Vertex`: float attributes 0, 1, ... of (count, offset).
  template <class Vertex>
  static void MakeVertexArray(GLuint& vao, GLuint& vbo, std::initializer_list<std::pair<GLint, size_t>> attributes) {
    glGenVertexArrays(1, &vao);
    glGenBuffers(1, &vbo);
    glBindVertexArray(vao);
    // The attribute pointers set below capture whichever buffer is bound here; later draws can
    // bind others without disturbing this layout.
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    GLuint index = 0;
    for (const auto& [count, offset] : attributes) {
      glEnableVertexAttribArray(index);
      glVertexAttribPointer(index++, count, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offset));
    }
  }

  void Upload(GpuMesh& g, const MeshData& d) {
    glGenVertexArrays(1, &g.vao);
    glGenBuffers(1, &g.vbo);
    glGenBuffers(1, &g.ibo);
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(d.vertices.size() * sizeof(MeshVertex)), d.vertices.data(),
                 GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                          reinterpret_cast<void*>(offsetof(MeshVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                          reinterpret_cast<void*>(offsetof(MeshVertex, normal)));
    // The index buffer binding is stored in the bound vertex array, so this has to happen while
    // g.vao is bound; drawing then needs only the vertex array.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(d.indices.size() * sizeof(uint16_t)), d.indices.data(),
                 GL_STATIC_DRAW);
    g.index_count = static_cast<GLsizei>(d.indices.size());
    // Per-instance: four columns of the model matrix, the colour and the emission.
    glBindBuffer(GL_ARRAY_BUFFER, instances);
    // Step i feeds shader location 2 + i from the i-th Vec4 of the instance: i = 4 gives location
    // 6, i_color, four Vec4s in. The divisor of 1 moves on once per instance instead of once per
    // vertex.
    for (GLuint i = 0; i < 6; ++i) {
      glEnableVertexAttribArray(2 + i);
      glVertexAttribPointer(2 + i, 4, GL_FLOAT, GL_FALSE, sizeof(MeshInstance),
                            reinterpret_cast<void*>(i * sizeof(Vec4)));
      glVertexAttribDivisor(2 + i, 1);
    }
    static_assert(sizeof(MeshInstance) == 6 * sizeof(Vec4), "the instance layout is six vec4s");
    glBindVertexArray(0);
  }

  // Makes the program current first, because glUniform calls write to the program in use. Pass a
  // null light for programs that are not lit.
  void SetCommon(const Program& p, const Mat4& view_projection, const SceneLight* light) {
    glUseProgram(p.id);
    glUniformMatrix4fv(p.view_projection, 1, GL_FALSE, glm::value_ptr(view_projection));
    if (!light) return;
    glUniform3fv(p.light_dir, 1, glm::value_ptr(light->direction));
    glUniform3fv(p.light_color, 1, glm::value_ptr(light->color));
    glUniform3fv(p.ambient, 1, glm::value_ptr(light->ambient));
  }

  // Replaces the whole buffer on each call, so its size can change from frame to frame. The
  // buffer's name stays the same, which keeps the layout recorded in the vertex array valid. Every
  // three vertices form one triangle.
  template <class Vertex>
  void DrawTriangles(GLuint vao, GLuint vbo, const std::vector<Vertex>& v) {
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.size() * sizeof(Vertex)), v.data(), GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(v.size()));
  }
};

GlRenderer::GlRenderer() : impl_(std::make_unique<Impl>()) {}
// Defined here, where Impl is complete, because unique_ptr needs the full type to delete it.
GlRenderer::~GlRenderer() = default;

// Sets the depth, blend, cull and scissor state it depends on, so it does not rely on what earlier
// drawing left behind. It ends with blending, culling and depth testing off and no program bound.
void GlRenderer::Draw(const SceneDraw& scene, int width, int height) {
  Impl& g = *impl_;
  draw_calls_ = 0;
  glViewport(0, 0, width, height);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glDisable(GL_SCISSOR_TEST);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // Matrices apply right to left: world to view first, then view to clip space.
  const Mat4 vp = scene.projection * scene.view;

  const auto batches = scene.Batches();
  // Runs once per pass over the same batch list, taking only the batches whose transparency
  // matches.
  auto draw_meshes = [&](bool transparent) {
    g.SetCommon(g.mesh, vp, &scene.light);
    for (const MeshBatch* b : batches) {
      if (b->transparent != transparent) continue;
      const auto kind = static_cast<size_t>(b->mesh);
      if (IsTwoSided(b->mesh)) {
        glDisable(GL_CULL_FACE);
      } else {
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
      }
      // The view turns the world's left-handed axes into GL's right-handed ones, which mirrors the
      // winding on screen; a negative scale mirrors it back.
      glFrontFace(b->mirrored ? GL_CCW : GL_CW);
      glBindVertexArray(g.meshes[kind].vao);
      glBindBuffer(GL_ARRAY_BUFFER, g.instances);
      // Refilling the shared buffer between draws is fine: GL runs commands in order, so an
      // earlier draw still sees its own instances.
      glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(b->instances.size() * sizeof(MeshInstance)),
                   b->instances.data(), GL_STREAM_DRAW);
      glDrawElementsInstanced(GL_TRIANGLES, g.meshes[kind].index_count, GL_UNSIGNED_SHORT, nullptr,
                              static_cast<GLsizei>(b->instances.size()));
      ++draw_calls_;
    }
    // Leaves culling off so that the lines and particles drawn next show whichever way they are
    // wound.
    glDisable(GL_CULL_FACE);
  };
  // An empty list issues no GL call and is not counted in draw_calls_.
  auto draw_triangles = [&](const Program& p, GLuint vao, GLuint vbo, const auto& v) {
    if (v.empty()) return;
    g.SetCommon(p, vp, nullptr);
    g.DrawTriangles(vao, vbo, v);
    ++draw_calls_;
  };

  // Opaque first; then, blended and without writing depth, see-through meshes and particles.
  draw_meshes(false);
  draw_triangles(g.color, g.color_vao, g.color_vbo, scene.lines);
  glEnable(GL_BLEND);
  glDepthMask(GL_FALSE);
  // Depth is still tested, so opaque surfaces hide what lies behind them, but see-through ones do
  // not hide each other; where they overlap, the result follows draw order.
  draw_meshes(true);
  draw_triangles(g.particle, g.particle_vao, g.particle_vbo, scene.particles);
  // Clearing depth obeys this mask too, so leaving it off would keep the next frame's depth clear
  // from working.
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);
  glBindVertexArray(0);
  glUseProgram(0);
}

}  // namespace platform
