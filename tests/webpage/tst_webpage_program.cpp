// The whole program as the operator meets it: "Netzwerk" → "Anzeige im
// Browser" starts the board's server, "Adressen …" names the address, and
// that address in headless chromium shows the frames that arrive on the
// program's serial port (a pseudo-terminal).

#include "program.h"
#include "support/headlesschromium.h"
#include "support/ownhome.h"
#include "support/pseudoterminal.h"
#include "webmenu/addressesdialog.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace oxel;
using oxel::testing::HeadlessChromium;

namespace {

// main hands this to runInOwnHome, and the test builds the path of the settings file from it.
QString s_home;

// Finds a menu entry by the texts the operator reads, or gives nullptr. Only the direct entries of
// the menus in the bar are looked at, not submenus. The menu title is compared without its
// mnemonic '&', the entry's text exactly as it is set.
QAction *entry(Program &program, const QString &menuTitle, const QString &text)
{
    for (QAction *top : program.setupWindow().menuBar()->actions()) {
        QMenu *menu = top->menu();
        // An action in the bar may have no menu. The title is copied first because remove()
        // changes the string it is called on.
        if (!menu || QString(menu->title()).remove(QLatin1Char('&')) != menuTitle)
            continue;
        for (QAction *action : menu->actions()) {
            if (action->text() == text)
                return action;
        }
    }
    return nullptr;
}

} // namespace

class TestWebPageProgram : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void operatorOpensTheBoardInABrowser()
    {
        if (HeadlessChromium::executable().isEmpty())
            QSKIP(
                "chromium is not installed (Debian package chromium): the page is not checked in a browser");
        testing::PseudoTerminal device;
        QVERIFY(device.ok());
        // Written before the Program is constructed, so the pseudo-terminal is already port 1
        // whenever the program reads its settings.
        QSettings(QDir(s_home).filePath(QStringLiteral(".config/OxelPCD/OxelPCD.conf")), QSettings::IniFormat)
            .setValue(QStringLiteral("Ports/1"), device.slavePath());

        Program program;
        QCOMPARE(program.webOutput().state(), WebOutput::State::Off);
        // A free port of the test's own in place of the factory 8080.
        program.webOutput().setPort(0);
        QAction *on = entry(program, QStringLiteral("Netzwerk"), QStringLiteral("Anzeige im Browser"));
        QAction *addresses = entry(program, QStringLiteral("Netzwerk"), QStringLiteral("Adressen …"));
        QVERIFY(on && addresses);
        // The state is compared straight after the trigger, without waiting: the server has to be
        // running by the time the action returns.
        on->trigger();
        QCOMPARE(program.webOutput().state(), WebOutput::State::Running);
        addresses->trigger();
        // The dialog is found as a child of the setup window and must be open without blocking, or
        // trigger() would not have returned.
        auto *dialog = program.setupWindow().findChild<AddressesDialog *>();
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(dialog->addresses().size(), 1);
        // The browser later opens this very address, so the port in it must be the one the system
        // picked for port 0.
        const QUrl url(dialog->addresses().first());
        QCOMPARE(url.host(), QStringLiteral("127.0.0.1"));

        // Port 1, layout 1, "Fullscreen", as the operator would click them.
        program.session().link.selectPort(1);
        program.session().layouts.optionClicked(0);
        // The port and layout are read back from the session, so both must be chosen before this
        // call.
        program.session().composer.fullscreenClicked(program.session().link.portIndex(),
                                                     program.session().layouts.layoutIndex(),
                                                     program.session().layouts.captionTexts());
        QVERIFY(program.session().board[windowId()].visible);

        HeadlessChromium browser;
        QVERIFY2(browser.start(), qPrintable(browser.error()));
        QVERIFY2(browser.open(url, QSize(800, 450)), qPrintable(browser.error()));
        QVERIFY(browser.waitFor(QStringLiteral("document.body.dataset.state === 'live'")));
        // Sent only once the page is live, so the digits have to reach a page that is already
        // open. The literal is split because a hex escape takes every hex digit after it:
        // "\x024711" would be a single escape.
        QVERIFY(device.send(QByteArray("\x02"
                                       "4711\x03")));
        QVERIFY2(browser.waitFor(QStringLiteral(
                     "['LabA0', 'LabA1', 'LabA2', 'LabA3'].map(id => "
                     "document.querySelector(`[data-id=\"${id}\"]`).textContent).join('') === '4711'")),
                 "the page never showed the frame");
        // textContent is there for hidden elements too, so visibility needs its own check.
        QVERIFY(
            browser
                .evaluate(QStringLiteral("document.querySelector('[data-id=\"LabA0\"]').checkVisibility()"))
                .toBool());
    }
};

int main(int argc, char *argv[])
{
    return oxel::testing::runInOwnHome<TestWebPageProgram>(argc, argv, s_home);
}

#include "tst_webpage_program.moc"
