/*
 * Implements the in-memory graphics device and system used to test the renderer. The device
 * appends one text line per call to m_calls and a PNullDraw snapshot per accepted draw. Buffers
 * and textures add to a shared live counter and, when destroyed, ask the device through the link
 * to forget them. Buffer locks go through NullBytes, which logs them into a vector shared with the
 * device and draws on a shared skip/fail pair for injected failures. The recording flag, lock log
 * and failure pair are held by shared_ptr, so buffers keep them after the device is gone, and
 * SetRecording affects every existing buffer at once.
 */
#include "platform/gfx/NullDevice.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/gfx/EffectRuntime.h"
#include "platform/gfx/Image.h"

namespace {

// Lower-case hex with no prefix or padding, so 255 gives "ff".
std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%x", value);
  return text;
}

// Counts itself in the device's live-resource counter and unbinds itself from
// the device when destroyed.
class NullResource {
 protected:
  NullResource(const std::shared_ptr<PGfxDeviceLink>& link, std::shared_ptr<size_t> live)
      : m_link(link), m_live(std::move(live)) {
    // Each construction adds one to the shared count; Unbind, called from the derived destructors,
    // takes it back.
    ++*m_live;
  }
  void Unbind(const void* self) {
    --*m_live;
    // The count drops either way; only a link that still names a device is asked to forget the
    // resource.
    if (m_link->device) {
      m_link->device->ForgetResource(self);
    }
  }

 private:
  std::shared_ptr<PGfxDeviceLink> m_link;
  std::shared_ptr<size_t> m_live;
};

// Lock records shared by a device and its buffers.
struct NullLockLog {
  std::shared_ptr<std::pair<int, int>> failures;  // locks to let through, then to fail
  std::shared_ptr<std::vector<PNullLock>> locks;
  std::shared_ptr<bool> recording;
};

class NullBytes {
 public:
  NullBytes(uint32_t length, NullLockLog log) : m_bytes(length), m_log(std::move(log)) {}
  GfxResult Lock(const void* owner, uint32_t offset, uint32_t size, void** data, uint32_t flags) {
    if (*m_log.recording) {
      m_log.locks->push_back({owner, offset, size, flags});
    }
    // A size of 0 locks from offset to the end, so a 64-byte buffer locked at 16 with size 0
    // covers bytes 16 to 63.
    const uint64_t end = uint64_t(offset) + (size == 0 ? m_bytes.size() - offset : size);
    // The pair is shared by every buffer of the device, so FailBufferLocks(1, 2) lets the next two
    // locks through on any buffers and fails the third. The counters are spent and the lock is
    // logged before any other check, even when the lock then fails for another reason.
    auto& [skip, failures] = *m_log.failures;
    bool fail = false;
    if (skip > 0) {
      --skip;
    } else if (failures > 0) {
      --failures;
      fail = true;
    }
    // A buffer that is already locked refuses a second lock, and data is set to null on every
    // refusal.
    if (fail || m_locked || offset > m_bytes.size() || end > m_bytes.size()) {
      *data = nullptr;
      return kGfxInvalidCall;
    }
    m_locked = true;
    // Points at the entry just logged; with recording off it points one past the end, so Unlock
    // updates no entry.
    m_lockRecord = *m_log.recording ? m_log.locks->size() - 1 : m_log.locks->size();
    m_lockOwner = owner;
    *data = m_bytes.data() + offset;
    return kGfxOk;
  }
  // The default ~0 matches PNullLock's value for a plain Unlock.
  GfxResult Unlock(uint32_t written = ~0u) {
    if (!m_locked) {
      return kGfxInvalidCall;
    }
    m_locked = false;
    // The record may have been cleared meanwhile.
    if (m_lockRecord < m_log.locks->size() && (*m_log.locks)[m_lockRecord].buffer == m_lockOwner) {
      (*m_log.locks)[m_lockRecord].written = written;
    }
    return kGfxOk;
  }
  std::vector<uint8_t> m_bytes;
  bool m_locked = false;
  size_t m_lockRecord = 0;
  const void* m_lockOwner = nullptr;
  NullLockLog m_log;
};

