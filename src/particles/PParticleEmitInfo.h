// The spawn request every caller fills to make one particle, and the callback
// a particle can carry. A request owns its follow-up chain: the request that
// the particle spawns when it has lived half its lifetime, which may carry a
// follow-up of its own. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "engine/PObject.h"
#include "platform/Math3D.h"

struct CPParticle;

// Called every frame while the particle lives, with the request's object. The
// callee may change the particle; an age above the lifetime ends it.
using CPParticleCallback = void (*)(CPObject* object, CPParticle* particle);

class CPParticleEmitInfo {
 public:
  // An empty request: numbers 0, flags false, no name, follow-up, callback
  // or object.
  CPParticleEmitInfo() = default;
  // Destroys the follow-up chain link by link and drops the object reference.
  ~CPParticleEmitInfo();
  CPParticleEmitInfo(const CPParticleEmitInfo&) = delete;
  CPParticleEmitInfo& operator=(const CPParticleEmitInfo&) = delete;

  // Deep copy of the name, vectors, numbers, flags and a fresh copy of every
  // link of the follow-up chain. Copied links carry no callback and no object;
  // this record's own callback and object stay as they were.
  void Assign(const CPParticleEmitInfo& source);
  // Takes a reference to the object (dropping the previous one).
  void SetObject(CPObject* object);
  CPObject* GetObject() const { return m_object; }

  std::string typeName;
  PVector3 position;
  // World units per second; for a spot type: rotation angles about x, y, z.
  PVector3 velocity;
  PVector3 acceleration;
  // Half edge length at age 0 and its change per second.
  float startSize = 0;
  float growthRate = 0;
  float lifetime = 0;
  bool fade = false;
  bool stretch = false;
  std::unique_ptr<CPParticleEmitInfo> followUp;
  CPParticleCallback callback = nullptr;

 private:
  CPObject* m_object = nullptr;
};

// Adds a reference to a live object; drops one only from an object that is
// still alive (its owner may have deleted it meanwhile).
void AddObjectReference(CPObject* object);
void DropObjectReference(CPObject* object);
