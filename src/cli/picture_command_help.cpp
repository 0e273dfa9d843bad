// The help texts of the sub-commands that run in the picture helper (picture_main.cpp). They
// live apart from the commands so that tandrel-cli answers `--help` without the helper and
// without linking what the commands draw with.

#include "cli/commands.h"

namespace tandrel::cli {

const char* const THUMB_HELP =
    "usage: tandrel-cli thumb PATH EDGE OUT.png\n"
    "\n"
    "サムネイルエンジンが EDGE x EDGE の枠に作る PATH のサムネイルを PNG で OUT.png に\n"
    "書きます (画像・PDF・動画・Office 文書、その他はシステムのサムネイル)。\n"
    "エンジンの端末行は標準エラーに出ます。\n"
    "\n"
    "  EDGE                 枠の一辺 (ピクセル、1〜100000)\n"
    "  --help, -h           この説明を表示します\n"
    "\n"
    "終了コード: 0 書き込み完了、1 サムネイルなしまたは書き込み失敗、2 使い方の誤り。\n";

const char* const EXCEL_HELP =
    "usage: tandrel-cli excel [--thumbnails] (--list FILE | PATH...) OUT.xlsx\n"
    "\n"
    "「📊 EXCEL」と同じブック (シート Asset List) を、与えたファイルを行として与えた順に\n"
    "OUT.xlsx へ書きます。進行状況は標準エラーに出ます。\n"
    "\n"
    "  --thumbnails         各行にサムネイル画像を入れます\n"
    "  --list FILE          PATH の代わりに FILE のパス (1 行 1 件) を使います\n"
    "  --                   以降の引数はすべてパスとして扱います\n"
    "  --help, -h           この説明を表示します\n";

const char* const MAP_HELP =
    "usage: tandrel-cli map [--scale S] (--list FILE | PATH...) OUT.png\n"
    "\n"
    "フォルダマップの「📸 画像として保存」と同じ画像を、与えたファイルのフォルダの木として\n"
    "OUT.png へ書きます。\n"
    "\n"
    "  --scale S            拡大率 (0 より大きく 10 以下、既定 1)\n"
    "  --list FILE          PATH の代わりに FILE のパス (1 行 1 件) を使います\n"
    "  --                   以降の引数はすべてパスとして扱います\n"
    "  --help, -h           この説明を表示します\n";

}  // namespace tandrel::cli
