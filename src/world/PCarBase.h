// The driving model a scene object may carry (its "car reference"). The model
// itself lives above this folder (src/vehicles); scene objects only own it.
#pragma once

#include "engine/PObject.h"

class CPCarBase : public CPObject {
 public:
  CPCarBase() = default;
  CPCarBase(const CPCarBase&) = delete;
  CPCarBase& operator=(const CPCarBase&) = delete;
};
