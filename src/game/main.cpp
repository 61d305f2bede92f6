// The game program's entry point. The command line is not read.
#include "engine/PObject.h"
#include "game/PApplication.h"

int main() {
  auto* application = new CPApplication();
  application->Run();
  const int status = application->GetExitStatus();
  delete application;
  ReleaseObjectLists();
  return status;
}
