// PlaceRetrieval: which of many mapped places a picture most likely shows, before any matching.
// A vocabulary of visual words (a vocabulary tree, see VpsIndex, grown from a sample of every
// map's descriptors) turns each map into a bag of words weighted by TF-IDF (words common to
// every place count little); a picture's features become a bag the same way, and the places are
// ranked by the cosine of the two, through an inverted file from words to the places that hold
// them. Ranking costs about the same whatever the number of places: each feature descends the
// tree once, and each of its words visits only the places that hold it.
//
// Immutable once built; Rank may run on many threads.
//
//   PlaceRetrieval retrieval(service.Maps());
//   auto best = retrieval.Rank(features, 2);   // most similar first
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "arplatform/localization/vps_index.h"
#include "arplatform/localization/vps_map.h"
#include "arplatform/vision/image_features.h"

namespace arplatform::localization {

class PlaceRetrieval {
 public:
  explicit PlaceRetrieval(std::vector<std::shared_ptr<const VpsMap>> maps);

  // At most `count` places, most similar first (places sharing no word are left out).
  std::vector<std::shared_ptr<const VpsMap>> Rank(const vision::ImageFeatures& features, size_t count) const;

 private:
  struct Posting {
    uint32_t place;
    float weight;
  };

  std::vector<std::shared_ptr<const VpsMap>> _maps;
  VpsIndex _vocabulary;
  std::vector<float> _idf;                        // by word
  std::vector<std::vector<Posting>> _postings;    // by word: the places holding it, with their weights
};

}  // namespace arplatform::localization
