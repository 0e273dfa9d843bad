// Fuzz target for the duplicate check's hash cache reader (the round trip of cache_round_trip.h).

#include <cstddef>
#include <cstdint>

#include "cache_round_trip.h"
#include "duplicates/hash_cache.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tandrel::fuzzing::check_cache_round_trip(data, size, tandrel::parse_hash_cache,
                                           tandrel::serialize_hash_cache);
  return 0;
}
