/*
 * Keeps up to two translators installed in the application, one for Qt's own texts and one for the
 * program's. Static holders own them between calls, so each installation first takes out the old
 * pair and then loads what the new locale needs.
 */
#include "gui/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>

#include "common/Paths.h"

namespace marvo {

namespace {

std::unique_ptr<QTranslator> &ProgramTranslator() {
  static std::unique_ptr<QTranslator> translator;
  return translator;
}

std::unique_ptr<QTranslator> &QtTranslator() {
  static std::unique_ptr<QTranslator> translator;
  return translator;
}

// An empty holder passes through unchanged, so the first installation needs no special case.
void Remove(std::unique_ptr<QTranslator> &translator) {
  if (translator) QCoreApplication::removeTranslator(translator.get());
  translator.reset();
}

}  // namespace

bool IsChineseLocale(const QLocale &locale) {
  return locale.language() == QLocale::Chinese;
}

bool InstallTranslation(const QLocale &locale) {
  Remove(ProgramTranslator());
  Remove(QtTranslator());
  // Qt's own dialogs (the open dialog, the buttons of message boxes) follow when Debian's Qt
  // translations are installed; without them they stay in English.
  auto qtTexts = std::make_unique<QTranslator>();
  if (qtTexts->load(locale, "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(qtTexts.get());
    QtTranslator() = std::move(qtTexts);
  }
  // The program's holder was emptied above, so a switch from English back to Chinese shows the
  // source texts again.
  if (IsChineseLocale(locale)) return true;
  auto english = std::make_unique<QTranslator>();
  const QString folder = QString::fromStdString(DataFolder() + "translations");
  // On this failure the Qt translation installed above stays in place.
  if (!english->load("marvovideoconverter_en", folder)) return false;
  QCoreApplication::installTranslator(english.get());
  ProgramTranslator() = std::move(english);
  return true;
}

}  // namespace marvo
