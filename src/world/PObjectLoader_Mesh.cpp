// The mesh files of mesh models: a header, the root count, the node trees (p3d
// nodes with placement and physics shapes, or plain mesh nodes with boxes)
// and an optional matrix list. Every count, length and name is checked
// against the bytes that remain before anything is sized from it.
#include <cstring>

#include "Render/PAnimatedObject.h"
#include "Render/PRenderObject.h"
#include "Render/PVertex.h"
#include "engine/Helpers.h"
#include "engine/files/PFileReader.h"
#include "world/PObjectLoader.h"
#include "world/PPhysicData.h"

namespace {

// Names take a fixed 260-byte field in every node record, whatever the name's length.
constexpr uint32_t kNameSize = 260;
constexpr char kOutOfRange[] = "a value not a number or out of range";
// Thirteen 4-byte fields, in the order ReadShape reads them: the kind, a, b, c, position (3),
// rotation (4), diameter and mass.
constexpr uint32_t kShapeSize = 52;
// Twenty-four floats per box record; only the first three (centre) and the fifth to seventh (half
// extents) are used.
constexpr uint32_t kBoxRecordSize = 96;
// The smallest matrix-list entry: a 4-byte name length, as for an empty name, and 12 floats.
constexpr uint32_t kMatrixEntryMinSize = 4 + 12 * 4;
// The smallest possible nodes: header, name, then every count 0 (and the
// p3d placement and physics shape).
constexpr uint32_t kMeshNodeMinSize = 4 + kNameSize + 4 * 4;
// The 7 * 4 is the position (3 floats) and rotation (4); the 4 * 4 is the vertex, index, shape and
// child counts, giving 360 bytes. kMeshNodeMinSize works out the same way to 280 bytes.
constexpr uint32_t kPhysicsNodeMinSize = 4 + kNameSize + 7 * 4 + kShapeSize + 4 * 4;
// An animated node: name, placement, two shapes, an empty animation block and
// two zero counts.
constexpr uint32_t kPlacementSize = 28;
// 260 + 28 + 104 + 8 + 8 = 408 bytes; an animated node has no header int before its name.
constexpr uint32_t kAnimatedNodeMinSize = kNameSize + kPlacementSize + 2 * kShapeSize + 8 + 2 * 4;

// One physics or collision shape as stored. ReadCollisionShapes treats kind 0 as a box and kind 1
// as a cylinder, with height b.
struct ShapeRecord {
  int32_t kind = 0;
  float a = 0, b = 0, c = 0;
  PVector3 position;
  PQuaternion rotation;
  float diameter = 0;
  float mass = 0;
};

// Reads without checks of its own; callers test HasError afterwards or have checked the count
// against the bytes left.
ShapeRecord ReadShape(CPFileReader& reader) {
  ShapeRecord shape;
  shape.kind = reader.ReadInt();
  shape.a = reader.ReadFloat();
  shape.b = reader.ReadFloat();
  shape.c = reader.ReadFloat();
  shape.position.x = reader.ReadFloat();
  shape.position.y = reader.ReadFloat();
  shape.position.z = reader.ReadFloat();
  shape.rotation.x = reader.ReadFloat();
  shape.rotation.y = reader.ReadFloat();
  shape.rotation.z = reader.ReadFloat();
  shape.rotation.w = reader.ReadFloat();
  shape.diameter = reader.ReadFloat();
  shape.mass = reader.ReadFloat();
  return shape;
}

// The oriented box of a box shape: centre 0, half extents (a/2, c/2, b/2),
// turned by the shape's rotation (conjugated) and moved to the centre of the
// box, b/2 above the shape's position.
CPBoundingBox ShapeBox(const ShapeRecord& shape) {
  const PVector3 centre(shape.position.x, shape.position.y, shape.position.z + shape.b / 2);
  CPBoundingBox box(PVector3(), PVector3(shape.a / 2, shape.c / 2, shape.b / 2));
  const PQuaternion turned(-shape.rotation.x, -shape.rotation.y, -shape.rotation.z,
                           shape.rotation.w);
  box.SetLocalMatrix(MatrixRotationQuaternion(turned) *
                     MatrixTranslation(centre.x, centre.y, centre.z));
  return box;
}

// Sizes, position and mass within the range of data, the rotation a
// quaternion of data.
bool IsShapeInRange(const ShapeRecord& shape) {
  // The kind is not checked here; shapes of other kinds are read and then ignored. Diameter and
  // mass are packed into one vector so that a single IsWithin call covers both.
  return IsWithin(PVector3(shape.a, shape.b, shape.c), kMaxDataCoordinate) &&
         IsWithin(shape.position, kMaxDataCoordinate) && IsWithin(shape.rotation, kMaxDataScale) &&
         IsWithin(PVector3(shape.diameter, shape.mass, 0), kMaxDataCoordinate);
}

// Clamps to 0 when the position lies past the size, instead of wrapping the unsigned subtraction.
uint32_t Remaining(const CPFileReader& reader) {
  return reader.GetSize() - std::min(reader.GetSize(), reader.GetPosition());
}

}  // namespace

