#pragma once
// Desktop shell services: open with the default application, reveal in the file manager, move to
// the trash. Paths are byte strings; no shell ever stands between a path and a child process.
// open_with_default_application may run on any thread; reveal and trash on the main thread.

#include <string>

#include <QString>

#include "platform/freedesktop_trash.h"

namespace tandrel {

// Starts the desktop's opener for `path` (a file in its application, a folder in the file
// manager) without waiting for it. False when the opener could not be started.
bool open_with_default_application(const std::string& path);

// Shows `path` selected in its folder. On a freedesktop session this asks the file manager over
// D-Bus and, when none answers, opens the parent folder instead. False when nothing could be
// started (a later D-Bus failure falls back silently).
bool reveal_in_file_manager(const std::string& path);

// Moves one file or folder to the user's trash, acting on exactly the bytes of `path`; on failure
// `reason` (when given) receives a Japanese text that says why. `where` (when given) learns the
// item's place in the trash, where the platform tells it.
bool move_to_trash(const std::string& path, QString* reason = nullptr, TrashedItem* where = nullptr);

// `path` as one child-process argument. Always absolute, so that a relative name such as "-x"
// (which becomes "/current/dir/-x") is never read as an option. A name whose bytes do not survive
// the conversion to text (not UTF-8) is given as a file:// URI with its bytes percent-encoded.
QString path_argument(const std::string& path);


}  // namespace tandrel
