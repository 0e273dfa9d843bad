#pragma once
// What screen readers see of the gallery's tile area: a list whose items are the tiles, each
// named after its file and described by its state (loading, shown, no thumbnail), with the
// keyboard's current tile as the focused item and a press action that previews it. Main thread.

#include <QString>

namespace tandrel {

class GalleryTileView;

// The descriptions of a tile's state, as a screen reader reads them.
inline constexpr const char* TILE_LOADING_TEXT = "読み込み中";
inline constexpr const char* TILE_SHOWN_TEXT = "表示中";
inline constexpr const char* TILE_MISSING_TEXT = "サムネイルなし";

// Installs the interface factory for tile areas once per process; later calls do nothing.
void install_gallery_accessibility();

}  // namespace tandrel
