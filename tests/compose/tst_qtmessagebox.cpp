#include "platform/gui/qtmessagebox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace oxel;

// The real box, answered as the operator would: its text, OK alone, no icon
// and no title of its own, so the window system shows the application's name.
class TestQtMessageBox : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void showsTextWithOkAloneAndNoTitle();
};

void TestQtMessageBox::showsTextWithOkAloneAndNoTitle()
{
    QString text;
    QString title;
    QMessageBox::StandardButtons buttons;
    QMessageBox::Icon icon = QMessageBox::Critical;
    bool answered = false;
    QTimer::singleShot(0, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QVERIFY(box);
        text = box->text();
        title = box->windowTitle();
        buttons = box->standardButtons();
        icon = box->icon();
        answered = true;
        box->button(QMessageBox::Ok)->click();
    });

    QtMessageBox messageBox;
    messageBox.showMessage(QStringLiteral("Sie haben keinen Com-Anschluß gewählt!"));

    QVERIFY(answered);
    QCOMPARE(text, QStringLiteral("Sie haben keinen Com-Anschluß gewählt!"));
    QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(icon, QMessageBox::NoIcon);
    QVERIFY(title.isEmpty());
}

QTEST_MAIN(TestQtMessageBox)
#include "tst_qtmessagebox.moc"
