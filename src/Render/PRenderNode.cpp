#include "Render/PRenderNode.h"

#include "Render/PRenderObject.h"

void CPRenderNode::SetVisual(CPRenderKind kind, CPObject* visual) {
  m_renderObject = visual;
  m_renderKind = kind;
  m_renderable = dynamic_cast<CPRenderable*>(visual);
  m_mesh = dynamic_cast<CPRenderObject*>(visual);
}
