// The menu "Hilfe" of the real program: "Über Oxel3 PC Monitor" names the
// version, the licence, and the places the operator needs on a strange PC:
// the settings store, the configuration files and the recordings.

#include "program.h"
#include "support/ownhome.h"

#include <QApplication>
#include <QMenuBar>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

using namespace oxel;

namespace {
QString s_home;
}

class TestAboutBox : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aboutNamesVersionLicenceAndPlaces()
    {
        Program program;
        QMenu *help = nullptr;
        for (QAction *entry : program.setupWindow().menuBar()->actions()) {
            if (entry->text() == QLatin1String("&Hilfe"))
                help = entry->menu();
        }
        QVERIFY(help);
        // The last menu of the bar, as desktops place it.
        QCOMPARE(program.setupWindow().menuBar()->actions().constLast()->menu(), help);
        QCOMPARE(help->actions().size(), 1);
        QAction *about = help->actions().constFirst();
        QCOMPARE(about->text(), QStringLiteral("Über Oxel3 PC Monitor"));

        QString title;
        QString text;
        QTimer::singleShot(0, [&] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                title = box->windowTitle();
                text = box->text();
                box->close();
            }
        });
        about->trigger();
        QCOMPARE(title, QStringLiteral("Über Oxel3 PC Monitor"));
        const QString folder = s_home + QStringLiteral("/Documents/Oxel-PCDC");
        for (const QString &shown :
             {QStringLiteral("Oxel3 PC Monitor " OXEL_VERSION), QStringLiteral("Alle Rechte vorbehalten"),
              s_home + QStringLiteral("/.config/OxelPCD/OxelPCD.conf"), folder,
              folder + QStringLiteral("/Aufzeichnungen")})
            QVERIFY2(text.contains(shown), qPrintable(shown + QStringLiteral(" not in: ") + text));
    }
};

int main(int argc, char *argv[])
{
    return oxel::testing::runInOwnHome<TestAboutBox>(argc, argv, s_home);
}

#include "tst_aboutbox.moc"
