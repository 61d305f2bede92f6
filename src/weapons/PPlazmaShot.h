// The plasma charge ("plazma" in "Data\weapons.dat"): glowing pieces that
// gather on their owner (the weapon that fires it) and, once the charge
// time has run, the shot it fires. Launched at an offset in the owner's frame
// along a direction in the owner's frame, it follows the owner while it
// charges; its pieces start on a sphere of the piece radius around it in
// random directions, close in on the centre, turn opaque and run through the
// frames of their texture atlas. At the end the final shot is launched where
// the charge is, along the direction turned by the owner as it then stands.
// Without an owner (or once the owner is gone) it ends without firing.
//
// Parameters (from 0): charge time in seconds (above 0), piece radius, piece
// count, material order number (20 is added), texture, effect, piece sprite
// size, atlas columns and rows (each at least 1), seconds per atlas frame
// (above 0), final shot name, and the launch sound last. Main thread only.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "weapons/PShot.h"

class CPSprite;

class CPPlazmaShot : public CPShot {
 public:
  explicit CPPlazmaShot(const std::string& prototypeName) : CPShot(prototypeName) {}

  uint32_t GetSize() const override { return sizeof(*this); }

  CPSmartPtr<CPShot> Clone() override;
  bool Update() override;
  bool SetParams(CPShotParamReader& params) override;
  void Launch(const PVector3& position, const PVector3& direction, float value,
              CPSmartPtr<CPGameObject> owner, int32_t extra) override;
  std::vector<std::string> GetLaunchedShotNames() const override { return {m_finalName}; }

  float GetTime() const { return m_time; }
  int32_t GetFrameCount() const { return int32_t(m_frames.size()); }
  const std::vector<std::array<float, 4>>& GetFrames() const { return m_frames; }
  // The piece objects, children of the charge.
  std::vector<CPGameObject*> GetPieces() const;

 private:
  void CollectPieces();

  std::string m_finalName;
  float m_time = 0;
  float m_duration = 1;
  float m_radius = 0;
  int32_t m_pieceCount = 0;
  int32_t m_columns = 1;
  int32_t m_rows = 1;
  float m_secondsPerFrame = 1;
  std::vector<std::array<float, 4>> m_frames;
  // The pieces and their sprites, as found at launch.
  std::vector<CPGameObject*> m_pieces;
  std::vector<CPSprite*> m_sprites;
  CPSmartPtr<CPGameObject> m_owner;
};
