// The windows' language: Chinese, the language they are written in, unless the command line asks
// for English, which comes from the translation compiled into the program.
#pragma once

#include <QString>
#include <QStringList>

class QTranslator;

namespace app {

enum class Language { kChinese, kEnglish };

// What the command line asks for, or why it cannot be followed.
struct StartOptions {
  Language language = Language::kChinese;
  bool help = false;      // print the usage and end
  QString usage;          // the text --help prints
  QString error;          // empty when the arguments are sound
};

// Reads the program's own arguments (Qt's own options already taken out), the program's name
// first: --language en|zh (or --language=...), -h/--help. Anything else is an error.
StartOptions ReadStartOptions(const QStringList& arguments);

// Loads the translation for language into translator and installs it for the whole application;
// Chinese needs none. False when the translation cannot be loaded.
bool UseLanguage(QTranslator& translator, Language language);

}  // namespace app
