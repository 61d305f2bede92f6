/*
 * Tests a line reader and a field tokenizer over byte buffers. Lines runs CPTextReader's ReadLine
 * loop and rebuilds section lines from IsPlainLine, which must be asked after each read. Tokens
 * runs CPTokenizer's Next loop the same way. Both helpers check that the final, failing call
 * leaves the out string empty. The kTokenCases table is checked against both the tokenizer and
 * SplitFields, so the two splitters must agree case by case.
 */
#include "engine/PTextReader.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/PTokenizer.h"
#include "support/LogCapture.h"

namespace {

// Every logical line, section lines written as "[name]".
std::vector<std::string> Lines(const std::string& text) {
  // The size is passed explicitly, so a NUL inside the text, as in "a\0b\n", reaches the reader
  // instead of cutting the buffer short.
  CPTextReader reader(text.data(), text.size(), "test.txt");
  std::vector<std::string> lines;
  std::string line;
  while (reader.ReadLine(line)) {
    // A section line comes back without its brackets; the helper puts them back so an expected
    // "[Main]" differs from a plain line "Main".
    lines.push_back(reader.IsPlainLine() ? line : "[" + line + "]");
  }
  // A false ReadLine also clears the out string; every case checks this.
  EXPECT_TRUE(line.empty());
  return lines;
}

std::vector<std::string> Tokens(const std::string& text, const std::string& delimiter,
                                bool quotes = true) {
  CPTokenizer tokenizer(text, delimiter, quotes);
  std::vector<std::string> tokens;
  std::string token;
  while (tokenizer.Next(token)) {
    tokens.push_back(token);
  }
  // Same rule for the tokenizer: the call that returns false clears the token.
  EXPECT_TRUE(token.empty());
  return tokens;
}

using Strings = std::vector<std::string>;

}  // namespace

TEST(TextReader, LinesCommentsAndSections) {
  const struct {
    const char* name;
    std::string text;
    Strings lines;
  } cases[] = {
      {"blank lines and CRLF", "a\r\n\r\n  b \t\r\n", {"a", "b"}},
      {"no final line feed", "a\nb", {"a", "b"}},
      {"line comment drops the whole line", "key=1 // note\nnext\n", {"next"}},
      {"value holding // is dropped too", "url=http://x\nnext", {"next"}},
      {"block comment drops its lines", "a\nstart /*\nhidden\nend */ gone\nb\n", {"a", "b"}},
      {"block on one line leaves no block open", "x /* y */ z\nb", {"b"}},
      {"/* on a // line does not open a block", "// /*\nb\n", {"b"}},
      {"*/ on a // line does not close a block", "/*\n// */\nhidden\n*/\nb", {"b"}},
      {"lone */ empties its own line", "a */ b\nc", {"c"}},
      {"unclosed block runs to the end", "a\n/*\nb\nc", {"a"}},
      {"section with blanks around", "  [Main]  \nkey\n", {"[Main]", "key"}},
      {"lone bracket is plain", "[\n]\n", {"[", "]"}},
      {"empty section is skipped", "a\n[]\nb\n", {"a", "b"}},
      {"blank section name stays", "[ ]\n", {"[ ]"}},
      {"NUL ends a line", std::string("a\0b\n", 4), {"a", "b"}},
      {"only comments", "// x\n/* y */\n\n", {}},
      {"empty text", "", {}},
      {"UTF-8 byte-order mark is skipped", "\xEF\xBB\xBFkey=1\r\nb", {"key=1", "b"}},
      {"mark before a section", "\xEF\xBB\xBF[Main]\n", {"[Main]"}},
      {"mark alone", "\xEF\xBB\xBF", {}},
      {"a mark inside the text is text",
       "a\n\xEF\xBB\xBF"
       "b",
       {"a",
        "\xEF\xBB\xBF"
        "b"}},
      {"a cut mark is text", "\xEF\xBB", {"\xEF\xBB"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Lines(c.text), c.lines) << c.name;
  }
}

// Windows editors save "Unicode" as UTF-16 with a byte-order mark: refused
// whole with a log line, never read as one-letter lines.
TEST(TextReader, Utf16IsRefusedWithALogLine) {
  // Each case starts with a UTF-16 byte-order mark, little- or big-endian. The log line names the
  // file given to the reader's constructor.
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"little-endian", std::string("\xFF\xFE"
                                    "a\0;\0b\0\r\0\n\0",
                                    12)},
      {"big-endian", std::string("\xFE\xFF\0a\0;\0b\0\r\0\n", 12)},
      {"mark only", "\xFF\xFE"},
  };
  for (const auto& c : cases) {
    LogCapture log;
    CPTextReader reader(c.text.data(), c.text.size(), "Actions.cfg");
    std::string line;
    // If a line is wrongly returned, it is printed to show what the reader made of the wide text.
    EXPECT_FALSE(reader.ReadLine(line)) << c.name << ": " << line;
    EXPECT_TRUE(reader.IsUtf16()) << c.name;
    EXPECT_TRUE(
        log.Contains("Actions.cfg is UTF-16 text, which the game does not read: save it "
                     "as UTF-8\n"))
        << c.name << ": " << log.Text();
  }
  // A UTF-8 mark must neither set IsUtf16 nor write anything to the log.
  LogCapture log;
  const std::string utf8 =
      "\xEF\xBB\xBF"
      "a";
  CPTextReader reader(utf8.data(), utf8.size(), "test.txt");
  EXPECT_FALSE(reader.IsUtf16());
  EXPECT_EQ(log.Text(), "");
}

