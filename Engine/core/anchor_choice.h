// Which bytes of a record the matcher looks for first. Most records are found through one window
// of eight elements (all literal where it has such a run, else seven literals and one wildcard;
// the last window may reach one element past the record's end, which counts as its wildcard),
// picked by how often its grams occur in ordinary executables; a record with no such window is
// found through a masked key (masked_key_choice.h).
#ifndef KESTRELON_ENGINE_ANCHOR_CHOICE_H
#define KESTRELON_ENGINE_ANCHOR_CHOICE_H

#include <cstdint>
#include <optional>
#include <vector>

namespace kestrelon::engine {

inline constexpr uint32_t AnchorWindowLength = 8;

struct WindowAnchor {
  uint32_t offset = 0;  // elements from the record's start
  int wildcardAt = -1;  // the wildcard's place in the window, or -1
};

// The window whose grams are seen least often in all (the sum of their frequencies, a wildcard
// counted dearer than four of the commonest grams, so that a clean window wins unless all hold a
// gram as common as a run of zeros), then the lowest offset; none when every window holds two
// wildcards or more (or the record has fewer than seven elements). Its four grams at offsets 0 to
// 3 always lie within the record.
std::optional<WindowAnchor> ChooseWindowAnchor(const std::vector<uint16_t>& elements);

}  // namespace kestrelon::engine

#endif
