// Fuzz target for the similar-picture check's fingerprint cache reader: any bytes are read or
// refused without a crash, and whatever is read writes back as exactly the same bytes. The input
// is also tried with a correct checksum appended, so that the fuzzer reaches the entries.

#include <openssl/evp.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "similar/fingerprint_cache.h"

namespace {

void check(std::string_view bytes) {
  const auto entries = tandrel::parse_fingerprint_cache(bytes, 64);
  if (!entries) return;
  if (entries->size() > 64) std::abort();
  if (tandrel::serialize_fingerprint_cache(*entries) != bytes) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  check(bytes);
  unsigned char sum[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(data, size, sum, &length, EVP_sha256(), nullptr);
  std::string sealed(bytes);
  sealed.append(reinterpret_cast<const char*>(sum), length);
  check(sealed);
  return 0;
}
