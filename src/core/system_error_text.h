#pragma once
// The one table of Japanese reasons for failed system calls (errno values), shared by the
// walker's notices, the search lines and the file operations. Contextual texts (a failed save,
// a failed move to the trash) are made elsewhere; this gives the plain reason. Any thread.

#include <string>

namespace tandrel {

// Why a call failed with `error`, in a few Japanese words (UTF-8). An errno without a text of its
// own still gets a Japanese sentence, with its number for a bug report.
std::string system_error_text(int error);

}  // namespace tandrel
