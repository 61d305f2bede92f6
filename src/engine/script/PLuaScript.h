// One script: a kernel task owning a Lua state and one coroutine thread in it.
//
// The script's main chunk runs as the coroutine, resumed once per kernel pass
// until it gives control back through the global "Update". Commands sent to the
// script enter the front of its queue; the script consumes them from the back
// (first in, first out) through the engine's script functions. Script and
// compile errors are written to the log and end the script: the kernel removes
// it, and its coroutine is never resumed again. Every such error is reported
// by one method, ReportFailure. A script's "print" writes one line to the
// log, headed by the script's name. Main thread only.
//
// A script is outside input and cannot break the game: its libraries are
// restricted (ScriptSandbox.h, ScriptFileAccess.h), its state allocates at
// most "scriptMegabytes" (config.cfg), and all scripts' states together at
// most twice that (logged once per state), before the allocator fails with
// Lua's "not enough memory", a slice that runs longer than "scriptSeconds" is
// stopped as a script error, and so is a slice still running
// kSliceGraceMs after the program was asked to quit. A stop cannot reach a
// script inside one long call of a library function; it comes when the call
// returns to Lua.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/PCountedLogLine.h"
#include "engine/PTask.h"
#include "engine/script/PScriptCommand.h"

struct lua_State;

class alignas(64) CPLuaScript : public CPTask {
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

  // The most commands, and the most bytes of names and parameters, a queue
  // holds; a script that stops reading its commands must not grow without
  // bound.
  static constexpr size_t kMaxQueuedCommands = 4096;
  static constexpr size_t kMaxQueuedBytes = size_t(4) << 20;

  // Enters a command at the front of the queue. A full queue first drops its
  // oldest commands that are not the current one; a command larger than the
  // whole budget is dropped itself. Drops are logged, the first at once, then
  // counted in one line a second at most.
  void PushCommand(const CPScriptCommand& command);
  // The same for a command built from its name and parameter string, written
  // into a recycled record.
  void PushCommand(std::string_view command, std::string_view params);
  // Drops the current command and makes the oldest queued one current; false
  // (and no current command) when there is none.
  bool NextCommand();
  // The command being handled, its parameters split, or null.
  const CPScriptCommand* GetCurrentCommand() const {
    if (!m_hasCurrent) {
      return nullptr;
    }
    m_queue[m_oldest]->Split();
    return m_queue[m_oldest].get();
  }
  // The same with its parameters perhaps still unsplit (in paramText).
  const CPScriptCommand* GetCurrentRecord() const {
    return m_hasCurrent ? m_queue[m_oldest].get() : nullptr;
  }
  size_t GetQueueSize() const { return m_queued; }
  // Bytes the queued commands hold, as the budget counts them.
  size_t GetQueuedBytes() const { return m_queuedBytes; }

  // The script's main state; null before loading, or when it could not be
  // built (reported as a script error).
  lua_State* GetState() const { return m_state; }
  // Bytes the state holds now.
  size_t GetAllocatedBytes() const { return m_allocated; }
  // Counts bytes the script is about to write to files: false, and nothing
  // counted, when they would pass kMaxScriptWrittenBytes for this state
  // (ScriptFileAccess.h; logged the first time).
  bool TakeWrittenBytes(size_t bytes);
  // The script whose state or thread L is; null for a state of other code.
  static CPLuaScript* OfState(lua_State* L) {
    // The script functions ask this at every call, mostly from the running
    // script's own thread.
    return s_running && L == s_running->m_thread ? s_running : OfOtherState(L);
  }

  // A slice that runs longer than kSliceGraceMs asks this check, every few
  // thousand Lua instructions, whether the program should quit (window closed,
  // SIGTERM); when it answers true the running script is stopped, so that a
  // script that never gives back its frame cannot hold the program. Empty
  // (the default): only the slice bound stops a script.
  using InterruptCheck = bool (*)();
  static void SetInterruptCheck(InterruptCheck check) { s_interruptCheck = check; }
  static constexpr int kSliceGraceMs = 100;

 private:
  enum class ECoroutine : uint8_t { kRunnable, kEnded, kFailed };

  // OfState for a thread other than the running script's.
  static CPLuaScript* OfOtherState(lua_State* L);

