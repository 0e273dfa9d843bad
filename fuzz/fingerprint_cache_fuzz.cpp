// Fuzz target for the similar-picture check's fingerprint cache reader (the round trip of
// cache_round_trip.h).

#include <cstddef>
#include <cstdint>

#include "cache_round_trip.h"
#include "similar/fingerprint_cache.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tandrel::fuzzing::check_cache_round_trip(data, size, tandrel::parse_fingerprint_cache,
                                           tandrel::serialize_fingerprint_cache);
  return 0;
}
