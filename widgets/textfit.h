#pragma once

#include <QString>

class QLineEdit;

namespace TextFit {

// Keeps a line edit at least as wide as the text it holds, so that a layout
// short of room never shows a value cut ("3839" as "39"), and never narrower
// than `room` would need: a box whose value grows keeps its room from the start.
void keepWhole(QLineEdit *edit, const QString &room = QString());

} // namespace TextFit
