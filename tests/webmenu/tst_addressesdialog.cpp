// The address dialog as the operator sees it: its picture holds one QR code
// per address that a reader decodes to that address, next to the links.

#include "webmenu/addressesdialog.h"

#include <QLabel>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace oxel;

namespace {

// Every QR code that zbarimg finds in the dialog's picture.
QStringList decodedCodes(QWidget &dialog, QString *why)
{
    // A reason in `why` means that nothing could be checked, and the callers skip. If zbarimg runs
    // but finds no code, `why` stays empty and the comparison fails on the empty list.
    const QString reader = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
    if (reader.isEmpty()) {
        *why = QStringLiteral("zbarimg (Debian zbar-tools) is not installed");
        return {};
    }
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("dialog.png"));
    if (!dialog.grab().save(file)) {
        *why = QStringLiteral("cannot save the dialog's picture");
        return {};
    }
    QProcess zbar;
    // All kinds of code are switched off before QR is switched on, so nothing else in the picture
    // can be read as a barcode. With --raw the output is the bare content, without a type in
    // front.
    zbar.start(reader, {QStringLiteral("--raw"), QStringLiteral("-q"), QStringLiteral("-Sdisable"),
                        QStringLiteral("-Sqrcode.enable"), file});
    // This is also false when the process could not start.
    if (!zbar.waitForFinished(60000)) {
        *why = QStringLiteral("zbarimg did not finish");
        return {};
    }
    QStringList codes =
        QString::fromUtf8(zbar.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The order in which codes are found in the picture is not the order of the rows, so the lists
    // are compared sorted.
    codes.sort();
    return codes;
}

} // namespace

// Fills the real dialog through setAddresses and finds its labels by their object names, Links and
// QrCode. Decoding comes last in a slot because QSKIP leaves it at once; the label checks before
// it have run by then.
class TestAddressesDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void codesAndLinksOfEveryAddress()
    {
        AddressesDialog dialog;
        dialog.setAddresses({QStringLiteral("http://127.0.0.1:8080/")});
        QStringList urls{QStringLiteral("http://192.168.178.20:8080/"),
                         QStringLiteral("http://[fd00::2b]:8080/")};
        // Refilled: the first address's row is gone.
        dialog.setAddresses(urls);
        dialog.show();
        // The window has to be on screen, and so laid out, before its picture is taken.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));

        const QList<QLabel *> links = dialog.findChildren<QLabel *>(QStringLiteral("Links"));
        QCOMPARE(links.size(), 2);
        for (int i = 0; i < 2; ++i) {
            QVERIFY(links.at(i)->openExternalLinks());
            QVERIFY2(links.at(i)->text().contains(QStringLiteral("href=\"%1\"").arg(urls.at(i))),
                     qPrintable(links.at(i)->text()));
            // Each address ends in a slash, so the overlay's link is the address with the word
            // appended.
            QVERIFY(links.at(i)->text().contains(QStringLiteral("href=\"%1overlay\"").arg(urls.at(i))));
        }

        QString why;
        const QStringList codes = decodedCodes(dialog, &why);
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
        // Sorted only now, as the loop above pairs links and addresses by position.
        urls.sort();
        QCOMPARE(codes, urls);
    }

    // Loopback addresses are for a browser on this PC: a link, no code a
    // phone would scan in vain.
    void noCodeForLoopbackAddresses()
    {
        AddressesDialog dialog;
        const QStringList urls{QStringLiteral("http://127.0.0.1:8080/"), QStringLiteral("http://[::1]:8080/"),
                               QStringLiteral("http://192.168.178.20:8080/")};
        dialog.setAddresses(urls);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QList<QLabel *> links = dialog.findChildren<QLabel *>(QStringLiteral("Links"));
        QCOMPARE(links.size(), 3);
        for (int i = 0; i < 3; ++i)
            QVERIFY(links.at(i)->text().contains(QStringLiteral("href=\"%1\"").arg(urls.at(i))));
        // Three rows but one code: neither the IPv4 nor the IPv6 loopback address gets one.
        QCOMPARE(dialog.findChildren<QLabel *>(QStringLiteral("QrCode")).size(), 1);

        QString why;
        const QStringList codes = decodedCodes(dialog, &why);
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
        QCOMPARE(codes, QStringList{urls.at(2)});
    }

    void saysWhyThereIsNoAddress()
    {
        AddressesDialog dialog;
        dialog.setAddresses({QStringLiteral("http://127.0.0.1:8080/")});
        // The second call must clear the row of the first and show the reason in its place.
        dialog.setAddresses({}, QStringLiteral("Port 8080 ist schon belegt."));
        QVERIFY(dialog.findChildren<QLabel *>(QStringLiteral("QrCode")).isEmpty());
        const QList<QLabel *> labels = dialog.findChildren<QLabel *>();
        // The reason is looked for by its exact text, in whichever label holds it.
        QVERIFY(std::any_of(labels.begin(), labels.end(), [](QLabel *l) {
            return l->text() == QStringLiteral("Port 8080 ist schon belegt.");
        }));
    }
};

// Widgets need the full QApplication that this macro sets up.
QTEST_MAIN(TestAddressesDialog)
#include "tst_addressesdialog.moc"
