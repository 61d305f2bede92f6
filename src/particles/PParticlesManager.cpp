#include "particles/PParticlesManager.h"

#include <algorithm>

#include "Render/PRender.h"
#include "Render/PRenderBlock.h"
#include "engine/PLog.h"
#include "engine/files/PFileReader.h"

CPParticlesManager* CPParticlesManager::s_instance = nullptr;

namespace {

enum ETable { TABLE_PARTICLES, TABLE_SPOTS, TABLE_EMITTERS, TABLE_FLAMES };

// The most particles of one type that one pair of the ring can take: a batch
// addresses fewer than 0x10000 vertices and 0x40000 indices, and no more than
// the pair holds.
int DrawLimitFor(const CPIVertexBuffer& buffer) {
  const int vertices = std::min(0x10000, buffer.GetVertexCapacity());
  const int indices = std::min(0x40000, buffer.GetIndexCapacity());
  return std::max(1, std::min((vertices - 1) / 4, (indices - 1) / 6));
}

}  // namespace

CPParticlesManager::CPParticlesManager() {
  SetPriority(kPriority);
  s_instance = this;
}

CPParticlesManager::~CPParticlesManager() {
  m_activeTypes.clear();
  // Particles may hold follow-ups and object references: cleared before the
  // types go.
  for (auto& [name, type] : m_types) {
    type->Clear();
  }
  if (s_instance == this) {
    s_instance = nullptr;
  }
}

bool CPParticlesManager::ReadTable(const char* fileName, int table) {
  CPFileReader reader(fileName, false);
  if (Failed(reader.Load())) {
    CPLog::Instance().Write(0, "Particles: cannot read %s\n", fileName);
    return false;
  }
  switch (table) {
    case TABLE_PARTICLES:
    case TABLE_SPOTS:
      ReadTypeTable(reader.GetData(), reader.GetSize(), fileName, table == TABLE_SPOTS);
      break;
    case TABLE_EMITTERS:
      ReadEmitterTable(reader.GetData(), reader.GetSize(), fileName);
      break;
    default:
      ReadFlameTable(reader.GetData(), reader.GetSize(), fileName);
      break;
  }
  return true;
}

bool CPParticlesManager::Start() {
  if (!ReadTable("Data\\particles.dat", TABLE_PARTICLES) ||
      !ReadTable("Data\\spots.dat", TABLE_SPOTS) ||
      !ReadTable("Data\\particlesystems.dat", TABLE_EMITTERS) ||
      !ReadTable("Data\\flames.dat", TABLE_FLAMES)) {
    return false;
  }
  return CPTask::Start();
}

CPParticleType* CPParticlesManager::FindType(const std::string& name) const {
  const auto found = m_types.find(name);
  return found == m_types.end() ? nullptr : found->second.get();
}

CPEmitterDesc* CPParticlesManager::FindEmitter(const std::string& name) {
  const auto found = m_emitters.find(name);
  return found == m_emitters.end() ? nullptr : &found->second;
}

CPSmartPtr<CPParticleSystem> CPParticlesManager::GetFlame(int32_t index) const {
  if (index < 0 || size_t(index) >= m_flames.size()) {
    return {};
  }
  return static_cast<CPParticleSystem*>(m_flames[size_t(index)]->Clone().Get());
}

size_t CPParticlesManager::GetParticleCount() const {
  size_t count = 0;
  for (const auto& [name, type] : m_types) {
    count += type->GetParticleCount();
  }
  return count;
}

void CPParticlesManager::AddParticle(const CPParticleEmitInfo& request) {
  AddParticle(FindType(request.typeName), request);
}

bool CPParticlesManager::AddParticle(CPParticleType* type, const CPParticleEmitInfo& request) {
  if (!IsStarted() || !type) {
    return false;
  }
  // A type keeps no more live particles than one fill draws: an emitter that
  // spawns faster than its particles die would otherwise grow without bound.
  if (type->GetParticleCount() >= size_t(type->GetDrawLimit())) {
    ReportFull(request.typeName, type->GetDrawLimit());
    return false;
  }
  if (!type->IsActive()) {
    m_activeTypes.push_back(type);
  }
  // A reference already dangling reads as no object, so it needs no links.
  // Bursts carry none of them: their particles take the short way.
  if (request.followUp || request.callback || request.GetObject()) {
    type->Add(request, MakeLinks(request));
  } else {
    type->Add(request);
  }
  return true;
}

void CPParticlesManager::ReportFull(const std::string& typeName, int drawLimit) {
  if (m_fullTypes.insert(typeName).second) {
    CPLog::Instance().Write(0,
                            "Particles: type \"%s\" holds %d live particles, as many as it "
                            "draws; further particles of it are dropped\n",
                            typeName.c_str(), drawLimit);
  }
}

std::unique_ptr<CPParticleLinks> CPParticlesManager::MakeLinks(const CPParticleEmitInfo& request) {
  auto links = std::make_unique<CPParticleLinks>();
  if (request.followUp) {
    links->followUp = std::make_unique<CPParticleEmitInfo>();
    links->followUp->Assign(*request.followUp);
  }
  links->callback = request.callback;
  links->object = request.GetObject();
  return links;
}

void CPParticlesManager::ClearAll() {
  for (auto& [name, type] : m_types) {
    type->Clear();
  }
  if (m_walking && m_visit != m_activeTypes.end()) {
    // The walk removes the type it stands on itself once it is empty.
    m_activeTypes.erase(m_activeTypes.begin(), m_visit);
    m_activeTypes.erase(std::next(m_visit), m_activeTypes.end());
    return;
  }
  m_activeTypes.clear();
}

void CPParticlesManager::Update() {
  CPRender* render = GetRender();
  const CPSmartPtr<CPRenderBlock> block = render ? render->GetRenderBlock() : nullptr;
  const int drawLimit = block && block->GetBuffer() ? DrawLimitFor(*block->GetBuffer())
                                                    : CPParticleType::kDefaultDrawLimit;
  m_walking = true;
  // Types appended during the walk (follow-ups into inactive types) are
  // visited in the same walk.
  for (m_visit = m_activeTypes.begin(); m_visit != m_activeTypes.end();) {
    const CPSmartPtr<CPParticleType> type = *m_visit;
    type->Update();
    if (type->IsActive()) {
      type->SetDrawLimit(drawLimit);
      if (block) {
        block->AddRenderObject(type.Get());
      }
      ++m_visit;
    } else {
      m_visit = m_activeTypes.erase(m_visit);
    }
  }
  m_walking = false;
}
