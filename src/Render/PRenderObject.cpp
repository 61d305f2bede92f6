#include "Render/PRenderObject.h"

#include <algorithm>

#include "Render/PRender.h"
#include "Render/PRenderNode.h"
#include "Render/PStaticMesh.h"

namespace {

// Vec3TransformCoord and Vec3TransformNormal written out where every vertex of
// every moving object goes through them once a frame.
// Where the matrix keeps w at exactly 1 (every rigid placement) the divisions
// by it change no bit and are left out.
template <bool kKeepsW>
inline void TransformVertex(const CPVertex in, const PMatrix& m, CPVertex* out) {
  const auto& r = m.m;
  const float x = in.x * r[0][0] + in.y * r[1][0] + in.z * r[2][0] + r[3][0];
  const float y = in.x * r[0][1] + in.y * r[1][1] + in.z * r[2][1] + r[3][1];
  const float z = in.x * r[0][2] + in.y * r[1][2] + in.z * r[2][2] + r[3][2];
  if (kKeepsW) {
    out->x = x;
    out->y = y;
    out->z = z;
  } else {
    const float w = in.x * r[0][3] + in.y * r[1][3] + in.z * r[2][3] + r[3][3];
    out->x = x / w;
    out->y = y / w;
    out->z = z / w;
  }
  out->nx = in.nx * r[0][0] + in.ny * r[1][0] + in.nz * r[2][0];
  out->ny = in.nx * r[0][1] + in.ny * r[1][1] + in.nz * r[2][1];
  out->nz = in.nx * r[0][2] + in.ny * r[1][2] + in.nz * r[2][2];
}

bool KeepsW(const PMatrix& matrix) {
  const auto& r = matrix.m;
  return r[0][3] == 0.0f && r[1][3] == 0.0f && r[2][3] == 0.0f && r[3][3] == 1.0f;
}

void TransformVertices(const CPVertex* in, size_t count, const PMatrix& matrix, CPVertex* out) {
  if (KeepsW(matrix)) {
    for (size_t i = 0; i < count; ++i) {
      TransformVertex<true>(in[i], matrix, &out[i]);
    }
  } else {
    for (size_t i = 0; i < count; ++i) {
      TransformVertex<false>(in[i], matrix, &out[i]);
    }
  }
}

// target[i] = source[i] + base. The fixed blocks of eight unroll into whole
// vector adds even where the compiler vectorises only loops of known length;
// the two ranges never overlap.
void RebaseIndices(const uint16_t* __restrict source, size_t count, uint16_t base,
                   uint16_t* __restrict target) {
  constexpr size_t kBlock = 8;
  size_t i = 0;
  for (; i + kBlock <= count; i += kBlock) {
    for (size_t k = 0; k < kBlock; ++k) {
      target[i + k] = uint16_t(source[i + k] + base);
    }
  }
  for (; i < count; ++i) {
    target[i] = uint16_t(source[i] + base);
  }
}

}  // namespace

CPRenderObject::CPRenderObject(CPRenderNode* owner) : m_owner(owner) {}

CPRenderObject::~CPRenderObject() = default;

void CPRenderObject::Fill(CPVertex* vertices, uint16_t* indices, uint16_t base, bool) {
  if (m_static || m_localVertices.Read().empty()) {
    return;
  }
  // The counts reported to the batch are the local ones: a world copy of
  // another length is made again rather than leaving part of the range
  // unwritten.
  const bool stale = m_worldVertices.size() != m_localVertices.Read().size();
  if (stale || (m_owner && m_owner->IsMatrixChanged())) {
    UpdateWorldVertices();
    if (m_owner) {
      m_owner->SetMatrixChanged(false);
    }
  }
  const int count = int(m_worldVertices.size());
  if (m_animated && !m_texAnims.empty()) {
    m_texAnims.front()->Apply(vertices, m_worldVertices.data(), count);
    for (size_t i = 1; i < m_texAnims.size(); ++i) {
      m_texAnims[i]->Apply(vertices, vertices, count);
    }
  } else {
    std::copy(m_worldVertices.begin(), m_worldVertices.end(), vertices);
  }
  const std::vector<uint16_t>& own = m_indices.Read();
  RebaseIndices(own.data(), own.size(), base, indices);
}

void CPRenderObject::FillIndices(uint16_t* indices, int, uint16_t* first, uint16_t* last) {
  const std::vector<uint16_t>& own = m_indices.Read();
  if (m_localVertices.Read().empty() || own.empty()) {
    return;
  }
  std::copy(own.begin(), own.end(), indices);
  *first = own.front();
  *last = own.back();
}

void CPRenderObject::CopyFrom(const CPRenderObject& source) {
  m_owner = source.m_owner;
  m_localVertices = source.m_localVertices;
  m_worldVertices = source.m_worldVertices;
  m_indices = source.m_indices;
  m_material = source.m_material;
  SetStatic(source.IsStatic());
  if (IsStatic()) {
    SetStaticMesh(source.m_staticMeshKey);
  }
  m_animated = source.m_animated;
  m_texAnims.clear();
  for (const auto& anim : source.m_texAnims) {
    m_texAnims.emplace_back(anim->Clone());
  }
}

void CPRenderObject::Transform(const PMatrix& matrix) {
  std::vector<CPVertex>& local = m_localVertices.Write();
  TransformVertices(local.data(), local.size(), matrix, local.data());
}

void CPRenderObject::UpdateWorldVertices() {
  if (m_static) {
    return;
  }
  const std::vector<CPVertex>& local = m_localVertices.Read();
  if (m_worldVertices.size() != local.size()) {
    m_worldVertices = local;
  }
  const PMatrix m = m_owner ? m_owner->GetWorldMatrix() : PMatrix();
  TransformVertices(local.data(), local.size(), m, m_worldVertices.data());
  if (m_boxesFollow) {
    for (CPBoxRecord& record : m_boxes) {
      if (record.weight < 1.0f) {
        record.box.Update(record.box.GetLocalMatrix() * m);
      }
    }
  }
}

void CPRenderObject::RefreshWorldVertices() {
  if (m_static) {
    return;
  }
  m_worldVertices = m_localVertices.Read();
  UpdateWorldVertices();
}

void CPRenderObject::AddTexAnim(CPTexAnim* anim) {
  if (anim) {
    m_texAnims.emplace_back(anim);
    m_animated = true;
  }
}

void CPRenderObject::SetStaticMesh(const std::string& key) {
  m_static = true;
  m_staticMeshKey = key;
  m_staticMesh = GetRender() ? GetRender()->GetStaticMesh(
                                   key, m_localVertices.Read().data(), m_indices.Read().data(),
                                   int(m_localVertices.Read().size()), int(m_indices.Read().size()))
                             : nullptr;
  // Drawn from the shared mesh, the object never reads its world copy; one
  // made dynamic again makes it anew from the local vertices.
  std::vector<CPVertex>().swap(m_worldVertices);
}