// Keeps only the first fault, so when a nested reader fails, its callers' faults do not hide the
// cause. Always returns false, so callers can write "return Fault(...)".
bool CPObjectLoader::Fault(const char* what) {
  if (m_meshFault.empty()) {
    m_meshFault = what;
  }
  return false;
}

// Checks the error flag first, because a count taken from a failed read means nothing. The product
// is taken in 64 bits: 0x7FFFFFFF boxes of 96 bytes would overflow 32 bits and could pass.
bool CPObjectLoader::CheckCount(CPFileReader& reader, int32_t count, uint32_t recordSize,
                                const char* what) {
  if (reader.HasError()) {
    return Fault("file ends early");
  }
  if (count < 0 || uint64_t(count) * recordSize > Remaining(reader)) {
    return Fault(what);
  }
  return true;
}

bool CPObjectLoader::ReadNodeName(CPFileReader& reader, std::string& name) {
  char buffer[kNameSize];
  if (reader.Read(buffer, kNameSize) < 0) {
    return Fault("node name cut off");
  }
  // A name filling all 260 bytes has no terminator; it ends with the field.
  name.assign(buffer, strnlen(buffer, kNameSize));
  // Lower case so that names match the section keys, which are lower case, and so that
  // ReadNodeTree can match nodes across files.
  ToLower(name);
  return true;
}

// The caller must already have given the object a CPRenderObject; the cast does not check it.
bool CPObjectLoader::ReadMesh(CPFileReader& reader, CPGameObject& object) {
  auto* mesh = static_cast<CPRenderObject*>(object.GetRenderObject());
  const int32_t vertexCount = reader.ReadInt();
  if (!CheckCount(reader, vertexCount, sizeof(CPVertex), "vertex count beyond the file")) {
    return false;
  }
  // Indices are 16-bit, so 65536 vertices (indices 0 to 65535) is the most they can reach.
  if (vertexCount > 65536) {
    return Fault("more vertices than 16-bit indices reach");
  }
  std::vector<CPVertex>& vertices = mesh->GetLocalVertices();
  vertices.resize(size_t(vertexCount));
  // The count was checked against the bytes left, so this read stays within the file.
  reader.Read(vertices.data(), uint32_t(vertexCount) * sizeof(CPVertex));
  for (CPVertex& vertex : vertices) {
    if (!IsVertexInRange(vertex)) {
      return Fault(kOutOfRange);
    }
    // The file's diffuse colour is replaced by the loader's vertex colour.
    vertex.diffuse = m_vertexColor;
  }
  // The world vertices start out as a copy of the local ones.
  mesh->GetWorldVertices() = vertices;
  const int32_t indexCount = reader.ReadInt();
  if (!CheckCount(reader, indexCount, sizeof(uint16_t), "index count beyond the file")) {
    return false;
  }
  // For example, 9 indices make 3 triangles; 10 is rejected.
  if (indexCount % 3 != 0) {
    return Fault("index count not a whole number of triangles");
  }
  std::vector<uint16_t>& indices = mesh->GetIndices();
  indices.resize(size_t(indexCount));
  reader.Read(indices.data(), uint32_t(indexCount) * sizeof(uint16_t));
  for (uint16_t index : indices) {
    // With no vertices, any index fails, so an empty mesh must also have no indices.
    if (index >= vertexCount) {
      return Fault("index beyond the vertices");
    }
  }
  return true;
}

