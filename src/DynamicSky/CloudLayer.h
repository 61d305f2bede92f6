// One cloud-layer file of "Data\Clouds\": clouds placed around an origin that
// drift with the sky's wind. With wrapping on, a cloud that drifts out of the
// square around the wrap centre fades out, is moved across the square and
// fades in there. The sky shows and hides whole layers (SetActive) when the
// weather changes and updates the active ones every frame. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "DynamicSky/CloudDesc.h"

class CloudLayer {
 public:
  static constexpr int kMaxClouds = 1000;

  CloudLayer() = default;
  virtual ~CloudLayer() = default;

  // Reads "Data\Clouds\<name>" and the cloud descriptions it names. A missing
  // file gives a layer without clouds (true); a malformed one (a count beyond
  // the file, a value that does not read, wrapping with a half size of 0 or
  // less, a malformed cloud) is logged and false.
  bool Load(const std::string& name);
  // The same from a file already read.
  bool Read(SkyTextFile& file);
  // One frame: drift by g_CloudWind x step x speed x g_SkySpeed, wrapping,
  // fades, and the clouds' quads into the volume cloud.
  void Update(float step, VolumeCloud& cloud);
  // Starts showing (active) or hiding every cloud; `reset` starts each fade
  // from its beginning.
  void SetActive(bool active, bool reset);

  // Adds a cloud (owned) at the layer's origin plus its base offset.
  void AddCloud(std::unique_ptr<CloudDesc> cloud, float value);
  const std::vector<CloudDesc*>& GetCloudList() const { return m_cloudList; }
  const PVector3& GetOrigin() const { return m_origin; }
  void SetWrap(const PVector3& centre, float halfSize) {
    m_wrap = 1;
    m_wrapCentre = centre;
    m_wrapHalfSize = halfSize;
  }
  void SetSpeed(float speed) { m_speed = speed; }
  bool IsShowing() const { return m_showing; }
  bool IsHiding() const { return m_hiding; }
  bool IsFinished() const { return m_finished; }
  void SetFinished(bool finished) { m_finished = finished; }

 private:
  // Moves a faded-out cloud's offset from the wrap centre back into the square
  // on an axis along which the wind carries it out.
  float WrapAxis(float relative, float wind) const;

  std::vector<std::pair<std::unique_ptr<CloudDesc>, float>> m_clouds;
  std::vector<CloudDesc*> m_cloudList;
  PVector3 m_origin;
  float m_speed = 0;
  int32_t m_wrap = 0;
  PVector3 m_wrapCentre;
  float m_wrapHalfSize = 0;
  bool m_showing = false;
  bool m_hiding = false;
  bool m_finished = false;
};
