/*
 * Loads textures from "Data\Textures" by spec and shares them through a cache held by a single
 * CPTextureManager, which also shares ordered lists of those textures as blocks. GetTexture parses
 * the spec, has CPTexture::Load read the file and create the device texture, and caches the result
 * under the spec as given; a failed load is replaced by "error.tga" or a built-in chequered cube.
 * Textures and blocks unlink themselves from the manager through Instance() when destroyed, so the
 * manager's own destructor works on copies of its containers.
 */
#include "Render/PTexture.h"

#include <algorithm>

#include "Render/PDevice.h"
#include "engine/PConfig.h"
#include "engine/PLog.h"
#include "engine/PTokenizer.h"
#include "engine/files/PFileReader.h"
#include "platform/gfx/Image.h"
#include "platform/gfx/TextureLoader.h"

namespace {

// Source unit named in device error reports from this file.
const char kSource[] = "Render\\PTexture";

// The parsed form of a spec: the file name (first field) and the load options the remaining fields
// set.
struct TextureSpec {
  std::string fileName;
  PTextureLoadOptions options;
};

// "file[,option...]": "nomip" and "cube"; other options are ignored.
TextureSpec ParseSpec(const std::string& spec) {
  // Options not named below keep PTextureLoadOptions' defaults.
  TextureSpec result;
  CPTokenizer tokenizer(spec, ",", true);
  tokenizer.Next(result.fileName);
  std::string option;
  while (tokenizer.Next(option)) {
    // Options compare exactly, so "NoMip" or " cube" with a space is ignored.
    if (option == "nomip") {
      result.options.mipChain = false;
    } else if (option == "cube") {
      result.options.cube = true;
    }
  }
  return result;
}

}  // namespace

// Set by the constructor and cleared by the destructor; textures and blocks destroyed while it is
// null skip unlinking.
CPTextureManager* CPTextureManager::s_instance = nullptr;

CPTexture::~CPTexture() {
  // With no manager alive there is no cache to unlink from.
  if (CPTextureManager* manager = CPTextureManager::Instance()) {
    manager->RemoveTexture(this);
  }
}

const char* CPTexture::GetClassName() const {
  // Rebuilt on every call, so the returned pointer stays valid only until the next call on this
  // texture.
  m_className = "CPTexture - " + m_key;
  return m_className.c_str();
}

bool CPTexture::Load(const std::string& spec) {
  // The key is the whole spec, options included, not just the file name.
  m_key = spec;
  const TextureSpec parsed = ParseSpec(spec);
  const std::string& fileName = parsed.fileName;
  PTextureLoadOptions options = parsed.options;
  CPFileReader reader("Data\\Textures\\" + fileName, false);
  if (Failed(reader.Load())) {
    return false;
  }
  // Set here rather than in ParseSpec, so a spec cannot ask for it; it follows the global device
  // capability flag.
  options.convertToDxt5 = g_DXT5Supported;
  std::unique_ptr<IGfxTexture> texture;
  std::string error;
  const GfxResult hr =
      g_Device ? CreateTextureFromFileInMemory(*g_Device, reader.GetData(), reader.GetSize(),
                                               options, &texture, &error)
               : kGfxInvalidCall;
  // A null device also lands here, reported with kGfxInvalidCall.
  if (GfxFailed(hr)) {
    ReportDeviceError(kSource, __LINE__, hr);
    if (!error.empty()) {
      CPLog::Instance().Write(0, "%s: %s\n", fileName.c_str(), error.c_str());
    }
    return false;
  }
  // Sizes come from level 0, the largest level.
  m_width = int(texture->GetWidth(0));
  m_height = int(texture->GetHeight(0));
  m_cube = options.cube;
  // The LOD setting is applied only to 2-D textures that have a mip chain; -1 leaves the texture
  // untouched.
  if (!m_cube && options.mipChain && g_Settings.texlod != -1) {
    // Passed on as it is: a negative level wraps to a huge one, which the
    // device clamps to its least detailed level.
    texture->SetLOD(static_cast<uint32_t>(g_Settings.texlod));
  }
  (m_cube ? m_cubeTexture : m_texture) = std::move(texture);
  return true;
}

// Each face is pushed as its own entry of image.levels, so a cube gives six one-level entries in
// face order.
PImage MakeErrorImage(uint32_t faces) {
  constexpr uint32_t kSize = 8;
  PImage image;
  image.faceCount = faces;
  image.levelCount = 1;
  for (uint32_t face = 0; face < faces; ++face) {
    PImageLevel level;
    level.width = level.height = kSize;
    for (uint32_t y = 0; y < kSize; ++y) {
      for (uint32_t x = 0; x < kSize; ++x) {
        // Cells are 2 by 2 pixels: (0,0) and (1,1) are magenta, (2,0) black, (2,2) magenta again,
        // giving 4 by 4 cells on 8 by 8 pixels.
        const bool magenta = ((x / 2) + (y / 2)) % 2 == 0;
        // Four bytes per pixel with the first and third equal, so the colour is magenta whichever
        // of those two holds red.
        level.pixels.insert(level.pixels.end(),
                            {uint8_t(magenta ? 255 : 0), 0, uint8_t(magenta ? 255 : 0), 255});
      }
    }
    image.levels.push_back(std::move(level));
  }
  return image;
}

