// Vertex animations: the animation block reader, the manager that shares
// animations, and the animated object's play (frame by time, passes, stop,
// report) and fill.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Render/PAnimatedObject.h"
#include "Render/PAnimation.h"
#include "Render/PRenderNode.h"
#include "engine/PGlobalTimer.h"
#include "engine/files/PFileReader.h"
#include "meshgen/MeshWriter.h"
#include "support/TempDir.h"

namespace {

// Frame k has k + 1 triangles whose vertices all lie at x = k, so the
// written vertices tell which frame was drawn and frames differ in size.
std::vector<meshgen::Frame> CountingFrames(int count) {
  std::vector<meshgen::Frame> frames(static_cast<size_t>(count));
  for (int k = 0; k < count; ++k) {
    for (int i = 0; i < 3 * (k + 1); ++i) {
      CPVertex vertex;
      vertex.x = float(k);
      vertex.y = float(i);
      vertex.diffuse = 0x12345678;
      frames[size_t(k)].vertices.push_back(vertex);
      frames[size_t(k)].indices.push_back(uint16_t(i));
    }
  }
  return frames;
}

std::vector<uint8_t> Block(const std::vector<meshgen::Frame>& frames, float frameTime) {
  std::vector<uint8_t> bytes;
  meshgen::WriteAnimationBlock(bytes, frames, frameTime);
  return bytes;
}

// A reader over the bytes (written to a file of the temporary directory).
std::unique_ptr<CPFileReader> Reader(const std::vector<uint8_t>& bytes) {
  TempDir::WriteFile("block.bin", bytes);
  auto reader = std::make_unique<CPFileReader>("block.bin", false);
  EXPECT_GE(reader->Load(), 0);
  return reader;
}

// Places the vertices and counts the events.
class FakeOwner : public CPRenderNode {
 public:
  size_t GetNodeChildCount() const override { return 0; }
  CPRenderNode* GetNodeChild(size_t) const override { return nullptr; }
  CPRenderNode* GetNodeParent() const override { return nullptr; }
  uint32_t GetSize() const override { return sizeof(*this); }
  const char* GetClassName() const override { return "FakeOwner"; }
  void OnAnimationStopped() override { ++stops; }
  void OnAnimationReport() override { ++reports; }
  void SetWorld(const PMatrix& matrix) { m_worldMatrix = matrix; }

  int stops = 0;
  int reports = 0;
};

class AnimatedObjectTest : public ::testing::Test {
 protected:
  void SetUp() override { g_GameTime = 100; }
  void TearDown() override { g_GameTime = 0; }

  // An animation of `count` counting frames of `frameTime` units under the
  // name, loaded through the manager.
  CPSmartPtr<CPAnimation> Make(const std::string& name, int count, float frameTime) {
    auto reader = Reader(Block(CountingFrames(count), frameTime));
    return manager.GetAnimation(name, *reader, 0xFFFFFFFF);
  }
  // Plays from now; one tenth of a second per frame.
  void Play(CPAnimatedObject& object, float speed, int32_t loopLimit, int32_t reportFrame) {
    object.Play("run", speed, loopLimit, reportFrame, CPSmartPtr<CPObject>(), 0);
  }
  // Advances the game time in steps, running the manager's task each time.
  void Run(double seconds, double step) {
    const double end = g_GameTime + seconds;
    while (g_GameTime + 1e-9 < end) {
      g_GameTime = std::min(end, g_GameTime + step);
      manager.GetUpdateTask()->Update();
    }
  }

  TempDir dir;
  CPAnimationManager manager;
  FakeOwner owner;
};

}  // namespace

