/*
 * Builds the plasma charge's pieces once per prototype and animates them on each launch. SetParams
 * creates the sprite children. Clone copies the read values onto a new charge. Launch keeps the
 * owner and collects the pieces. Each Update pulls the pieces inward, fades them in and steps
 * their atlas frame until the charge time is reached, then fires the final shot and ends. The
 * piece and sprite lists point into the children and are filled only at launch.
 */
#include "weapons/PPlazmaShot.h"

#include <algorithm>
#include <cmath>

#include "Render/PMaterial.h"
#include "Render/PSprite.h"
#include "engine/Helpers.h"
#include "engine/PGlobalTimer.h"
#include "weapons/PShotParams.h"
#include "weapons/PWeaponsSystem.h"

namespace {

constexpr int32_t kOrderOffset = 20;
constexpr int32_t kMaxOrder = 100000;
// The pieces one charge may carry, each an object of its own.
constexpr int32_t kMaxPieces = 256;
// An atlas side; its frame table holds side x side entries.
constexpr int32_t kMaxAtlasSide = 64;
// A shorter frame would overflow the frame counter within a charge.
constexpr float kShortestFrame = 0.001f;
constexpr const char* kPieceName = "plazma";

}  // namespace

bool CPPlazmaShot::SetParams(CPShotParamReader& params) {
  params.RequireCount(12);
  // A charge of no time divides by it.
  m_duration = params.FloatAbove(0, "charge time", 0, 0, kMaxDataCoordinate);
  m_radius = params.Number(1, "piece radius");
  m_pieceCount = params.Int(2, "piece count", 0, kMaxPieces);
  const int32_t order = params.Int(3, "material order number", -kMaxOrder, kMaxOrder);
  const std::string texture = params.Text(4, "texture");
  const std::string effect = params.Text(5, "effect");
  const float size = params.Number(6, "piece size");
  // An atlas of no columns, no rows or no time per frame has no frame to
  // show: refused with the line.
  m_columns = params.IntAtLeast(7, "atlas columns", 1, kMaxAtlasSide);
  m_rows = params.IntAtLeast(8, "atlas rows", 1, kMaxAtlasSide);
  m_secondsPerFrame =
      params.FloatAbove(9, "seconds per atlas frame", 0, kShortestFrame, kMaxDataCoordinate);
  m_finalName = params.Text(10, "final shot");
  if (!params.IsGood()) {
    return false;
  }
  SetRenderObject(RENDERKIND_NONE, nullptr);
  // Launch takes the front frame and Update takes the frame count as a divisor, so both rely on
  // this table holding frames.
  m_frames = ShotAtlasFrames(m_columns, m_rows);
  CPMaterialManager* materials = GetMaterialManager();
  const CPSmartPtr<CPMaterial> material =
      materials ? materials->GetMaterial(order + kOrderOffset, effect, {texture}) : nullptr;
  for (int32_t i = 0; i < m_pieceCount; ++i) {
    // Each piece carries kPieceName so that GetPieces can tell it from other children.
    CPSmartPtr<CPGameObject> piece = new CPGameObject(kPieceName);
    auto* sprite = new CPSprite(size);
    sprite->SetOwner(piece.Get());
    sprite->SetMaterial(material);
    piece->SetRenderObject(RENDERKIND_SPRITE, sprite);
    piece->SetCastsShadow(false);
    piece->SetStatic(false);
    AddChild(piece);
  }
  return CPShot::SetParams(params);
}

void CPPlazmaShot::CollectPieces() {
  m_pieces = GetPieces();
  m_sprites.clear();
  for (CPGameObject* piece : m_pieces) {
    if (auto* sprite = dynamic_cast<CPSprite*>(piece->GetRenderObject())) {
      m_sprites.push_back(sprite);
    }
  }
}

std::vector<CPGameObject*> CPPlazmaShot::GetPieces() const {
  std::vector<CPGameObject*> pieces;
  for (const auto& child : GetChildren()) {
    if (child && child->GetName() == kPieceName) {
      pieces.push_back(child.Get());
    }
  }
  return pieces;
}

