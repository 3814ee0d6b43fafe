/*
 * Sets the default locale, then loads Qt's catalogues one by one; a single one that loads is
 * enough for true.
 */
#include "platform/core/germantranslations.h"

#include "platform/seams/logging.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace oxel {

bool installGermanTranslations(QCoreApplication &app)
{
    const QLocale german(QLocale::German, QLocale::Germany);
    QLocale::setDefault(german);

    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    bool any = false;
    // qtbase holds the widgets' texts; the serial port module has its own.
    for (const char *module : {"qtbase", "qtserialport"}) {
        // installTranslator does not take ownership; app as the parent keeps the translator alive
        // and deletes it at the end.
        auto *translator = new QTranslator(&app);
        // Looks in folder for names such as qtbase_de.
        if (translator->load(german, QString::fromLatin1(module), QStringLiteral("_"), folder)) {
            QCoreApplication::installTranslator(translator);
            any = true;
        } else {
            qCWarning(lcStart) << "no German translation" << module << "in" << folder;
            delete translator;
        }
    }
    return any;
}

} // namespace oxel