TEST_F(AnimatedObjectTest, BlockGivesFramesTimesColoursAndBox) {
  std::vector<meshgen::Frame> frames = CountingFrames(10);
  frames[3] = meshgen::Frame();
  std::vector<uint8_t> bytes = Block(frames, 24);
  bytes.insert(bytes.end(), {77, 0, 0, 0});
  auto reader = Reader(bytes);
  CPAnimation animation("a&b.anm");
  ASSERT_TRUE(animation.Load(*reader, 0xFFAABBCC));
  EXPECT_NEAR(animation.GetFrameDuration(), 0.01f, 1e-7f);
  EXPECT_NEAR(animation.GetTotalDuration(), 0.1f, 1e-6f);
  ASSERT_EQ(animation.GetFrameCount(), 10);
  EXPECT_TRUE(animation.GetFrames()[3].vertices.empty());
  EXPECT_EQ(animation.GetFrames()[9].number, 9);
  EXPECT_EQ(animation.GetFrames()[9].vertices[0].diffuse, 0xFFAABBCCu);
  // The reader stops right after the block.
  EXPECT_EQ(reader->ReadInt(), 77);
  const CPBoundingBox& box = animation.GetBoundingBox();
  EXPECT_FLOAT_EQ(box.GetCentre().x, 4.5f);
  EXPECT_FLOAT_EQ(box.GetHalf().x, 4.5f);
}

TEST_F(AnimatedObjectTest, MalformedBlocksAreRefused) {
  auto patched = [](size_t offset, int32_t value) {
    std::vector<uint8_t> bytes = Block(CountingFrames(2), 24);
    std::memcpy(&bytes[offset], &value, 4);
    return bytes;
  };
  const size_t firstIndexCount = 8 + 4 + 3 * sizeof(CPVertex);
  const std::vector<uint8_t> whole = Block(CountingFrames(2), 24);
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"negative frame count", patched(0, -1)},
      {"frame count beyond the file", patched(0, 1000000)},
      {"vertex count beyond the file", patched(8, 1 << 20)},
      {"negative vertex count", patched(8, -3)},
      {"index count not whole triangles", patched(firstIndexCount, 2)},
      {"index beyond the vertices", patched(firstIndexCount + 4, 0x00030000)},
      {"cut short", std::vector<uint8_t>(whole.begin(), whole.end() - 3)},
  };
  for (const auto& c : cases) {
    auto reader = Reader(c.bytes);
    CPAnimation animation("bad");
    EXPECT_FALSE(animation.Load(*reader, 0)) << c.what;
    EXPECT_EQ(animation.GetFrameCount(), 0) << c.what;
  }
}

TEST_F(AnimatedObjectTest, ManagerSharesAnimationsByNameAndDeletesThem) {
  CPSmartPtr<CPAnimation> first = Make("node&walk.anm", 3, 24);
  CPSmartPtr<CPAnimation> again = Make("node&walk.anm", 3, 24);
  CPSmartPtr<CPAnimation> other = Make("node&run.anm", 3, 24);
  ASSERT_TRUE(first);
  EXPECT_EQ(first, again);
  EXPECT_NE(first, other);
  EXPECT_EQ(manager.FindAnimation("node&walk.anm"), first.Get());
  EXPECT_EQ(manager.GetAnimationCount(), 2u);
  // A bad block for a known name keeps the frames it had.
  auto reader = Reader({1, 2});
  EXPECT_FALSE(manager.GetAnimation("node&walk.anm", *reader, 0));
  EXPECT_EQ(first->GetFrameCount(), 3);

  auto* own = new CPAnimationManager();
  CPSmartPtr<CPAnimation> owned = own->GetAnimation("x", *Reader(Block(CountingFrames(1), 24)), 0);
  ASSERT_TRUE(owned);
  delete own;
  EXPECT_FALSE(owned);
}

// The frame shown for a time since the start: ten frames of 0.1 s.
TEST_F(AnimatedObjectTest, FrameFollowsTimeTimesSpeed) {
  CPAnimatedObject object(&owner);
  object.AddAnimation("run", Make("n&run", 10, 240));
  const struct {
    float speed;
    double elapsed;
    int32_t frame;
  } table[] = {
      {2.0f, 0.26, 5}, {1.0f, 0.0, 0},  {1.0f, 0.05, 0},        {1.0f, 0.15, 1},
      {1.0f, 0.95, 9}, {1.0f, 1.0, 9},  {1.0f, 1.05, 0},        {1.0f, 2.55, 5},
      {0.0f, 5.0, 0},  {-1.0f, 0.5, 0}, {1.0f, 36000000.55, 5}, {0.5f, 0.45, 2},
  };
  for (const auto& row : table) {
    g_GameTime = 100;
    Play(object, row.speed, 0, -1);
    g_GameTime = 100 + row.elapsed;
    EXPECT_EQ(object.GetDrawnFrame(), row.frame) << row.speed << " x " << row.elapsed;
    EXPECT_EQ(object.GetVertexCount(), 3 * (row.frame + 1));
  }
  // A start offset in the future holds frame 0 until then.
  g_GameTime = 100;
  object.Play("run", 1, 0, -1, CPSmartPtr<CPObject>(), 0.5f);
  g_GameTime = 100.4;
  EXPECT_EQ(object.GetDrawnFrame(), 0);
  g_GameTime = 100.75;
  EXPECT_EQ(object.GetDrawnFrame(), 2);
}

