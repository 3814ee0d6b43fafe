// The real program on a real X server, in a temporary home: what the
// operator sets in the setup window is back after closing it and starting
// again.

#include "program.h"
#include "support/ownhome.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace oxel;

namespace {

QString s_home;

template <typename T> T *child(Program &program, const char *name)
{
    return program.setupWindow().findChild<T *>(QString::fromLatin1(name));
}

// Answers the next file dialog with `path`, from inside its modal loop.
void answerDialogWith(const QString &path)
{
    QTimer::singleShot(0, [path] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog) { // something else came up: close it rather than hang
            if (QWidget *other = QApplication::activeModalWidget())
                other->close();
            return;
        }
        dialog->selectFile(path);
        static_cast<QDialog *>(dialog)->accept();
    });
}

QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestProgramSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(QDir().mkpath(QDir(s_home).filePath(QStringLiteral("Documents")))); }

    // First, while no window has been closed: closing the setup window ends
    // the program's event loop, and after it no modal dialog would run.
    void saveAndLoadThroughTheButtons()
    {
        Program program;
        program.show();
        QVERIFY(QTest::qWaitForWindowExposed(&program.setupWindow()));
        const QString store = QDir(s_home).filePath(QStringLiteral(".config/OxelPCD/OxelPCD.conf"));
        const QByteArray storeBefore = contents(store);
        const QString file = QDir(s_home).filePath(QStringLiteral("Documents/Oxel-PCDC/race.cfg"));

        QTest::mouseClick(child<QRadioButton>(program, "Option1_4"), Qt::LeftButton);
        child<QSlider>(program, "Sli5_2")->setValue(99);
        answerDialogWith(file);
        QTest::mouseClick(child<QPushButton>(program, "Command8"), Qt::LeftButton);
        QVERIFY(contents(file).startsWith("[Data01]"));
        QCOMPARE(contents(file).count("\r\n"), 16);
        QCOMPARE(contents(store), storeBefore); // saving leaves the settings store alone

        QTest::mouseClick(child<QRadioButton>(program, "Option1_1"), Qt::LeftButton);
        child<QSlider>(program, "Sli5_2")->setValue(3);
        answerDialogWith(file);
        QTest::mouseClick(child<QPushButton>(program, "Command7"), Qt::LeftButton);
        QCOMPARE(program.session().colours.value(ColourGroup::Screen, 2), 99);
        QTRY_COMPARE(child<QSlider>(program, "Sli5_2")->value(), 99);
        QTRY_VERIFY(child<QRadioButton>(program, "Option1_4")->isChecked());
        QTRY_VERIFY(child<QLineEdit>(program, "Text1_3")->isVisible());
        QCOMPARE(child<QLineEdit>(program, "Text1_0")->text(), program.session().layouts.captionTexts()[9]);
    }

    void setupSurvivesARestart()
    {
        const QString documents = QDir(s_home).filePath(QStringLiteral("Documents"));
        {
            Program program;
            program.show();
            QVERIFY(QTest::qWaitForWindowExposed(&program.setupWindow()));

            auto *red = child<QSlider>(program, "Sli1_0");
            QVERIFY(red);
            QCOMPARE(red->value(), 255); // a first start: the factory colours
            red->setFocus();
            QTest::keyClick(red, Qt::Key_Home);  // the operator pulls red to 0 ...
            QTest::keyClick(red, Qt::Key_Right); // ... and one step up
            QCOMPARE(program.session().colours.value(ColourGroup::DigitsFore, 0), 1);

            auto *option = child<QRadioButton>(program, "Option1_3");
            QVERIFY(option);
            QTest::mouseClick(option, Qt::LeftButton);
            QCOMPARE(program.session().layouts.layoutIndex(), 3);

            auto *box = child<QLineEdit>(program, "Text1_1");
            QVERIFY(box);
            QTRY_VERIFY(box->isVisible());
            box->setFocus();
            box->selectAll();
            QTest::keyClicks(box, QStringLiteral(" Bahn "));
            // keyClicks knows ASCII only; an umlaut comes as the key's text.
            QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QStringLiteral("ä"), Qt::NoModifier);
            QTest::keyClick(box, Qt::Key_Space);
            QCOMPARE(program.session().layouts.captionTexts()[7], QStringLiteral(" Bahn ä "));

            program.setupWindow().close();
        }
        QVERIFY(QFileInfo(QDir(documents).filePath(QStringLiteral("Oxel-PCDC"))).isDir());
        QSettings stored(QDir(s_home).filePath(QStringLiteral(".config/OxelPCD/OxelPCD.conf")),
                         QSettings::IniFormat);
        QCOMPARE(stored.value(QStringLiteral("Settings/data01")).toString(), QStringLiteral("001255000"));
        QCOMPARE(stored.value(QStringLiteral("Settings/data20")).toString(), QStringLiteral("003"));

        Program again;
        again.show();
        QVERIFY(QTest::qWaitForWindowExposed(&again.setupWindow()));
        QCOMPARE(again.session().colours.value(ColourGroup::DigitsFore, 0), 1);
        QCOMPARE(again.session().board[cellId(0)].foreColor, (Rgb{1, 255, 0}));
        QTRY_COMPARE(child<QSlider>(again, "Sli1_0")->value(), 1);
        QVERIFY(child<QRadioButton>(again, "Option1_3")->isChecked());
        QCOMPARE(child<QLineEdit>(again, "Text1_1")->text(), QStringLiteral(" Bahn ä "));
        QCOMPARE(again.session().link.portIndex(), 0);
    }

    // A store that cannot be written is said above "Fullscreen", in the
    // window, until a save succeeds: here a directory where the file should
    // be, which the operator then removes.
    void storeThatCannotBeWrittenIsSaidUntilASaveSucceeds()
    {
        const QString store = QDir(s_home).filePath(QStringLiteral(".config/OxelPCD/OxelPCD.conf"));
        QVERIFY(QFile::remove(store));
        QVERIFY(QDir().mkpath(store));
        Program program;
        program.show();
        QVERIFY(QTest::qWaitForWindowExposed(&program.setupWindow()));
        auto *notice = child<QLabel>(program, "noticeLine");
        QVERIFY(notice);
        QVERIFY(notice->isVisible());
        QVERIFY2(notice->text().contains(store), qPrintable(notice->text()));
        auto *fullscreen = child<QPushButton>(program, "Command2");
        QVERIFY(notice->geometry().bottom() < fullscreen->geometry().top());
        QCOMPARE(notice->parentWidget(), fullscreen->parentWidget());

        child<QSlider>(program, "Sli1_1")->setValue(17); // still a directory: said again
        QTest::qWait(2500);
        QVERIFY(notice->isVisible());
        QVERIFY(QFileInfo(store).isDir());

        QVERIFY(QDir(store).removeRecursively());
        child<QSlider>(program, "Sli1_1")->setValue(18);
        QTRY_VERIFY_WITH_TIMEOUT(!notice->isVisible(), 5000);
        QCOMPARE(QSettings(store, QSettings::IniFormat)
                     .value(QStringLiteral("Settings/data01"))
                     .toString()
                     .mid(3, 3),
                 QStringLiteral("018"));
    }
};

int main(int argc, char *argv[])
{
    return oxel::testing::runInOwnHome<TestProgramSettings>(argc, argv, s_home);
}

#include "tst_program_settings.moc"
