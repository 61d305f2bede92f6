// The game program's entry point. The command line is not read.
#include "game/PApplication.h"
#include "engine/PObject.h"

int main() {
  auto* application = new CPApplication();
  application->Run();
  delete application;
  ReleaseObjectLists();
  return 0;
}
