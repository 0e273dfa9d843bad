// The part of the module interface that every back-end exports alike; compiled into each module.

#include "modules/module_abi.h"

#include <cstdlib>

extern "C" {

__attribute__((visibility("default"))) int tandrel_module_abi_version(void) {
  return TANDREL_MODULE_ABI_VERSION;
}

__attribute__((visibility("default"))) void tandrel_free_image(tandrel_raw_image* image) {
  if (!image) return;
  std::free(image->pixels);
  image->pixels = nullptr;
}

}  // extern "C"