TEST_F(AnimatedObjectTest, LoopLimitStopsOnSecondToLastFrameWithoutBeingDrawn) {
  CPAnimatedObject object(&owner);
  object.AddAnimation("run", Make("n&run", 10, 240));
  Play(object, 1, 2, -1);
  Run(1.5, 0.03);
  EXPECT_EQ(object.GetLoopCount(), 1);
  EXPECT_FALSE(object.IsStopped());
  Run(1.0, 0.03);
  EXPECT_TRUE(object.IsStopped());
  EXPECT_EQ(owner.stops, 1);
  EXPECT_EQ(object.GetLoopCount(), 2);
  EXPECT_EQ(object.GetDrawnFrame(), 8);
  EXPECT_EQ(object.GetCurrentName(), "");
  Run(5, 0.5);
  EXPECT_EQ(owner.stops, 1);
  EXPECT_EQ(object.GetDrawnFrame(), 8);
}

// The owner of an enemy starts the next play from the stop event: that play
// keeps its name and runs.
TEST_F(AnimatedObjectTest, APlayStartedFromTheStopEventKeepsItsName) {
  class Replaying : public FakeOwner {
   public:
    void OnAnimationStopped() override {
      FakeOwner::OnAnimationStopped();
      object->Play("walk", 1, 1, -1, CPSmartPtr<CPObject>(), 0);
    }
    CPAnimatedObject* object = nullptr;
  } replaying;
  CPAnimatedObject object(&replaying);
  replaying.object = &object;
  object.AddAnimation("run", Make("n&run", 10, 240));
  object.AddAnimation("walk", Make("n&walk", 10, 240));
  Play(object, 1, 1, -1);
  Run(1.05, 0.05);
  EXPECT_EQ(replaying.stops, 1);
  EXPECT_EQ(object.GetCurrentName(), "walk");
  EXPECT_FALSE(object.IsStopped());
}

TEST_F(AnimatedObjectTest, WithoutLimitPassesCountForEver) {
  CPAnimatedObject object(&owner);
  object.AddAnimation("run", Make("n&run", 10, 240));
  Play(object, 1, 0, -1);
  Run(3.55, 0.1);
  EXPECT_EQ(object.GetLoopCount(), 3);
  // A step of exactly one pass still counts it.
  Run(1.0, 1.0);
  EXPECT_EQ(object.GetLoopCount(), 4);
  EXPECT_FALSE(object.IsStopped());
  EXPECT_EQ(owner.stops, 0);
}

TEST_F(AnimatedObjectTest, ReportComesOncePerPassEvenWhenItsFrameIsSkipped) {
  CPAnimatedObject object(&owner);
  object.AddAnimation("run", Make("n&run", 10, 240));
  Play(object, 1, 0, 5);
  Run(0.45, 0.05);
  EXPECT_EQ(owner.reports, 0);
  Run(0.5, 0.05);
  EXPECT_EQ(owner.reports, 1);
  // Steps of 0.3 s show frames 3, 6, 9, 2, 5, 8, 1, 4, 7: in the third pass
  // frame 5 is passed over and 7 reports in its place.
  g_GameTime = 100;
  Play(object, 1, 0, 5);
  owner.reports = 0;
  Run(3.0, 0.3);
  EXPECT_EQ(owner.reports, 3);
}

