#pragma once
// The application's own icon (the PNG sizes of data/icons, built in). Main thread.

#include <QIcon>

namespace tandrel {

QIcon application_icon();

}  // namespace tandrel
