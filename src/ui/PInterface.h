// An interface screen. So far what input routing needs: a screen joins the
// input task's list of screens when constructed and leaves it when destroyed,
// and answers the per-screen operations of the broadcasts (CPInputScreen).
#pragma once

#include "Input/PInputScreen.h"

class CPInterface : public CPInputScreen {
 public:
  CPInterface() = default;
  ~CPInterface() override = default;
};
