/*
 * Wraps another physics simulator so that a test can see which calls reached it and in what order.
 * Each call is forwarded to the inner simulator unchanged. Calls that set, create, free, add or
 * remove also append one printf-formatted text line to a vector owned by the caller. Getters and
 * queries pass straight through and leave no line, so the record holds only the calls that drive
 * the simulation. Handles are printed as unsigned integers, so a test can match a created body's
 * number against later lines about it.
 */
#include "support/RecordingSimulator.h"

#include <cstdarg>
#include <cstdio>

namespace {

// Owns the inner simulator but not the record; a record line is the method's name followed by its
// arguments, separated by spaces.
class RecordingSimulator final : public IPhysicsSimulator {
 public:
  // `calls` must not be null and must outlive the wrapper, since every logged call writes into it
  // through this pointer.
  RecordingSimulator(std::unique_ptr<IPhysicsSimulator> inner, std::vector<std::string>* calls)
      : m_inner(std::move(inner)), m_calls(calls) {}

  void SetMaterial(int32_t index, float friction, float restitution) override {
    Log("SetMaterial %d %g %g", index, friction, restitution);
    m_inner->SetMaterial(index, friction, restitution);
  }
  void SetCollisionResponse(int32_t idA, int32_t idB, int32_t response) override {
    Log("SetCollisionResponse %d %d %d", idA, idB, response);
    m_inner->SetCollisionResponse(idA, idB, response);
  }
  // Reads like this one are forwarded without a line, so looking things up while checking a test
  // never changes the expected list.
  int32_t GetCollisionResponse(int32_t idA, int32_t idB) const override {
    return m_inner->GetCollisionResponse(idA, idB);
  }
  // A callback has no printable value, so only the method's name is recorded; the same holds for
  // the terrain query below.
  void SetCollisionCallback(PCollisionCallback callback) override {
    Log("SetCollisionCallback");
    m_inner->SetCollisionCallback(std::move(callback));
  }
  void SetCustomTerrainTriangleQuery(PTerrainQuery query) override {
    Log("SetCustomTerrainTriangleQuery");
    m_inner->SetCustomTerrainTriangleQuery(std::move(query));
  }
  // Floats reach %g as doubles and print with six significant digits, so Advance(0.02f, 3) records
  // "Advance 0.02 3" even though 0.02f is not exact.
  void Advance(float time, int32_t steps) override {
    Log("Advance %g %d", time, steps);
    m_inner->Advance(time, steps);
  }
  bool IsInStep() const override { return m_inner->IsInStep(); }

  // The line is written after the inner call because it carries the handle that call returned; if
  // the inner simulator gave 7, the line is "CreateRigidBody -> 7".
  PBodyHandle CreateRigidBody() override {
    return Created("CreateRigidBody", m_inner->CreateRigidBody());
  }
  PBodyHandle CreateRigidParticle() override {
    return Created("CreateRigidParticle", m_inner->CreateRigidParticle());
  }
  PBodyHandle CreateAnimatedBody() override {
    return Created("CreateAnimatedBody", m_inner->CreateAnimatedBody());
  }
  // Here the line is written before forwarding, so it still names the handle as it was passed in.
  void FreeRigidBody(PBodyHandle body) override {
    Log("FreeRigidBody %llu", Id(body));
    m_inner->FreeRigidBody(body);
  }
  bool IsBody(PBodyHandle body) const override { return m_inner->IsBody(body); }
  EBodyType GetBodyType(PBodyHandle body) const override { return m_inner->GetBodyType(body); }
  size_t GetBodyCount() const override { return m_inner->GetBodyCount(); }
  size_t GetBodiesMovedLastStep() const override { return m_inner->GetBodiesMovedLastStep(); }

