// The scripts that call one script function, the global "name", with hostile
// arguments. Both count the calls ("calls"), those that raised an error
// ("failures") and the results that are not pushed values ("selfResults": a
// function that reports more results than it pushed hands back what lies
// below its arguments: itself, pcall, then the caller's registers, which hold
// nothing but the marker), and set "done" at their end.
#pragma once

#include <string>
#include <vector>

namespace hostilewalk {

// The function, its caller and a value of every kind; `prelude` runs after
// "f" is set and may make handles.
inline std::string Opening(const std::string& prelude) {
  return "local f = _G[name]\n" + prelude +
         "\n"
         "local big = string.rep(\"x\", 65536)\n"
         "local co = coroutine.create(function() end)\n"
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
         "end\n";
}

inline std::string List(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) {
    text += item + ", ";
  }
  return text;
}

}  // namespace hostilewalk

// Nothing, nil, edge numbers, odd strings, paths out of the game folder, a
// table, booleans, a function, a coroutine, the handles a test names (its
// stale handle among them), each alone, filling every argument, and after
// each of the first arguments the test names. `handles` and `firsts` are Lua
// expressions; `filled` is how many arguments a filled call passes.
inline std::string HostileArgumentWalk(const std::string& prelude,
                                       const std::vector<std::string>& handles,
                                       const std::vector<std::string>& firsts, int filled) {
  std::string afterFirst;
  for (int i = 1; i < filled; ++i) {
    afterFirst += ", v";
  }
  return hostilewalk::Opening(prelude) +
         "local values = {\n"
         "  nil, 0, -1, 2^31, 2^53, -0.0, 0/0, 1/0, -1/0,\n"
         "  \"\", big, \"a\\0b\", \"..\\\\..\\\\..\\\\etc\\\\passwd\", \"../../../etc/passwd\",\n"
         "  \"/etc/passwd\", {}, true, false, function() end, co, " +
         hostilewalk::List(handles) +
         "\n}\n"
         "local count = " +
         std::to_string(20 + handles.size()) +
         "\n"
         "local firsts = { " +
         hostilewalk::List(firsts) +
         "}\n"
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

// Each list of `plausibles` (Lua expression lists) with one of its arguments
// at a time replaced by one hostile value: nil, infinities, not-a-number,
// numbers past the int range and past a float's, negative ones, a fraction,
// text that only starts as a number, odd strings, a table, booleans, a
// function, a coroutine and the test's stale handle "stale".
inline std::string OneHostileArgumentWalk(const std::string& prelude,
                                          const std::vector<std::string>& plausibles) {
  std::string lists;
  for (const std::string& plausible : plausibles) {
    lists += "  pack(" + plausible + "),\n";
  }
  return hostilewalk::Opening(prelude) +
         "local hostile = {\n"
         "  nil, -1/0, 1/0, 0/0, 2^31, -2^31, -2^31 - 1, 2^63, -2^63, 1e300, -1e300,\n"
         "  -1, -2, 0.5, -0.0, \"\", \"abc\", \"-28O\", big, \"a\\0b\", {}, true, false,\n"
         "  function() end, co, stale\n"
         "}\n"
         "local hostileCount = 26\n"
         "local function pack(...) return { n = select('#', ...), ... } end\n"
         "local plausibles = {\n" +
         lists +
         "}\n"
         "for _, p in ipairs(plausibles) do\n"
         "  for i = 1, p.n do\n"
         "    for k = 1, hostileCount do\n"
         "      local args = {}\n"
         "      for j = 1, p.n do args[j] = p[j] end\n"
         "      args[i] = hostile[k]\n"
         "      call(unpack(args, 1, p.n))\n"
         "    end\n"
         "  end\n"
         "end\n"
         "done = true\n";
}
