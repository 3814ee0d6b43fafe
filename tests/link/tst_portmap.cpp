// Port numbers of the port list to system devices: the rule as a table, the
// tool tips, and the explicit mapping read from a real settings file.

#include "platform/core/portmap.h"
#include "platform/core/qsettingsstore.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace oxel;

namespace {

// "/dev/ttyS0" is a device with hardware, "!/dev/ttyS1" a phantom node.
QList<SerialDevice> devices(const QStringList &locations)
{
    // The mark is cut off the location, so "!/dev/ttyS1" becomes a phantom device at "/dev/ttyS1".
    // The other fields keep their defaults.
    QList<SerialDevice> out;
    for (const QString &entry : locations) {
        SerialDevice device;
        device.phantom = entry.startsWith(QLatin1Char('!'));
        device.systemLocation = device.phantom ? entry.mid(1) : entry;
        out.append(device);
    }
    return out;
}

} // namespace

// The table tests mapPort as a pure rule on made-up device lists, the tool tips build on its
// results, and the last test goes through a settings file and the devices of the running system.
class TestPortMap : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void mapping_data()
    {
        QTest::addColumn<bool>("windows");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("explicitPath");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QString>("device");

        const QString byId = QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R-if00-port0");
        // Listed out of order on purpose. Sorted by kind and then by number, ports 1 to 5 are
        // ttyUSB0, ttyUSB1, ttyACM0, ttyS0 and ttyS1.
        const QStringList mixed{"/dev/ttyS1", "/dev/ttyS0", "/dev/ttyACM0", "/dev/ttyUSB1", "/dev/ttyUSB0"};

        QTest::newRow("explicit mapping wins") << false << 1 << byId << mixed << byId;
        QTest::newRow("explicit mapping of an absent device") << false << 3 << byId << QStringList{} << byId;
        QTest::newRow("blank mapping counts as none")
            << false << 1 << QStringLiteral("  ") << mixed << "/dev/ttyUSB0";
        QTest::newRow("USB adapters first") << false << 1 << QString() << mixed << "/dev/ttyUSB0";
        QTest::newRow("ttyUSB before ttyACM") << false << 3 << QString() << mixed << "/dev/ttyACM0";
        QTest::newRow("then ttyS") << false << 4 << QString() << mixed << "/dev/ttyS0";
        QTest::newRow("ttyS in order") << false << 5 << QString() << mixed << "/dev/ttyS1";
        // Sorted as plain text, ttyUSB10 would come before ttyUSB2 and take port 2.
        QTest::newRow("natural order")
            << false << 2 << QString() << QStringList{"/dev/ttyUSB10", "/dev/ttyUSB2", "/dev/ttyUSB1"}
            << "/dev/ttyUSB2";
        QTest::newRow("natural order, two digits")
            << false << 3 << QString() << QStringList{"/dev/ttyS10", "/dev/ttyS2", "/dev/ttyS1"}
            << "/dev/ttyS10";
        QTest::newRow("other kinds last")
            << false << 2 << QString() << QStringList{"/dev/ttyAMA0", "/dev/ttyS0"} << "/dev/ttyAMA0";
        // A phantom takes up no number: ttyS1 moves up to port 1, and in the next row port 2 has
        // nothing left.
        QTest::newRow("phantom ttyS left out")
            << false << 1 << QString() << QStringList{"!/dev/ttyS0", "/dev/ttyS1"} << "/dev/ttyS1";
        QTest::newRow("no device behind the number")
            << false << 2 << QString() << QStringList{"!/dev/ttyS0", "/dev/ttyS1"} << QString();
        QTest::newRow("nothing listed") << false << 1 << QString() << QStringList{} << QString();
        // The range 1 to 16 is checked before the explicit mapping, so 0 and 17 get no device even
        // with a path set.
        QTest::newRow("below the list") << false << 0 << byId << mixed << QString();
        QTest::newRow("above the list") << false << 17 << byId << mixed << QString();
        // On Windows the name comes from the number alone: COM3 is returned although just COM1 is
        // listed, and is then not present.
        QTest::newRow("Windows COMn") << true << 3 << QString() << QStringList{"COM1"} << "COM3";
        QTest::newRow("Windows ignores the mapping") << true << 16 << byId << QStringList{} << "COM16";
    }

    void mapping()
    {
        QFETCH(bool, windows);
        QFETCH(int, number);
        QFETCH(QString, explicitPath);
        QFETCH(QStringList, listed);
        QFETCH(QString, device);

        const PortMapping mapping =
            mapPort(number, windows ? PortSystem::Windows : PortSystem::Linux, explicitPath, devices(listed));
        QCOMPARE(mapping.device, device);
        // An explicit path is held to the list too: the by-id path is returned as the device but
        // counts as absent, because no row lists it. An empty device is never present.
        QCOMPARE(mapping.present, listed.contains(device));
    }

    void toolTips()
    {
        SerialDevice adapter;
        adapter.systemLocation = QStringLiteral("/dev/ttyUSB0");
        adapter.description = QStringLiteral("FT232R USB UART");
        adapter.serialNumber = QStringLiteral("A10KX3");

        // ttyS0 is passed first but still gets port 2, because the USB adapter is sorted ahead of
        // it.
        const QString listed = portToolTip(
            2, mapPort(2, PortSystem::Linux, {}, {SerialDevice{"/dev/ttyS0", {}, {}, {}, false}, adapter}));
        QVERIFY2(listed.contains(QLatin1String("/dev/ttyS0")), qPrintable(listed));

        const QString usb = portToolTip(1, mapPort(1, PortSystem::Linux, {}, {adapter}));
        QVERIFY(usb.contains(QLatin1String("/dev/ttyUSB0")));
        QVERIFY(usb.contains(QLatin1String("FT232R USB UART")));
        QVERIFY(usb.contains(QLatin1String("A10KX3")));

        const QString none = portToolTip(5, mapPort(5, PortSystem::Linux, {}, {adapter}));
        // The umlaut needs a UTF-16 literal; QLatin1String would read its two UTF-8 bytes as two
        // characters.
        QVERIFY(none.contains(QStringLiteral("kein serielles Gerät")));

        // With no devices at all, the tip must still name the path that was set and say that it is
        // missing.
        const QString absent =
            portToolTip(1, mapPort(1, PortSystem::Linux, QStringLiteral("/dev/serial/by-id/x"), {}));
        QVERIFY(absent.contains(QLatin1String("/dev/serial/by-id/x")));
        QVERIFY(absent.contains(QStringLiteral("nicht vorhanden")));
    }

    void explicitMappingFromTheSettingsFile()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("OxelPCD.ini"));
        const QString link = dir.filePath(QStringLiteral("timing-device"));
        // The link gives a path that exists on any Linux system, with or without serial ports.
        // Comparing with the link later also shows that it is not replaced by its target.
        QVERIFY(QFile::link(QStringLiteral("/dev/null"), link));
        {
            // The block ends this QSettings, which writes the file, before the store below opens
            // it.
            QSettings settings(path, QSettings::IniFormat);
            settings.setValue(QStringLiteral("Ports/4"), link);
            // Nothing creates this file, so port 5 has a mapping whose device is absent.
            settings.setValue(QStringLiteral("Ports/5"), dir.filePath(QStringLiteral("gone")));
        }
        const QSettingsStore store(std::make_unique<QSettings>(path, QSettings::IniFormat));

        QCOMPARE(explicitPortPath(store, 4), link);
        // Port 3 has no entry, which reads as an empty path and not as an error.
        QCOMPARE(explicitPortPath(store, 3), QString());
        const QList<PortMapping> mappings = mapPortsNow(store);
        QCOMPARE(mappings.size(), PortNumbers);
        // The list has one entry for each port number, starting with port 1, so port 4 is at index
        // 3.
        const PortMapping &present = mappings[4 - 1];
        QCOMPARE(present.device, link);
        QVERIFY(present.explicitMapping);
        QVERIFY(present.present);
        // A missing device keeps its place in the list and is only marked absent, so the ports
        // after it do not move up.
        QVERIFY(!mappings[5 - 1].present);
    }
};

QTEST_GUILESS_MAIN(TestPortMap)
#include "tst_portmap.moc"
