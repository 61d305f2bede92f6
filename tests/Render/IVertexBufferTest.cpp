/*
 * Tests a ring of paired vertex and index buffers made on a null device. Create makes one pair per
 * slot. Lock takes the current pair, or a named one, and Unlock moves the slot on, wrapping at the
 * count. The fixture's NullDeviceScope supplies the device whose recorded locks, injected failures
 * and live-resource count the tests read, and LogCapture collects the error lines. Lost and reset
 * device calls release the pairs and then rebuild them at the sizes of the first Create.
 */
#include "Render/PIVertexBuffer.h"

#include <gtest/gtest.h>

#include "support/LogCapture.h"
#include "support/NullDeviceScope.h"

namespace {

class IVertexBufferTest : public ::testing::Test {
 protected:
  LogCapture m_log;
  NullDeviceScope m_scope;
  // Initialised from m_scope, which is declared above it, so the scope's device already exists;
  // the pointer is borrowed and valid only while the fixture lives.
  CNullDevice* m_device = m_scope.device.get();
};

}  // namespace

TEST_F(IVertexBufferTest, CreateMakesEveryPairWithTheDefaultCapacities) {
  struct Case {
    bool isStatic;
    int vertices;
    int indices;
    uint32_t vertexUsage;
    uint32_t indexUsage;
    uint32_t vertexBytes;
    uint32_t indexBytes;
  };
  // Zero counts pick the defaults of 0x10000 vertices and 0x40000 indices. Lengths are count × 48
  // bytes for vertices and × 2 for indices, so the third row's 100 and 300 give 4800 and 600
  // bytes. The static row differs only in its usage flags.
  const Case cases[] = {
      {false, 0, 0, 0x228, 0x208, 0x10000 * 48, 0x40000 * 2},
      {true, 0, 0, 0x28, 0x8, 0x10000 * 48, 0x40000 * 2},
      {false, 100, 300, 0x228, 0x208, 100 * 48, 300 * 2},
  };
  for (const Case& c : cases) {
    CPIVertexBuffer ring(4);
    ASSERT_TRUE(ring.Create(c.isStatic, c.vertices, c.indices));
    for (int slot = 0; slot < 4; ++slot) {
      ASSERT_NE(ring.GetVertexBuffer(slot), nullptr);
      EXPECT_EQ(ring.GetVertexBuffer(slot)->GetLength(), c.vertexBytes);
      EXPECT_EQ(ring.GetVertexBuffer(slot)->GetUsage(), c.vertexUsage);
      EXPECT_EQ(ring.GetVertexBuffer(slot)->GetFvf(), 0x2D2u);
      EXPECT_EQ(ring.GetIndexBuffer(slot)->GetLength(), c.indexBytes);
      EXPECT_EQ(ring.GetIndexBuffer(slot)->GetUsage(), c.indexUsage);
    }
  }
  // A ring of zero pairs has nothing to make, so Create succeeds, but Lock has no pair to take.
  CPIVertexBuffer empty(0);
  EXPECT_TRUE(empty.Create(false, 0, 0));
  EXPECT_FALSE(empty.Lock(0, 0, true, -1));
}

TEST_F(IVertexBufferTest, SecondCreateChangesNothing) {
  CPIVertexBuffer ring(2);
  ASSERT_TRUE(ring.Create(false, 0, 0));
  IGfxVertexBuffer* first = ring.GetVertexBuffer(0);
  ASSERT_TRUE(ring.Lock(0, 0, true, -1));
  ring.Unlock(true);
  // After one lock and unlock the slot was 1; the refused second Create keeps the first buffers,
  // mode and capacity, yet the slot reads 0 again.
  EXPECT_FALSE(ring.Create(true, 10, 10));
  EXPECT_EQ(ring.GetVertexBuffer(0), first);
  EXPECT_FALSE(ring.IsStatic());
  EXPECT_EQ(ring.GetVertexCapacity(), 0x10000);
  EXPECT_EQ(ring.GetSlot(), 0) << "Create moves the ring back to its first pair";
}

