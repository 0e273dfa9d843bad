#pragma once
// Readable GoogleTest failure messages for Qt texts (found by argument-dependent lookup of
// QString in the global namespace).

#include <QString>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}