  // The inner call runs first so that the line can show the index it returned, e.g. "AddGeometry 3
  // -> 0" for the first geometry of body 3.
  int32_t AddGeometry(PBodyHandle body) override {
    const int32_t geometry = m_inner->AddGeometry(body);
    Log("AddGeometry %llu -> %d", Id(body), geometry);
    return geometry;
  }
  void SetBoxSize(PBodyHandle body, int32_t geometry, const PVector3& size) override {
    Log("SetBoxSize %llu %d %g %g %g", Id(body), geometry, size.x, size.y, size.z);
    m_inner->SetBoxSize(body, geometry, size);
  }
  void SetCylinder(PBodyHandle body, int32_t geometry, float diameter, float height) override {
    Log("SetCylinder %llu %d %g %g", Id(body), geometry, diameter, height);
    m_inner->SetCylinder(body, geometry, diameter, height);
  }
  void SetGeometryTransform(PBodyHandle body, int32_t geometry, const PQuaternion& rotation,
                            const PVector3& position) override {
    Log("SetGeometryTransform %llu %d %g %g %g %g %g %g %g", Id(body), geometry, rotation.x,
        rotation.y, rotation.z, rotation.w, position.x, position.y, position.z);
    m_inner->SetGeometryTransform(body, geometry, rotation, position);
  }
  void SetMaterialIndex(PBodyHandle body, int32_t geometry, int32_t material) override {
    Log("SetMaterialIndex %llu %d %d", Id(body), geometry, material);
    m_inner->SetMaterialIndex(body, geometry, material);
  }
  int32_t GetMaterialIndex(PBodyHandle body, int32_t geometry) const override {
    return m_inner->GetMaterialIndex(body, geometry);
  }
  void UpdateBoundingInfo(PBodyHandle body) override {
    Log("UpdateBoundingInfo %llu", Id(body));
    m_inner->UpdateBoundingInfo(body);
  }

  void SetInertiaTensor(PBodyHandle body, const PVector3& inertia) override {
    Log("SetInertiaTensor %llu %g %g %g", Id(body), inertia.x, inertia.y, inertia.z);
    m_inner->SetInertiaTensor(body, inertia);
  }
  void SetMass(PBodyHandle body, float mass) override {
    Log("SetMass %llu %g", Id(body), mass);
    m_inner->SetMass(body, mass);
  }
  float GetMass(PBodyHandle body) const override { return m_inner->GetMass(body); }
  void SetLinearDamping(PBodyHandle body, float damping) override {
    Log("SetLinearDamping %llu %g", Id(body), damping);
    m_inner->SetLinearDamping(body, damping);
  }
  void SetAngularDamping(PBodyHandle body, float damping) override {
    Log("SetAngularDamping %llu %g", Id(body), damping);
    m_inner->SetAngularDamping(body, damping);
  }

  void SetPos(PBodyHandle body, const PVector3& p) override {
    Log("SetPos %llu %g %g %g", Id(body), p.x, p.y, p.z);
    m_inner->SetPos(body, p);
  }
  PVector3 GetPos(PBodyHandle body) const override { return m_inner->GetPos(body); }
  void SetRotation(PBodyHandle body, const PQuaternion& q) override {
    Log("SetRotation %llu %g %g %g %g", Id(body), q.x, q.y, q.z, q.w);
    m_inner->SetRotation(body, q);
  }
  PQuaternion GetRotationQ(PBodyHandle body) const override { return m_inner->GetRotationQ(body); }
  PBodyTransform GetTransform(PBodyHandle body) const override {
    return m_inner->GetTransform(body);
  }
  void SetVelocity(PBodyHandle body, const PVector3& v) override {
    Log("SetVelocity %llu %g %g %g", Id(body), v.x, v.y, v.z);
    m_inner->SetVelocity(body, v);
  }
  PVector3 GetVelocity(PBodyHandle body) const override { return m_inner->GetVelocity(body); }
  PVector3 GetAngularVelocity(PBodyHandle body) const override {
    return m_inner->GetAngularVelocity(body);
  }
  void SetAngularMomentum(PBodyHandle body, const PVector3& l) override {
    Log("SetAngularMomentum %llu %g %g %g", Id(body), l.x, l.y, l.z);
    m_inner->SetAngularMomentum(body, l);
  }
  PVector3 GetVelocityAtPoint(PBodyHandle body, const PVector3& offset) const override {
    return m_inner->GetVelocityAtPoint(body, offset);
  }
  void ApplyImpulse(PBodyHandle body, const PVector3& j, const PVector3& p) override {
    Log("ApplyImpulse %llu %g %g %g at %g %g %g", Id(body), j.x, j.y, j.z, p.x, p.y, p.z);
    m_inner->ApplyImpulse(body, j, p);
  }
  void SetForce(PBodyHandle body, const PVector3& f, const PVector3& p) override {
    Log("SetForce %llu %g %g %g at %g %g %g", Id(body), f.x, f.y, f.z, p.x, p.y, p.z);
    m_inner->SetForce(body, f, p);
  }
  void SetTorque(PBodyHandle body, const PVector3& t) override {
    Log("SetTorque %llu %g %g %g", Id(body), t.x, t.y, t.z);
    m_inner->SetTorque(body, t);
  }

