// The script that calls one script function, the global "name", with hostile
// arguments: nothing, nil, edge numbers, odd strings, paths out of the game
// folder, a table, booleans, a function, a coroutine, the handles a test
// names (its stale handle among them), each alone, filling every argument,
// and after each of the first arguments the test names. It counts the
// calls ("calls"), those that raised an error ("failures") and the results
// that are not pushed values ("selfResults": a function that reports more
// results than it pushed hands back what lies below its arguments: itself,
// pcall, then the caller's registers, which hold nothing but the marker),
// and sets "done" at its end.
#pragma once

#include <string>
#include <vector>

// `prelude` runs first (it may make handles); `handles` and `firsts` are Lua
// expressions; `filled` is how many arguments a filled call passes.
inline std::string HostileArgumentWalk(const std::string& prelude,
                                       const std::vector<std::string>& handles,
                                       const std::vector<std::string>& firsts, int filled) {
  const auto list = [](const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) {
      text += item + ", ";
    }
    return text;
  };
  std::string afterFirst;
  for (int i = 1; i < filled; ++i) {
    afterFirst += ", v";
  }
  return "local f = _G[name]\n" + prelude +
         "\n"
         "local big = string.rep(\"x\", 65536)\n"
         "local co = coroutine.create(function() end)\n"
         "local values = {\n"
         "  nil, 0, -1, 2^31, 2^53, -0.0, 0/0, 1/0, -1/0,\n"
         "  \"\", big, \"a\\0b\", \"..\\\\..\\\\..\\\\etc\\\\passwd\", \"../../../etc/passwd\",\n"
         "  \"/etc/passwd\", {}, true, false, function() end, co, " +
         list(handles) +
         "\n}\n"
         "local count = " +
         std::to_string(20 + handles.size()) +
         "\n"
         "local firsts = { " +
         list(firsts) +
         "}\n"
         "calls = 0\n"
         "failures = 0\n"
         "selfResults = 0\n"
         "local marker = {}\n"
         "local function call(...)\n"
         "  local m1, m2, m3, m4, m5, m6, m7, m8 = marker, marker, marker, marker, marker,\n"
         "      marker, marker, marker\n"
         "  local results = { pcall(f, ...) }\n"
         "  calls = calls + 1\n"
         "  if not results[1] then\n"
         "    failures = failures + 1\n"
         "  end\n"
         "  for i = 2, table.maxn(results) do\n"
         "    local r = results[i]\n"
         "    if rawequal(r, f) or rawequal(r, pcall) or rawequal(r, marker) then\n"
         "      selfResults = selfResults + 1\n"
         "    end\n"
         "  end\n"
         "  return m1, m2, m3, m4, m5, m6, m7, m8\n"
         "end\n"
         "call()\n"
         "for i = 1, count do\n"
         "  local v = values[i]\n"
         "  call(v)\n"
         "  call(v" +
         afterFirst +
         ")\n"
         "  for _, first in ipairs(firsts) do\n"
         "    call(first" +
         afterFirst +
         ")\n"
         "  end\n"
         "end\n"
         "done = true\n";
}
