#include "ui/FileFilter.h"

#include <QStringList>

namespace velmoor::ui {

QString toQtFilter(std::string_view filter) {
  const QStringList parts =
      QString::fromUtf8(filter.data(), static_cast<qsizetype>(filter.size())).split(u'|');
  QStringList entries;
  // The list ends in "||", which leaves empty parts behind the last pair.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    const QString& description = parts[i];
    if (description.isEmpty()) break;
    QString pattern = parts[i + 1];
    pattern.replace(u';', u' ');
    if (pattern.trimmed().isEmpty()) pattern = QStringLiteral("*");
    entries << description.trimmed() + QStringLiteral(" (") + pattern.trimmed() + u')';
  }
  return entries.join(QStringLiteral(";;"));
}

}  // namespace velmoor::ui
