#pragma once
// The colours of the folder map, shared by the window and the image export.

namespace tandrel {

inline constexpr const char* MAP_BACKGROUND = "#0F0F0F";
inline constexpr const char* MAP_HIT_FILL = "#2C3E50";
inline constexpr const char* MAP_HIT_OUTLINE = "#00B0FF";
inline constexpr const char* MAP_FILL = "#444444";  // CLR_LINE
inline constexpr const char* MAP_OUTLINE = "#666666";
inline constexpr const char* MAP_LINE_COLOUR = "#444444";  // CLR_LINE
inline constexpr const char* MAP_LABEL_COLOUR = "#FFFFFF";

}  // namespace tandrel
