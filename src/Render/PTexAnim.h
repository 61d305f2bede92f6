// Texture animators: small vertex programs that a renderable runs while it
// copies its vertices into the frame's buffers. They scroll or flip texture
// coordinates, fade or flicker the diffuse alpha, or derive the second
// texture-coordinate pair from position and normal for environment mapping.
//
// Apply copies src to dst (whole records; dst may be src) and then changes dst.
// Every kind except "environment" first advances itself by the frame time
// g_FrameTime, so an animator moves on once per fill of its object. Owners
// delete their animators; Clone gives a copied object animators of its own.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Render/PVertex.h"

class CPTexAnim {
 public:
  virtual ~CPTexAnim() = default;
  // Advances the animator by dt seconds.
  virtual void Update(float dt) = 0;
  virtual void Apply(CPVertex* dst, const CPVertex* src, int count) = 0;
  // A new animator of the same kind in the same state; owned by the caller.
  virtual CPTexAnim* Clone() const = 0;
  // Back to the start state; only "fade" has a start state to go back to.
  virtual void Reset() {}
};

// "anim": a texture atlas of columns x rows cells played at a rate; frame
// j * columns + i is the cell at column i, row j. The vertex's 0..1
// coordinates are mapped into the cell of the current frame.
class CPTexAnimFrames : public CPTexAnim {
 public:
  // Fewer than one column or row counts as one.
  CPTexAnimFrames(int columns, int rows, float framesPerSecond);
  void Update(float dt) override;
  void Apply(CPVertex* dst, const CPVertex* src, int count) override;
  CPTexAnim* Clone() const override { return new CPTexAnimFrames(*this); }

  int GetFrame() const { return m_frame; }
  float GetFrameU(int frame) const { return m_u[size_t(frame)]; }
  float GetFrameV(int frame) const { return m_v[size_t(frame)]; }

 private:
  int m_columns;
  int m_rows;
  float m_fps;
  float m_time = 0;
  std::vector<float> m_u;
  std::vector<float> m_v;
  float m_cellWidth;
  float m_cellHeight;
  int m_frame = 0;
  int m_frameCount;
};

// "flick": the alpha swings along a sine between a low and a high level (of
// 255) from a random phase; the colour becomes white.
class CPTexAnimFlick : public CPTexAnim {
 public:
  CPTexAnimFlick(float speed, int low, int high);
  void Update(float dt) override;
  void Apply(CPVertex* dst, const CPVertex* src, int count) override;
  CPTexAnim* Clone() const override { return new CPTexAnimFlick(*this); }

  int GetLevel() const { return m_level; }

 private:
  float m_speed;
  uint8_t m_base;
  int m_level = 0;
  float m_amplitude;
  float m_phase;
};

// "movingtex": the first texture coordinates scroll at a speed in u and v from
// a random start; the offsets stay within 0..1. Each fill of vertices that the
// scroll moved counts "texanim.movingtex" among the play's events.
class CPTexAnimMovingTex : public CPTexAnim {
 public:
  CPTexAnimMovingTex(float speedU, float speedV);
  void Update(float dt) override;
  void Apply(CPVertex* dst, const CPVertex* src, int count) override;
  CPTexAnim* Clone() const override { return new CPTexAnimMovingTex(*this); }

  float GetOffsetU() const { return m_offsetU; }
  float GetOffsetV() const { return m_offsetV; }

 private:
  float m_speedU;
  float m_speedV;
  float m_offsetU;
  float m_offsetV;
};

// "fade": the alpha falls from 255 at a speed per second and stays at 0; the
// colour becomes white.
class CPTexAnimFade : public CPTexAnim {
 public:
  explicit CPTexAnimFade(float speed) : m_speed(speed) {}
  void Update(float dt) override;
  void Apply(CPVertex* dst, const CPVertex* src, int count) override;
  CPTexAnim* Clone() const override { return new CPTexAnimFade(*this); }
  void Reset() override { m_alpha = 255.0f; }

  float GetAlpha() const { return m_alpha; }

 private:
  float m_speed;
  float m_alpha = 255.0f;
};

// "environment": the second texture coordinates from position and normal,
// (x / scale + nx / 2, y / scale + ny / 2).
class CPTexAnimEnvironment : public CPTexAnim {
 public:
  explicit CPTexAnimEnvironment(float scale) : m_scale(scale) {}
  void Update(float) override {}
  void Apply(CPVertex* dst, const CPVertex* src, int count) override;
  CPTexAnim* Clone() const override { return new CPTexAnimEnvironment(*this); }

 private:
  float m_scale;
};

// An animator of the kind (case-insensitive: "anim", "flick", "movingtex",
// "fade", "environment") from its parameters, owned by the caller; null when
// the kind is unknown, the parameter count is not the kind's (3, 3, 2, 1, 1),
// a parameter is not a number, or "anim" has fewer than one column or row.
CPTexAnim* CreateTexAnim(const std::string& kind, const std::vector<std::string>& parameters);
