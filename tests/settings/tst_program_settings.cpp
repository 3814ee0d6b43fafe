// The real program on a real X server, in a temporary home: what the
// operator sets in the setup window is back after closing it and starting
// again.

#include "program.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QRadioButton>
#include <QSettings>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

using namespace oxel;

namespace {

QString s_home;

template<typename T>
T *child(Program &program, const char *name)
{
    return program.form2().findChild<T *>(QString::fromLatin1(name));
}

} // namespace

class TestProgramSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void setupSurvivesARestart()
    {
        const QString documents = QDir(s_home).filePath(QStringLiteral("Documents"));
        QVERIFY(QDir().mkpath(documents));
        {
            Program program;
            program.show();
            QVERIFY(QTest::qWaitForWindowExposed(&program.form2()));

            auto *red = child<QSlider>(program, "Sli1_0");
            QVERIFY(red);
            QCOMPARE(red->value(), 255); // a first start: the factory colours
            red->setFocus();
            QTest::keyClick(red, Qt::Key_Home); // the operator pulls red to 0 ...
            QTest::keyClick(red, Qt::Key_Right); // ... and one step up
            QCOMPARE(program.session().colours.value(1, 0), 1);

            auto *option = child<QRadioButton>(program, "Option1_3");
            QVERIFY(option);
            QTest::mouseClick(option, Qt::LeftButton);
            QCOMPARE(program.session().layouts.LayoutIndex(), 3);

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

            program.form2().close();
        }
        QVERIFY(QFileInfo(QDir(documents).filePath(QStringLiteral("Oxel-PCDC"))).isDir());
        QSettings stored(QDir(s_home).filePath(QStringLiteral(".config/OxelPCD/OxelPCD.conf")),
                         QSettings::IniFormat);
        QCOMPARE(stored.value(QStringLiteral("Settings/data01")).toString(), QStringLiteral("001255000"));
        QCOMPARE(stored.value(QStringLiteral("Settings/data20")).toString(), QStringLiteral("003"));

        Program again;
        again.show();
        QVERIFY(QTest::qWaitForWindowExposed(&again.form2()));
        QCOMPARE(again.session().colours.value(1, 0), 1);
        QCOMPARE(again.session().board[LabA(0)].foreColor, (Rgb{1, 255, 0}));
        QTRY_COMPARE(child<QSlider>(again, "Sli1_0")->value(), 1);
        QVERIFY(child<QRadioButton>(again, "Option1_3")->isChecked());
        QCOMPARE(child<QLineEdit>(again, "Text1_1")->text(), QStringLiteral(" Bahn ä "));
        QCOMPARE(again.session().link.PortIndex(), 0);
    }
};

int main(int argc, char *argv[])
{
    // The program reads and writes the user's setup and documents folder:
    // keep both away from the real ones.
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    s_home = home.path();
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toLocal8Bit());
    qunsetenv("XDG_DOCUMENTS_DIR");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("OxelPCD"));
    TestProgramSettings test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_program_settings.moc"
