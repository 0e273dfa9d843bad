#pragma once
// The beginner's manual shown by the help button.

#include <QString>

namespace tandrel {

const QString& HELP_TEXT();

}  // namespace tandrel
