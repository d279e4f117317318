// The author's manual (docs/manual.htm) lists every message the programs
// print, with its cause and remedy. These tests take the messages from the
// sources, so that a message added or reworded in the code without the
// manual fails here, and check that the page's internal links lead somewhere.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

namespace fs = std::filesystem;

const fs::path kSourceDir = QV_SOURCE_DIR;

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The calls whose first string argument is a message: the compiler's
// reports, the length pass's fail, the inspector's message and usageError.
const std::set<std::string> kReporters = {
    "reportFatal", "reportScannerFailure", "printf",       "fprintf", "fail",
    "message",     "usageError",           "reportNotice", "notice"};

struct Token {
  enum Kind { kName, kString, kOther } kind;
  std::string text;  // a string literal's value, escapes resolved
};

// Names, string literals (escapes resolved) and single punctuation
// characters; comments and character literals are dropped.
std::vector<Token> tokenize(const std::string& s) {
  std::vector<Token> tokens;
  for (size_t i = 0; i < s.size();) {
    const char c = s[i];
    if (s.compare(i, 2, "//") == 0) {
      i = s.find('\n', i);
      if (i == std::string::npos) break;
    } else if (s.compare(i, 2, "/*") == 0) {
      i = s.find("*/", i + 2);
      if (i == std::string::npos) break;
      i += 2;
    } else if (c == '"' || c == '\'') {
      std::string value;
      for (++i; i < s.size() && s[i] != c; ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
          const char e = s[++i];
          value += e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e;
        } else {
          value += s[i];
        }
      }
      ++i;
      if (c == '"') tokens.push_back({Token::kString, value});
    } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      size_t j = i;
      while (j < s.size() && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '_')) ++j;
      tokens.push_back({Token::kName, s.substr(i, j - i)});
      i = j;
    } else {
      if (!std::isspace(static_cast<unsigned char>(c))) tokens.push_back({Token::kOther, {c}});
      ++i;
    }
  }
  return tokens;
}

// The message of every reporting call: its first argument that holds a
// string literal, with each run of other tokens in it (a string joined in
// with +) standing for one conversion.
std::vector<std::string> messagesOf(const std::string& source) {
  const std::vector<Token> t = tokenize(source);
  std::vector<std::string> messages;
  for (size_t i = 0; i + 1 < t.size(); ++i) {
    if (t[i].kind != Token::kName || kReporters.count(t[i].text) == 0 || t[i + 1].text != "(")
      continue;
    int depth = 1;
    std::string message;
    bool literal = false;
    bool gap = false;
    for (size_t j = i + 2; j < t.size() && depth > 0 && t[j].text != ";"; ++j) {
      if (t[j].text == "(") ++depth;
      if (t[j].text == ")") --depth;
      const bool argumentEnds = depth == 0 || (depth == 1 && t[j].text == ",");
      if (argumentEnds && literal) break;
      if (argumentEnds) {
        message.clear();
        gap = false;
      } else if (t[j].kind == Token::kString) {
        if (gap) message += "%s";
        message += t[j].text;
        literal = true;
        gap = false;
      } else {
        gap = true;
      }
    }
    if (literal) messages.push_back(message);
  }
  return messages;
}

