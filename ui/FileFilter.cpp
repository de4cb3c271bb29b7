// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/FileFilter.h"

#include <QStringList>

#include "ui/QtText.h"

namespace velmoor::ui {

namespace {

QString qtPatterns(const QString& patterns) {
  QStringList out;
  for (const QString& pattern : patterns.split(u';', Qt::SkipEmptyParts)) {
    const QString trimmed = pattern.trimmed();
    // On Linux "*.*" would hide every name without a dot.
    out << (trimmed == QStringLiteral("*.*") ? QStringLiteral("*") : trimmed);
  }
  out.removeAll(QString());
  return out.isEmpty() ? QStringLiteral("*") : out.join(u' ');
}

// "Jpeg (*.jpg)" -> "Jpeg": Qt reads the patterns from the last parenthesis.
QString withoutPatterns(QString description) {
  description = description.trimmed();
  if (description.endsWith(u')')) {
    const qsizetype open = description.lastIndexOf(u'(');
    if (open >= 0) description.truncate(open);
  }
  return description.trimmed();
}

}  // namespace

QString toQtFilter(std::string_view filter) {
  const QStringList parts =
      fromView(filter).split(u'|');
  QStringList entries;
  // The list ends in "||", which leaves empty parts behind the last pair.
  for (qsizetype i = 0; i + 1 < parts.size() && !parts[i].isEmpty(); i += 2)
    entries << withoutPatterns(parts[i]) + QStringLiteral(" (") + qtPatterns(parts[i + 1]) + u')';
  return entries.join(QStringLiteral(";;"));
}

}  // namespace velmoor::ui
