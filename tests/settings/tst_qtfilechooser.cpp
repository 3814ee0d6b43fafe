// The file chooser's Qt dialog: what the operator is shown, and what a
// confirm or a cancel hands back. The dialog is answered from inside its own
// modal loop, as the operator would. Run under the C locale: the dialog's
// dates and sizes are German all the same.

#include "platform/gui/qtfilechooser.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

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
        f.write(QByteArray(1536, 'x'));
        QVERIFY(f.flush());
        const QDateTime modified(QDate(2026, 12, 21), QTime(10, 15));
        QVERIFY(f.setFileTime(modified, QFileDevice::FileModificationTime));
        f.close();

        FileChooser::Request request;
        request.form = save ? FileChooser::Form::Save : FileChooser::Form::Open;
        request.title = QStringLiteral("Bestehende Konfigurationsdatei auswählen");
        request.startFolder = dir.path();
        request.proposedName = existing;
        request.filterDescription = QStringLiteral("Kongifurationdateien (*.cfg)");
        request.filterPattern = QStringLiteral("*.cfg");
        request.existingOnly = !save;

        // What the dialog showed is noted and the dialog always answered, so
        // a wrong value fails the test instead of leaving the dialog open.
        struct Shown
        {
            bool seen = false;
            QString title;
            QFileDialog::AcceptMode acceptMode = QFileDialog::AcceptOpen;
            QFileDialog::FileMode fileMode = QFileDialog::AnyFile;
            QStringList nameFilters;
            QString defaultSuffix;
            bool confirmsOverwrite = false;
            QString directory;
            QString selected;
            QString modified;
            QString size;
        } shown;
        QTimer::singleShot(0, this, [&] {
            auto *d = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!d)
                return;
            shown.seen = true;
            shown.title = d->windowTitle();
            shown.acceptMode = d->acceptMode();
            shown.fileMode = d->fileMode();
            shown.nameFilters = d->nameFilters();
            shown.defaultSuffix = d->defaultSuffix();
            shown.confirmsOverwrite = !d->testOption(QFileDialog::DontConfirmOverwrite);
            shown.directory = QDir(d->directory()).canonicalPath();
            shown.selected = d->selectedFiles().value(0);
            // The detail view's row of the file, once the folder is read.
            auto *view = d->findChild<QAbstractItemView *>(QStringLiteral("treeView"));
            if (view) {
                QModelIndex row;
                (void)QTest::qWaitFor([&] {
                    const QModelIndexList found =
                        view->model()->match(view->model()->index(0, 0, view->rootIndex()), Qt::DisplayRole,
                                             QStringLiteral("Default.cfg"), 1, Qt::MatchExactly);
                    row = found.value(0);
                    return row.isValid();
                });
                shown.size = row.siblingAtColumn(1).data().toString();
                shown.modified = row.siblingAtColumn(3).data().toString();
            }
            if (confirm)
                static_cast<QDialog *>(d)->accept(); // QFileDialog::accept checks the file
            else
                d->reject();
        });
        QtFileChooser chooser;
        const std::optional<QString> chosen = chooser.chooseFile(request);
        QVERIFY(shown.seen);
        QCOMPARE(shown.title, request.title);
        QCOMPARE(shown.acceptMode, save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        QCOMPARE(shown.fileMode, save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        QCOMPARE(shown.nameFilters, QStringList{QStringLiteral("Kongifurationdateien (*.cfg)")});
        QCOMPARE(shown.defaultSuffix, QString());
        QVERIFY(shown.confirmsOverwrite);
        QCOMPARE(shown.directory, QDir(dir.path()).canonicalPath());
        QCOMPARE(shown.selected, existing);
        // German under the C locale this test runs in, as all else is.
        QCOMPARE(shown.modified, QStringLiteral("21.12.26 10:15"));
        QCOMPARE(shown.size, QStringLiteral("1,50 KiB"));
        if (confirm)
            QCOMPARE(chosen.value_or(QString()), existing);
        else
            QVERIFY(!chosen);
    }

    // The detail view's size, type and date columns show their whole texts
    // ("319 Bytes", not "319...tes"), in the dialog at its size on a
    // small screen as well.
    void columnsShowWholeTexts()
    {
        QTemporaryDir dir;
        for (const auto &[name, size] :
             {std::pair{"Halle 1 Vorlauf.cfg", 319}, std::pair{"b.cfg", 1536000}}) {
            QFile f(dir.filePath(QString::fromLatin1(name)));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(size, 'x'));
        }
        FileChooser::Request request;
        request.form = FileChooser::Form::Open;
        request.title = QStringLiteral("Laden");
        request.startFolder = dir.path();
        request.filterDescription = QStringLiteral("Konfigurationsdateien (*.cfg)");
        request.filterPattern = QStringLiteral("*.cfg");
        QStringList cut;
        bool seen = false;
        QTimer::singleShot(0, this, [&] {
            auto *d = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!d)
                return;
            seen = true;
            d->resize(820, d->height());
            auto *view = d->findChild<QTreeView *>(QStringLiteral("treeView"));
            if (view) {
                (void)QTest::qWaitFor([&] { return view->model()->rowCount(view->rootIndex()) == 2; });
                QTest::qWait(100); // the view lays out what it read
                // What each column's texts need, as the view measures them.
                const QAbstractItemView *items = view;
                for (int column = 1; column <= 3; ++column) {
                    const int wanted = items->sizeHintForColumn(column);
                    if (view->header()->sectionSize(column) < wanted)
                        cut << QStringLiteral("column %1: %2 of %3 pixels")
                                   .arg(column)
                                   .arg(view->header()->sectionSize(column))
                                   .arg(wanted);
                }
                // The names keep the room that is left.
                if (view->header()->sectionSize(0) < items->sizeHintForColumn(0))
                    cut << QStringLiteral("names");
            } else {
                cut << QStringLiteral("no detail view");
            }
            d->reject();
        });
        QtFileChooser chooser;
        QVERIFY(!chooser.chooseFile(request));
        QVERIFY(seen);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1String("; "))));
    }
};

QTEST_MAIN(TestQtFileChooser)
#include "tst_qtfilechooser.moc"
