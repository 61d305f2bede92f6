// The allocator of the particle lists' blocks. A burst allocates a block every
// few particles and the update frees the emptied tail blocks each frame, so
// freed blocks wait in a small shared store for the next ones instead of going
// back to the heap: at most kKeptBlocks of them (a few hundred KB) whatever
// the number of types. Other allocations (the lists' block maps) pass through.
// Main thread only.
#pragma once

#include <array>
#include <cstddef>
#include <new>
#include <type_traits>

struct CPParticle;

class CPParticleBlockStore {
 public:
  static constexpr size_t kKeptBlocks = 512;

  // A kept block of that size, or null.
  void* Take(size_t bytes) {
    if (m_count == 0 || bytes != m_bytes) {
      return nullptr;
    }
    return m_blocks[--m_count];
  }
  // Keeps the block when there is room and it has the kept blocks' size.
  bool Keep(void* block, size_t bytes) {
    if (m_count == 0) {
      m_bytes = bytes;
    }
    if (bytes != m_bytes || m_count == kKeptBlocks) {
      return false;
    }
    m_blocks[m_count++] = block;
    return true;
  }
  size_t GetKeptCount() const { return m_count; }

 private:
  std::array<void*, kKeptBlocks> m_blocks{};
  size_t m_count = 0;
  size_t m_bytes = 0;
};

// Trivially destroyed: lists destroyed at exit may still give blocks back.
inline constinit CPParticleBlockStore g_ParticleBlockStore;

template <class T>
class CPParticleBlockAllocator {
 public:
  using value_type = T;

  CPParticleBlockAllocator() = default;
  template <class U>
  CPParticleBlockAllocator(const CPParticleBlockAllocator<U>&) {}

  T* allocate(size_t n) {
    if constexpr (std::is_same_v<T, CPParticle>) {
      if (void* block = g_ParticleBlockStore.Take(n * sizeof(T))) {
        return static_cast<T*>(block);
      }
    }
    return static_cast<T*>(::operator new(n * sizeof(T)));
  }
  void deallocate(T* p, size_t n) {
    if constexpr (std::is_same_v<T, CPParticle>) {
      if (g_ParticleBlockStore.Keep(p, n * sizeof(T))) {
        return;
      }
    }
    ::operator delete(p);
  }

  template <class U>
  bool operator==(const CPParticleBlockAllocator<U>&) const {
    return true;
  }
};