// With no physics data, box shapes still become collision boxes on the object, while cylinders are
// dropped.
bool CPObjectLoader::ReadCollisionShapes(CPFileReader& reader, CPGameObject& object,
                                         CPPhysicData* data) {
  const int32_t shapeCount = reader.ReadInt();
  if (!CheckCount(reader, shapeCount, kShapeSize, "shape count beyond the file")) {
    return false;
  }
  for (int32_t i = 0; i < shapeCount; ++i) {
    const ShapeRecord shape = ReadShape(reader);
    if (!IsShapeInRange(shape)) {
      return Fault(kOutOfRange);
    }
    // For a box, the body gets the raised centre and the stored rotation. The collision box gets
    // the conjugated rotation through ShapeBox.
    if (shape.kind == 0) {
      const PVector3 centre(shape.position.x, shape.position.y, shape.position.z + shape.b / 2);
      if (data) {
        data->AddBox(centre, shape.rotation, shape.a, shape.b, shape.c, shape.mass);
      }
      object.AddCollisionBox(ShapeBox(shape));
    } else if (shape.kind == 1 && data) {
      // A cylinder keeps the stored position (not raised) and takes b as its height.
      data->AddCylinder(
          shape.position,
          PQuaternion(-shape.rotation.x, -shape.rotation.y, -shape.rotation.z, shape.rotation.w),
          shape.diameter, shape.b, shape.mass);
    }
  }
  return true;
}

CPSmartPtr<CPGameObject> CPObjectLoader::ReadPhysicsNode(CPFileReader& reader, Sections& sections,
                                                         int32_t layerBase, int depth) {
  // The depth is checked before anything is read, so a file nested deeper than the limit fails
  // without deep recursion.
  if (depth >= kMaxNodeDepth) {
    Fault("nodes nested too deep");
    return {};
  }
  // The node header int is read and discarded.
  reader.ReadInt();
  std::string name;
  if (!ReadNodeName(reader, name)) {
    return {};
  }
  PVector3 position;
  position.x = reader.ReadFloat();
  position.y = reader.ReadFloat();
  position.z = reader.ReadFloat();
  PQuaternion rotation;
  rotation.x = reader.ReadFloat();
  rotation.y = reader.ReadFloat();
  rotation.z = reader.ReadFloat();
  rotation.w = reader.ReadFloat();
  const ShapeRecord physics = ReadShape(reader);
  // One error check covers all the fixed-size reads above.
  if (reader.HasError()) {
    Fault("node cut off");
    return {};
  }
  if (!IsWithin(position, kMaxDataCoordinate) || !IsWithin(rotation, kMaxDataScale) ||
      !IsShapeInRange(physics)) {
    Fault(kOutOfRange);
    return {};
  }

  // Held raw until it is complete, so that a failed node is deleted without
  // a reference left to it.
  auto* object = new CPGameObject(name);
  auto* data = new CPPhysicData(object);
  // The body's own box comes from the node's physics shape; the collision shapes read later add to
  // it.
  data->SetBox(physics.a, physics.b, physics.c, physics.mass);
  object->SetPhysicData(data);
  object->SetPosition(position);
  // The orientation is stored conjugated, the same way shapes are turned.
  object->SetOrientation(PQuaternion(-rotation.x, -rotation.y, -rotation.z, rotation.w));
  // ReadMesh below depends on this render object being set.
  object->SetRenderObject(RENDERKIND_OBJECT, new CPRenderObject(object));
  // Deleting the node also deletes the children already added to it, since a node owns its
  // children.
  auto fail = [&]() {
    delete object;
    return CPSmartPtr<CPGameObject>();
  };
  if (!ReadMesh(reader, *object)) {
    return fail();
  }

  PVector3 min(5000000, 5000000, 5000000);
  PVector3 max(-500000, -5000000, -500000);
  for (const CPVertex& v :
       static_cast<CPRenderObject*>(object->GetRenderObject())->GetLocalVertices()) {
    min = Vec3Minimize(min, PVector3(v.x, v.y, v.z));
    max = Vec3Maximize(max, PVector3(v.x, v.y, v.z));
  }
  // Centre and half extents come from the vertex extremes. For example, x from -1 to 3 gives
  // centre 1 and half extent 2.
  object->SetBoundingBox(CPBoundingBox((max + min) * 0.5f, (max - min) * 0.5f));

  if (!ReadCollisionShapes(reader, *object, data)) {
    return fail();
  }

  // Children follow the shapes in the file, so the order of these calls is the file's order.
  if (!ReadChildren(reader, *object, sections, layerBase, depth, true)) {
    return fail();
  }
  // Only from here is the node held by a smart pointer; earlier failures delete it raw.
  return FinishNode(object, sections, name, layerBase);
}

