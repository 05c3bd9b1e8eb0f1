#include "settings_store.h"

#include "file_bytes.h"
#include "file_types.h"
#include "folder_listing.h"
#include "platform/posix_file.h"
#include "platform/program_files.h"
#include "platform/program_folder.h"

namespace kestrelon {
namespace {

std::function<void()>& FileTypeTreeCollector() {
  static std::function<void()> collector;
  return collector;
}

// The most a record can reach into a file: its fixed fields, then flags skipped for the
// largest stored count, then the fields behind them. Bytes beyond are never read.
constexpr std::size_t MaxMeaningfulSettingsBytes = SettingsFixedBytes + 2 * 32767;

std::string SettingsPath() { return ProgramFolder() + files::SettingsFile; }

class RecordWriter {
 public:
  void Word(int16_t value) {
    const auto u = static_cast<uint16_t>(value);
    bytes_.push_back(static_cast<uint8_t>(u & 0xFF));
    bytes_.push_back(static_cast<uint8_t>(u >> 8));
  }
  template <std::size_t N>
  void Bytes(const std::array<uint8_t, N>& block) {
    bytes_.insert(bytes_.end(), block.begin(), block.end());
  }
  void Text(const std::string& text, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i)
      bytes_.push_back(i < text.size() ? static_cast<uint8_t>(text[i]) : uint8_t{' '});
  }
  std::vector<uint8_t> Take() { return std::move(bytes_); }

 private:
  std::vector<uint8_t> bytes_;
};

// Reads fields in order; once a field runs past the end, it and every later one stay untouched.
class RecordReader {
 public:
  explicit RecordReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  bool Word(int16_t& value) {
    if (!Has(2)) return Exhaust();
    value = static_cast<int16_t>(bytes_[pos_] | (bytes_[pos_ + 1] << 8));
    pos_ += 2;
    return true;
  }
  template <std::size_t N>
  bool Bytes(std::array<uint8_t, N>& block) {
    if (!Has(N)) return Exhaust();
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(pos_), N, block.begin());
    pos_ += N;
    return true;
  }
  bool Text(std::string& text, std::size_t length) {
    if (!Has(length)) return Exhaust();
    text.assign(reinterpret_cast<const char*>(bytes_.data() + pos_), length);
    pos_ += length;
    return true;
  }
  bool Skip(std::size_t length) {
    if (!Has(length)) return Exhaust();
    pos_ += length;
    return true;
  }

 private:
  bool Has(std::size_t length) const { return !done_ && bytes_.size() - pos_ >= length; }
  bool Exhaust() {
    done_ = true;
    return false;
  }

  std::span<const uint8_t> bytes_;
  std::size_t pos_ = 0;
  bool done_ = false;
};

// The fields from the start up to CustomTypesScan, in record order; one list for both
// directions so that reading and writing cannot drift apart.
template <typename Io, typename Settings>
void HeadFields(Io& io, Settings& s) {
  io.Word(s.ScanThreads);
  io.Bytes(s.Reserved2);
  io.Word(s.SoundWelcome);
  io.Word(s.SoundThankYou);
  io.Word(s.SoundScanStart);
  io.Word(s.SoundScanStopped);
  io.Word(s.SoundScanReady);
  io.Word(s.SoundVirusFound);
  io.Word(s.SoundNoVirus);
  io.Word(s.SoundUpdating);
  io.Word(s.SoundZoomIn);
  io.Word(s.SoundAssistant);
  io.Word(s.ShowAssistantAtStart);
  io.Word(s.AssistantManner);
  io.Word(s.ScanAllFixedDrives);
  io.Word(s.ComprehensiveScan);
  io.Word(s.ScanBootSectors);
  io.Bytes(s.Reserved34);
  io.Bytes(s.Reserved36);
  io.Word(s.CreateScanReports);
  io.Word(s.CreateSystemReports);
  io.Bytes(s.Reserved138);
  io.Word(s.LogUpdateActivity);
  io.Word(s.UpxDecode);
  io.Word(s.UpxUnmangler);
  io.Word(s.UpxDecryptor);
  io.Word(s.UpxDefaker);
  io.Word(s.UpxRecursiveDecrunch);
  io.Bytes(s.Reserved152);
  io.Word(s.CustomTypesScan);
}

