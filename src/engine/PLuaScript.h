// One script: a kernel task owning a Lua state and one coroutine thread in it.
//
// The script's main chunk runs as the coroutine, resumed once per kernel pass
// until it gives control back through the global "Update". Commands sent to the
// script enter the front of its queue; the script consumes them from the back
// (first in, first out) through the engine's script functions. Script and
// compile errors are written to the log and end the script: the kernel removes
// it, and its coroutine is never resumed again. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/PScriptCommand.h"
#include "engine/PTask.h"

struct lua_State;

class CPLuaScript : public CPTask {
 public:
  CPLuaScript();
  // Closes the Lua state. The script manager deletes the scripts it made.
  ~CPLuaScript() override;

  // Reads "Data\Scripts\<name>.lua" and loads it with LoadText. Negative when
  // the file cannot be read (the script then keeps no state); 0 otherwise,
  // also when the text does not compile (the script fails at its first slice).
  int32_t Load(const std::string& name);
  // Creates a fresh state (closing an old one) with every registered function,
  // compiles the text as the main chunk named after the script and sets the
  // global "globalObject" to this script. A compile error is logged. Returns 0.
  int32_t LoadText(const std::string& name, const char* text, size_t size);

  // Clears finished when the task was not started yet.
  bool Start() override;
  // One slice: resumes the coroutine unless it has finished.
  void Update() override;
  // Queues "release_all" (started or not) and gives the script one more slice.
  void ReleaseAll();

  // 1 level, 2 interface, 3 system; 0 when the script list named no kind.
  int32_t GetTaskType() const override { return m_kind; }
  void SetKind(int32_t kind) { m_kind = kind; }
  uint32_t GetSize() const override { return sizeof(*this); }
  // "CPLuaScript-" followed by the script name.
  const char* GetClassName() const override { return m_className.c_str(); }
  const std::string& GetName() const { return m_name; }

  // True after a slice that did not end in "Update" (or a yield or return of
  // 7); the coroutine is not resumed again until the task is started anew.
  bool IsFinished() const { return m_finished; }
  // True once the coroutine has ended or failed: it will never run again.
  bool IsDead() const { return m_coroutine != ECoroutine::kRunnable; }
  // The error that ended the script, compile or run time, as the log gives it
  // after "Script Error!"; empty while it has not failed.
  const std::string& GetError() const { return m_error; }
  // Whether a command sent now is queued: the task is started and the script
  // can still run (its coroutine neither ended nor failed, and its last slice
  // gave control back with 7).
  bool AcceptsCommands() const { return IsStarted() && !IsDead() && !m_finished; }

  // The most commands a queue holds; a script that stops reading its commands
  // must not grow without bound.
  static constexpr size_t kMaxQueuedCommands = 4096;

  // Enters a command at the front of the queue. A full queue first drops its
  // oldest command that is not the current one (logged once per script).
  void PushCommand(const CPScriptCommand& command);
  // The same for a command built from its name and parameter string (split as
  // CPScriptCommand does), written into a recycled record.
  void PushCommand(std::string_view command, std::string_view params);
  // Drops the current command and makes the oldest queued one current; false
  // (and no current command) when there is none.
  bool NextCommand();
  // The command being handled, or null.
  const CPScriptCommand* GetCurrentCommand() const {
    return m_hasCurrent ? m_queue[m_oldest].get() : nullptr;
  }
  size_t GetQueueSize() const { return m_queued; }

  // The script's main state; null before loading.
  lua_State* GetState() const { return m_state; }

  // A slice that runs longer than kSliceGraceMs asks this check, every few
  // thousand Lua instructions, whether the program should quit (window closed,
  // SIGTERM); when it answers true the running script fails with an error, so
  // that a script that never gives back its frame cannot hold the program.
  // Empty (the default): no script is ever stopped.
  using InterruptCheck = bool (*)();
  static void SetInterruptCheck(InterruptCheck check) { s_interruptCheck = check; }
  static constexpr int kSliceGraceMs = 100;

 private:
  enum class ECoroutine { kRunnable, kEnded, kFailed };

  void CreateState();
  void CloseState();
  // Logs the error with the script's name, marks the coroutine failed and the
  // task killed.
  void Fail(const std::string& message);
  // The Lua count hook behind SetInterruptCheck.
  static void InterruptHook(lua_State* L, struct lua_Debug* debug);

  static InterruptCheck s_interruptCheck;
  // When the running slice began (steady clock, nanoseconds).
  static int64_t s_sliceStart;

  // A record at the front of the queue to be written; records are kept and
  // reused after the script has taken them.
  CPScriptCommand& NewCommand();

  int32_t m_kind = 0;
  std::string m_name;
  std::string m_className = "CPLuaScript-";
  lua_State* m_state = nullptr;
  lua_State* m_thread = nullptr;
  std::vector<char> m_text;
  bool m_finished = true;
  ECoroutine m_coroutine = ECoroutine::kRunnable;
  // A ring of records: m_queued of them from m_oldest on are queued, the
  // oldest being the current command when m_hasCurrent is set. Records are
  // held by pointer so that the current one stays put when the ring grows.
  std::vector<std::unique_ptr<CPScriptCommand>> m_queue;
  size_t m_oldest = 0;
  size_t m_queued = 0;
  bool m_hasCurrent = false;
  bool m_overflowLogged = false;
  std::string m_error;
};
