#pragma once
// Japanese texts for the failures of file-system calls, as the terminal lines and boxes of the
// file operations show them: the shared table of core/system_error_text.h as a QString.
// Widget-free; any thread.

#include <QString>

namespace tandrel {

// Why a call failed with `error` (an errno value), in a few words.
QString fs_reason(int error);

}  // namespace tandrel
