// The process-wide state of the scanner: settings, counters, lists and flags that the scan
// pipeline, the windows and the configuration panel share. Everything here is touched only on
// the user-interface thread.
#ifndef KESTRELON_APP_CORE_PROGRAM_STATE_H
#define KESTRELON_APP_CORE_PROGRAM_STATE_H

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kestrelon_version.h"

namespace kestrelon {

// Stored switches hold True as -1 and False as 0.
inline constexpr int16_t True16 = -1;
inline constexpr int16_t False16 = 0;

// The KESTRELON.CFG record. The file enabled flags are not here but in FileTypeList, and the
// record's byte layout is settings_store's business.
struct ProgramSettings {
  int16_t ScanThreads = 256;
  std::array<uint8_t, 2> Reserved2{};
  int16_t SoundWelcome = True16;
  int16_t SoundThankYou = True16;
  int16_t SoundScanStart = True16;
  int16_t SoundScanStopped = True16;
  int16_t SoundScanReady = True16;
  int16_t SoundVirusFound = True16;
  int16_t SoundNoVirus = True16;
  int16_t SoundUpdating = True16;
  int16_t SoundZoomIn = True16;
  int16_t SoundAssistant = True16;
  int16_t ShowAssistantAtStart = False16;
  int16_t AssistantManner = 0;
  int16_t ScanAllFixedDrives = True16;
  int16_t ComprehensiveScan = True16;
  int16_t ScanBootSectors = True16;
  std::array<uint8_t, 2> Reserved34{};
  std::array<uint8_t, 98> Reserved36{};
  int16_t CreateScanReports = True16;
  int16_t CreateSystemReports = True16;
  std::array<uint8_t, 2> Reserved138{};
  int16_t LogUpdateActivity = False16;
  int16_t UpxDecode = True16;
  int16_t UpxUnmangler = True16;
  int16_t UpxDecryptor = True16;
  int16_t UpxDefaker = True16;
  int16_t UpxRecursiveDecrunch = True16;
  std::array<uint8_t, 2> Reserved152{};
  int16_t CustomTypesScan = 0;  // stored as 1, not -1
  // FileTypeCount and FileTypeEnabled live in FileTypeList.
  std::string CustomScanFolder;  // exactly CustomScanFolderLength bytes, blank-padded
  int16_t LiveStatisticOff = False16;
  int16_t UseUnarchiver = True16;
  int16_t SoundSplashWelcome = True16;
  std::array<uint8_t, 2> ReservedLast{};
};

inline constexpr std::size_t CustomScanFolderLength = 255;

struct ScanCounters {
  int32_t FolderCount = 0;
  int32_t FileCount = 0;
  int32_t PackedCount = 0;
  int32_t ArchiveCount = 0;
  int32_t InfectionCount = 0;
  int32_t WarningCount = 0;
  double TotalMegabytes = 0;
};

// At most MaxFoundViruses names in finding order.
struct FoundVirusList {
  std::vector<std::string> names;
};
inline constexpr std::size_t MaxFoundViruses = 10;

struct VirusDialogData {
  std::string FoundVirusName;
  std::string FoundFileName;
  std::string FoundFolder;
  std::string FoundSizeText;
  std::string PackerText;
};

struct ScanFlags {
  bool ScanPanelOpen = false;
  bool DragScanMode = false;
  bool ArchiveScanActive = false;
  bool StopRequested = false;
  bool SuppressVirusDialog = false;
};

enum class FileTypeCategory : int16_t {
  Apps = 1,
  Drivers = 2,
  Office = 3,
  Packer = 4,
  Inet = 5,
  Other = 255
};

inline constexpr std::size_t FileTypeDescriptionLength = 33;
inline constexpr std::size_t FileTypeExtensionLength = 10;
inline constexpr std::size_t MaxFileTypes = 48;

struct FileTypeEntry {
  FileTypeCategory category = FileTypeCategory::Other;
  std::string description;  // FileTypeDescriptionLength bytes, blank-padded
  std::string extension;    // FileTypeExtensionLength bytes, blank-padded, no dot
  int16_t enabled = False16;
};

// FileTypeCount is entries.size().
struct FileTypeList {
  std::vector<FileTypeEntry> entries;
};

// File patterns of one scan, each walked as its own pass over every folder.
struct ScanPatternList {
  std::vector<std::string> patterns;
};
inline constexpr std::size_t MaxScanPatterns = 40;

// Root paths of the fixed drives ("/" first).
struct FixedDriveList {
  std::vector<std::string> roots;
};
inline constexpr std::size_t MaxFixedDrives = 26;

// The talking assistant's current message. Start-up gives the title, body and position their
// first values; the message procedures fill the rest, and the bubble shows it.
struct AssistantMessage {
  std::string AssistantTitle = "Welcome, stranger";
  std::string AssistantBody = "Hello.";
  uint32_t AssistantTitleColor = 0;  // 0x00BBGGRR: black or red
  int16_t AssistantAskYesNo = False16;
  int16_t AssistantAnswer = False16;
  int16_t AssistantShowPicture = False16;
};

// Where the bubble was when it was closed through its remember-position spot, in twips.
struct AssistantPosition {
  int32_t left = 7000;
  int32_t top = 1000;
};

// 0 default, 1 custom, 2 full.
enum class ScanType : int16_t { Default = 0, Custom = 1, Full = 2 };

// The engine and pattern versions shown until the engine library tells its own.
inline constexpr char DefaultEngineVersionText[] = "1.0.5";
inline constexpr char DefaultPatternVersionText[] = "1.0.0";

struct ProgramState {
  ProgramSettings settings;
  FileTypeList fileTypes;
  ScanPatternList scanPatterns;
  FixedDriveList fixedDrives;
  std::string customScanPath = "/";
  bool quarantineMoveEnabled = false;  // chosen on the configuration panel, never stored
  bool quarantineCopyEnabled = false;
  ScanCounters counters;
  FoundVirusList foundViruses;
  VirusDialogData virusDialog;
  ScanFlags flags;
  ScanType scanType = ScanType::Default;
  bool panelOptionsReady = false;
  AssistantMessage assistant;
  AssistantPosition assistantPosition;
  std::string interfaceVersionText = ProgramVersionText;
  std::string engineVersionText = DefaultEngineVersionText;
  std::string patternVersionText = DefaultPatternVersionText;
  // The engine loaded no signature (an empty pattern file, or one that failed to load): a scan
  // then cannot find anything, and says so.
  bool noSignatures = false;
};

// The one instance of the process.
ProgramState& State();

// Zeroes every counter and empties the found-virus list (each scan command does this).
void ResetScanCounters();

// Appends a name to the found-virus list while it holds fewer than ten.
void AddFoundVirus(const std::string& virusName);

// The six file names whose infections the folder and archive scans do not report (compared in
// upper case).
inline constexpr std::array<std::string_view, 6> IgnoredFileNames = {
    "IMSCAN.DLL", "PAV.SIG", "AVE32.EXE", "AVEWIN32.DLL", "AVREP.DLL", "AVGUARD.VXD"};
bool IsIgnoredFileName(std::string_view fileName);

}  // namespace kestrelon

#endif
