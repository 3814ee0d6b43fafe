// Qt's own texts in German whatever the system's language: the program's
// file dialog (Qt's own, as on a desktop without a native one), its buttons
// and labels, and a text box's context menu, with the German translations
// installed as the program installs them and the C locale in the environment.

#include "platform/core/germantranslations.h"
#include "platform/gui/qtfilechooser.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace oxel;

Q_DECLARE_METATYPE(oxel::FileChooser::Form)

namespace {

QString withoutMnemonic(QString text)
{
    return text.remove(QLatin1Char('&'));
}

struct DialogTexts
{
    QStringList buttons;
    QStringList labels;
};

// The texts of the next modal file dialog, read from inside its loop; the
// dialog is then cancelled, so a wrong text fails instead of hanging.
void readDialog(DialogTexts *texts)
{
    QTimer::singleShot(0, [texts] {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *dialog = qobject_cast<QFileDialog *>(modal)) {
            const auto boxes = dialog->findChildren<QDialogButtonBox *>();
            for (const QDialogButtonBox *box : boxes) {
                for (const QAbstractButton *button : box->buttons())
                    texts->buttons << withoutMnemonic(button->text());
            }
            const auto labels = dialog->findChildren<QLabel *>();
            for (const QLabel *label : labels)
                texts->labels << withoutMnemonic(label->text());
        }
        if (modal)
            modal->close();
    });
}

} // namespace

class TestGermanTexts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(installGermanTranslations(*QCoreApplication::instance())); }

    void fileDialogIsGerman_data()
    {
        QTest::addColumn<FileChooser::Form>("form");
        QTest::addColumn<QString>("acceptButton");
        QTest::newRow("Save") << FileChooser::Form::Save << "Speichern";
        QTest::newRow("Load") << FileChooser::Form::Open << "Öffnen";
    }

    void fileDialogIsGerman()
    {
        QFETCH(FileChooser::Form, form);
        QFETCH(QString, acceptButton);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());

        QtFileChooser chooser(nullptr);
        FileChooser::Request request;
        request.form = form;
        request.title = QStringLiteral("Konfigurationsdatei auswählen");
        request.startFolder = folder.path();
        request.filterDescription = QStringLiteral("Kongifurationdateien (*.cfg)");
        request.filterPattern = QStringLiteral("*.cfg");
        request.existingOnly = form == FileChooser::Form::Open;
        DialogTexts texts;
        readDialog(&texts);
        QVERIFY(!chooser.chooseFile(request).has_value());

        QVERIFY2(texts.buttons.contains(acceptButton), qPrintable(texts.buttons.join(QLatin1Char('|'))));
        QVERIFY2(texts.buttons.contains(QStringLiteral("Abbrechen")),
                 qPrintable(texts.buttons.join(QLatin1Char('|'))));
        QVERIFY2(texts.labels.contains(QStringLiteral("Dateiname:")),
                 qPrintable(texts.labels.join(QLatin1Char('|'))));
        QVERIFY2(texts.labels.contains(QStringLiteral("Dateien des Typs:")),
                 qPrintable(texts.labels.join(QLatin1Char('|'))));
    }

    void contextMenuIsGerman()
    {
        QLineEdit box;
        box.setText(QStringLiteral("Bahn 1"));
        const std::unique_ptr<QMenu> menu(box.createStandardContextMenu());
        QStringList entries;
        for (const QAction *action : menu->actions())
            entries << withoutMnemonic(action->text()).section(QLatin1Char('\t'), 0, 0);
        for (const char *entry : {"Rückgängig", "Ausschneiden", "Kopieren", "Einfügen", "Alles auswählen"})
            QVERIFY2(entries.contains(QString::fromUtf8(entry)), qPrintable(entries.join(QLatin1Char('|'))));
    }
};

int main(int argc, char *argv[])
{
    // German must not depend on the system's language.
    qputenv("LC_ALL", "C");
    qputenv("LANG", "C");
    qunsetenv("LANGUAGE");
    QApplication app(argc, argv);
    TestGermanTexts test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_germantexts.moc"
