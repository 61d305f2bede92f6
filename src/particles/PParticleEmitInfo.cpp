/*
 * Keeps a spawn request's object reference counted and its follow-up chain owned. A reference is
 * taken when an object is set, and dropped when it is replaced or the request is destroyed, but
 * only while the object is alive. Assign copies a request's fields and chain without touching the
 * callback or the object.
 */
#include "particles/PParticleEmitInfo.h"

void AddObjectReference(CPObject* object) {
  if (object) {
    object->AddRef();
  }
}

void DropObjectReference(CPObject* object) {
  if (object && IsLiveObject(object)) {
    object->Release();
  }
}

CPParticleEmitInfo::~CPParticleEmitInfo() {
  // Link by link, so a long chain does not recurse once per link.
  std::unique_ptr<CPParticleEmitInfo> link = std::move(followUp);
  while (link) {
    // Each link's own follow-up is moved out before the link is reset, so the link's destructor
    // finds an empty chain.
    std::unique_ptr<CPParticleEmitInfo> next = std::move(link->followUp);
    link.reset();
    link = std::move(next);
  }
  DropObjectReference(m_object);
}

void CPParticleEmitInfo::SetObject(CPObject* object) {
  // Setting the same object again returns early, so its one reference is not dropped before being
  // retaken.
  if (object == m_object) {
    return;
  }
  DropObjectReference(m_object);
  m_object = object;
  AddObjectReference(m_object);
}

void CPParticleEmitInfo::Assign(const CPParticleEmitInfo& source) {
  if (&source == this) {
    return;
  }
  typeName = source.typeName;
  position = source.position;
  velocity = source.velocity;
  acceleration = source.acceleration;
  startSize = source.startSize;
  growthRate = source.growthRate;
  lifetime = source.lifetime;
  fade = source.fade;
  stretch = source.stretch;
  // The new chain is built before the old one goes, in case the source is a
  // link of it.
  std::unique_ptr<CPParticleEmitInfo> chain;
  CPParticleEmitInfo* tail = nullptr;
  for (const CPParticleEmitInfo* link = source.followUp.get(); link; link = link->followUp.get()) {
    auto copy = std::make_unique<CPParticleEmitInfo>();
    copy->typeName = link->typeName;
    copy->position = link->position;
    copy->velocity = link->velocity;
    copy->acceleration = link->acceleration;
    copy->startSize = link->startSize;
    copy->growthRate = link->growthRate;
    copy->lifetime = link->lifetime;
    copy->fade = link->fade;
    copy->stretch = link->stretch;
    CPParticleEmitInfo* added = copy.get();
    if (tail) {
      tail->followUp = std::move(copy);
    } else {
      chain = std::move(copy);
    }
    tail = added;
  }
  // The old chain moves into a local request, which destroys it link by link when Assign returns.
  CPParticleEmitInfo old;
  old.followUp = std::move(followUp);
  followUp = std::move(chain);
}