TEST_F(AnimatedObjectTest, DegenerateAnimationsNeitherHangNorReadOutside) {
  // Frame time 0: total 0; always frame 0, no pass ever ends.
  CPAnimatedObject still(&owner);
  still.AddAnimation("run", Make("n&still", 4, 0));
  Play(still, 1, 1, -1);
  Run(10, 1);
  EXPECT_EQ(still.GetDrawnFrame(), 0);
  EXPECT_FALSE(still.IsStopped());
  // One frame stopping at its loop limit keeps that frame.
  CPAnimatedObject single(&owner);
  single.AddAnimation("run", Make("n&single", 1, 240));
  Play(single, 1, 1, -1);
  Run(0.35, 0.05);
  EXPECT_TRUE(single.IsStopped());
  EXPECT_EQ(single.GetDrawnFrame(), 0);
  EXPECT_EQ(single.GetVertexCount(), 3);
  // No frames, no animation or no owner: nothing to draw.
  CPAnimatedObject empty(&owner);
  empty.AddAnimation("run", Make("n&empty", 0, 240));
  Play(empty, 1, 1, 0);
  Run(1, 0.1);
  EXPECT_EQ(empty.GetVertexCount(), 0);
  CPAnimatedObject none(nullptr);
  EXPECT_EQ(none.GetVertexCount(), 0);
  none.Advance();
}

// The counts taken for a frame and what Fill writes in it agree, also in the
// pass where the play stops (frames differ in size).
TEST_F(AnimatedObjectTest, CountsAndFillAgreeWhateverTheFrame) {
  CPAnimatedObject object(&owner);
  object.AddAnimation("run", Make("n&run", 10, 240));
  Play(object, 1, 1, -1);
  for (double t : {0.05, 0.55, 0.99, 1.02, 1.3}) {
    g_GameTime = 100 + t;
    const int vertexCount = object.GetVertexCount();
    const int indexCount = object.GetIndexCount();
    manager.Update();
    std::vector<CPVertex> vertices(40);
    std::vector<uint16_t> indices(40, 0xBEEF);
    for (CPVertex& v : vertices) {
      v.x = -1;
    }
    object.Fill(vertices.data(), indices.data(), 100, false);
    const int frame = object.GetDrawnFrame();
    EXPECT_EQ(vertexCount, 3 * (frame + 1)) << t;
    EXPECT_EQ(indexCount, vertexCount) << t;
    EXPECT_EQ(vertices[size_t(vertexCount - 1)].x, float(frame)) << t;
    EXPECT_EQ(vertices[size_t(vertexCount)].x, -1.0f) << t;
    EXPECT_EQ(indices[0], 100) << t;
    EXPECT_EQ(indices[size_t(indexCount)], 0xBEEF) << t;
  }
  EXPECT_EQ(object.GetDrawnFrame(), 8);
}

TEST_F(AnimatedObjectTest, FillPlacesVerticesAndKeepsFrontFacesWhenMirrored) {
  CPAnimatedObject object(&owner);
  object.AddAnimation("run", Make("n&run", 2, 240));
  Play(object, 1, 0, -1);
  const struct {
    const char* what;
    PMatrix world;
    bool reversed;
  } cases[] = {
      {"moved", MatrixTranslation(1, 2, 3), false},
      {"turned", MatrixRotationZ(2.0f) * MatrixTranslation(1, 2, 3), false},
      {"mirrored", MatrixScaling(-1, 1, 1) * MatrixTranslation(1, 2, 3), true},
  };
  for (const auto& c : cases) {
    owner.SetWorld(c.world);
    CPVertex vertices[3];
    uint16_t indices[3];
    object.Fill(vertices, indices, 10, false);
    const PVector3 expected = Vec3TransformCoord(PVector3(0, 2, 0), c.world);
    EXPECT_NEAR(vertices[2].x, expected.x, 1e-5f) << c.what;
    EXPECT_NEAR(vertices[2].y, expected.y, 1e-5f) << c.what;
    EXPECT_NEAR(vertices[2].z, expected.z, 1e-5f) << c.what;
    EXPECT_EQ(indices[0], 10) << c.what;
    EXPECT_EQ(indices[1], c.reversed ? 12 : 11) << c.what;
    EXPECT_EQ(indices[2], c.reversed ? 11 : 12) << c.what;
  }
}

