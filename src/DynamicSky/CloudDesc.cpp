/*
 * Loads one cloud description from a sky text file into particles, then fades and shades them each
 * frame. Read turns each particle block into a scaled, turned particle whose normal points away
 * from its core point, and it measures the cloud's extents. Update moves the edge alpha and the
 * core fade, then Shade builds one camera-facing quad per visible particle and hands it to the
 * VolumeCloud. ShadeVertex colours each corner from those fades, a five-level vertical light
 * profile and the sun. The Start and Stop calls set the fade flags that Update and ShadeVertex
 * read.
 */
#include "DynamicSky/CloudDesc.h"

#include <algorithm>
#include <cmath>

#include "DynamicSky/SkyGlobals.h"
#include "DynamicSky/SkyTextFile.h"
#include "DynamicSky/VolumeCloud.h"
#include "Render/PRender.h"

namespace {

// Lines of one particle block.
constexpr int kParticleLines = 5;

// A fade step of `k` seconds over `time` seconds per 255; a fade time of 0
// or less fades at once.
float FadeAmount(float k, float time) {
  // For example, a 0.5 s step at a sky speed of 4 gives k = 2, so with a 20 s fade time each
  // update moves the fade by 25.5.
  return time > 0 ? k * 255.0f / time : 255.0f;
}

// 0..255; a value that is not a number (from a file's infinite values) is 0.
uint32_t Channel(float value) {
  return value > 0 ? uint32_t(std::min(value, 255.0f)) : 0u;
}

}  // namespace

bool CloudDesc::Load(const std::string& name, float scale, float angle) {
  m_scale = scale;
  m_angle = angle;
  SkyTextFile file;
  if (!file.Load(name)) {
    return true;
  }
  return Read(file, scale, angle);
}

bool CloudDesc::Read(SkyTextFile& file, float scale, float angle) {
  m_scale = scale;
  m_angle = angle;
  // A failed read clears the particles, so a malformed file never leaves a partial cloud behind.
  m_particles.clear();
  const PMatrix turn = MatrixRotationZ(angle);
  int coreCount = 0;
  // The first argument is the number of lines each item takes: 1 per core point here,
  // kParticleLines per particle below.
  if (!file.TakeCount(1, kMaxParticles, &coreCount)) {
    return ReportMalformed(file.GetName(), "core point count");
  }
  std::vector<PVector3> cores;
  for (int i = 0; i < coreCount; ++i) {
    cores.push_back(Vec3TransformCoord(file.Vector() * scale, turn));
  }
  // The core-point reads are checked together here, before any core point is used.
  if (file.Failed()) {
    return file.ReportFault();
  }
  int particleCount = 0;
  if (!file.TakeCount(kParticleLines, kMaxParticles, &particleCount)) {
    return ReportMalformed(file.GetName(), "particle count");
  }
  PVector3 maxima;
  PVector3 minima;
  for (int i = 0; i < particleCount; ++i) {
    CloudParticle p;
    p.position = Vec3TransformCoord(file.Vector() * scale, turn);
    const std::vector<std::string> cell = file.NextValues();
    // The clamp keeps the cell inside the 4x4 atlas that Shade divides by 4, whatever integer the
    // file holds.
    p.column = cell.size() > 0 ? std::clamp(file.ToInteger(cell[0]), 0, 3) : 0;
    p.row = cell.size() > 1 ? std::clamp(file.ToInteger(cell[1]), 0, 3) : 0;
    p.angle = file.Number();
    const int core = file.Integer();
    if (file.Failed()) {
      m_particles.clear();
      return file.ReportFault();
    }
    // The index is checked before cores is indexed, so a bad file cannot read outside the core
    // points.
    if (core < 0 || core >= coreCount) {
      m_particles.clear();
      return ReportMalformed(file.GetName(), "core point index");
    }
    p.normal = Vec3Normalize(p.position - cores[size_t(core)]);
    const PVector3 size = file.Vector();
    if (file.Failed()) {
      m_particles.clear();
      return file.ReportFault();
    }
    p.halfWidth = size.x * scale;
    p.halfHeight = size.y * scale;
    // r is the quad's half-diagonal, so the bounds cover the quad at any turn angle.
    const float r = std::sqrt(p.halfWidth * p.halfWidth + p.halfHeight * p.halfHeight);
    maxima = Vec3Maximize(maxima, p.position + PVector3(r, r, r));
    minima = Vec3Minimize(minima, p.position - PVector3(r, r, r));
    m_particles.push_back(p);
  }
  // For example, bounds from z = -40 to 60 give zext 60, a half height of 30 for the light
  // profile, and a radius of at least 60.
  const float zext = std::max(std::abs(maxima.z), std::abs(minima.z));
  const float xext = std::max(std::abs(maxima.x), std::abs(minima.x));
  const float yext = std::max(std::abs(maxima.y), std::abs(minima.y));
  m_halfHeight = zext * 0.5f;
  m_radius = std::max({zext, xext, yext});
  m_outerFadeTime = file.Number();
  m_innerFadeTime = file.Number();
  m_brightness = file.Number();
  m_topLevel = file.Number();
  m_upperLevel = file.Number();
  m_middleLevel = file.Number();
  m_lowerLevel = file.Number();
  m_bottomLevel = file.Number();
  if (file.Failed()) {
    m_particles.clear();
    return file.ReportFault();
  }
  // A fade moves by 255 over each fade time.
  if (!(m_outerFadeTime > 0 && m_innerFadeTime > 0)) {
    m_particles.clear();
    return ReportMalformed(file.GetName(), "a fade time is not above 0");
  }
  return true;
}

