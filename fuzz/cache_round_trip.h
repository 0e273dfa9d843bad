#pragma once
// The check both cache readers are fuzzed with: any bytes are read or refused without a crash,
// and whatever is read writes back as exactly the same bytes. Each input is also tried with a
// correct SHA-256 appended, so that the fuzzer reaches the entries behind the checksum.

#include <openssl/evp.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace tandrel::fuzzing {

// `parse(bytes, max_entries)` gives an optional list; `serialize(list)` its bytes.
template <typename Parse, typename Serialize>
void check_cache_round_trip(const std::uint8_t* data, std::size_t size, Parse parse,
                            Serialize serialize) {
  constexpr std::size_t MAX_ENTRIES = 64;
  auto check = [&](std::string_view bytes) {
    const auto entries = parse(bytes, MAX_ENTRIES);
    if (!entries) return;
    if (entries->size() > MAX_ENTRIES) std::abort();
    if (serialize(*entries) != bytes) std::abort();
  };
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  check(bytes);
  unsigned char sum[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(data, size, sum, &length, EVP_sha256(), nullptr);
  std::string sealed(bytes);
  sealed.append(reinterpret_cast<const char*>(sum), length);
  check(sealed);
}

}  // namespace tandrel::fuzzing