// Every written vertex is the frame's with its position through
// Vec3TransformCoord and its normal through Vec3TransformNormal, to the bit,
// the colours and coordinates as they are: for moved, turned, scaled,
// mirrored and projective world matrices.
TEST_F(AnimatedObjectTest, FillPlacesEveryFieldAsThePlainTransformsToTheBit) {
  std::vector<meshgen::Frame> frames(2);
  for (meshgen::Frame& frame : frames) {
    for (int i = 0; i < 6; ++i) {
      CPVertex v;
      const float f = float(i) + 0.37f;
      v.x = 1.1f * f - 3;
      v.y = -0.7f * f + 0.01f;
      v.z = 2.3f / f;
      v.nx = 0.6f;
      v.ny = -0.48f * f;
      v.nz = 0.64f - 0.1f * f;
      v.diffuse = 0x80402010u + uint32_t(i);
      v.specular = 0xFF7FFFFFu - uint32_t(i);
      v.tu0 = 0.25f * f;
      v.tv0 = 1 - 0.125f * f;
      v.tu1 = -f;
      v.tv1 = f * f;
      frame.vertices.push_back(v);
      frame.indices.push_back(uint16_t(i));
    }
  }
  const CPSmartPtr<CPAnimation> animation =
      manager.GetAnimation("n&exact", *Reader(Block(frames, 240)), ~0u);
  ASSERT_TRUE(animation);
  CPAnimatedObject object(&owner);
  object.AddAnimation("run", animation);
  Play(object, 1, 0, -1);
  PMatrix projective = MatrixRotationZ(0.3f) * MatrixTranslation(4, -2, 1);
  projective.m[0][3] = 0.125f;
  projective.m[2][3] = -0.0625f;
  const PMatrix worlds[] = {
      MatrixTranslation(1, 2, 3),
      MatrixRotationZ(2.0f) * MatrixTranslation(1.5f, -7, 0.25f),
      MatrixScaling(3, 0.5f, 2) * MatrixRotationZ(-1.1f),
      MatrixScaling(-1, 1, 1) * MatrixTranslation(1, 2, 3),
      projective,
  };
  for (size_t w = 0; w < std::size(worlds); ++w) {
    owner.SetWorld(worlds[w]);
    std::vector<CPVertex> written(6);
    std::vector<uint16_t> indices(6);
    object.Fill(written.data(), indices.data(), 0, false);
    // The frame as loaded.
    const std::vector<CPVertex>& source =
        animation->GetFrames()[size_t(object.GetDrawnFrame())].vertices;
    ASSERT_EQ(source.size(), written.size());
    for (size_t k = 0; k < source.size(); ++k) {
      CPVertex expected = source[k];
      const PVector3 position =
          Vec3TransformCoord(PVector3(expected.x, expected.y, expected.z), worlds[w]);
      const PVector3 normal =
          Vec3TransformNormal(PVector3(expected.nx, expected.ny, expected.nz), worlds[w]);
      expected.x = position.x;
      expected.y = position.y;
      expected.z = position.z;
      expected.nx = normal.x;
      expected.ny = normal.y;
      expected.nz = normal.z;
      EXPECT_EQ(std::memcmp(&written[k], &expected, sizeof(CPVertex)), 0)
          << "world " << w << ", vertex " << k;
    }
  }
}

TEST_F(AnimatedObjectTest, CopiesShareFramesButPlayOnTheirOwn) {
  CPAnimatedObject object(&owner);
  object.AddAnimation("run", Make("n&run", 10, 240));
  object.AddAnimation("walk", Make("n&walk", 10, 480));
  Play(object, 1, 3, -1);
  Run(1.05, 0.05);
  FakeOwner otherOwner;
  CPAnimatedObject copy(&otherOwner);
  copy.CopyFrom(object);
  EXPECT_EQ(copy.GetCurrentAnimation(), object.GetCurrentAnimation());
  EXPECT_EQ(copy.GetLoopCount(), 1);
  copy.Play("walk", 1, 0, -1, CPSmartPtr<CPObject>(), 0);
  Run(0.5, 0.05);
  EXPECT_EQ(object.GetCurrentName(), "run");
  EXPECT_EQ(copy.GetCurrentName(), "walk");
  EXPECT_EQ(copy.GetLoopCount(), 0);
  // An unknown name changes nothing.
  copy.Play("fly", 3, 0, -1, CPSmartPtr<CPObject>(), 0);
  EXPECT_EQ(copy.GetCurrentName(), "walk");
  EXPECT_EQ(copy.GetSpeed(), 1.0f);
}
