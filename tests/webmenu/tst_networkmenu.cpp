// The "Netzwerk" menu over the real web output: its entries show what the
// output does, the operator's choices reach it, and a port that is taken is
// told at once. The output listens on loopback only.

#include "board/board.h"
#include "web/weboutput.h"
#include "webmenu/addressesdialog.h"
#include "webmenu/networkmenu.h"

#include <QAction>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QTcpServer>
#include <QTest>

using namespace oxel;

namespace {

struct Fixture
{
    QWidget window;
    QMenu menu{QStringLiteral("Netzwerk"), &window};
    Board board;
    WebOutput output{board, [] { return -1; }, [] { return false; }};
    NetworkMenu entries{menu, output, window};
};

} // namespace

class TestNetworkMenu : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void entriesFollowTheOutput()
    {
        Fixture f;
        QCOMPARE(f.entries.statusAction()->text(), QStringLiteral("Aus"));
        QVERIFY(!f.entries.statusAction()->isEnabled());
        QVERIFY(!f.entries.enabledAction()->isChecked());
        QCOMPARE(f.entries.portAction()->text(), QStringLiteral("Port 8080 …"));
        QVERIFY(f.entries.localAction()->isChecked());
        QVERIFY(!f.entries.networkAction()->isChecked());

        // Turned on by the operator, on a free port of this test's own.
        f.output.setPort(0);
        f.entries.enabledAction()->trigger();
        QVERIFY(f.output.isEnabled());
        QCOMPARE(f.output.state(), WebOutput::State::Running);
        const QString port = QString::number(f.output.listeningPort());
        QCOMPARE(f.entries.statusAction()->text(), QStringLiteral("Läuft auf Port ") + port);
        QCOMPARE(f.entries.portAction()->text(), QStringLiteral("Port %1 …").arg(port));

        f.entries.addressesAction()->trigger();
        AddressesDialog *dialog = f.entries.addressesDialog();
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(dialog->addresses(), QStringList{QStringLiteral("http://127.0.0.1:%1/").arg(port)});

        // Turned off elsewhere (a loaded setup): the entries and the open
        // dialog follow.
        f.output.setEnabled(false);
        QVERIFY(!f.entries.enabledAction()->isChecked());
        QCOMPARE(f.entries.statusAction()->text(), QStringLiteral("Aus"));
        QVERIFY(dialog->addresses().isEmpty());
        QVERIFY(!f.entries.failureMessage());
    }

    void takenPortIsTold()
    {
        QTcpServer other;
        QVERIFY(other.listen(QHostAddress::LocalHost, 0));
        const quint16 taken = other.serverPort();

        Fixture f;
        f.output.setPort(0);
        f.output.setEnabled(true);
        QCOMPARE(f.output.state(), WebOutput::State::Running);

        f.entries.portAction()->trigger();
        QInputDialog *ask = f.entries.portDialog();
        QVERIFY(ask && ask->isVisible());
        QCOMPARE(ask->intMinimum(), 1);
        QCOMPARE(ask->intMaximum(), 65535);
        ask->setIntValue(taken);
        ask->done(QDialog::Accepted);

        QCOMPARE(f.output.port(), taken);
        QCOMPARE(f.output.state(), WebOutput::State::Failed);
        QVERIFY2(f.output.errorText().contains(QString::number(taken)), qPrintable(f.output.errorText()));
        QMessageBox *message = f.entries.failureMessage();
        QVERIFY(message && message->isVisible());
        QCOMPARE(message->text(), f.output.errorText());
        QCOMPARE(f.entries.statusAction()->text(), f.output.errorText());
        QVERIFY(f.entries.enabledAction()->isChecked());

        // The address dialog says why it has no address.
        f.entries.addressesAction()->trigger();
        QVERIFY(f.entries.addressesDialog()->addresses().isEmpty());
        const QList<QLabel *> labels = f.entries.addressesDialog()->findChildren<QLabel *>();
        QVERIFY(std::any_of(labels.begin(), labels.end(),
                            [&](QLabel *l) { return l->text() == f.output.errorText(); }));
    }

    void failureAtStartIsTold()
    {
        QTcpServer other;
        QVERIFY(other.listen(QHostAddress::LocalHost, 0));
        // The stored setup asks for a port that is taken, before the window
        // is even shown: the message waits over it.
        Fixture f;
        f.output.setPort(other.serverPort());
        f.output.setEnabled(true);
        QCOMPARE(f.output.state(), WebOutput::State::Failed);
        QMessageBox *message = f.entries.failureMessage();
        QVERIFY(message);
        QCOMPARE(message->text(), f.output.errorText());
        QVERIFY(f.entries.enabledAction()->isChecked());
    }

    void whoMayConnect()
    {
        // Chosen while off, so that nothing listens beyond loopback here.
        Fixture f;
        f.entries.networkAction()->trigger();
        QCOMPARE(f.output.scope(), WebOutput::Scope::Network);
        QVERIFY(f.entries.networkAction()->isChecked());
        QVERIFY(!f.entries.localAction()->isChecked());
        f.entries.localAction()->trigger();
        QCOMPARE(f.output.scope(), WebOutput::Scope::Local);
        QVERIFY(f.entries.localAction()->isChecked());
        QVERIFY(!f.entries.failureMessage());
    }
};

QTEST_MAIN(TestNetworkMenu)
#include "tst_networkmenu.moc"
