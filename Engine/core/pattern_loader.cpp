/*
 * Loads the scrambled pattern file into a new trie and hands it to the engine state. InitPattern
 * reads the 16-byte header, then ReadDirectory descrambles all names and body lengths before
 * ReadBodies reads each body in directory order, so the reads must follow the file's layout
 * exactly. Each body is hex text that AddPattern turns into elements through HexToPattern and
 * inserts. LoadPatterns then completes the trie and only afterwards moves it into the state.
 */
#include "pattern_loader.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "Engine/include/kestrelon/kestrelon.h"
#include "host_message.h"
#include "pattern_file_format.h"
#include "platform/hex_digit.h"
#include "regular_file.h"

namespace kestrelon::engine {
namespace {

constexpr char FatalTitle[] = "Kestrelon Fatal Error:";
constexpr char EngineTitle[] = "Kestrelon";
constexpr char ScannerTitle[] = "Kestrelon File Scanner";

struct DirectoryEntry {
  std::string name;
  uint16_t bodyLength = 0;
};

// Cuts at the first NUL, or keeps all `length` bytes when there is none, so a 30-byte name field
// without a NUL gives a 30-character name.
std::string_view UpToNul(const uint8_t* bytes, size_t length) {
  const void* nul = std::memchr(bytes, 0, length);
  const size_t size =
      nul != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - bytes) : length;
  return {reinterpret_cast<const char*>(bytes), size};
}

// The directory pass. A file that ends inside the directory, or a count the name table cannot
// take, fails the load.
bool ReadDirectory(RegularFile& file, uint32_t count, std::vector<DirectoryEntry>& entries) {
  if (count > MaxPatternRecords) return false;
  // The whole directory is read in one call; each 32-byte entry holds the name field and then the
  // body length at bytes 30 and 31.
  std::vector<uint8_t> directory(PatternDirEntrySize * count);
  if (!file.ReadExact(directory.data(), directory.size())) return false;
  entries.resize(count);
  for (uint32_t r = 0; r < count; ++r) {
    uint8_t* entry = directory.data() + PatternDirEntrySize * r;
    // The key depends only on the directory position, so the name cycle wraps: record 7 uses the
    // same key as record 0, since 7 % 7 = 0.
    DescrambleName(entry, PatternNameFieldSize, NameKey(r));
    entries[r].name = std::string(UpToNul(entry, PatternNameFieldSize));
    entries[r].bodyLength = ReadLe16(entry + PatternNameFieldSize);
  }
  return true;
}

// The body pass; names go into the table record by record, so the records before a failure
// keep theirs.
bool ReadBodies(RegularFile& file, const std::vector<DirectoryEntry>& entries,
                VirusNameTable& names, PatternTrie& root) {
  // One byte more than the longest body, so the terminator still fits when `length` is 8195.
  uint8_t body[MaxPatternBodyLength + 1];
  for (uint32_t r = 0; r < entries.size(); ++r) {
    const size_t length = entries[r].bodyLength;
    if (length > MaxPatternBodyLength || !file.ReadExact(body, length)) return false;
    body[length] = 0;
    DescrambleBody(body, length);
    // Record numbers start at 1, and the name is stored before AddPattern runs, so a record the
    // trie refuses still has its name.
    names.Store(r + 1, entries[r].name);
    if (AddPattern(root, entries[r].name, UpToNul(body, length), 0, 0, 0) != 0) return false;
  }
  return true;
}

}  // namespace

int HexDigitValue(char c) {
  const int value = HexDigit(c);
  // Only ASCII characters raise the message; a byte of 128 or more returns -1 without one.
  if (value < 0 && static_cast<unsigned char>(c) < 128)
    ShowMessage("Conversion hextoint error", EngineTitle);
  return value;
}

