#pragma once
// What screen readers see of the gallery's tile area: a list whose items are the tiles, each
// named after its file and described by its state (loading, shown, no thumbnail; busy while
// loading), with the keyboard's current tile as the focused and selected item and a press action
// that previews it, and after the tiles the area's scroll bar with its value. Main thread.
//
// Qt 6.4 has no selection interface for accessible lists (QAccessibleSelectionInterface and the
// bridge's Selection interface came with Qt 6.5): the selected tile is told by its `selected`
// state and a state change whenever the current tile moves.

#include <cstddef>
#include <optional>

#include <QString>

namespace tandrel {

class GalleryTileView;

// The descriptions of a tile's state, as a screen reader reads them.
inline constexpr const char* TILE_LOADING_TEXT = "読み込み中";
inline constexpr const char* TILE_SHOWN_TEXT = "表示中";
inline constexpr const char* TILE_MISSING_TEXT = "サムネイルなし";

// Installs the interface factory for tile areas once per process; later calls do nothing.
void install_gallery_accessibility();

// Tells screen readers that `tile` finished loading (its description and busy state changed).
// Only for a tile in view or the current one: one that comes into view later is read as it is
// then, and a large gallery does not send an event per tile. Nothing while none listens.
void announce_tile_loaded(GalleryTileView* view, std::size_t tile);

// Tells screen readers that the selected (current) tile moved from `before` to the view's
// current tile. Nothing while none listens.
void announce_current_tile_moved(GalleryTileView* view, std::optional<std::size_t> before);

}  // namespace tandrel
