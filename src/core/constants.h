#pragma once
// Constants shared by the whole application: limits, check marks, palette and fonts.

#include <QFont>
#include <QString>

namespace tandrel {

inline constexpr int MAX_RESULT_WINDOWS = 4;
inline constexpr int GALLERY_WARNING_THRESHOLD = 100;
inline constexpr int THUMBNAIL_SIZE_EXCEL = 100;
inline constexpr const char* AUTOSAVE_FILE = "autosave_settings.json";
inline constexpr bool DEBUG_MODE = true;

inline const QString UC_UNCHECKED = QStringLiteral("\u2610");  // ☐
inline const QString UC_CHECKED = QStringLiteral("\u2611");    // ☑

inline constexpr const char* CLR_BG = "#121212";
inline constexpr const char* CLR_CARD = "#1E1E1E";
inline constexpr const char* CLR_ENTRY = "#2D2D2D";
inline constexpr const char* CLR_TEXT = "#E0E0E0";
inline constexpr const char* CLR_ACCENT = "#3D5AFE";
inline constexpr const char* CLR_SUCCESS = "#00C853";
inline constexpr const char* CLR_MAP = "#00B0FF";
inline constexpr const char* CLR_EXCL = "#FF5252";
inline constexpr const char* CLR_LINE = "#444444";
inline constexpr const char* CLR_POKE_RED = "#D32F2F";
inline constexpr const char* CLR_POKE_BTN = "#B71C1C";
inline constexpr const char* CLR_POKE_BORDER = "#000000";
inline constexpr const char* CLR_REFINE_ACTIVE = "#FF9800";
inline constexpr const char* CLR_BTN_DISABLED = "#616161";
inline constexpr const char* CLR_TERMINAL_BG = "#000000";
inline constexpr const char* CLR_TERMINAL_FG = "#00FF00";
inline constexpr const char* CLR_OP_COPY = "#00897B";
inline constexpr const char* CLR_OP_MOVE = "#F4511E";
inline constexpr const char* CLR_OP_RENAME = "#8E24AA";
inline constexpr const char* CLR_DUPLICATES = "#FFC400";
inline constexpr const char* CLR_WHITE = "#FFFFFF";
inline constexpr const char* CLR_GRAY = "#BEBEBE";
inline constexpr const char* CLR_BLACK = "#000000";

// Families with their Linux fallbacks: Hiragino Sans -> Noto Sans CJK JP, SF Pro Display and
// Arial -> the system sans, emoji through Noto Color Emoji.
QFont make_font(const QString& family, int point_size, bool bold = false);
QFont FONT_MAIN();
QFont FONT_BOLD();
QFont FONT_TITLE();
QFont FONT_TERMINAL();

}  // namespace tandrel