std::string collapseSpace(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// The page as a reader sees it: tags removed (a line break as a space), the
// entities used in messages resolved, white space collapsed.
std::string visibleText(const std::string& html) {
  std::string text = std::regex_replace(html, std::regex("<br\\s*/?>"), " ");
  text = std::regex_replace(text, std::regex("<[^>]*>"), "");
  const std::pair<const char*, const char*> entities[] = {{"&lt;", "<"},    {"&gt;", ">"},
                                                          {"&quot;", "\""}, {"&#39;", "'"},
                                                          {"&nbsp;", " "},  {"&amp;", "&"}};
  for (const auto& [entity, character] : entities) {
    for (size_t at; (at = text.find(entity)) != std::string::npos;)
      text.replace(at, std::strlen(entity), character);
  }
  return collapseSpace(text);
}

// The fixed text of a printf format between its conversions.
std::vector<std::string> fixedParts(const std::string& format) {
  static const std::regex conversion(
      "%[-+ #0]*[0-9*]*(\\.[0-9*]+)?(hh|h|ll|l|z|j|t|L)?[diouxXeEfgGcsp]");
  std::vector<std::string> parts;
  std::sregex_token_iterator it(format.begin(), format.end(), conversion, -1), end;
  for (; it != end; ++it) {
    std::string part = collapseSpace(std::regex_replace(it->str(), std::regex("%%"), "%"));
    while (!part.empty() && part.front() == ' ') part.erase(0, 1);
    if (!part.empty()) parts.push_back(part);
  }
  return parts;
}

// True when the parts stand in the text in order, each within a short gap
// (the placeholder the manual writes for a conversion) of the one before.
bool documented(const std::string& text, const std::vector<std::string>& parts) {
  constexpr size_t kGap = 48;
  for (size_t at = text.find(parts[0]); at != std::string::npos; at = text.find(parts[0], at + 1)) {
    size_t end = at + parts[0].size();
    size_t k = 1;
    for (; k < parts.size(); ++k) {
      const size_t next = text.find(parts[k], end);
      if (next == std::string::npos || next - end > kGap) break;
      end = next + parts[k].size();
    }
    if (k == parts.size()) return true;
  }
  return false;
}

TEST(Manual, EveryMessageOfTheProgramsIsInTheManual) {
  const std::string manual = visibleText(readFile(kSourceDir / "docs" / "manual.htm"));
  ASSERT_FALSE(manual.empty()) << "docs/manual.htm is missing";

  std::vector<std::string> missing;
  bool anyMessage = false;
  for (const char* folder : {"src", "tools"}) {
    if (!fs::exists(kSourceDir / folder)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(kSourceDir / folder)) {
      const std::string ext = entry.path().extension().string();
      if (ext != ".cpp" && ext != ".h") continue;
      // Steps not built yet report so; those reports go when the steps land.
      if (entry.path().filename() == "stubs.cpp") continue;
      for (const std::string& message : messagesOf(readFile(entry.path()))) {
        const std::vector<std::string> parts = fixedParts(message);
        // "%s" and "%s\n" pass on text formatted elsewhere.
        if (parts.empty()) continue;
        anyMessage = true;
        if (!documented(manual, parts))
          missing.push_back(entry.path().lexically_relative(kSourceDir).string() + ": " +
                            collapseSpace(message));
      }
    }
  }
  ASSERT_TRUE(anyMessage) << "no messages found in the sources under " << kSourceDir;
  std::string list;
  for (const std::string& m : missing) list += "\n  " + m;
  EXPECT_TRUE(missing.empty()) << "messages not in docs/manual.htm:" << list;
}

// The example of qvdump info is what the program prints for the example
// word list, built as the manual says.
TEST(Manual, InfoExampleIsTheProgramsOutput) {
  const std::string html = readFile(kSourceDir / "docs" / "manual.htm");
  const size_t section = html.find("<h3 id=\"qvdump-info\">");
  ASSERT_NE(section, std::string::npos);
  const size_t begin = html.find("<pre><samp>", section);
  const size_t end = html.find("</samp></pre>", begin);
  ASSERT_NE(end, std::string::npos);
  std::string example = html.substr(begin + 11, end - begin - 11) + "\n";
  for (size_t at; (at = example.find("&#39;")) != std::string::npos;) example.replace(at, 5, "'");

  qvtest::TempDir temp;
  qvtest::TempDir cwd;
  const auto built = qvtest::runCompiler(
      {"--infile=" + (kSourceDir / "examples" / "sample.csv").string(), "--outfile=Sample.pdb"},
      cwd.str(), temp.str(), {{"SOURCE_DATE_EPOCH", "1766361600"}});
  ASSERT_EQ(built.exitCode, 0) << built.out;
  const auto info = qvtest::runProgram(QVDUMP_PATH, {"info", "Sample.pdb"}, cwd.str(), {});
  EXPECT_EQ(info.out, example);
}

TEST(Manual, IsSelfContainedAndItsLinksLeadToItsSections) {
  const std::string html = readFile(kSourceDir / "docs" / "manual.htm");
  EXPECT_EQ(html.find("<script"), std::string::npos);
  EXPECT_EQ(html.find("<link"), std::string::npos);
  EXPECT_EQ(html.find("src="), std::string::npos);
  EXPECT_EQ(html.find("url("), std::string::npos);

  std::set<std::string> ids;
  const std::regex id("id=\"([^\"]+)\"");
  for (std::sregex_iterator it(html.begin(), html.end(), id), end; it != end; ++it)
    ids.insert((*it)[1]);
  const std::regex link("href=\"#([^\"]*)\"");
  for (std::sregex_iterator it(html.begin(), html.end(), link), end; it != end; ++it)
    EXPECT_TRUE(ids.count((*it)[1])) << "link to a missing section: #" << (*it)[1];
}

}  // namespace