// Either kind of buffer; the vertex kind adds its format.
template <class Interface>
class NullBuffer : public Interface, NullResource {
 public:
  NullBuffer(const std::shared_ptr<PGfxDeviceLink>& link, std::shared_ptr<size_t> live,
             NullLockLog log, uint32_t length, uint32_t usage)
      : NullResource(link, std::move(live)), m_bytes(length, std::move(log)), m_usage(usage) {}
  // Passes the interface address, the same pointer callers hold and the lock log records, not the
  // NullResource base.
  ~NullBuffer() override { Unbind(static_cast<Interface*>(this)); }
  GfxResult Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) override {
    return m_bytes.Lock(static_cast<Interface*>(this), offset, size, data, flags);
  }
  GfxResult Unlock() override { return m_bytes.Unlock(); }
  GfxResult UnlockWritten(uint32_t written) override { return m_bytes.Unlock(written); }
  uint32_t GetLength() const override { return uint32_t(m_bytes.m_bytes.size()); }
  uint32_t GetUsage() const override { return m_usage; }

 private:
  NullBytes m_bytes;
  uint32_t m_usage;
};

class NullVertexBuffer final : public NullBuffer<IGfxVertexBuffer> {
 public:
  NullVertexBuffer(const std::shared_ptr<PGfxDeviceLink>& link, std::shared_ptr<size_t> live,
                   NullLockLog log, uint32_t length, uint32_t usage, uint32_t fvf)
      : NullBuffer(link, std::move(live), std::move(log), length, usage), m_fvf(fvf) {}
  uint32_t GetFvf() const override { return m_fvf; }

 private:
  uint32_t m_fvf;
};

using NullIndexBuffer = NullBuffer<IGfxIndexBuffer>;

class NullTexture : public IGfxTexture, NullResource {
 public:
  NullTexture(const std::shared_ptr<PGfxDeviceLink>& link, std::shared_ptr<size_t> live, bool cube,
              bool target, std::vector<std::pair<uint32_t, uint32_t>> sizes)
      : NullResource(link, std::move(live)), m_cube(cube), m_target(target), m_sizes(sizes) {}
  ~NullTexture() override { Unbind(this); }
  bool IsCube() const override { return m_cube; }
  uint32_t GetLevelCount() const override { return uint32_t(m_sizes.size()); }
  uint32_t GetWidth(uint32_t level) const override {
    // Levels past the end answer 0.
    return level < m_sizes.size() ? m_sizes[level].first : 0;
  }
  uint32_t GetHeight(uint32_t level) const override {
    return level < m_sizes.size() ? m_sizes[level].second : 0;
  }
  uint32_t SetLOD(uint32_t level) override {
    const uint32_t old = m_lod;
    // Clamps to the last level, so with 3 levels SetLOD(7) stores 2; the previous value is
    // returned.
    m_lod = m_sizes.empty() ? 0 : std::min<uint32_t>(level, uint32_t(m_sizes.size()) - 1);
    return old;
  }
  uint32_t GetLOD() const override { return m_lod; }
  bool IsRenderTarget() const override { return m_target; }

 private:
  bool m_cube;
  bool m_target;
  std::vector<std::pair<uint32_t, uint32_t>> m_sizes;
  uint32_t m_lod = 0;
};

// True when any line starts with "#error" once leading spaces and tabs are skipped: "  #error x"
// matches and "x #error" does not. The test first < end stops a blank line from matching text on
// the next line.
bool HasErrorDirective(const std::string& source) {
  size_t pos = 0;
  while (pos < source.size()) {
    size_t end = source.find('\n', pos);
    if (end == std::string::npos) {
      end = source.size();
    }
    size_t first = source.find_first_not_of(" \t", pos);
    if (first < end && source.compare(first, 6, "#error") == 0) {
      return true;
    }
    pos = end + 1;
  }
  return false;
}