TEST_F(IVertexBufferTest, EveryFillTakesTheNextPairAndWrapsAround) {
  CPIVertexBuffer ring(4);
  ASSERT_TRUE(ring.Create(false, 0, 0));
  // Six fills on four pairs: the slot runs 0 to 3, then wraps to 0 and 1.
  const int expected[] = {0, 1, 2, 3, 0, 1};
  for (int slot : expected) {
    EXPECT_EQ(ring.GetSlot(), slot);
    ASSERT_TRUE(ring.Lock(0, 0, true, -1));
    EXPECT_EQ(ring.GetVerticesWritten(), 0);
    EXPECT_EQ(ring.GetIndicesWritten(), 0);
    ASSERT_TRUE(ring.Unlock(true));
  }
  // Each lock took a whole buffer of the pair it was on, discarding it.
  const auto& locks = m_device->Locks();
  // Each fill records two locks, vertex then index, so entry 2i is fill i's vertex buffer and 2i+1
  // its index buffer; a size of 0 means the whole buffer.
  ASSERT_EQ(locks.size(), 12u);
  for (size_t i = 0; i < 6; ++i) {
    const int slot = expected[i];
    EXPECT_EQ(locks[2 * i].buffer, static_cast<const void*>(ring.GetVertexBuffer(slot)));
    EXPECT_EQ(locks[2 * i + 1].buffer, static_cast<const void*>(ring.GetIndexBuffer(slot)));
    EXPECT_EQ(locks[2 * i].size, 0u);
    EXPECT_EQ(locks[2 * i].flags, uint32_t(LOCK_DISCARD | LOCK_NOSYSLOCK));
    EXPECT_EQ(locks[2 * i + 1].flags, uint32_t(LOCK_DISCARD | LOCK_NOSYSLOCK));
  }
}

TEST_F(IVertexBufferTest, StaticRingsKeepTheirContentsAndCanPickAPair) {
  CPIVertexBuffer ring(2);
  ASSERT_TRUE(ring.Create(true, 16, 16));
  // Last argument 1 names pair 1 instead of the current slot (-1). The locks are sized, 4 × 48 and
  // 6 × 2 bytes, and carry no discard flag, so the static contents survive.
  ASSERT_TRUE(ring.Lock(4, 6, true, 1));
  EXPECT_EQ(ring.GetSlot(), 1);
  ring.Unlock(true);
  EXPECT_EQ(ring.GetSlot(), 0);
  ASSERT_EQ(m_device->Locks().size(), 2u);
  EXPECT_EQ(m_device->Locks()[0].flags, uint32_t(LOCK_NOSYSLOCK));
  EXPECT_EQ(m_device->Locks()[0].size, 4u * 48);
  EXPECT_EQ(m_device->Locks()[1].size, 6u * 2);
  // Only -1 or 0..count-1 are accepted: 2 is past a two-pair ring and -2 is neither.
  EXPECT_FALSE(ring.Lock(0, 0, true, 2)) << "no such pair";
  EXPECT_FALSE(ring.Lock(0, 0, true, -2));
}

TEST_F(IVertexBufferTest, LockAndUnlockRefuseTheWrongState) {
  CPIVertexBuffer ring(3);
  ASSERT_TRUE(ring.Create(false, 0, 0));
  // Unlock without a lock fails before touching the slot.
  EXPECT_FALSE(ring.Unlock(true));
  EXPECT_EQ(ring.GetSlot(), 0) << "a refused unlock does not move the ring";
  ASSERT_TRUE(ring.Lock(0, 0, true, -1));
  // A second Lock is refused while the first stays held with its write pointer.
  EXPECT_FALSE(ring.Lock(0, 0, true, -1));
  EXPECT_TRUE(ring.IsLocked());
  EXPECT_NE(ring.GetVertexWrite(), nullptr);
  EXPECT_TRUE(ring.Unlock(true));
  EXPECT_FALSE(ring.IsLocked());
}

TEST_F(IVertexBufferTest, IndexOnlyLockLeavesNoVertexPointer) {
  CPIVertexBuffer ring(2);
  ASSERT_TRUE(ring.Create(false, 0, 0));
  ASSERT_TRUE(ring.Lock(0, 0, true, -1));
  ring.Unlock(true);
  // With the third argument false only the index buffer is locked: one device lock is added to the
  // first fill's two, and there is no vertex pointer.
  ASSERT_TRUE(ring.Lock(0, 0, false, -1));
  EXPECT_EQ(ring.GetVertexWrite(), nullptr);
  EXPECT_NE(ring.GetIndexWrite(), nullptr);
  EXPECT_EQ(m_device->Locks().size(), 3u);
  ring.Unlock(false);
}