std::optional<std::vector<uint16_t>> HexToPattern(std::string_view hexText) {
  if (hexText.size() % 2 != 0) {
    ShowMessage("Error HexString ! Malformed hexstring", EngineTitle);
    return std::nullopt;
  }
  std::vector<uint16_t> elements;
  try {
    elements.reserve(hexText.size() / 2);
  } catch (const std::bad_alloc&) {
    ShowMessage("Out of memory.", EngineTitle);
    return std::nullopt;
  }
  for (size_t i = 0; i < hexText.size(); i += 2) {
    // A '?' in the first place of a pair makes the whole pair a wildcard, whatever follows it, so
    // "?7" gives PatternWildcard.
    if (hexText[i] == '?') {
      elements.push_back(PatternWildcard);
      continue;
    }
    const int high = HexDigitValue(hexText[i]);
    if (high < 0) return std::nullopt;
    const int low = HexDigitValue(hexText[i + 1]);
    if (low < 0) return std::nullopt;
    // For example, "A3" gives 16 * 10 + 3 = 163.
    elements.push_back(static_cast<uint16_t>(16 * high + low));
  }
  return elements;
}

int AddPattern(PatternTrie& root, std::string_view name, std::string_view hexText, uint16_t group,
               uint16_t totalParts, uint16_t partOrdinal) {
  PatternRecord record;
  record.group = group;
  record.totalParts = totalParts;
  record.partOrdinal = partOrdinal;
  // Raised before the text is checked, so a record that fails conversion still counts toward the
  // maximum; 20 hex characters give 10.
  root.RaiseMaxPatternLength(static_cast<uint32_t>(hexText.size() / 2));
  std::optional<std::vector<uint16_t>> elements = HexToPattern(hexText);
  if (!elements) return -1;
  record.elements = std::move(*elements);
  try {
    record.name = std::string(name);
  } catch (const std::bad_alloc&) {
    ShowMessage("Out of memory.", EngineTitle);
    return -1;
  }
  // InsertPattern's -1 becomes -2 here, which sets a trie refusal apart from a conversion or
  // memory failure.
  return root.InsertPattern(std::move(record)) == 0 ? 0 : -2;
}

std::unique_ptr<PatternTrie> InitPattern(EngineState& state, const char* path) {
  state.patternVersion = 0;
  state.recordCount = 0;
  std::unique_ptr<PatternTrie> root;
  try {
    root = std::make_unique<PatternTrie>();
  } catch (const std::bad_alloc&) {
    ShowMessage("InitPattern: Out of memory at kestrelon_node", FatalTitle);
    return nullptr;
  }
  RegularFile file(path);
  if (!file.IsOpen()) {
    ShowMessage("Fatal Error: Could not open pattern file!", ScannerTitle);
    return nullptr;
  }
  uint8_t header[PatternHeaderSize];
  bool loaded = false;
  if (file.ReadExact(header, sizeof header)) {
    // The signature bytes are skipped unread; the version and the count follow at offsets 12 and
    // 14.
    state.patternVersion = ReadLe16(header + PatternSignatureSize);
    state.recordCount = ReadLe16(header + PatternSignatureSize + 2);
    std::vector<DirectoryEntry> entries;
    try {
      // An allocation failure anywhere in either pass leaves `loaded` false.
      loaded = ReadDirectory(file, state.recordCount, entries) &&
               ReadBodies(file, entries, *state.names, *root);
    } catch (const std::bad_alloc&) {
      ShowMessage("Out of memory.", EngineTitle);
    }
  }
  if (!loaded) {
    ShowMessage("Can not add virus pattern!", FatalTitle);
    return nullptr;
  }
  return root;
}

int LoadPatterns(EngineState& state, const char* path) {
  std::unique_ptr<PatternTrie> root = InitPattern(state, path);
  if (root) {
    try {
      root->BuildFailLinks();
      // The trie is moved into the state only after it is complete, so a failed load leaves
      // state.trie as it was.
      state.trie = std::move(root);
      return 1;
    } catch (const std::bad_alloc&) {
      ShowMessage("Out of memory - nodes.", EngineTitle);
    }
  }
  // Reached both when InitPattern failed and when completing the trie ran out of memory.
  ShowMessage(KESTRELON_LOAD_FAILED_MESSAGE, FatalTitle);
  return 0;
}

}  // namespace kestrelon::engine
