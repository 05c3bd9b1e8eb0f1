// The settings store: built-in defaults, and the KESTRELON.CFG record in the program folder.
#ifndef KESTRELON_APP_CORE_SETTINGS_STORE_H
#define KESTRELON_APP_CORE_SETTINGS_STORE_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "program_state.h"

namespace kestrelon {

// The record is 421 + 2N bytes for N file types: 483 with the 31 built-in ones.
inline constexpr std::size_t SettingsFixedBytes = 421;
inline constexpr std::size_t SettingsFileTypeFlagsOffset = 158;
inline constexpr std::size_t SettingsFileTypeCountOffset = 156;

// Every field to its default, the file-type list rebuilt from the built-in table, ScanType 0,
// the found-virus list empty, SuppressVirusDialog and PanelOptionsReady cleared.
void DefaultSettings();

// Reads KESTRELON.CFG when it exists. A file that is short or unreadable leaves the fields it
// does not hold at their present values. Sets CustomScanPath from a stored absolute folder.
void LoadSettings();

// Collects the configuration panel's file-type tree (when one is registered), then writes
// KESTRELON.CFG through a temporary file that replaces it in one step. Returns false when the
// file could not be written completely; the old file is then as it was.
[[nodiscard]] bool SaveSettings();

// The configuration panel's CollectFileTypeTree, run first by SaveSettings.
void SetFileTypeTreeCollector(std::function<void()> collector);

// Stores a custom folder in the record. A folder longer than the stored field is refused
// (returns false, the record unchanged) instead of being cut.
[[nodiscard]] bool SetCustomScanFolder(const std::string& folder);

// The record's bytes, and their reading: the parsing half of LoadSettings, which every
// settings file goes through. Decoding reads the fields in record order and stops at the first
// one the bytes do not hold completely.
std::vector<uint8_t> EncodeSettings(const ProgramSettings& settings, const FileTypeList& types);
void DecodeSettings(std::span<const uint8_t> bytes, ProgramSettings& settings, FileTypeList& types);

// CustomScanPath from a stored folder: the folder without its blanks when it is an absolute
// path, otherwise `current`.
std::string CustomScanPathFrom(const std::string& storedFolder, const std::string& current);

}  // namespace kestrelon

#endif