void CloudDesc::Update(float step, VolumeCloud& cloud) {
  const float k = step * g_SkySpeed;
  // Fading out first raises the core fade to 255 and then lowers the edge alpha. Fading in first
  // raises the edge alpha to 255 and then lowers the core fade to 0.
  if (m_fading) {
    if (m_fadingOut) {
      if (m_coreFade < 255) {
        m_coreFade += FadeAmount(k, m_innerFadeTime);
      } else {
        m_edgeAlpha -= FadeAmount(k, m_outerFadeTime);
      }
    } else if (m_fadingIn) {
      if (m_edgeAlpha < 255) {
        m_edgeAlpha += FadeAmount(k, m_outerFadeTime);
      } else {
        m_coreFade -= FadeAmount(k, m_innerFadeTime);
      }
    }
    // Kept within their range so that no frame time can overflow them.
    m_coreFade = std::clamp(m_coreFade, 0.0f, 255.0f);
    m_edgeAlpha = std::clamp(m_edgeAlpha, 0.0f, 255.0f);
  }
  Shade(cloud);
}

void CloudDesc::Shade(VolumeCloud& cloud) {
  static const PVector3 kCornerDirections[4] = {{-0.57f, -0.57f, -0.57f},
                                                {0.57f, -0.57f, -0.57f},
                                                {0.57f, 0.57f, 0.57f},
                                                {-0.57f, 0.57f, 0.57f}};
  // The billboard is the same for every particle: the rows of the inverse
  // sky view, turned in their own plane by each particle's angle. The sky
  // view is affine, so a point's depth is its dot product with the z column.
  const PMatrix& inverse = g_SkyViewInverse;
  const PVector3 b0(inverse.m[0][0], inverse.m[0][1], inverse.m[0][2]);
  const PVector3 b1(inverse.m[1][0], inverse.m[1][1], inverse.m[1][2]);
  const PVector3 b2(inverse.m[2][0], inverse.m[2][1], inverse.m[2][2]);
  const PMatrix& view = g_SkyView;
  for (const CloudParticle& p : m_particles) {
    const PVector3 world = m_centre + p.position;
    const float depth =
        world.x * view.m[0][2] + world.y * view.m[1][2] + world.z * view.m[2][2] + view.m[3][2];
    // The negated test also skips a NaN depth, and the test drops particles behind the eye or
    // closer than 1 unit.
    if (!(depth >= 1.0f) || !std::isfinite(depth)) {
      continue;
    }
    const float c = std::cos(p.angle);
    const float s = std::sin(p.angle);
    // r0 and r1 are the billboard's right and up axes, turned by the particle's angle within the
    // view plane.
    const PVector3 r0 = b0 * c + b1 * s;
    const PVector3 r1 = b1 * c - b0 * s;
    const float w = p.halfWidth;
    const float h = p.halfHeight;
    const float offsets[4][2] = {{-w, -h}, {w, -h}, {w, h}, {-w, h}};
    // For example, column 2 and row 1 map to u 0.5..0.75 and v 0.25..0.5.
    const float u0 = float(p.column) / 4;
    const float u1 = float(p.column + 1) / 4;
    const float v0 = float(p.row) / 4;
    const float v1 = float(p.row + 1) / 4;
    const float uv[4][2] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
    std::array<CPVertex, 4> quad;
    for (int corner = 0; corner < 4; ++corner) {
      const PVector3 position = world + r0 * offsets[corner][0] + r1 * offsets[corner][1];
      CPVertex& v = quad[size_t(corner)];
      v.x = position.x;
      v.y = position.y;
      v.z = position.z;
      v.tu0 = uv[corner][0];
      v.tv0 = uv[corner][1];
      const PVector3& d = kCornerDirections[corner];
      // Each corner's normal leans toward its own corner and toward the particle's normal, so
      // light varies across the quad.
      const PVector3 normal = Vec3Normalize(r0 * d.x + r1 * d.y + b2 * d.z + p.normal);
      v.diffuse = ShadeVertex(position, normal);
    }
    cloud.AddQuad(depth, quad);
  }
  // Only m_fading is cleared. The in and out flags stay set, so ShadeVertex keeps applying the
  // final fade until StopFading, and CloudLayer reads those flags to know which fade has just
  // ended.
  if (m_fading) {
    const bool done = m_fadingIn ? (m_edgeAlpha >= 255 && m_coreFade <= 0) : m_edgeAlpha <= 0;
    if (done) {
      m_fading = false;
    }
  }
}

