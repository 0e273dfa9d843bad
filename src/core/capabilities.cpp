/*
 * One process-wide set of flags, created on the first call and shared by every caller.
 */
#include "core/capabilities.h"

namespace tandrel {

Capabilities& capabilities() {
  static Capabilities flags;
  return flags;
}

}  // namespace tandrel