CPSmartPtr<CPShot> CPPlazmaShot::Clone() {
  auto* clone = new CPPlazmaShot(GetPrototypeName());
  CopySoundTo(*clone);
  clone->CopyFrom(*this);
  clone->m_finalName = m_finalName;
  clone->m_duration = m_duration;
  clone->m_radius = m_radius;
  clone->m_pieceCount = m_pieceCount;
  clone->m_columns = m_columns;
  clone->m_rows = m_rows;
  clone->m_secondsPerFrame = m_secondsPerFrame;
  clone->m_frames = m_frames;
  return clone;
}

void CPPlazmaShot::Launch(const PVector3& position, const PVector3& direction, float value,
                          CPSmartPtr<CPGameObject> owner, int32_t extra) {
  m_owner = std::move(owner);
  // The owner is kept in m_owner and is not handed to the base launch, which gets an empty owner.
  CPShot::Launch(position, direction, value, {}, extra);
  SetPosition(position);
  m_time = 0;
  // Found here, not each frame: a launch (new copy or from the pool) sees
  // its own pieces.
  CollectPieces();
  const std::array<float, 4>& first = m_frames.front();
  for (CPGameObject* piece : m_pieces) {
    // Each piece starts at a random point at the piece radius; Update keeps only its direction
    // from there.
    piece->SetPosition(ShotRandomTurnOfUp(m_radius));
  }
  for (CPSprite* sprite : m_sprites) {
    sprite->SetTextureRect(first[0], first[1], first[2], first[3]);
  }
}

bool CPPlazmaShot::Update() {
  CPGameObject* owner = m_owner.Get();
  if (!owner) {
    return false;
  }
  // The frame index comes from the charge time. For example, 0.35 s at 0.1 s per frame with 4
  // frames gives frame 3, and 0.45 s wraps round to frame 0.
  const auto frame = size_t(int64_t(m_time / m_secondsPerFrame) % GetFrameCount());
  // k falls from 1 at launch to 0 at the end of the charge. For example, halfway k is 0.5, the
  // pieces sit at half the radius and alpha is 255 - 127 = 128.
  const float k = (m_duration - m_time) / m_duration;
  const std::array<float, 4>& rect = m_frames[frame];
  const uint32_t alpha = 255 - uint32_t(std::clamp(k, 0.0f, 1.0f) * 255);
  for (CPGameObject* piece : m_pieces) {
    // Normalizing the current position keeps each piece's direction, while its distance is set
    // afresh from k.
    piece->SetPosition(Vec3Normalize(piece->GetPosition()) * (k * m_radius));
  }
  for (CPSprite* sprite : m_sprites) {
    sprite->SetTextureRect(rect[0], rect[1], rect[2], rect[3]);
    sprite->SetColor(alpha << 24 | 0x00FFFFFF);
  }
  // The charge takes the owner's world matrix as its parent each frame, so the launch offset stays
  // in the owner's frame.
  SetParentMatrix(owner->GetWorldMatrix());
  UpdateTransform();
  if (m_time < m_duration) {
    // Time is clamped to the duration, so the last frame is drawn at k = 0 and the shot is fired
    // on the following update.
    m_time = std::min(m_time + g_FrameTime, m_duration);
    return true;
  }
  // The direction, given in the owner's frame, is turned into world space with the owner's current
  // matrix; the shot starts at the charge's world origin.
  m_launchDirection = Vec3TransformNormal(m_launchDirection, owner->GetWorldMatrix());
  m_owner = nullptr;
  // The charge's work is done once the final shot flies.
  CPWeaponsSystem* weapons = GetWeaponsSystem();
  if (weapons && weapons->CreateShot(m_finalName, Vec3TransformCoord(PVector3(), GetWorldMatrix()),
                                     m_launchDirection, -1.0f, {}, 0)) {
    CountEvent("struck");
  }
  return false;
}