class NullEffect : public CGfxEffectBase {
 public:
  NullEffect(CGfxDeviceBase* device, const PEffectDesc& desc, CGfxEffectPool* pool,
             const std::string& name, std::string* errors)
      : CGfxEffectBase(device, desc, pool) {
    for (size_t t = 0; t < desc.techniques.size(); ++t) {
      bool ok = true;
      for (const PEffectPassDesc& pass : desc.techniques[t].passes) {
        // Loops over pointers to the two names, so the stage follows from which member the pointer
        // addresses; empty names are skipped.
        for (const std::string* shaderName : {&pass.vertexShader, &pass.fragmentShader}) {
          if (shaderName->empty()) {
            continue;
          }
          const PShaderStage stage =
              shaderName == &pass.vertexShader ? PShaderStage::Vertex : PShaderStage::Fragment;
          const PEffectShaderDesc* shader = desc.FindShader(*shaderName, stage);
          // A shader that cannot be found fails the technique just as an #error line does, and
          // each failing shader adds its own message.
          if (!shader || HasErrorDirective(shader->source)) {
            ok = false;
            *errors += name + ": technique '" + desc.techniques[t].name + "': shader '" +
                       *shaderName + "' does not compile\n";
          }
        }
      }
      // Each technique is judged separately; AnyValid then needs only one to pass.
      m_valid[t] = ok;
    }
  }
  bool AnyValid() const { return FindNextValidTechnique(-1) >= 0; }

 protected:
  GfxResult ApplyPass(uint32_t, uint32_t) override { return kGfxOk; }
};

}  // namespace

CNullDevice::CNullDevice(const PPresentParameters& parameters)
    : m_parameters(parameters),
      m_window{int(parameters.backBufferWidth), int(parameters.backBufferHeight)} {
  // Starts from default state, passing whether auto depth-stencil is on.
  m_state.SetDefaults(parameters.enableAutoDepthStencil);
}

void CNullDevice::Record(const std::string& line) {
  if (*m_recording) {
    m_calls.push_back(line);
  }
}

void CNullDevice::OnCall(const char* name, uint32_t a, uint32_t b, uint32_t c) {
  if (!*m_recording) {
    return;
  }
  // Arguments are added only for the names listed here, in decimal or hex as each name expects.
  // For example, SetRenderState(7, 0) gives "SetRenderState 7 0" and SetFVF(0x142) gives "SetFVF
  // 142". Any other name is recorded bare.
  const std::string call = name;
  std::string line = call;
  if (call == "SetRenderState") {
    line += " " + std::to_string(a) + " " + Hex(b);
  } else if (call == "SetTextureStageState" || call == "SetSamplerState") {
    line += " " + std::to_string(a) + " " + std::to_string(b) + " " + Hex(c);
  } else if (call == "SetFVF") {
    line += " " + Hex(a);
  } else if (call == "SetTransform" || call == "SetTexture") {
    line += " " + std::to_string(a);
  } else if (call == "LightEnable" || call == "SetLight" || call == "SetStreamSource") {
    line += " " + std::to_string(a) + " " + std::to_string(b);
  }
  Record(line);
}

void CNullDevice::ClearRecord() {
  m_calls.clear();
  m_draws.clear();
}

size_t CNullDevice::CountCalls(const std::string& name) const {
  size_t count = 0;
  for (const std::string& call : m_calls) {
    // Matches the bare name or the name followed by a space, so counting "SetTexture" skips
    // "SetTextureStageState 0 1 2".
    if (call == name || call.compare(0, name.size() + 1, name + " ") == 0) {
      ++count;
    }
  }
  return count;
}