uint32_t CloudDesc::ShadeVertex(const PVector3& position, const PVector3& normal) const {
  float alpha = 255;
  if (m_fadingIn || m_fadingOut) {
    // f is 1 at the centre and falls to 0 at the radius and beyond. With edge alpha 255 and core
    // fade 255, the centre is invisible and the rim is opaque.
    const float f =
        m_radius > 0 ? std::max(0.0f, (m_radius - Vec3Length(position - m_centre)) / m_radius) : 0;
    alpha = std::clamp(m_edgeAlpha - m_coreFade * f, 0.0f, 255.0f);
  }
  // Height is measured from the centre. With hh = 30, y = 45 gives d = 0.5, halfway between the
  // top and upper levels; y = 30 gives the upper level; y = 60 or more gives the top level. With
  // no height (hh 0) the middle level is used.
  const float y = position.z - m_centre.z;
  const float hh = m_halfHeight;
  float level = m_middleLevel;
  if (hh > 0) {
    if (y >= hh) {
      const float d = std::min(1.0f, (2 * hh - y) / hh);
      level = (1 - d) * m_topLevel + d * m_upperLevel;
    } else if (y >= 0) {
      const float d = (hh - y) / hh;
      level = (1 - d) * m_upperLevel + d * m_middleLevel;
    } else if (y >= -hh) {
      const float d = -y / hh;
      level = (1 - d) * m_middleLevel + d * m_lowerLevel;
    } else {
      const float d = std::min(1.0f, (-hh - y) / hh);
      level = (1 - d) * m_lowerLevel + d * m_bottomLevel;
    }
  }
  // Level and brightness are each scaled to 0..1 from 255; 128 and 128 give about 0.25 of the
  // ambient colour.
  const float g = (level / 255) * (m_brightness / 255);
  const float s = std::clamp(Vec3Dot(Vec3Normalize(g_SunPosition - position), normal), 0.0f, 1.0f);
  const PVector3 ambient = g_CloudAmbientColour * g;
  const PVector3 sun = g_CloudSunColour * s;
  // Alpha sits in the top byte, then red, green and blue, each from Channel.
  return (Channel(alpha) << 24) | (Channel(ambient.x + sun.x) << 16) |
         (Channel(ambient.y + sun.y) << 8) | Channel(ambient.z + sun.z);
}

void CloudDesc::StartFadeOut(bool reset) {
  m_fadingOut = true;
  m_fadingIn = false;
  if (reset) {
    // A reset fade-out starts fully opaque with no core fade.
    m_coreFade = 0;
    m_edgeAlpha = 255;
  }
  m_fading = true;
}

void CloudDesc::StartFadeIn(bool reset) {
  m_fadingOut = false;
  m_fadingIn = true;
  if (reset) {
    // A reset fade-in starts with an invisible edge and a full core fade.
    m_coreFade = 255;
    m_edgeAlpha = 0;
  }
  m_fading = true;
}

// With both flags clear, ShadeVertex returns full alpha.
void CloudDesc::StopFading() {
  m_fadingOut = false;
  m_fadingIn = false;
  m_fading = false;
}
