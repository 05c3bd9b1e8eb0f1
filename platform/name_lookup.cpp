/*
 * Lists the entries of a folder whose names match a given name with ASCII letters compared
 * regardless of case, returning their paths sorted by entry name so the result does not depend on
 * iteration order.
 */
#include "name_lookup.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "file_name.h"

namespace kestrelon {

bool NamesAlike(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return AsciiUpper(x) == AsciiUpper(y);
         });
}

std::vector<std::string> EntriesNamedAlike(const std::string& folder, std::string_view name) {
  std::vector<std::pair<std::string, std::string>> found;  // name, path
  std::error_code error;
  // An error opening or reading the folder ends the loop, returning whatever matched before it.
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    std::string entry = it->path().filename().string();
    if (NamesAlike(entry, name)) found.emplace_back(std::move(entry), it->path().string());
  }
  std::sort(found.begin(), found.end());
  std::vector<std::string> paths;
  for (auto& [entry, path] : found) paths.push_back(std::move(path));
  return paths;
}

}  // namespace kestrelon
