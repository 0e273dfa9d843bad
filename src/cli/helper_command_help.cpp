// The help texts of the sub-commands that run in the Qt helper (qt_helper_main.cpp). They live
// apart from the commands so that tandrel-cli answers `--help` without the helper and without
// linking what the commands are built on.

#include "cli/commands.h"

namespace tandrel::cli {

// Printed whole for `tandrel-cli thumb --help` by tandrel-cli itself, which links none of the
// thumbnail code. The usage line must stay first, because the overview shows each help text only
// up to its first newline.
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

// Also the usage text of run_excel_command, which prints it after each argument error; the options
// listed here are the ones its parser accepts (--thumbnails, --list, --).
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

// run_map_command writes this whole text to standard error after a usage error. The scale range
// stated here is the one parse_scale enforces with MAX_SCALE.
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

// Shared with run_list_command, which accepts `-0` at most once and exactly one non-empty FILE;
// the exit codes listed match its returns of 0 and 2.
const char* const LIST_HELP =
    "usage: tandrel-cli list FILE [-0]\n"
    "\n"
    "リストファイル FILE を LOAD TXT と同じように読み、ヒット 1 件につき情報レコード\n"
    "(ctime,mtime,サイズ MB,パス) を標準出力に出します。\n"
    "\n"
    "  -0                   レコードを改行ではなく NUL で区切ります\n"
    "  --help, -h           この説明を表示します\n"
    "\n"
    "終了コード: 0 成功、2 使い方の誤りまたは読み込み失敗。\n";

// Shown by tandrel-cli for `undo --help`; the command itself runs in the Qt helper.
const char* const UNDO_HELP =
    "usage: tandrel-cli undo [--list | ID]\n"
    "\n"
    "ファイル操作 (コピー・移動・リネーム・ゴミ箱) を元に戻します。ID を省くと、元に戻せる\n"
    "操作のうち最も新しいものを戻します。経過は標準エラー出力に出します。\n"
    "上書きはせず、操作の後に変更されたファイルや、元の場所がふさがっている操作はスキップします。\n"
    "\n"
    "  --list               記録された操作を新しい順に一覧します (ID・日時・種類・件数・状態)\n"
    "  --help, -h           この説明を表示します\n"
    "\n"
    "終了コード: 0 すべて元に戻した、1 スキップした操作がある (または戻せる操作がない)、\n"
    "2 使い方の誤り。\n";

// main lists dupes last in its sub-command table, so this usage line comes last in the overview
// and the usage list. The adjacent literals join into one constant, and each line carries its own
// newline.
const char* const DUPES_HELP =
    "usage: tandrel-cli dupes [--empty | --similar[=LEVEL]] (--list FILE | PATH...) [-0]\n"
    "\n"
    "与えたファイルと、フォルダの下のファイル (シンボリックリンクはたどりません) から、\n"
    "内容がまったく同じファイルのグループを探し、無駄になっている容量の大きい順に出します。\n"
    "同じ大きさのファイルだけを先頭と末尾で絞り込み、最後は全体の SHA-256 で同一と確かめます。\n"
    "ハードリンク (同じ実体) は同じグループに並びますが、それだけではグループになりません。\n"
    "1 行に 1 パス、グループの間に空行を入れます。読めないファイルや読み取り中に変わった\n"
    "ファイルはグループから外し、標準エラーに理由を出します。\n"
    "ハッシュは $XDG_CACHE_HOME/tandrel/ に残し、変わっていないファイルは 2 回目から読みません。\n"
    "\n"
    "  --list FILE          PATH の代わりに FILE のパス (1 行 1 件) を使います\n"
    "  --empty              空のファイルもグループにします\n"
    "  --similar[=LEVEL]    内容が同一のファイルではなく、見た目の似た画像をグループにします\n"
    "                       (拡大縮小・再圧縮・形式の変換・少しの切り抜き・明るさ・透かし・\n"
    "                       左右反転)。\n"
    "                       LEVEL は似ている度合い: ほぼ同一 (same)、よく似ている (close)、\n"
    "                       似ている (similar、既定)、ゆるい (loose)。\n"
    "                       A が B に、B が C に似ていれば、A と C が似ていなくても\n"
    "                       同じグループになります (グループは連鎖します)。\n"
    "                       ファイルの多いグループから順に出します。\n"
    "                       読めない画像は標準エラーに出します。\n"
    "                       画像の指紋も $XDG_CACHE_HOME/tandrel/ に残します。\n"
    "  -0                   パスを改行ではなく NUL で区切り、\n"
    "                       グループの間に NUL をもう 1 つ入れます\n"
    "  --                   以降の引数はすべてパスとして扱います\n"
    "  --help, -h           この説明を表示します\n"
    "\n"
    "終了コード: 0 完了 (グループがなくても)、2 使い方の誤りまたは読み込み失敗。\n";

}  // namespace tandrel::cli