TEST(TextReader, PlainFlagFollowsTheLastLine) {
  const std::string text = "[s]\nk\n";
  CPTextReader reader(text.data(), text.size(), "test.txt");
  std::string line;
  ASSERT_TRUE(reader.ReadLine(line));
  EXPECT_FALSE(reader.IsPlainLine());
  ASSERT_TRUE(reader.ReadLine(line));
  EXPECT_TRUE(reader.IsPlainLine());
  EXPECT_FALSE(reader.ReadLine(line));
  // Once past the end, further reads keep returning false.
  EXPECT_FALSE(reader.ReadLine(line));
}

TEST(TextReader, NullBufferReadsNothing) {
  // A null buffer with a non-zero size reads nothing, and the out line "old" is cleared.
  CPTextReader reader(nullptr, 10, "test.txt");
  std::string line = "old";
  EXPECT_FALSE(reader.ReadLine(line));
  EXPECT_EQ(line, "");
}

namespace {

struct TokenCase {
  const char* text;
  const char* delimiter;
  bool quotes;
  Strings tokens;
};

// Each delimiter ends a field, so "a  b" at " " gives an empty middle field. A single trailing
// delimiter adds none ("a," gives {"a"}), while "a\t,\tb,," ends with one empty field. A delimiter
// such as "ab" matches only whole, so "aab" gives {"a"}. A doubled quote inside quotes yields one
// quote, and quoted parts join the text around them. An empty delimiter leaves the text as one
// token.
const TokenCase kTokenCases[] = {
    {"a,,b", ",", true, {"a", "", "b"}},
    {"a,", ",", true, {"a"}},
    {",a", ",", true, {"", "a"}},
    {"a  b", " ", true, {"a", "", "b"}},
    {" a , b ", ",", true, {"a", "b"}},
    {"a, ,b", ",", true, {"a", " ", "b"}},
    {"a,  ,b", ",", true, {"a", "", "b"}},
    {"\"x,y\",z", ",", true, {"x,y", "z"}},
    {"\"say \"\"hi\"\"\",b", ",", true, {"say \"hi\"", "b"}},
    {"\" \",b", ",", true, {" ", "b"}},
    {"ab\"cd\"ef;g", ";", true, {"abcdef", "g"}},
    {"\"unclosed,still one", ",", true, {"unclosed,still one"}},
    {"\"x,y\",z", ",", false, {"\"x", "y\"", "z"}},
    {"name;file.wav;1", ";", true, {"name", "file.wav", "1"}},
    {"a\tb", "\t", true, {"a", "b"}},
    {"xaby", "ab", true, {"x", "y"}},
    {"xay", "ab", true, {"xay"}},
    {"aab", "ab", true, {"a"}},
    {"xa", "ab", true, {"xa"}},
    {"a,b", "", true, {"a,b"}},
    {"", ",", true, {}},
    {"   ", ",", true, {}},
    {" , ", ",", true, {""}},
    {"a\t,\tb,,", ",", true, {"a", "b", ""}},
};

}  // namespace

TEST(Tokenizer, FieldsQuotesAndEmptyFields) {
  for (const auto& c : kTokenCases) {
    EXPECT_EQ(Tokens(c.text, c.delimiter, c.quotes), c.tokens)
        << "\"" << c.text << "\" at \"" << c.delimiter << "\"";
  }
}

TEST(Tokenizer, SplitFieldsMatchesTheTokenizerAndReusesStorage) {
  for (const auto& c : kTokenCases) {
    // Leftovers of an earlier, longer split must not survive.
    Strings fields = {"left", "over", "from", "an", "earlier", "split", "of", "many", "fields"};
    SplitFields(c.text, c.delimiter, c.quotes, fields);
    EXPECT_EQ(fields, c.tokens) << "\"" << c.text << "\" at \"" << c.delimiter << "\"";
    // Splitting again into the same vector must give the same fields, not append to them.
    SplitFields(c.text, c.delimiter, c.quotes, fields);
    EXPECT_EQ(fields, c.tokens) << "split again into its own result";
  }
}
