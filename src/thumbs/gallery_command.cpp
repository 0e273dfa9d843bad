/*
 * Defines install_gallery_command, the entry declared in its header.
 */
#include "thumbs/gallery_command.h"

namespace tandrel {

void install_gallery_command() {}

}  // namespace tandrel