int CNullDevice::FindCall(const std::string& prefix, size_t from) const {
  for (size_t i = from; i < m_calls.size(); ++i) {
    // A plain prefix test, unlike CountCalls, so "SetTexture" also finds SetTextureStageState
    // lines.
    if (m_calls[i].compare(0, prefix.size(), prefix) == 0) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

GfxResult CNullDevice::TestCooperativeLevel() {
  Record("TestCooperativeLevel");
  return m_cooperative;
}

GfxResult CNullDevice::Reset(const PPresentParameters& parameters) {
  Record("Reset " + std::to_string(parameters.backBufferWidth) + " " +
         std::to_string(parameters.backBufferHeight));
  // A failing reset leaves the parameters, state and cooperative level untouched; a successful one
  // restores default state and clears a lost device.
  if (GfxFailed(m_resetResult)) {
    return m_resetResult;
  }
  m_parameters = parameters;
  m_state.SetDefaults(parameters.enableAutoDepthStencil);
  m_cooperative = kGfxOk;
  return kGfxOk;
}

GfxResult CNullDevice::BeginScene() {
  Record("BeginScene");
  if (m_inScene) {
    return kGfxInvalidCall;
  }
  m_inScene = true;
  return kGfxOk;
}

GfxResult CNullDevice::EndScene() {
  Record("EndScene");
  if (!m_inScene) {
    return kGfxInvalidCall;
  }
  m_inScene = false;
  return kGfxOk;
}

GfxResult CNullDevice::Present() {
  Record("Present");
  // The count and the window snapshot are taken even while the device is lost.
  ++m_presents;
  m_presentedWindow = m_window;
  return m_cooperative == kGfxOk ? kGfxOk : kGfxDeviceLost;
}

GfxResult CNullDevice::Clear(uint32_t flags, uint32_t color, float z) {
  char text[64];
  std::snprintf(text, sizeof text, "Clear %u %08x %g", flags, color, z);
  Record(text);
  // Only clears of the target change the colour ReadPixels reports; a depth-only clear leaves it.
  if (flags & CLEAR_TARGET) {
    m_clearColor = color;
  }
  return kGfxOk;
}

GfxResult CNullDevice::UnrecordedDraw() const {
  return m_inScene ? kGfxOk : kGfxInvalidCall;
}

GfxResult CNullDevice::RecordDraw(PNullDraw draw) {
  // The line is recorded before the scene check, so a draw outside BeginScene/EndScene shows in
  // Calls but not in Draws.
  Record(draw.call + " " + std::to_string(static_cast<uint32_t>(draw.type)) + " " +
         std::to_string(draw.primCount));
  if (!m_inScene) {
    return kGfxInvalidCall;
  }
  // Copies the whole state at draw time, so later state changes leave recorded draws unchanged.
  draw.state = m_state;
  draw.renderTarget = m_target;
  if (m_activeEffect) {
    draw.effectTechnique = m_activeEffect->GetTechniqueName(
        static_cast<uint32_t>(m_activeEffect->GetCurrentTechnique()));
  }
  m_draws.push_back(std::move(draw));
  return kGfxOk;
}

GfxResult CNullDevice::DrawPrimitive(PPrimitive type, uint32_t startVertex, uint32_t primCount) {
  // This check runs before the recording switch, so a missing stream fails the same way with
  // recording off.
  if (!m_state.stream) {
    Record("DrawPrimitive (no stream)");
    return kGfxInvalidCall;
  }
  if (!*m_recording) {
    return UnrecordedDraw();
  }
  PNullDraw draw;
  draw.call = "DrawPrimitive";
  draw.type = type;
  draw.primCount = primCount;
  draw.startIndex = startVertex;
  draw.stride = m_state.streamStride;
  return RecordDraw(std::move(draw));
}

GfxResult CNullDevice::DrawIndexedPrimitive(PPrimitive type, int32_t baseVertex, uint32_t minIndex,
                                            uint32_t numVertices, uint32_t startIndex,
                                            uint32_t primCount) {
  if (!m_state.stream || !m_state.indices) {
    Record("DrawIndexedPrimitive (no buffers)");
    return kGfxInvalidCall;
  }
  // Each index is taken as two bytes. With startIndex 10 and 6 indices from PrimitiveVertexCount,
  // the index buffer needs at least 32 bytes.
  const uint64_t indexEnd = uint64_t(startIndex) + PrimitiveVertexCount(type, primCount);
  if (indexEnd * 2 > m_state.indices->GetLength()) {
    Record("DrawIndexedPrimitive (indices out of range)");
    return kGfxInvalidCall;
  }
  if (!*m_recording) {
    return UnrecordedDraw();
  }
  PNullDraw draw;
  draw.call = "DrawIndexedPrimitive";
  draw.type = type;
  draw.primCount = primCount;
  draw.baseVertex = baseVertex;
  draw.minIndex = minIndex;
  draw.numVertices = numVertices;
  draw.startIndex = startIndex;
  draw.stride = m_state.streamStride;
  return RecordDraw(std::move(draw));
}

GfxResult CNullDevice::DrawPrimitiveUP(PPrimitive type, uint32_t primCount, const void* vertices,
                                       uint32_t stride) {
  const size_t bytes = size_t(PrimitiveVertexCount(type, primCount)) * stride;
  // Null vertices are accepted only when the computed byte count is zero.
  if (!vertices && bytes) {
    return kGfxInvalidCall;
  }
  // A user-memory draw leaves no stream bound, as on the real device.
  m_state.stream = nullptr;
  if (!*m_recording) {
    return UnrecordedDraw();
  }
  PNullDraw draw;
  draw.call = "DrawPrimitiveUP";
  draw.type = type;
  draw.primCount = primCount;
  draw.stride = stride;
  draw.vertices.assign(static_cast<const uint8_t*>(vertices),
                       static_cast<const uint8_t*>(vertices) + bytes);
  return RecordDraw(std::move(draw));
}

GfxResult CNullDevice::CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf,
                                          std::unique_ptr<IGfxVertexBuffer>* buffer) {
  Record("CreateVertexBuffer " + std::to_string(length) + " " + Hex(usage) + " " + Hex(fvf));
  // A zero length still spends one injected failure but answers invalid-call; otherwise each
  // injected failure answers out-of-memory. The output is emptied in both cases.
  if (length == 0 || m_failCreations > 0) {
    m_failCreations = std::max(0, m_failCreations - 1);
    buffer->reset();
    return length == 0 ? kGfxInvalidCall : kGfxOutOfMemory;
  }
  *buffer = std::make_unique<NullVertexBuffer>(
      m_link, m_liveResources, NullLockLog{m_failLocks, m_locks, m_recording}, length, usage, fvf);
  return kGfxOk;
}

GfxResult CNullDevice::CreateIndexBuffer(uint32_t length, uint32_t usage,
                                         std::unique_ptr<IGfxIndexBuffer>* buffer) {
  Record("CreateIndexBuffer " + std::to_string(length) + " " + Hex(usage));
  if (length == 0 || m_failCreations > 0) {
    m_failCreations = std::max(0, m_failCreations - 1);
    buffer->reset();
    return length == 0 ? kGfxInvalidCall : kGfxOutOfMemory;
  }
  *buffer = std::make_unique<NullIndexBuffer>(
      m_link, m_liveResources, NullLockLog{m_failLocks, m_locks, m_recording}, length, usage);
  return kGfxOk;
}

GfxResult CNullDevice::CreateTexture(const PImage& image, std::unique_ptr<IGfxTexture>* texture) {
  // Looked up by the format's enum value, in this order.
  static const char* const kFormats[] = {"rgba8", "dxt1", "dxt3", "dxt5"};
  Record("CreateTexture " + std::to_string(image.Width()) + " " + std::to_string(image.Height()) +
         " " + std::to_string(image.levelCount) + " " + kFormats[static_cast<int>(image.format)] +
         (image.IsCube() ? " cube" : ""));
  // levels must hold faceCount * levelCount entries; the level sizes come from its first
  // levelCount entries.
  if (image.levels.empty() || image.levels.size() != size_t(image.faceCount) * image.levelCount) {
    texture->reset();
    return kGfxInvalidCall;
  }
  std::vector<std::pair<uint32_t, uint32_t>> sizes;
  for (uint32_t level = 0; level < image.levelCount; ++level) {
    sizes.emplace_back(image.levels[level].width, image.levels[level].height);
  }
  *texture = std::make_unique<NullTexture>(m_link, m_liveResources, image.IsCube(), false, sizes);
  return kGfxOk;
}

GfxResult CNullDevice::CreateRenderTarget(uint32_t width, uint32_t height,
                                          std::unique_ptr<IGfxTexture>* target) {
  Record("CreateRenderTarget " + std::to_string(width) + " " + std::to_string(height));
  if (width == 0 || height == 0) {
    target->reset();
    return kGfxInvalidCall;
  }
  *target =
      std::make_unique<NullTexture>(m_link, m_liveResources, false, true,
                                    std::vector<std::pair<uint32_t, uint32_t>>{{width, height}});
  return kGfxOk;
}

GfxResult CNullDevice::SetRenderTarget(IGfxTexture* target) {
  Record(target ? "SetRenderTarget texture" : "SetRenderTarget backbuffer");
  // A texture that is not a render target is refused and the current target kept; null selects the
  // back buffer.
  if (target && !target->IsRenderTarget()) {
    return kGfxInvalidCall;
  }
  m_target = target;
  return kGfxOk;
}

GfxResult CNullDevice::StretchBackBuffer(IGfxTexture* target) {
  Record("StretchBackBuffer");
  return target && target->IsRenderTarget() ? kGfxOk : kGfxInvalidCall;
}

GfxResult CNullDevice::CreateEffect(const PEffectDesc& desc, const std::string& name,
                                    IGfxEffectPool* pool, std::unique_ptr<IGfxEffect>* effect,
                                    std::string* errors) {
  Record("CreateEffect " + name + (pool ? " pooled" : ""));
  std::string messages;
  auto created =
      std::make_unique<NullEffect>(this, desc, static_cast<CGfxEffectPool*>(pool), name, &messages);
  if (errors) {
    *errors = messages;
  }
  // Fails only when every technique failed; an effect with some broken techniques is still
  // returned, along with its messages.
  if (!created->AnyValid()) {
    effect->reset();
    return kGfxCompileFailed;
  }
  *effect = std::move(created);
  return kGfxOk;
}

GfxResult CNullDevice::ReadPixels(std::vector<uint32_t>* pixels, uint32_t* width,
                                  uint32_t* height) {
  *width = m_parameters.backBufferWidth;
  *height = m_parameters.backBufferHeight;
  // Every pixel is the last target clear colour, sized from the present parameters rather than the
  // window size.
  pixels->assign(size_t(*width) * *height, m_clearColor);
  return kGfxOk;
}

bool CNullGfxSystem::CheckDeviceType(PFormat format, bool windowed) const {
  // Windowed mode accepts any format; full screen needs one listed in displayFormats.
  if (windowed) {
    return true;
  }
  for (PFormat f : displayFormats) {
    if (f == format) {
      return true;
    }
  }
  return false;
}

// The display format is ignored.
bool CNullGfxSystem::CheckTextureFormat(PFormat, PFormat textureFormat) const {
  for (PFormat f : textureFormats) {
    if (f == textureFormat) {
      return true;
    }
  }
  return false;
}

std::vector<PDisplayMode> CNullGfxSystem::EnumAdapterModes(PFormat format) const {
  std::vector<PDisplayMode> result;
  for (const PDisplayMode& mode : modes) {
    if (mode.format == format) {
      result.push_back(mode);
    }
  }
  return result;
}

GfxResult CNullGfxSystem::CreateDevice(const PPresentParameters& parameters,
                                       std::unique_ptr<IGfxDevice>* device) {
  // The count and parameters are kept even for refused creations, and lastDevice then keeps its
  // previous value.
  ++createCount;
  lastParameters = parameters;
  if (GfxFailed(createResult)) {
    device->reset();
    return createResult;
  }
  // Full screen needs a known back-buffer format.
  if (!parameters.windowed && parameters.backBufferFormat == FMT_UNKNOWN) {
    device->reset();
    return kGfxInvalidCall;
  }
  auto created = std::make_unique<CNullDevice>(parameters);
  // A non-owning pointer; the caller's unique_ptr owns the device.
  lastDevice = created.get();
  *device = std::move(created);
  return kGfxOk;
}
