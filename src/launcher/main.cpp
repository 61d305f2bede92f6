// Starts the game from the current directory, waits until it has ended and then
// opens the statistics page in the user's browser. Arguments are ignored. The
// exit code is the game's, and 1 when the game could not be started (the
// launcher was started outside the game's folder) or did not end by itself, so
// a failure never looks like success; that and a page that cannot be opened
// each leave a line on standard error.
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

extern char** environ;

namespace {

// Relative on purpose: the game is looked for in the current directory.
constexpr char kGameProgram[] = "./Mudcrusher";
// Fixed at build time (MUD_STATS_SITE), never taken from arguments or the environment.
constexpr char kStatsPage[] = MUD_STATS_PAGE;
constexpr char kPageOpener[] = "xdg-open";

// Waits for the child, riding out interrupted waits; false when no status came back.
bool WaitForChild(pid_t pid, int* status) {
  while (waitpid(pid, status, 0) < 0) {
    if (errno != EINTR)
      return false;
  }
  return true;
}

// The game's exit status; 1 when it could not be started or did not exit.
int RunGame() {
  char* argv[] = {const_cast<char*>(kGameProgram), nullptr};
  pid_t pid = 0;
  int error = posix_spawn(&pid, kGameProgram, nullptr, nullptr, argv, environ);
  if (error != 0) {
    std::fprintf(stderr,
                 "launcher: could not start %s: %s (start the launcher in the game's folder)\n",
                 kGameProgram, std::strerror(error));
    return 1;
  }
  int status = 0;
  if (!WaitForChild(pid, &status) || !WIFEXITED(status)) {
    return 1;
  }
  return WEXITSTATUS(status);
}

void OpenStatsPage() {
  char* argv[] = {const_cast<char*>(kPageOpener), const_cast<char*>(kStatsPage), nullptr};
  pid_t pid = 0;
  int error = posix_spawnp(&pid, kPageOpener, nullptr, nullptr, argv, environ);
  if (error != 0) {
    std::fprintf(stderr, "launcher: could not open %s: %s: %s\n", kStatsPage, kPageOpener,
                 std::strerror(error));
    return;
  }
  // The opener hands the page to the browser and ends; its status says whether it could.
  int status = 0;
  if (!WaitForChild(pid, &status) || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "launcher: could not open %s: %s failed\n", kStatsPage, kPageOpener);
  }
}

}  // namespace

int main() {
  const int status = RunGame();
  OpenStatsPage();
  return status;
}
