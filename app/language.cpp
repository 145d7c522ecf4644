#include "language.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTranslator>

namespace app {

namespace {

// Where qt_add_translations puts the compiled translation among the program's resources.
const char* const kEnglishTranslation = ":/i18n/pitchgrid_en.qm";

}  // namespace

StartOptions ReadStartOptions(const QStringList& arguments) {
  StartOptions options;
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Makes a lenticular pitch test chart in a window."));
  // Qt's own help option would offer --help-all too, for options Qt has already taken out.
  const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Shows this help."));
  parser.addOption(help);
  const QCommandLineOption language(QStringLiteral("language"),
                                    QStringLiteral("The windows' language: zh (Chinese, the default) or en (English)."),
                                    QStringLiteral("zh|en"), QStringLiteral("zh"));
  parser.addOption(language);
  options.usage = parser.helpText();

  if (!parser.parse(arguments)) {
    options.error = parser.errorText();
    return options;
  }
  if (parser.isSet(help)) {
    options.help = true;
    return options;
  }
  if (!parser.positionalArguments().isEmpty()) {
    options.error = QStringLiteral("Unexpected argument '%1': the program takes no files").arg(
        parser.positionalArguments().front());
    return options;
  }
  // Given twice, the last one counts, as for other programs' options.
  const QString code = parser.values(language).back();
  if (code == QLatin1String("en")) {
    options.language = Language::kEnglish;
  } else if (code != QLatin1String("zh")) {
    options.error = QStringLiteral("Unknown language '%1' for --language: use en (English) or zh (Chinese)").arg(code);
  }
  return options;
}

bool UseLanguage(QTranslator& translator, Language language) {
  if (language == Language::kChinese) return true;
  return translator.load(QString::fromLatin1(kEnglishTranslation)) && QCoreApplication::installTranslator(&translator);
}

}  // namespace app
