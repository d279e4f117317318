// The conversion the editor calls when it opens a word list, and the names
// of the dictionary's encoding.
#include "input/word_list_encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/diagnostics.h"
#include "engine/report.h"
#include "engine/settings.h"
#include "engine/working_list.h"
#include "engine_fixture.h"
#include "input/utf8_scan.h"
#include "test_support.h"

namespace {

using namespace std::string_literals;
using qvtest::writeFile;

std::vector<std::string> g_notices;
void recordNotice(const char* line) { g_notices.emplace_back(line); }

class WordListEncodingTest : public qvtest::EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    g_notices.clear();
    qv::setNoticeSink(recordNotice);
    qv::g_host = qv::Host::Editor;
    EXPECT_TRUE(qv::setText(qv::g_settings.sourceLanguage, "French"));
    path_ = (lists_ / "list.csv").string();
  }

  // The list converted in memory; false after a report.
  bool convert(const std::string& list, const char* encoding, std::string& bytes,
               qv::WordListEncoding* what) {
    writeFile(path_, list);
    return qv::convertWordListEncoding(path_.c_str(), encoding, bytes, what);
  }

  qvtest::TempDir lists_;
  std::string path_;
};

TEST_F(WordListEncodingTest, ListInTheDictionarysEncodingIsHeldByteForByte) {
  const std::string list = "caf\xE9,coffee\r\n\x80,euro\r\n";
  std::string bytes;
  qv::WordListEncoding what;
  ASSERT_TRUE(convert(list, "", bytes, &what));
  EXPECT_EQ(bytes, list);
  EXPECT_FALSE(what.converted);
  EXPECT_EQ(what.source, "");
  EXPECT_TRUE(g_notices.empty());
  // Named as what it is, it is checked and still the same bytes.
  ASSERT_TRUE(convert(list, "windows-1252", bytes, &what));
  EXPECT_EQ(bytes, list);
  EXPECT_FALSE(what.converted);
}

TEST_F(WordListEncodingTest, MarkedOrNamedListIsConvertedAndCountsAsChanged) {
  std::string bytes;
  qv::WordListEncoding what;
  ASSERT_TRUE(
      convert("\xEF\xBB\xBF"
              "caf\xC3\xA9,coffee\r\n",
              "", bytes, &what));
  EXPECT_EQ(bytes, "caf\xE9,coffee\r\n");
  EXPECT_TRUE(what.converted);
  EXPECT_TRUE(what.fromMark);
  EXPECT_EQ(what.source, "UTF-8");

  qv::g_settings.unicode = 1;
  ASSERT_TRUE(convert("caf\xE9,coffee\r\n", "windows-1252", bytes, &what));
  EXPECT_EQ(bytes, "caf\xC3\xA9,coffee\r\n");
  EXPECT_TRUE(what.converted);
  EXPECT_FALSE(what.fromMark);
  EXPECT_TRUE(fatal().empty());
}

TEST_F(WordListEncodingTest, RefusalNamesTheLineAndTheCharacterInTheEditorsWords) {
  std::string bytes;
  EXPECT_FALSE(
      convert("\xEF\xBB\xBF"
              "a,b\n\xD0\x96,beetle\n",
              "", bytes, nullptr));
  ASSERT_EQ(fatal().size(), 1u);
  EXPECT_EQ(fatal()[0], "line 2 of " + path_ +
                            " holds U+0416, which windows-1252 cannot hold\nthe Unicode box keeps "
                            "every character, or choose a source language whose code page holds "
                            "it\n");
  ASSERT_EQ(g_notices.size(), 2u);
  EXPECT_EQ(g_notices[0], "qvmakerc: line 2: U+0416 not in windows-1252");

  EXPECT_FALSE(qv::convertWordListEncoding((lists_ / "missing.csv").c_str(), "", bytes, nullptr));
  EXPECT_EQ(fatal().back(), "could not open " + (lists_ / "missing.csv").string() + " file\n");
  EXPECT_STREQ(qv::takeFatalReason(), "No such file or directory");
  EXPECT_FALSE(convert("a,b\r\n", "no-such-encoding", bytes, nullptr));
  EXPECT_NE(fatal().back().find("no encoding is known by the name no-such-encoding"),
            std::string::npos);
}

TEST_F(WordListEncodingTest, PipelineStepWritesAFileOnlyWhenItConverts) {
  std::string path = path_;
  bool converted = true;
  writeFile(path_, "caf\xE9,coffee\r\n");
  ASSERT_TRUE(qv::convertInputEncoding(path, &converted));
  EXPECT_FALSE(converted);
  EXPECT_EQ(path, path_);
  EXPECT_TRUE(qvtest::listFiles(work_.path()).empty());

  writeFile(path_,
            "\xFF\xFE"
            "a\0,\0b\0"s);
  ASSERT_TRUE(qv::convertInputEncoding(path, &converted));
  EXPECT_TRUE(converted);
  EXPECT_EQ(qvtest::readFile(path), "a,b");
  EXPECT_EQ(std::string(qv::g_settings.inputPath), path);
  EXPECT_EQ(path.rfind(work_.str(), 0), 0u);
}

TEST_F(WordListEncodingTest, ListKeptAsItStandsNamesItsLinesToTheNoticeSink) {
  std::string bytes;
  ASSERT_TRUE(convert("a,b\r\ncaf\xC3\xA9,coffee\r\n", "", bytes, nullptr));
  EXPECT_EQ(bytes, "a,b\r\ncaf\xC3\xA9,coffee\r\n");
  ASSERT_EQ(g_notices.size(), 1u);
  EXPECT_EQ(g_notices[0].rfind("qvmakerc warning: lines in UTF-8 beyond ASCII", 0), 0u);
  EXPECT_NE(g_notices[0].find("(1): line 2"), std::string::npos) << g_notices[0];
  // A second list is named on its own.
  g_notices.clear();
  ASSERT_TRUE(convert("caf\xC3\xA9,coffee\r\n", "", bytes, nullptr));
  ASSERT_EQ(g_notices.size(), 1u);
  EXPECT_NE(g_notices[0].find("(1): line 1"), std::string::npos) << g_notices[0];
}

