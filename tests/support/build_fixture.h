// A fixture that drives buildDictionary in-process: a fresh working folder
// (TEMP) and output folder, the settings at their defaults, and sinks that
// record fatal reports and progress steps instead of ending the process.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_fixture.h"
#include "test_support.h"

namespace qvtest {

class BuildFixture : public EngineFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes the working file: the lines, each ended by CR LF.
  void writeWordList(const std::vector<std::string>& lines);
  void writeWordListBytes(const std::string& bytes);

  // Runs buildDictionary; true when it made no fatal report. A database it
  // wrote is checked with the reader.
  bool build();
  // loadEntries only; true when it made no fatal report.
  bool load();

  fs::path workFile(const std::string& name) const { return work_ / name; }
  fs::path outputPath() const { return out_ / "dict.pdb"; }
  std::string output() const { return readFile(outputPath()); }
  bool outputExists() const { return fs::exists(outputPath()); }
  // The working folder's files, sorted, without the input word list.
  std::vector<std::string> workFiles() const;

  TempDir out_;
};

// The records of a database file, by its record list, without checking it.
std::vector<std::string> splitRecords(const std::string& database);

uint16_t be16(const std::string& s, size_t at);
uint32_t be32(const std::string& s, size_t at);

// The words of a generated, sorted word list of n entries: headwords of
// lower-case letters (some upper-case, some repeated) and definitions of
// realistic length. The seed is printed by the caller.
struct Entry {
  std::string headword;
  std::string definition;
};
std::vector<Entry> generateEntries(size_t n, unsigned seed);
std::vector<std::string> toLines(const std::vector<Entry>& entries);

}  // namespace qvtest

namespace qvtest {

// Names parameterised cases by their name field.
struct CaseName {
  template <typename Info>
  std::string operator()(const Info& p) const {
    return p.param.name;
  }
};

}  // namespace qvtest
