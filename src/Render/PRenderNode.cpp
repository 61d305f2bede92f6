/*
 * Caches the visual's renderable and mesh views once, so per-frame reads need no cast.
 */
#include "Render/PRenderNode.h"

#include "Render/PRenderObject.h"

void CPRenderNode::SetVisual(CPRenderKind kind, CPObject* visual) {
  m_renderObject = visual;
  m_renderKind = kind;
  m_renderable = visual ? visual->AsRenderable() : nullptr;
  m_mesh = visual ? visual->AsMesh() : nullptr;
}
