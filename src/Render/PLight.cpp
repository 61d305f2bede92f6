/*
 * Moves the light record to its owner's world position whenever it is fetched.
 */
#include "Render/PLight.h"

#include "Render/PRenderNode.h"

PLight* CPLight::GetLight() {
  if (m_owner) {
    m_light.position = m_owner->GetWorldMatrix().GetTranslation();
  }
  return &m_light;
}
