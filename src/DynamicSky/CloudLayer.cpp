/*
 * Reads a cloud layer (origin, drift speed, wrap square and a list of clouds) and moves its clouds
 * each frame. Read loads each named CloudDesc and places it at the origin plus its offset through
 * AddCloud. Update drifts every cloud and runs the wrap cycle of fade out, move across the square
 * and fade in. It also ends a show or hide that SetActive started once every cloud has finished
 * fading. m_clouds owns the clouds, and m_cloudList holds the same pointers in the same order for
 * iteration.
 */
#include "DynamicSky/CloudLayer.h"

#include <algorithm>
#include <cmath>

#include "DynamicSky/SkyGlobals.h"
#include "DynamicSky/SkyTextFile.h"

namespace {

constexpr int kCloudLines = 5;

bool Finite(const PVector3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

}  // namespace

bool CloudLayer::Load(const std::string& name) {
  SkyTextFile file;
  if (!file.Load(name)) {
    return true;
  }
  return Read(file);
}

bool CloudLayer::Read(SkyTextFile& file) {
  m_origin = file.Vector();
  m_speed = file.Number();
  m_wrap = file.Integer();
  m_wrapCentre = file.Vector();
  m_wrapHalfSize = file.Number();
  if (file.Failed()) {
    return file.ReportFault();
  }
  // Wrapping is checked only when it is on. WrapAxis divides by twice the half size, so it must be
  // finite and above 0.
  if (m_wrap != 0 && !(m_wrapHalfSize > 0 && std::isfinite(m_wrapHalfSize))) {
    return ReportMalformed(file.GetName(), "wrap half size");
  }
  int count = 0;
  // Each cloud entry takes five lines: name, offset, scale, angle and value.
  if (!file.TakeCount(kCloudLines, kMaxClouds, &count)) {
    return ReportMalformed(file.GetName(), "cloud count");
  }
  for (int i = 0; i < count; ++i) {
    const std::string cloudName = file.Name();
    const PVector3 offset = file.Vector();
    const float scale = file.Number();
    const float angle = file.Number();
    const float value = file.Number();
    if (file.Failed()) {
      return file.ReportFault();
    }
    auto cloud = std::make_unique<CloudDesc>();
    // One malformed cloud fails the layer; clouds added before it stay in the layer.
    if (!cloud->Load(cloudName, scale, angle)) {
      return false;
    }
    cloud->SetBaseOffset(offset);
    AddCloud(std::move(cloud), value);
  }
  return true;
}

void CloudLayer::AddCloud(std::unique_ptr<CloudDesc> cloud, float value) {
  cloud->SetCentre(m_origin + cloud->GetBaseOffset());
  // The raw pointer stays valid after the move, because the CloudDesc itself stays where it is on
  // the heap.
  m_cloudList.push_back(cloud.get());
  m_clouds.emplace_back(std::move(cloud), value);
}

float CloudLayer::WrapAxis(float relative, float wind) const {
  const float r = m_wrapHalfSize;
  if ((wind > 0 && relative > r) || (wind < 0 && relative < -r)) {
    // Into [-R, R): one edge of the square is carried to the other, however
    // far the cloud got in one frame.
    // (The clamp only matters where floats run out of precision.)
    return std::clamp(relative - 2 * r * std::floor((relative + r) / (2 * r)), -r, r);
  }
  return relative;
}

void CloudLayer::Update(float step, VolumeCloud& cloud) {
  size_t settled = 0;
  const PVector3 drift = g_CloudWind * (step * m_speed * g_SkySpeed);
  for (CloudDesc* c : m_cloudList) {
    PVector3 centre = c->GetCentre() + drift;
    // Extreme steps or speeds can make the drift infinite; the cloud then keeps its last centre.
    if (!Finite(centre)) {
      centre = c->GetCentre();
    }
    if (c->IsInTransition()) {
      // During a show or hide the wrap cycle is skipped, and a cloud counts as settled once its
      // fade has ended.
      settled += c->IsFading() ? 0 : 1;
    } else if (m_wrap != 0 && !c->IsFading()) {
      const float r = m_wrapHalfSize;
      PVector3 rel(centre.x - m_wrapCentre.x, centre.y - m_wrapCentre.y, 0);
      // The branches read the fade flags that stay set after a fade ends. An idle cloud outside
      // the square starts fading out; a finished fade-out is moved across and starts fading in; a
      // finished fade-in stops.
      if (!c->IsFadingOut() && !c->IsFadingIn()) {
        if (rel.x > r || rel.x < -r || rel.y > r || rel.y < -r) {
          c->StartFadeOut(true);
        }
      } else if (c->IsFadingOut()) {
        rel.x = WrapAxis(rel.x, g_CloudWind.x);
        rel.y = WrapAxis(rel.y, g_CloudWind.y);
        centre.x = m_wrapCentre.x + rel.x;
        centre.y = m_wrapCentre.y + rel.y;
        c->StartFadeIn(true);
      } else {
        c->StopFading();
      }
    }
    c->SetCentre(centre);
    c->Update(step, cloud);
  }
  // settled counts only in-transition clouds, so this holds once all of them have finished; an
  // empty layer ends its transition at once.
  if ((m_showing || m_hiding) && settled == m_cloudList.size()) {
    if (m_hiding) {
      m_finished = true;
    }
    m_showing = false;
    m_hiding = false;
    for (CloudDesc* c : m_cloudList) {
      c->SetInTransition(false);
    }
  }
}

void CloudLayer::SetActive(bool active, bool reset) {
  m_showing = active;
  m_hiding = !active;
  for (CloudDesc* c : m_cloudList) {
    if (active) {
      c->StartFadeIn(reset);
    } else {
      c->StartFadeOut(reset);
    }
    c->SetInTransition(true);
  }
}