CPSmartPtr<CPGameObject> CPObjectLoader::ReadMeshNode(CPFileReader& reader, Sections& sections,
                                                      int32_t layerBase, int depth) {
  if (depth >= kMaxNodeDepth) {
    Fault("nodes nested too deep");
    return {};
  }
  // As for p3d nodes, the header int is discarded.
  reader.ReadInt();
  std::string name;
  if (!ReadNodeName(reader, name)) {
    return {};
  }
  auto* object = new CPGameObject(name);
  object->SetRenderObject(RENDERKIND_OBJECT, new CPRenderObject(object));
  auto fail = [&]() {
    delete object;
    return CPSmartPtr<CPGameObject>();
  };
  if (!ReadMesh(reader, *object)) {
    return fail();
  }
  const int32_t boxCount = reader.ReadInt();
  if (!CheckCount(reader, boxCount, kBoxRecordSize, "box count beyond the file")) {
    return fail();
  }
  // Reserving is bounded because the count has already been checked against the bytes left.
  object->ReserveCollisionBoxes(size_t(boxCount));
  for (int32_t i = 0; i < boxCount; ++i) {
    float record[kBoxRecordSize / 4];
    reader.Read(record, kBoxRecordSize);
    if (!IsWithin(PVector3(record[0], record[1], record[2]), kMaxDataCoordinate) ||
        !IsWithin(PVector3(record[4], record[5], record[6]), kMaxDataCoordinate)) {
      Fault(kOutOfRange);
      return fail();
    }
    object->AddCollisionBox(CPBoundingBox(PVector3(record[0], record[1], record[2]),
                                          PVector3(record[4], record[5], record[6])));
  }
  if (!ReadChildren(reader, *object, sections, layerBase, depth, false)) {
    return fail();
  }
  return FinishNode(object, sections, name, layerBase);
}

bool CPObjectLoader::ReadChildren(CPFileReader& reader, CPGameObject& object, Sections& sections,
                                  int32_t layerBase, int depth, bool p3d) {
  const int32_t childCount = reader.ReadInt();
  // Each child must have at least its kind's minimum size, so a count larger than the file can
  // hold fails before any child is read.
  if (!CheckCount(reader, childCount, p3d ? kPhysicsNodeMinSize : kMeshNodeMinSize,
                  "child count beyond the file")) {
    return false;
  }
  for (int32_t i = 0; i < childCount; ++i) {
    CPSmartPtr<CPGameObject> child = p3d ? ReadPhysicsNode(reader, sections, layerBase, depth + 1)
                                         : ReadMeshNode(reader, sections, layerBase, depth + 1);
    if (!child) {
      return false;
    }
    // A child is added only after it is complete; a failed child has already been deleted by its
    // reader.
    object.AddChild(child);
  }
  return true;
}