TEST_F(WordListEncodingTest, CharactersAcrossTheReadChunksStayWhole) {
  // The list is read 64 KiB at a time: an "é" on every offset around the
  // chunk's end.
  for (size_t at = 65530; at <= 65537; ++at) {
    SCOPED_TRACE(at);
    std::string list = std::string(at, 'a') + "\xC3\xA9,x\r\n";
    std::string bytes;
    g_notices.clear();
    ASSERT_TRUE(convert(list, "", bytes, nullptr));
    ASSERT_EQ(g_notices.size(), 1u);
    EXPECT_NE(g_notices[0].find("UTF-8 beyond ASCII"), std::string::npos) << g_notices[0];
    ASSERT_TRUE(convert(list, "UTF-8", bytes, nullptr));
    EXPECT_EQ(bytes, std::string(at, 'a') + "\xE9,x\r\n");
  }
  EXPECT_TRUE(fatal().empty());
}

// A list large enough to be mapped is checked in parts on threads: the
// lines named are those of one pass over it, for each line end and with
// the odd bytes on lines all over it.
TEST_F(WordListEncodingTest, MappedListCheckedInPartsNamesTheLinesOfOnePass) {
  qv::g_host = qv::Host::Compiler;
  qv::g_settings.jobs = 4;
  const char* ends[] = {"\r\n", "\n", "\r"};
  for (int unicode : {0, 1}) {
    SCOPED_TRACE(unicode);
    qv::g_settings.unicode = unicode;
    std::string list;
    for (size_t i = 0; list.size() < 3 * qv::kMappedListBytes + 12345; ++i) {
      list += "word" + std::to_string(i) + "\t";
      // Beyond ASCII on some lines, and (for Unicode) bytes no UTF-8 holds.
      if (i % 97 == 0) list += "caf\xC3\xA9";
      if (unicode == 1 && i % 89 == 0) list += "caf\xE9";
      list += std::string(i % 50, 'd');
      list += ends[i % 3];
    }
    qv::Utf8Scan whole;
    whole.feed(list.data(), list.size(), true);
    const std::vector<uint32_t>& expected =
        unicode == 1 ? whole.invalidLines() : whole.beyondAsciiLines();
    ASSERT_GT(expected.size(), 100u);
    const qv::Change kind =
        unicode == 1 ? qv::Change::NotUtf8ForUnicode : qv::Change::Utf8ForCodePage;
    qv::g_diagnostics.changes[static_cast<int>(kind)].clear();
    const std::string path = (lists_ / "list.tab").string();
    writeFile(path, list);
    std::string at = path;
    bool converted = false;
    qv::WorkingList held;
    ASSERT_TRUE(qv::convertInputEncoding(at, &converted, &held));
    EXPECT_EQ(std::string(held.data(), held.size()), list);
    std::vector<uint32_t> named;
    for (const qv::ChangeLine& c : qv::g_diagnostics.of(kind)) named.push_back(c.line);
    EXPECT_EQ(named, expected);
  }
}

struct EncodingName {
  bool unicode;
  const char* language;
  const char* encoding;
};

TEST(DictionaryEncoding, IsUtf8OrTheLanguagesCodePage) {
  const EncodingName cases[] = {
      {false, "", "windows-1252"},        {true, "", "UTF-8"},
      {true, "Russian", "UTF-8"},         {false, "Russian", "windows-1251"},
      {false, "French", "windows-1252"},  {false, "Greek", "windows-1253"},
      {false, "Klingon", "windows-1252"}, {false, "Hindi", "UTF-8"},
  };
  for (const EncodingName& c : cases)
    EXPECT_EQ(qv::dictionaryEncoding(c.unicode, c.language), c.encoding)
        << c.unicode << " " << c.language;
}

}  // namespace

namespace {

// The bound on what is read counts text, not bytes of the file: a UTF-16
// list takes two bytes for each character of ASCII text, so one of 120 MiB
// that holds 60 MiB of text is read whole; and converted text grows no
// further than the bound, so a Windows-1251 list of 60 MiB that would be
// 120 MiB of UTF-8 is refused there.
TEST_F(WordListEncodingTest, TheBoundIsOnTheTextNotOnTheFilesBytes) {
  std::string text;
  while (text.size() < (size_t{60} << 20)) text += "word\tdefinition\r\n";
  std::string utf16 = "\xFF\xFE";
  utf16.reserve(2 * text.size() + 2);
  for (char c : text) {
    utf16 += c;
    utf16 += '\0';
  }
  std::string bytes;
  ASSERT_TRUE(convert(utf16, "", bytes, nullptr)) << (fatal().empty() ? "" : fatal().back());
  EXPECT_EQ(bytes.size(), text.size());
  EXPECT_TRUE(bytes == text);

  EXPECT_TRUE(qv::setText(qv::g_settings.sourceLanguage, "Russian"));
  qv::g_settings.unicode = 1;
  const std::string cyrillic(size_t{60} << 20, '\xEA');
  bytes.clear();
  EXPECT_FALSE(convert(cyrillic, "windows-1251", bytes, nullptr));
  ASSERT_FALSE(fatal().empty());
  EXPECT_NE(fatal().back().find("is longer than 104857600 bytes"), std::string::npos)
      << fatal().back();
}

}  // namespace
