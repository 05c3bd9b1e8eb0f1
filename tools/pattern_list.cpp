/*
 * Turns a NAME<TAB>BODY text list into PatternListEntry records and packs records into pattern
 * file bytes. ParsePatternList keeps line numbers across skipped lines, so an error names the real
 * line of the text. MakePatternFile lays out the header, then one directory entry per record, then
 * the bodies in the same order.
 */
#include "pattern_list.h"

#include "Engine/core/pattern_file_format.h"
#include "Engine/core/virus_name_table.h"

namespace kestrelon::tools {
namespace {

using engine::MaxPatternBodyLength;
using engine::MaxPatternRecords;
using engine::PatternNameFieldSize;

std::string LineError(size_t line, std::string_view what) {
  return "line " + std::to_string(line) + ": " + std::string(what);
}

}  // namespace

PatternList ParsePatternList(std::string_view text) {
  PatternList list;
  size_t lineNumber = 0;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line with no newline leaves the text empty, which ends the loop.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // The '#' test sees only lines with a non-blank character, so front() is never read on an
    // empty line; an indented '#' line is not skipped.
    if (line.find_first_not_of(" \t") == std::string_view::npos || line.front() == '#') continue;

    const size_t tab = line.find('\t');
    // Only the first tab splits: "A\tB\tC" gives name "A" and body "B\tC". A leading tab would
    // leave the name empty, so it is refused; an empty body is accepted.
    if (tab == std::string_view::npos || tab == 0) {
      list.error = LineError(lineNumber, "not of the form NAME<TAB>BODY");
      return list;
    }
    PatternListEntry entry{std::string(line.substr(0, tab)), std::string(line.substr(tab + 1))};
    if (entry.name.size() > PatternNameFieldSize) {
      list.error = LineError(lineNumber, "name longer than 30 characters");
      return list;
    }
    if (entry.body.size() > MaxPatternBodyLength) {
      list.error = LineError(lineNumber, "body longer than 8195 characters");
      return list;
    }
    // Tested before the push, so exactly MaxPatternRecords entries are accepted and only the next
    // one is refused.
    if (list.entries.size() == MaxPatternRecords) {
      list.error = LineError(lineNumber, "more than 10999 records");
      return list;
    }
    list.entries.push_back(std::move(entry));
  }
  return list;
}

std::string MakePatternFile(const std::vector<PatternListEntry>& entries, uint16_t version,
                            std::string_view signature) {
  // Zero-filled up front, so names shorter than their field are padded with zeros. With 3 entries,
  // the bodies start at PatternHeaderSize + 3 * PatternDirEntrySize.
  std::string file(engine::PatternHeaderSize + engine::PatternDirEntrySize * entries.size(), '\0');
  auto* bytes = reinterpret_cast<uint8_t*>(file.data());
  // A longer signature is cut to its field; a shorter one leaves the rest zero.
  file.replace(0, engine::PatternSignatureSize, signature.substr(0, engine::PatternSignatureSize));
  engine::WriteLe16(bytes + engine::PatternSignatureSize, version);
  engine::WriteLe16(bytes + engine::PatternSignatureSize + 2,
                    static_cast<uint16_t>(entries.size()));
  for (size_t r = 0; r < entries.size(); ++r) {
    uint8_t* entry = bytes + engine::PatternHeaderSize + engine::PatternDirEntrySize * r;
    entries[r].name.copy(reinterpret_cast<char*>(entry), PatternNameFieldSize);
    // The name bytes in record r's field go through DescrambleName with the key NameKey(r), so the
    // same name gives different bytes at each index.
    engine::DescrambleName(entry, PatternNameFieldSize, engine::NameKey(static_cast<uint32_t>(r)));
    engine::WriteLe16(entry + PatternNameFieldSize, static_cast<uint16_t>(entries[r].body.size()));
  }
  for (const PatternListEntry& entry : entries) {
    // Works on a copy, so the caller's entries keep their plain bodies.
    std::string body = entry.body;
    engine::DescrambleBody(reinterpret_cast<uint8_t*>(body.data()), body.size());
    file += body;
  }
  return file;
}

}  // namespace kestrelon::tools