CPSmartPtr<CPGameObject> CPObjectLoader::FinishNode(CPGameObject* object, Sections& sections,
                                                    const std::string& name, int32_t layerBase) {
  CPSmartPtr<CPGameObject> done = object;
  // operator[] adds an empty section for a node that has none, so every node goes through
  // ApplySection.
  ApplySection(done, sections[name], layerBase);
  return done;
}

bool CPObjectLoader::ReadMatrixList(CPFileReader& reader) {
  const int32_t count = reader.ReadInt();
  if (!CheckCount(reader, count, kMatrixEntryMinSize, "matrix count beyond the file")) {
    return false;
  }
  // The entries are read and checked; a name that matches an object changes
  // nothing.
  for (int32_t i = 0; i < count && !reader.HasError(); ++i) {
    reader.ReadString();
    float elements[12];
    reader.Read(elements, sizeof(elements));
  }
  // Returns true when no error occurred; otherwise records the fault and returns false.
  return !reader.HasError() || Fault("matrix list cut off");
}

bool CPObjectLoader::ReadMeshFile(CPFileReader& reader, bool p3d, const std::string& name,
                                  Sections& sections, int32_t layerBase,
                                  CPSmartPtr<CPGameObject>& root) {
  // The header int is discarded.
  reader.ReadInt();
  const int32_t rootCount = reader.ReadInt();
  // A negative count is checked as 0 and falls to the else branch. For example, a count of -3 runs
  // the loop zero times and gives an empty grouping root.
  if (!CheckCount(reader, std::max(rootCount, 0), p3d ? kPhysicsNodeMinSize : kMeshNodeMinSize,
                  "root count beyond the file")) {
    return false;
  }
  auto readNode = [&]() {
    return p3d ? ReadPhysicsNode(reader, sections, layerBase)
               : ReadMeshNode(reader, sections, layerBase);
  };
  // A single node becomes the root itself. Any other count gets a grouping node named after the
  // model, with no render object.
  if (rootCount == 1) {
    root = readNode();
    if (!root) {
      return false;
    }
  } else {
    root = new CPGameObject(name);
    root->SetRenderObject(RENDERKIND_NONE, nullptr);
    for (int32_t i = 0; i < rootCount; ++i) {
      CPSmartPtr<CPGameObject> node = readNode();
      if (!node) {
        return false;
      }
      root->AddChild(node);
    }
  }
  root->SetModelName(name);
  // The matrix list is optional and read only when bytes remain; transforms are updated only in
  // that case.
  if (!reader.AtEnd()) {
    if (!ReadMatrixList(reader)) {
      return false;
    }
    root->UpdateTransform();
  }
  return !reader.HasError() || Fault("file ends early");
}

bool CPObjectLoader::ReadNodeAnimation(CPFileReader& reader, CPGameObject& object,
                                       const std::string& animationName) {
  // The dynamic_cast is null for a node without an animated render object, and that case is
  // reported under the same fault.
  CPAnimationManager* manager = GetAnimationManager();
  auto* animated = dynamic_cast<CPAnimatedObject*>(object.GetRenderObject());
  if (!manager || !animated) {
    return Fault("no animation manager");
  }
  const CPSmartPtr<CPAnimation> animation =
      manager->GetAnimation(object.GetName() + "&" + m_animatedModelFile, reader, m_vertexColor);
  if (!animation) {
    return Fault("bad animation block");
  }
  animated->AddAnimation(animationName, animation);
  return true;
}

