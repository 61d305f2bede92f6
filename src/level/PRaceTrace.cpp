#include "level/PRaceTrace.h"

#include <algorithm>
#include <cstring>

#include "engine/PLog.h"
#include "vehicles/PPhysics.h"
#include "world/PGameObject.h"
#include "world/PPhysicData.h"

namespace {

constexpr uint64_t kFnvOffset = 14695981039346656037ull;
constexpr uint64_t kFnvPrime = 1099511628211ull;

void HashBytes(uint64_t& hash, const void* data, size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < size; ++i) {
    hash = (hash ^ bytes[i]) * kFnvPrime;
  }
}

void HashVector(uint64_t& hash, const PVector3& v) {
  const float values[3] = {v.x, v.y, v.z};
  HashBytes(hash, values, sizeof(values));
}

}  // namespace

CPRaceTrace::CPRaceTrace(const std::string& path, double startTime)
    : m_file(std::fopen(path.c_str(), "a")), m_startTime(startTime) {
  if (!m_file) {
    CPLog::Instance().Write(0, "The race trace \"%s\" cannot be written.\n",
                            MakeLogSafe(path).c_str());
  }
}

CPRaceTrace::~CPRaceTrace() {
  if (m_file) {
    std::fclose(m_file);
  }
}

uint64_t CPRaceTrace::HashCars(const std::vector<CPGameObject*>& cars) {
  uint64_t hash = kFnvOffset;
  const CPPhysics* physics = GetPhysics();
  const IPhysicsSimulator* simulator = physics ? physics->GetSimulator() : nullptr;
  for (const CPGameObject* car : cars) {
    const CPPhysicData* data = car ? car->GetPhysicData() : nullptr;
    const PBodyHandle body = data ? data->GetRigidBody() : 0;
    if (!simulator || !body) {
      HashVector(hash, car ? car->GetPosition() : PVector3());
      continue;
    }
    const PBodyTransform transform = simulator->GetTransform(body);
    for (const PVector3& v : {transform.position, transform.axisX, transform.axisY, transform.axisZ,
                              simulator->GetVelocity(body)}) {
      HashVector(hash, v);
    }
  }
  return hash;
}

void CPRaceTrace::OnStep(const std::vector<CPGameObject*>& cars) {
  if (++m_steps % kStepsPerLine == 0 && m_file) {
    std::fprintf(m_file, "steps %llu state %016llx\n", static_cast<unsigned long long>(m_steps),
                 static_cast<unsigned long long>(HashCars(cars)));
  }
}

void CPRaceTrace::CheckFinish(const std::vector<CPGameObject*>& cars, float low, float high,
                              double time) {
  for (const CPGameObject* car : cars) {
    if (!car || std::find(m_finished.begin(), m_finished.end(), car) != m_finished.end()) {
      continue;
    }
    const float x = car->GetPosition().x;
    if (x >= low && x <= high) {
      m_finished.push_back(car);
      if (m_file) {
        std::fprintf(m_file, "finish %zu %s %.4f\n", m_finished.size(), car->GetModelName().c_str(),
                     time - m_startTime);
        std::fflush(m_file);
      }
    }
  }
}