// Builds the six-face chequer image and creates it as a cube on the device; on failure the key and
// size stay unset.
bool CPTexture::MakeErrorCube() {
  const PImage image = MakeErrorImage(6);
  const GfxResult hr = g_Device ? g_Device->CreateTexture(image, &m_cubeTexture) : kGfxInvalidCall;
  if (GfxFailed(hr)) {
    ReportDeviceError(kSource, __LINE__, hr);
    return false;
  }
  m_key = "error cube";
  m_cube = true;
  m_width = m_height = int(image.Width());
  return true;
}

CPTextureBlock::CPTextureBlock(std::vector<CPSmartPtr<CPTexture>> textures)
    : m_textures(std::move(textures)) {}

CPTextureBlock::~CPTextureBlock() {
  // Textures are released before the block unlinks itself from the manager.
  m_textures.clear();
  if (CPTextureManager* manager = CPTextureManager::Instance()) {
    manager->RemoveTextureBlock(this);
  }
}

CPTexture* CPTextureBlock::GetTexture(int index) const {
  // An index outside 0..GetCount()-1 gives null rather than an access past the end.
  return index >= 0 && index < GetCount() ? m_textures[index].Get() : nullptr;
}

CPTextureManager::CPTextureManager() {
  s_instance = this;
  // These two are plain empty textures with no device texture until something else fills them.
  m_cache["video"] = new CPTexture();
  m_cache["video1"] = new CPTexture();
}

CPTextureManager::~CPTextureManager() {
  // Blocks first: they hold textures. Each destructor unlinks itself, so
  // work on copies.
  const std::list<CPTextureBlock*> blocks = m_blocks;
  for (CPTextureBlock* block : blocks) {
    delete block;
  }
  std::vector<CPTexture*> textures;
  // One texture can be cached under several specs, so pointers are gathered without duplicates to
  // delete each only once.
  for (const auto& [spec, texture] : m_cache) {
    if (std::find(textures.begin(), textures.end(), texture) == textures.end()) {
      textures.push_back(texture);
    }
  }
  for (CPTexture* texture : textures) {
    delete texture;
  }
  m_cache.clear();
  m_blocks.clear();
  s_instance = nullptr;
}

CPSmartPtr<CPTexture> CPTextureManager::GetTexture(const std::string& spec) {
  // Lookup is by the exact spec string, so "a.tga" and "a.tga,nomip" are separate textures.
  const auto found = m_cache.find(spec);
  if (found != m_cache.end()) {
    return found->second;
  }
  auto* texture = new CPTexture();
  // The texture that failed is deleted; its destructor's RemoveTexture finds nothing because it
  // was never cached.
  if (!texture->Load(spec)) {
    const bool cube = ParseSpec(spec).options.cube;
    delete texture;
    texture = new CPTexture();
    // A flat picture where an effect samples a cube map would draw nothing
    // sensible, so a failed cube map gets the built-in cube instead.
    if (cube) {
      texture->MakeErrorCube();
    } else {
      // Each failed spec gets its own fallback, distinct from the texture cached under
      // "error.tga"; if that file also fails, the entry is an empty texture.
      texture->Load("error.tga");
    }
  }
  // The fallback is cached under the failing spec, so the failed load is not retried.
  m_cache[spec] = texture;
  return texture;
}

CPSmartPtr<CPTextureBlock> CPTextureManager::GetTextureBlock(std::vector<std::string> specs) {
  std::vector<CPSmartPtr<CPTexture>> textures;
  textures.reserve(specs.size());
  // Every spec is resolved first, so missing textures are loaded even when a matching block
  // already exists.
  for (const std::string& spec : specs) {
    textures.push_back(GetTexture(spec));
  }
  for (CPTextureBlock* block : m_blocks) {
    // Vector equality: same length and equal elements in the same order; the search is linear over
    // all blocks.
    if (block->GetTextures() == textures) {
      return block;
    }
  }
  auto* block = new CPTextureBlock(std::move(textures));
  m_blocks.push_back(block);
  return block;
}

void CPTextureManager::RemoveTexture(CPTexture* texture) {
  // By identity: a fallback texture is cached under the spec that failed,
  // which is not its own key.
  std::erase_if(m_cache, [texture](const auto& entry) { return entry.second == texture; });
}

void CPTextureManager::RemoveTextureBlock(CPTextureBlock* block) {
  m_blocks.remove(block);
}
