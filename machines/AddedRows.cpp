// The game adds no rows to the catalogue; a test build links its own addedCatalogueRows instead of
// this file (machines/synthetic/).
#include "machines/Catalogue.h"

namespace vel {

std::span<const CatalogueEntry> addedCatalogueRows() { return {}; }

}  // namespace vel
