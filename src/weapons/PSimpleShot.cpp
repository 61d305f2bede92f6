#include "weapons/PSimpleShot.h"

#include "weapons/PShotParams.h"

bool CPSimpleShot::SetParams(CPShotParamReader& params) {
  params.RequireCount(6);
  const std::string model = params.Text(0, "model");
  m_playerShot = params.Text(1, "side") != "enemy";
  m_numberA = params.Number(2, "first number");
  m_numberB = params.Number(3, "second number");
  m_text = params.Text(4, "text", true);
  if (!params.IsGood()) {
    return false;
  }
  m_hasModel = CopyModelFile(model);
  return CPShot::SetParams(params);
}

CPSmartPtr<CPShot> CPSimpleShot::Clone() {
  auto* clone = new CPSimpleShot(GetPrototypeName());
  CopySoundTo(*clone);
  clone->CopyFrom(*this);
  clone->m_numberA = m_numberA;
  clone->m_numberB = m_numberB;
  clone->m_text = m_text;
  clone->m_playerShot = m_playerShot;
  clone->m_hasModel = m_hasModel;
  return clone;
}

void CPSimpleShot::Launch(const PVector3& position, const PVector3& direction, float value,
                          CPSmartPtr<CPGameObject> owner, int32_t extra) {
  CPShot::Launch(position, direction, value, std::move(owner), extra);
  // Left where the last launch put it, a pooled shot would stand anywhere.
  SetPosition(position);
  UpdateTransform();
  // Its model set down in the level, where it stays; without one nothing
  // is there to see.
  if (m_hasModel) {
    CountEvent("struck");
  }
}
