// What the audience sees between races, in a real browser: the board page
// follows the display's choice (the message, black, back to the board), and
// the control page for phones switches the display with the key from its
// address's fragment.

#include "program.h"
#include "support/headlesschromium.h"
#include "support/ownhome.h"

#include <QAction>
#include <QApplication>
#include <QTest>

using namespace oxel;
using oxel::testing::HeadlessChromium;

namespace {

// Left empty here and only handed to the runner in main; the test itself does not read it.
QString s_home;

} // namespace

// One slot holds the whole evening as a single chain: each check starts from the screen that the
// step before it left, so the steps cannot be reordered or run alone.
class TestWebPageScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pageFollowsAndPhoneSwitches()
    {
        // Asked before Program is built, so a machine without the browser starts nothing and
        // reports a skip, not a failure.
        if (HeadlessChromium::executable().isEmpty())
            QSKIP("chromium is not installed (Debian package chromium): the pages are not checked in a "
                  "browser");
        Program program;
        // The port is set before the output is enabled, and the address is read back from urls()
        // once the state is Running, so no port number is written into the test.
        program.webOutput().setPort(0);
        program.webOutput().setEnabled(true);
        QCOMPARE(program.webOutput().state(), WebOutput::State::Running);
        const QString base = program.webOutput().urls().first();

        // Declared after program and so destroyed before it: the browser goes while the program it
        // talks to still exists.
        HeadlessChromium browser;
        QVERIFY2(browser.start(), qPrintable(browser.error()));
        QVERIFY2(browser.open(QUrl(base), QSize(800, 450)), qPrintable(browser.error()));
        // Waits for a live page first, so that the checks below concern a page that already
        // follows the program and not one that is still loading.
        QVERIFY(browser.waitFor(QStringLiteral("document.body.dataset.state === 'live'")));

        program.intermission().setMessage(QStringLiteral("Siegerehrung\n14:30"), QStringLiteral("Test"));
        program.intermission().show(Shown::Text, QStringLiteral("Test"));
        // All three conditions must hold at once: the page's state, the text and its visibility.
        // The doubled backslash leaves \n for JavaScript to read as a line break, which matches
        // the real one in setMessage.
        QVERIFY2(browser.waitFor(QStringLiteral("document.body.dataset.screen === 'text' && "
                                                "document.getElementById('cover').textContent === "
                                                "'Siegerehrung\\n14:30' && "
                                                "document.getElementById('cover').checkVisibility()")),
                 "the page never showed the message");
        program.intermission().show(Shown::Black, QStringLiteral("Test"));
        QVERIFY(browser.waitFor(QStringLiteral(
            "getComputedStyle(document.getElementById('cover')).backgroundColor === 'rgb(0, 0, 0)'")));
        program.intermission().show(Shown::Board, QStringLiteral("Test"));
        QVERIFY(browser.waitFor(QStringLiteral("!document.getElementById('cover').checkVisibility()")));

        // The phone: control on, the page from the key's address.
        program.controlMenu().action()->trigger();
        QVERIFY(program.control().enabled());
        const QString control = ControlMenu::controlUrls({base}, program.control().token()).first();
        QVERIFY2(browser.open(QUrl(control), QSize(400, 700)), qPrintable(browser.error()));
        // The board is the current screen because it was the last one shown above.
        QVERIFY(browser.waitFor(
            QStringLiteral("document.querySelector('[data-screen=board]').classList.contains('current')")));
        browser.evaluate(QStringLiteral("document.querySelector('[data-screen=clock]').click()"));
        // The click acts in another process, so the program's state is polled for up to 10 seconds
        // while Qt's events go on being handled.
        QTRY_COMPARE_WITH_TIMEOUT(program.intermission().shown(), Shown::Clock, 10000);
        QVERIFY(browser.waitFor(
            QStringLiteral("document.querySelector('[data-screen=clock]').classList.contains('current')")));

        // Without the key the page says so and switches nothing.
        QVERIFY2(browser.open(QUrl(base + QStringLiteral("control")), QSize(400, 700)),
                 qPrintable(browser.error()));
        QVERIFY(browser.waitFor(QStringLiteral("document.getElementById('status').textContent !== ''")));
        browser.evaluate(QStringLiteral("document.querySelector('[data-screen=black]').click()"));
        QVERIFY(browser.waitFor(
            QStringLiteral("document.getElementById('status').textContent.includes('Schlüssel')")));
        // Clock is left over from the click with the key; Black would mean that the click without
        // it had gone through.
        QCOMPARE(program.intermission().shown(), Shown::Clock);
    }
};

int main(int argc, char *argv[])
{
    return oxel::testing::runInOwnHome<TestWebPageScreen>(argc, argv, s_home);
}

#include "tst_webpage_screen.moc"
