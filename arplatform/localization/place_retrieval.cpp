/*
 * Builds a TF-IDF inverted file over several maps and scores a picture against it. The constructor
 * works in a fixed order: sample descriptors, grow the vocabulary, count words per map, derive the
 * weights, fill the postings. Rank only reads those tables. A place is an index into _maps
 * throughout, and a word is a leaf number of _vocabulary. Bags on both sides have unit length,
 * which makes the sum of weight products their cosine.
 */
#include "arplatform/localization/place_retrieval.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace arplatform::localization {

namespace {

// Descriptors the vocabulary is grown from: an even sample of all maps', at most this many.
constexpr size_t kVocabularySample = 60000;

// A bag of words: word -> weight, L2-normalised.
using Bag = std::unordered_map<int, float>;

void Normalise(Bag& bag) {
  double norm = 0;
  for (const auto& [word, w] : bag) norm += static_cast<double>(w) * w;
  // A bag whose weights are all zero, as when a picture holds only words no map has, is left as it
  // is rather than divided by zero.
  if (norm <= 0) return;
  const float scale = static_cast<float>(1.0 / std::sqrt(norm));
  for (auto& [word, w] : bag) w *= scale;
}

}  // namespace

PlaceRetrieval::PlaceRetrieval(std::vector<std::shared_ptr<const VpsMap>> maps) : _maps(std::move(maps)) {
  size_t total = 0;
  for (const auto& m : _maps) total += m->size();
  // With no descriptors the vocabulary stays empty, which Rank tests before it touches the tables.
  if (total == 0) return;
  const size_t stride = std::max<size_t>(1, total / kVocabularySample);
  std::vector<uint8_t> sample;
  // Runs on across map boundaries, so maps contribute roughly in proportion to their size.
  size_t seen = 0;
  for (const auto& m : _maps)
    for (size_t i = 0; i < m->size(); ++i, ++seen)
      if (seen % stride == 0) sample.insert(sample.end(), m->Descriptor(i), m->Descriptor(i) + vision::kDescriptorBytes);
  _vocabulary = VpsIndex::Build(sample.data(), sample.size() / vision::kDescriptorBytes, VpsIndex::kDefaultBranching, 15);
  const size_t words = _vocabulary.LeafCount();

  std::vector<std::vector<uint32_t>> counts(_maps.size());
  std::vector<uint32_t> placesWithWord(words, 0);
  for (size_t p = 0; p < _maps.size(); ++p) {
    counts[p].assign(words, 0);
    for (size_t i = 0; i < _maps[p]->size(); ++i) ++counts[p][static_cast<size_t>(_vocabulary.Word(_maps[p]->Descriptor(i)))];
    for (size_t w = 0; w < words; ++w) placesWithWord[w] += counts[p][w] > 0 ? 1 : 0;
  }
  // A word in 1 of 4 places weighs log(5/1) = 1.61, one in all 4 weighs log(5/4) = 0.22. The added
  // 1 keeps that above zero, so a lone map can still be ranked.
  _idf.assign(words, 0.0f);
  for (size_t w = 0; w < words; ++w)
    if (placesWithWord[w] > 0)
      _idf[w] = static_cast<float>(std::log((1.0 + static_cast<double>(_maps.size())) / placesWithWord[w]));
  _postings.assign(words, {});
  for (size_t p = 0; p < _maps.size(); ++p) {
    Bag bag;
    const float size = static_cast<float>(std::max<size_t>(1, _maps[p]->size()));
    for (size_t w = 0; w < words; ++w)
      if (counts[p][w] > 0) bag[static_cast<int>(w)] = static_cast<float>(counts[p][w]) / size * _idf[w];
    Normalise(bag);
    for (const auto& [word, weight] : bag)
      _postings[static_cast<size_t>(word)].push_back({static_cast<uint32_t>(p), weight});
  }
}

std::vector<std::shared_ptr<const VpsMap>> PlaceRetrieval::Rank(const vision::ImageFeatures& features,
                                                                size_t count) const {
  if (_vocabulary.empty() || features.size() == 0) return {};
  Bag bag;
  const float size = static_cast<float>(features.size());
  for (size_t i = 0; i < features.size(); ++i) {
    const int word = _vocabulary.Word(features.Descriptor(i));
    bag[word] += _idf[static_cast<size_t>(word)] / size;
  }
  Normalise(bag);
  std::vector<float> score(_maps.size(), 0.0f);
  for (const auto& [word, weight] : bag)
    for (const Posting& posting : _postings[static_cast<size_t>(word)]) score[posting.place] += weight * posting.weight;
  std::vector<uint32_t> order;
  for (uint32_t p = 0; p < _maps.size(); ++p)
    if (score[p] > 0) order.push_back(p);
  // Equal scores keep the order in which the maps were given.
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return score[a] > score[b]; });
  std::vector<std::shared_ptr<const VpsMap>> out;
  for (size_t i = 0; i < order.size() && i < count; ++i) out.push_back(_maps[order[i]]);
  return out;
}

}  // namespace arplatform::localization
