// The file chooser's Qt dialog: what the operator is shown, and what a
// confirm or a cancel hands back. The dialog is answered from inside its own
// modal loop, as the operator would.

#include "platform/qtfilechooser.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace oxel;

class TestQtFileChooser : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void dialog_data()
    {
        QTest::addColumn<bool>("save");
        QTest::addColumn<bool>("confirm");
        QTest::newRow("save form, cancelled") << true << false;
        QTest::newRow("open form, confirmed") << false << true;
    }
    void dialog()
    {
        QFETCH(bool, save);
        QFETCH(bool, confirm);
        QTemporaryDir dir;
        const QString existing = dir.filePath(QStringLiteral("Default.cfg"));
        QFile f(existing);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();

        FileChooser::Request request;
        request.form = save ? FileChooser::Form::Save : FileChooser::Form::Open;
        request.title = QStringLiteral("Bestehende Konfigurationsdatei auswählen");
        request.startFolder = dir.path();
        request.proposedName = existing;
        request.filterDescription = QStringLiteral("Kongifurationdateien (*.cfg)");
        request.filterPattern = QStringLiteral("*.cfg");
        request.existingOnly = !save;

        bool seen = false;
        QTimer::singleShot(0, this, [&] {
            auto *d = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            QVERIFY(d);
            seen = true;
            QCOMPARE(d->windowTitle(), request.title);
            QCOMPARE(d->acceptMode(), save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
            QCOMPARE(d->fileMode(), save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
            QCOMPARE(d->nameFilters(), QStringList{QStringLiteral("Kongifurationdateien (*.cfg)")});
            QCOMPARE(d->defaultSuffix(), QString());
            QVERIFY(!d->testOption(QFileDialog::DontConfirmOverwrite));
            QCOMPARE(QDir(d->directory()).canonicalPath(), QDir(dir.path()).canonicalPath());
            QCOMPARE(d->selectedFiles().value(0), existing);
            if (confirm)
                static_cast<QDialog *>(d)->accept(); // QFileDialog::accept checks the file
            else
                d->reject();
        });
        QtFileChooser chooser;
        const std::optional<QString> chosen = chooser.chooseFile(request);
        QVERIFY(seen);
        if (confirm)
            QCOMPARE(chosen.value_or(QString()), existing);
        else
            QVERIFY(!chosen);
    }
};

QTEST_MAIN(TestQtFileChooser)
#include "tst_qtfilechooser.moc"
