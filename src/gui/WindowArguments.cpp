/*
 * Handles the command line in two separate passes. The first scans the raw argv for a help or
 * version request and answers it under a short-lived core application, so it has to run before the
 * program creates its own application object. The second sorts an argument list into names and one
 * unknown option.
 */
#include "gui/WindowArguments.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTextStream>
#include <cstring>

#include "app/GlobalUnit.h"
#include "gui/Translations.h"

namespace marvo {

namespace {

enum class TInformation { None, Help, Version };

TInformation AskedInformation(int argc, char **argv) {
  // The first match wins: "--version -h" answers the version.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") == 0) break;
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return TInformation::Help;
    if (std::strcmp(argv[i], "--version") == 0) return TInformation::Version;
  }
  return TInformation::None;
}

QString HelpText() {
  return QCoreApplication::translate(
      "WindowArguments",
      "用法: marvovideoconverter [选项] [文件、文件夹或 file:// 地址...]\n"
      "\n"
      "打开 Marvo Video Converter 的窗口，并把给出的文件（文件夹中的全部文件）加入列表；\n"
      "会话中已有这个窗口时，文件交给那个窗口。\n"
      "\n"
      "选项:\n"
      "  -h, --help     显示本帮助\n"
      "      --version  显示程序的名称和版本\n"
      "  --             其后的参数都是文件名\n");
}

}  // namespace

std::optional<int> AnswerInformationOption(int argc, char **argv) {
  const TInformation asked = AskedInformation(argc, argv);
  if (asked == TInformation::None) return std::nullopt;
  // A core application is enough for the translation: no display is opened.
  QCoreApplication application(argc, argv);
  // Has to follow the application object and precede HelpText, which looks its translation up when
  // called.
  InstallTranslation(QLocale::system());
  QTextStream out(stdout);
  if (asked == TInformation::Help)
    out << HelpText();
  else
    out << QString::fromStdString(GlobalObject().AppName() + GlobalObject().AppVersion()) << "\n";  // as marvoconv
  out.flush();
  return 0;
}

TWindowArguments ParseWindowArguments(const QStringList &arguments) {
  TWindowArguments result;
  bool optionsEnded = false;
  // No element is skipped as a program name, so the caller passes the list without it.
  for (const QString &argument : arguments) {
    // Only the first "--" is dropped: "-- --a --" gives the names "--a" and "--".
    if (!optionsEnded && argument == "--") {
      optionsEnded = true;
      continue;
    }
    if (!optionsEnded && argument.startsWith("--") && result.Unknown.isEmpty()) {
      result.Unknown = argument;
      continue;
    }
    result.Names << argument;
  }
  return result;
}

}  // namespace marvo
