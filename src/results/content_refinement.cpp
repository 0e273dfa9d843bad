#include "results/content_refinement.h"

namespace tandrel {

void install_content_refinement_commands() {}

}  // namespace tandrel
