#include "thumbs/preview_pane.h"

namespace tandrel {

// Placeholder until the thumbnail engine lands.
void update_preview_label(QLabel*, const std::string&, QSize) {}

}  // namespace tandrel
