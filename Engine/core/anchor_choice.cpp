#include "anchor_choice.h"

#include <algorithm>
#include <climits>
#include <tuple>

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

bool IsWildcard(uint16_t element) { return element == PatternWildcard; }

// The gram of elements j..j+3 as a little-endian word, wildcards read as 0.
uint32_t GramAt(const std::vector<uint16_t>& elements, size_t j) {
  uint32_t gram = 0;
  for (unsigned i = 0; i < 4; ++i)
    if (!IsWildcard(elements[j + i]))
      gram |= static_cast<uint32_t>(elements[j + i] & 0xFF) << (8 * i);
  return gram;
}

unsigned GramCost(const std::vector<uint16_t>& elements, size_t j) {
  unsigned wildcards = 0;
  for (unsigned i = 0; i < 4; ++i) wildcards += IsWildcard(elements[j + i]);
  if (wildcards == 0) return 1u << GramLogFrequency(GramAt(elements, j));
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
  std::tuple<unsigned, unsigned> bestRank{UINT_MAX, UINT_MAX};  // wildcards, cost
  // The last window may reach one element past the end, where it reads any byte.
  for (size_t k = 0; k + AnchorWindowLength - 1 <= n; ++k) {
    const size_t end = std::min(n, k + AnchorWindowLength);
    const unsigned wildcards =
        wildcardsBefore[end] - wildcardsBefore[k] + (k + AnchorWindowLength > n ? 1 : 0);
    if (wildcards > 1) continue;
    const unsigned cost = gramCost[k] + gramCost[k + 1] + gramCost[k + 2] + gramCost[k + 3];
    const std::tuple<unsigned, unsigned> rank{wildcards, cost};
    if (rank < bestRank) {
      bestRank = rank;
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