  // Only the body is recorded; the data value itself is left out of the line.
  void SetUserData(PBodyHandle body, uint64_t data) override {
    Log("SetUserData %llu", Id(body));
    m_inner->SetUserData(body, data);
  }
  uint64_t GetUserData(PBodyHandle body) const override { return m_inner->GetUserData(body); }
  void SetCollisionID(PBodyHandle body, int32_t id) override {
    Log("SetCollisionID %llu %d", Id(body), id);
    m_inner->SetCollisionID(body, id);
  }
  int32_t GetCollisionID(PBodyHandle body) const override { return m_inner->GetCollisionID(body); }
  // The bool is cast to int to match %d, which records it as 0 or 1.
  void Active(PBodyHandle body, bool active) override {
    Log("Active %llu %d", Id(body), int(active));
    m_inner->Active(body, active);
  }
  bool IsActive(PBodyHandle body) const override { return m_inner->IsActive(body); }

  // The controller pointer is not printed, only the body and the period, so the line stays the
  // same from one run to the next.
  void AddController(PBodyHandle body, IPhysicsController* controller, int32_t period) override {
    Log("AddController %llu %d", Id(body), period);
    m_inner->AddController(body, controller, period);
  }
  void RemoveController(PBodyHandle body, IPhysicsController* controller) override {
    Log("RemoveController %llu", Id(body));
    m_inner->RemoveController(body, controller);
  }
  // Like AddGeometry, the sensor index is known only after the inner call, so the line is written
  // afterwards.
  int32_t AddSensor(PBodyHandle body) override {
    const int32_t sensor = m_inner->AddSensor(body);
    Log("AddSensor %llu -> %d", Id(body), sensor);
    return sensor;
  }
  void RemoveSensor(PBodyHandle body, int32_t sensor) override {
    Log("RemoveSensor %llu %d", Id(body), sensor);
    m_inner->RemoveSensor(body, sensor);
  }
  void SetLineSensor(PBodyHandle body, int32_t sensor, const PVector3& s,
                     const PVector3& l) override {
    Log("SetLineSensor %llu %d %g %g %g %g %g %g", Id(body), sensor, s.x, s.y, s.z, l.x, l.y, l.z);
    m_inner->SetLineSensor(body, sensor, s, l);
  }
  PSensorResult GetSensorResult(PBodyHandle body, int32_t sensor) const override {
    return m_inner->GetSensorResult(body, sensor);
  }

 private:
  // Widened to unsigned long long so that the variadic argument matches %llu whatever integer type
  // the handle converts from.
  static unsigned long long Id(PBodyHandle body) { return static_cast<unsigned long long>(body); }

  // Shared by the three create methods; it passes the handle through unchanged after logging it.
  PBodyHandle Created(const char* what, PBodyHandle body) {
    Log("%s -> %llu", what, Id(body));
    return body;
  }

  // The format attribute lets GCC and Clang check each call's arguments against its format string;
  // `this` is argument 1, which is why the indices are 2 and 3.
  void Log(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    char line[256];
    va_list args;
    va_start(args, format);
    // vsnprintf never writes past the 256-byte buffer; a longer line, such as a
    // SetGeometryTransform with large numbers, is cut to 255 characters and still terminated.
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    m_calls->push_back(line);
  }

  std::unique_ptr<IPhysicsSimulator> m_inner;
  std::vector<std::string>* m_calls;
};

}  // namespace

// The class sits in an anonymous namespace, so this factory is the only way to make one; the
// caller sees only the simulator interface.
std::unique_ptr<IPhysicsSimulator> CreateRecordingSimulator(
    std::unique_ptr<IPhysicsSimulator> inner, std::vector<std::string>* calls) {
  return std::make_unique<RecordingSimulator>(std::move(inner), calls);
}