  // Builds the state in protected mode; false (reported, no state) when it
  // cannot be built.
  bool CreateState();
  void CloseState();
  // The one report of a script's error: logs it as "Script Error!" with the
  // script's name and marks the coroutine failed, never to run again.
  void ReportFailure(const std::string& message);
  // ReportFailure, and the task finished and killed.
  void Fail(const std::string& message);

  // Lua's allocator for the state: counts its bytes and fails past the limit,
  // and fails every growth once the running slice is stopped.
  static void* Allocate(void* self, void* block, size_t oldSize, size_t newSize);
  // Opens the libraries, registers the functions and makes the thread; run
  // by lua_cpcall with the script as its argument.
  static int BuildState(lua_State* L);
  // Reached only by an error outside any protected call; Lua ends the process
  // after it returns.
  static int Panic(lua_State* L);
  // The script function "Update": gives back the frame. On the running
  // script's own thread it yields nothing and says so in m_gaveFrame, which
  // the host reads in place of a yielded value; on any other thread it yields
  // kContinue.
  static int Yield(lua_State* L);
  // The Lua count hook: stops a slice past its bound or when the program
  // quits.
  static void InterruptHook(lua_State* L, struct lua_Debug* debug);
  // Ends the running slice: every later allocation and instruction of the
  // state fails with a memory error, which no error handler of the script sees
  // and no pcall holds for more than one instruction.
  static void StopSlice(lua_State* L, CPLuaScript& script, const char* reason);

  // Logs once per state that the bound of all scripts refused an allocation.
  void ReportAllScriptsLimit();

  static InterruptCheck s_interruptCheck;
  // Bytes the states of all scripts hold.
  static size_t s_allAllocated;
  // The script whose slice runs now, if any.
  static CPLuaScript* s_running;

  // The ring's index `offset` records after the oldest (offset at most the
  // ring's size).
  size_t RingIndex(size_t offset) const {
    const size_t index = m_oldest + offset;
    return index < m_queue.size() ? index : index - m_queue.size();
  }
  // A record at the front of the queue to be written; records are kept and
  // reused after the script has taken them.
  CPScriptCommand& NewCommand();
  // Counts the newest record's bytes in, dropping the oldest commands (or the
  // newest, when it alone is over the budget) to stay within it.
  void AdmitNewest();
  // The script's name, its class name and the line of its dropped commands.
  void SetName(const std::string& name);
  // Drops the oldest queued command that is not the current one.
  void DropOldest();
  // A record leaves the queue: its bytes are counted out and a large one lets
  // its storage go.
  void Retire(CPScriptCommand& record);

  // First the fields every slice and every command reads, together behind
  // the task's own and in as few cache lines as the class's alignment gives:
  // fifty scripts a pass each touch two or three lines rather than fields spread
  // over the whole object.
  lua_State* m_thread = nullptr;
  // Set while a slice runs: when it began and how long it may run (seconds).
  double m_sliceStart = 0;
  double m_sliceLimit = 0;
  bool m_inSlice = false;
  // The slice ended in "Update" on this thread: the frame was given back.
  bool m_gaveFrame = false;
  bool m_finished = true;
  ECoroutine m_coroutine = ECoroutine::kRunnable;
  bool m_hasCurrent = false;
  // A growth was refused at the limit: the hook collects garbage once, as
  // Lua 5.1 does not, so that memory the script let go becomes usable.
  bool m_collectAfterRefusal = false;
  // Why the running slice was stopped (a text of the program's own); null
  // while it runs on.
  const char* m_stopReason = nullptr;
  // Its count of drops is read at every slice.
  CPCountedLogLine m_drops;
  // A ring of records: m_queued of them from m_oldest on are queued, the
  // oldest being the current command when m_hasCurrent is set. Records are
  // held by pointer so that the current one stays put when the ring grows.
  size_t m_oldest = 0;
  size_t m_queued = 0;
  size_t m_queuedBytes = 0;
  std::vector<std::unique_ptr<CPScriptCommand>> m_queue;
  // Bytes the state holds.
  size_t m_allocated = 0;

  int32_t m_kind = 0;
  std::string m_name;
  std::string m_className = "CPLuaScript-";
  lua_State* m_state = nullptr;
  std::vector<char> m_text;
  bool m_allScriptsLimitLogged = false;
  // Bytes the state's scripts wrote to files.
  size_t m_writtenBytes = 0;
  bool m_writeBoundLogged = false;
  // The error that ended the script, as ReportFailure logged it.
  std::string m_error;
};
