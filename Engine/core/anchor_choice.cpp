#include "anchor_choice.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "gram_frequency.h"
#include "pattern_trie.h"

namespace kestrelon::engine {
namespace {

// A window is hit as often as any of its four grams occurs, so the commonest of them all but
// decides its cost: a gram costs its frequency, not its log, and a window the sum of its grams'
// costs. A gram with a wildcard enters all 256 of its values into the bitmap: dearer than the two
// commonest literal grams.
constexpr unsigned WildcardGramCost = 2u << MaxGramLogFrequency;
constexpr unsigned NoGram = UINT_MAX / 8;
// A window with its wildcard is looked up in more tables: it costs more than any window of four
// grams the table counts as most common, so it is taken only where every clean window holds a
// gram commoner still (a run of zeros).
constexpr unsigned WildcardWindowCost = 4u << MaxGramLogFrequency;

bool IsWildcard(uint16_t element) { return element == PatternWildcard; }

// The gram of elements j..j+3 as a little-endian word, wildcards read as 0.
uint32_t GramAt(const std::vector<uint16_t>& elements, size_t j) {
  uint32_t gram = 0;
  for (unsigned i = 0; i < 4; ++i)
    if (!IsWildcard(elements[j + i]))
      gram |= static_cast<uint32_t>(elements[j + i] & 0xFF) << (8 * i);
  return gram;
}

// The gram table's scale: a gram of log frequency v makes up 2^(v - 26) of all grams.
constexpr int GramTableShareLog = 26;

// The cost of a gram the table counts only as "most common": its share of all grams as the
// chain of its byte pairs puts it, which tells a run of zeros (one gram in a few) apart from a
// gram the table just reaches its top for (one in 2,000).
unsigned SaturatedGramCost(uint32_t gram) {
  auto byte = [gram](unsigned i) { return static_cast<uint8_t>(gram >> (8 * i)); };
  unsigned rarity = ByteRarity(byte(0));
  for (unsigned i = 1; i < 4; ++i) rarity += FollowerRarity(byte(i - 1), byte(i));
  const double cost = std::exp2(GramTableShareLog - static_cast<double>(rarity) / 8);
  return std::max(1u << MaxGramLogFrequency, static_cast<unsigned>(cost));
}

unsigned GramCost(const std::vector<uint16_t>& elements, size_t j) {
  unsigned wildcards = 0;
  for (unsigned i = 0; i < 4; ++i) wildcards += IsWildcard(elements[j + i]);
  if (wildcards == 0) {
    const uint32_t gram = GramAt(elements, j);
    const unsigned log = GramLogFrequency(gram);
    return log == MaxGramLogFrequency ? SaturatedGramCost(gram) : 1u << log;
  }
  return wildcards == 1 ? WildcardGramCost : NoGram;
}

}  // namespace

std::optional<WindowAnchor> ChooseWindowAnchor(const std::vector<uint16_t>& elements) {
  const size_t n = elements.size();
  if (n < AnchorWindowLength - 1) return std::nullopt;
  std::vector<unsigned> gramCost(n - 3);
  for (size_t j = 0; j + 4 <= n; ++j) gramCost[j] = GramCost(elements, j);
  std::vector<unsigned> wildcardsBefore(n + 1, 0);
  for (size_t j = 0; j < n; ++j)
    wildcardsBefore[j + 1] = wildcardsBefore[j] + IsWildcard(elements[j]);
  std::optional<size_t> best;
  unsigned bestCost = UINT_MAX;
  // The last window may reach one element past the end, where it reads any byte.
  for (size_t k = 0; k + AnchorWindowLength - 1 <= n; ++k) {
    const size_t end = std::min(n, k + AnchorWindowLength);
    const unsigned wildcards =
        wildcardsBefore[end] - wildcardsBefore[k] + (k + AnchorWindowLength > n ? 1 : 0);
    if (wildcards > 1) continue;
    const unsigned cost = wildcards * WildcardWindowCost + gramCost[k] + gramCost[k + 1] +
                          gramCost[k + 2] + gramCost[k + 3];
    if (cost < bestCost) {
      bestCost = cost;
      best = k;
    }
  }
  if (!best) return std::nullopt;
  WindowAnchor anchor;
  anchor.offset = static_cast<uint32_t>(*best);
  for (unsigned i = 0; i < AnchorWindowLength; ++i)
    if (*best + i >= n || IsWildcard(elements[*best + i])) anchor.wildcardAt = static_cast<int>(i);
  return anchor;
}

}  // namespace kestrelon::engine