// The fields behind the file-type flags.
template <typename Io, typename Settings>
void TailFields(Io& io, Settings& s) {
  io.Text(s.CustomScanFolder, CustomScanFolderLength);
  io.Word(s.LiveStatisticOff);
  io.Word(s.UseUnarchiver);
  io.Word(s.SoundSplashWelcome);
  io.Bytes(s.ReservedLast);
}

// The writer takes its values by reference like the reader; it never changes them.
class ConstRecordWriter {
 public:
  explicit ConstRecordWriter(RecordWriter& writer) : writer_(writer) {}
  void Word(const int16_t& value) { writer_.Word(value); }
  template <std::size_t N>
  void Bytes(const std::array<uint8_t, N>& block) {
    writer_.Bytes(block);
  }
  void Text(const std::string& text, std::size_t length) { writer_.Text(text, length); }

 private:
  RecordWriter& writer_;
};

}  // namespace

void DefaultSettings() {
  auto& state = State();
  state.settings = ProgramSettings{};
  state.settings.CustomScanFolder = FixedLength("/", CustomScanFolderLength);
  AddBuiltInFileTypes();
  state.scanType = ScanType::Default;
  state.foundViruses.names.clear();
  state.flags.SuppressVirusDialog = false;
  state.panelOptionsReady = false;
}

std::vector<uint8_t> EncodeSettings(const ProgramSettings& settings, const FileTypeList& types) {
  RecordWriter writer;
  ConstRecordWriter io(writer);
  HeadFields(io, settings);
  writer.Word(static_cast<int16_t>(types.entries.size()));
  for (const auto& type : types.entries) writer.Word(type.enabled);
  TailFields(io, settings);
  return writer.Take();
}

void DecodeSettings(std::span<const uint8_t> bytes, ProgramSettings& settings,
                    FileTypeList& types) {
  RecordReader reader(bytes);
  HeadFields(reader, settings);
  int16_t storedCount = 0;
  if (!reader.Word(storedCount)) return;
  if (storedCount == static_cast<int16_t>(types.entries.size())) {
    for (auto& type : types.entries) reader.Word(type.enabled);
  } else if (storedCount > 0) {
    // Flags of another edition of the list: skipped as a block, the built-in flags stay.
    reader.Skip(2 * static_cast<std::size_t>(storedCount));
  }
  TailFields(reader, settings);
}

std::string CustomScanPathFrom(const std::string& storedFolder, const std::string& current) {
  if (storedFolder.empty() || storedFolder.front() != '/') return current;
  // A text field ends at its first NUL as well as at its blank padding: a record padded with
  // NULs would otherwise name a folder that does not exist.
  return TrimBlanks(CutAtNul(storedFolder));
}

void LoadSettings() {
  const auto content = ReadWholeFile(SettingsPath(), MaxMeaningfulSettingsBytes);
  if (!content) return;
  auto& state = State();
  DecodeSettings({reinterpret_cast<const uint8_t*>(content->data()), content->size()},
                 state.settings, state.fileTypes);
  state.customScanPath = CustomScanPathFrom(state.settings.CustomScanFolder, state.customScanPath);
}

bool SaveSettings() {
  if (FileTypeTreeCollector()) FileTypeTreeCollector()();
  const auto record = EncodeSettings(State().settings, State().fileTypes);
  std::string content(record.begin(), record.end());
  // Bytes behind the record stay, as an overwrite from the first byte would leave them;
  // nothing reads them.
  if (const auto old = ReadWholeFile(SettingsPath(), MaxMeaningfulSettingsBytes);
      old && old->size() > content.size())
    content.append(*old, content.size());
  // A new file put in place in one step: a crash or a full disk leaves the old file whole.
  return posix::ReplaceFileAtomically(SettingsPath(), content, 0644);
}

void SetFileTypeTreeCollector(std::function<void()> collector) {
  FileTypeTreeCollector() = std::move(collector);
}

bool SetCustomScanFolder(const std::string& folder) {
  if (folder.size() > CustomScanFolderLength) return false;
  State().settings.CustomScanFolder = FixedLength(folder, CustomScanFolderLength);
  return true;
}

}  // namespace kestrelon