CPSmartPtr<CPGameObject> CPObjectLoader::ReadAnimatedNode(CPFileReader& reader, Sections& sections,
                                                          int32_t layerBase,
                                                          const std::string& animationName,
                                                          int depth) {
  if (depth >= kMaxNodeDepth) {
    Fault("nodes nested too deep");
    return {};
  }
  std::string name;
  if (!ReadNodeName(reader, name)) {
    return {};
  }
  uint8_t placement[kPlacementSize];
  // The placement is read past and not used.
  reader.Read(placement, kPlacementSize);
  const ShapeRecord physics = ReadShape(reader);
  const ShapeRecord boxShape = ReadShape(reader);
  if (reader.HasError()) {
    Fault("node cut off");
    return {};
  }
  if (!IsShapeInRange(physics) || !IsShapeInRange(boxShape)) {
    Fault(kOutOfRange);
    return {};
  }
  auto* object = new CPGameObject(name);
  CPPhysicData* data = nullptr;
  // A body is made only for a positive mass; otherwise data stays null.
  if (physics.mass > 0) {
    data = new CPPhysicData(object);
    data->SetBox(physics.a, physics.b, physics.c, physics.mass);
    object->SetPhysicData(data);
  }
  object->SetRenderObject(RENDERKIND_ANIMATED, new CPAnimatedObject(object));
  auto fail = [&]() {
    delete object;
    return CPSmartPtr<CPGameObject>();
  };
  if (!ReadNodeAnimation(reader, *object, animationName)) {
    return fail();
  }
  // A box shape with a positive mass sets the bounding box. Otherwise the box of the animation
  // just added is used, so this step must come after ReadNodeAnimation.
  if (boxShape.mass > 0) {
    object->SetBoundingBox(ShapeBox(boxShape));
  } else {
    const auto* animated = static_cast<CPAnimatedObject*>(object->GetRenderObject());
    object->SetBoundingBox(animated->GetCurrentAnimation()->GetBoundingBox());
  }
  // Without a body of its own the node's collision shapes give boxes only.
  if (!ReadCollisionShapes(reader, *object, data)) {
    return fail();
  }
  const int32_t childCount = reader.ReadInt();
  // Children here have the animated node's minimum size of 408 bytes.
  if (!CheckCount(reader, childCount, kAnimatedNodeMinSize, "child count beyond the file")) {
    return fail();
  }
  for (int32_t i = 0; i < childCount; ++i) {
    CPSmartPtr<CPGameObject> child =
        ReadAnimatedNode(reader, sections, layerBase, animationName, depth + 1);
    if (!child) {
      return fail();
    }
    object->AddChild(child);
  }
  return FinishNode(object, sections, name, layerBase);
}

// For later animation files: walks the tree built from the first file and adds only the
// animations. The caller has already read this node's name.
bool CPObjectLoader::ReadNodeTree(CPGameObject& node, CPFileReader& reader,
                                  const std::string& animationName, int depth) {
  if (depth >= kMaxNodeDepth) {
    return Fault("nodes nested too deep");
  }
  // Checked up front, because the fixed block is read into a stack buffer in one call.
  if (reader.HasError() || Remaining(reader) < kPlacementSize + 2 * kShapeSize) {
    return Fault("node cut off");
  }
  // Placement and both shapes were taken from the first file, so here they are skipped.
  uint8_t skipped[kPlacementSize + 2 * kShapeSize];
  reader.Read(skipped, sizeof(skipped));
  if (!ReadNodeAnimation(reader, node, animationName)) {
    return false;
  }
  const int32_t shapeCount = reader.ReadInt();
  if (!CheckCount(reader, shapeCount, kShapeSize, "shape count beyond the file")) {
    return false;
  }
  for (int32_t i = 0; i < shapeCount; ++i) {
    // The collision shapes are read past; the first file already set them.
    ReadShape(reader);
  }
  const int32_t childCount = reader.ReadInt();
  if (!CheckCount(reader, childCount, kAnimatedNodeMinSize, "child count beyond the file")) {
    return false;
  }
  for (int32_t i = 0; i < childCount; ++i) {
    // Names are matched as the first file's nodes were named: lower case.
    std::string name;
    if (!ReadNodeName(reader, name)) {
      return false;
    }
    // The child is looked up by name, so a later file may list children in a different order than
    // the first.
    const CPSmartPtr<CPGameObject> child = node.GetChild(name);
    if (!child) {
      return Fault("a later animation file names a node the first one lacks");
    }
    if (!ReadNodeTree(*child, reader, animationName, depth + 1)) {
      return false;
    }
  }
  return true;
}