TEST_F(IVertexBufferTest, FailedLockLeavesNothingLocked) {
  CPIVertexBuffer ring(2);
  ASSERT_TRUE(ring.Create(false, 0, 0));
  IGfxVertexBuffer* vertices = ring.GetVertexBuffer(0);
  void* data = nullptr;
  // FailBufferLocks(1, skip) fails one lock after skipping skip of them. With skip 1 the vertex
  // lock succeeds first, so the direct lock below proves the ring released it when the index lock
  // failed.
  for (int skip : {0, 1}) {  // the vertex lock fails, then the index lock
    m_log.Clear();
    m_device->FailBufferLocks(1, skip);
    EXPECT_FALSE(ring.Lock(0, 0, true, 0)) << skip;
    EXPECT_FALSE(ring.IsLocked());
    EXPECT_EQ(ring.GetVertexWrite(), nullptr);
    EXPECT_TRUE(m_log.Contains("DXError if Render\\PIVertexBuffer")) << m_log.Text();
    ASSERT_EQ(vertices->Lock(0, 0, &data, 0), kGfxOk) << "left locked after skip " << skip;
    vertices->Unlock();
  }
  EXPECT_TRUE(ring.Lock(0, 0, true, 0));
  ring.Unlock(true);
}

TEST_F(IVertexBufferTest, LostDeviceReleasesAndResetRecreatesAtTheSameSizes) {
  CPIVertexBuffer ring(2);
  ASSERT_TRUE(ring.Create(false, 64, 96));
  ASSERT_TRUE(ring.Lock(0, 0, true, -1));
  // Losing the device while locked drops the lock and releases every buffer, leaving no live
  // resource.
  ring.OnLostDevice();
  EXPECT_FALSE(ring.IsLocked());
  EXPECT_EQ(ring.GetVertexBuffer(0), nullptr);
  EXPECT_EQ(ring.GetIndexBuffer(1), nullptr);
  EXPECT_EQ(m_device->LiveResourceCount(), 0u);
  EXPECT_FALSE(ring.Lock(0, 0, true, -1)) << "no buffers until the reset";
  // Reset rebuilds every pair from the 64 and 96 counts and the dynamic usage remembered from
  // Create.
  ring.OnResetDevice();
  for (int slot = 0; slot < 2; ++slot) {
    ASSERT_NE(ring.GetVertexBuffer(slot), nullptr);
    EXPECT_EQ(ring.GetVertexBuffer(slot)->GetLength(), 64u * 48);
    EXPECT_EQ(ring.GetIndexBuffer(slot)->GetLength(), 96u * 2);
    EXPECT_EQ(ring.GetVertexBuffer(slot)->GetUsage(), 0x228u);
  }
  EXPECT_TRUE(ring.Lock(0, 0, true, -1));
  ring.Unlock(true);
}

TEST_F(IVertexBufferTest, FailedCreationIsReportedAndTheOtherBuffersAreMade) {
  CPIVertexBuffer ring(3);
  // Only the first creation, slot 0's vertex buffer, fails. Create reports it and returns false
  // but still makes the rest, so pair 0 cannot lock while pair 1 can.
  m_device->FailBufferCreations(1);
  EXPECT_FALSE(ring.Create(false, 0, 0));
  EXPECT_TRUE(m_log.Contains("DXError if Render\\PIVertexBuffer"));
  EXPECT_TRUE(m_log.Contains("E_OUTOFMEMORY"));
  EXPECT_EQ(ring.GetVertexBuffer(0), nullptr);
  EXPECT_NE(ring.GetIndexBuffer(0), nullptr);
  EXPECT_NE(ring.GetVertexBuffer(2), nullptr);
  EXPECT_FALSE(ring.Lock(0, 0, true, 0));
  EXPECT_TRUE(ring.Lock(0, 0, true, 1));
  ring.Unlock(true);
}
