// The configuration file format, its character set and the stored small
// numbers, without any file or window.

#include "platform/seams/windows1252.h"
#include "settings/configfileformat.h"
#include "settings/storedvalues.h"

#include <QTest>

using namespace oxel;

namespace {

// Checks the sixteen-line configuration text in memory, both ways, along with the one-byte
// character set of its captions and the three-character port and layout code. Writing is compared
// byte for byte; reading goes through a table of whole, damaged and oddly ended inputs. The reader
// is given the captions that were there before, and slots the input does not supply must keep
// them, while colours and layout fall back to zero.
const CaptionTexts FactoryCaptions = {
    "Laufzeit:", "Startnummer:", "Laufzeit:", "Startnummer:", "Laufzeit:", "Speed:", "Lauf A",
    "Lane 1",    "Lane 2",       "Startnr:",  "Startnr:",     "Lane1:",    "Lane2:", "1. Vorlauf",
};
// Each channel becomes three digits, so five colours make 45: the first, 255, 255, 0, is written
// as 255255000.
const ColourSetValues FactoryColours = {
    Rgb{255, 255, 0}, Rgb{0, 0, 0}, Rgb{200, 200, 0}, Rgb{50, 50, 0}, Rgb{0, 0, 0},
};

// Captions that are the old texts with a mark, so a kept slot is visible.
CaptionTexts oldCaptions()
{
    CaptionTexts c;
    for (int s = 0; s < CaptionSlots; ++s)
        c[s] = QStringLiteral("old %1").arg(s);
    return c;
}

// The last line gets its ending too; rows that need an unterminated line build their bytes by
// hand.
QByteArray lines(std::initializer_list<const char *> list, const char *end = "\r\n")
{
    QByteArray out;
    for (const char *l : list)
        out += QByteArray(l) + end;
    return out;
}

} // namespace

class TestConfigFileFormat : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void factoryFileByteForByte()
    {
        ConfigFileContent content;
        content.colours = FactoryColours;
        content.layoutIndex = 0;
        content.captions = FactoryCaptions;
        // Caption slot s stands under tag s + 3, from slot 0 at [Data03] to slot 13 at [Data16].
        const QByteArray expected = "[Data01]255255000000000000200200000050050000000000000\r\n"
                                    "[Data02]0\r\n"
                                    "[Data03]Laufzeit:\r\n"
                                    "[Data04]Startnummer:\r\n"
                                    "[Data05]Laufzeit:\r\n"
                                    "[Data06]Startnummer:\r\n"
                                    "[Data07]Laufzeit:\r\n"
                                    "[Data08]Speed:\r\n"
                                    "[Data09]Lauf A\r\n"
                                    "[Data10]Lane 1\r\n"
                                    "[Data11]Lane 2\r\n"
                                    "[Data12]Startnr:\r\n"
                                    "[Data13]Startnr:\r\n"
                                    "[Data14]Lane1:\r\n"
                                    "[Data15]Lane2:\r\n"
                                    "[Data16]1. Vorlauf\r\n";
        QCOMPARE(writeConfigFile(content), expected);
    }

    void writeThenReadRestoresEverySlot()
    {
        ConfigFileContent written;
        // Every channel differs within a group and between groups, so a swap would show: group 0
        // is 1, 2, 255 and group 4 is 201, 202, 251.
        for (int g = 0; g < ColourGroups; ++g)
            written.colours[g] = Rgb{g * 50 + 1, g * 50 + 2, 255 - g};
        written.layoutIndex = 4;
        // Brackets and whole tags inside a caption must come back as plain text, and blanks at the
        // ends must not be trimmed.
        written.captions = {
            "  blanks at both ends  ",
            "",
            "a]b",
            "x[Data05]y",
            "[Data03]",
            "Grüße aus Köln",
            "ÄÖÜ äöü ß",
            "€ 5,–",
            "slot 8",
            "slot 9",
            "",
            " ",
            "Lane2:",
            "1. Vorlauf",
        };
        const QByteArray bytes = writeConfigFile(written);
        QVERIFY(bytes.contains("\r\n[Data04]\r\n")); // an empty caption is the bare tag
        // The literal is split because a hex escape takes in every hex digit that follows: the "e"
        // would become part of \xdf.
        QVERIFY(bytes.contains("[Data08]Gr\xfc\xdf"
                               "e aus K\xf6ln\r\n")); // one byte a character

        // The old captions differ from all written ones, so a slot the reader missed would show as
        // "old" and its number, even where an empty text is expected.
        const ConfigFileContent read = readConfigFile(bytes, oldCaptions());
        QCOMPARE(read.colours, written.colours);
        QCOMPARE(read.layoutIndex, 4);
        for (int s = 0; s < CaptionSlots; ++s)
            QCOMPARE(read.captions[s], written.captions[s]);
    }

    void reading_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("colours"); // ColourSet expected
        QTest::addColumn<int>("layout");
        QTest::addColumn<QStringList>("captions"); // slot:text pairs expected to change

        // What the colours read as when no usable [Data01] line is found: 15 channels of three
        // digits, all zero.
        const QString zeros(45, u'0');
        const char *set = "[Data01]001002003004005006007008009010011012013014015";
        const QString setValue = QStringLiteral("001002003004005006007008009010011012013014015");

        QTest::newRow("empty file") << QByteArray() << zeros << 0 << QStringList();
        QTest::newRow("two lines") << lines({set, "[Data02]3"}) << setValue << 3 << QStringList();
        QTest::newRow("line 2 first: both lost")
            << lines({"[Data02]3", set, "[Data03]first"}) << zeros << 0 << QStringList{"0:first"};
        QTest::newRow("caption out of place ignored")
            << lines({set, "[Data02]1", "[Data04]moved"}) << setValue << 1 << QStringList();
        QTest::newRow("missing [Data02] gives layout 0")
            << lines({set, "[Data2]5", "[Data03]a"}) << setValue << 0 << QStringList{"0:a"};
        // A bare tag empties the slot; a missing line would keep the old caption.
        QTest::newRow("bare tag is the empty text")
            << lines({set, "[Data02]2", "[Data03]"}) << setValue << 2 << QStringList{"0:"};
        QTest::newRow("tags are case-sensitive")
            << lines({"[data01]255255255", "[DATA02]4"}) << zeros << 0 << QStringList();
        // A full first block whose captions read "b1 <slot>", then a second one.
        QByteArray firstBlock = lines({set, "[Data02]1"});
        QStringList fromFirst;
        for (int s = 0; s < CaptionSlots; ++s) {
            firstBlock += QByteArray(configFileTag(s + 3).data(), 8) + "b1 " + QByteArray::number(s) + "\r\n";
            // arg() replaces both %1 marks, so slot 3 gives "3:b1 3".
            fromFirst << QStringLiteral("%1:b1 %1").arg(s);
        }
        QTest::newRow("short last block applies what was read")
            << firstBlock + "[Data01]\r\n[Data02]5\r\n[Data03]x" << zeros << 5 << (fromFirst.mid(1) << "0:x");
        // [Data99] stands where [Data04] belongs and is ignored, so slot 1 keeps "b1 1". The short
        // colour line fills one channel and leaves the other 14 at zero.
        QTest::newRow("two blocks, later wins")
            << firstBlock + lines({"[Data01]255", "[Data02]4", "[Data03]two", "[Data99]"})
            << QStringLiteral("255") + QString(42, u'0') << 4 << (fromFirst.mid(1) << "0:two");
        QTest::newRow("LF-only lines")
            << lines({set, "[Data02]2", "[Data03]lf"}, "\n") << setValue << 2 << QStringList{"0:lf"};
        QTest::newRow("CR-only lines")
            << lines({set, "[Data02]2", "[Data03]cr"}, "\r") << setValue << 2 << QStringList{"0:cr"};
        QTest::newRow("blank line counts as a line")
            << QByteArray("[Data01]255\r\n\r\n[Data03]c\r\n") << QStringLiteral("255") + QString(42, u'0')
            << 0 << QStringList{"0:c"};
        // The highest layout is 5, which the short block above reads; 6 becomes 0 and is not
        // clamped to 5.
        QTest::newRow("layout out of range") << lines({set, "[Data02]6"}) << setValue << 0 << QStringList();
        QTest::newRow("negative layout") << lines({set, "[Data02]-1"}) << setValue << 0 << QStringList();
        QTest::newRow("layout after blanks") << lines({set, "[Data02] 3x"}) << setValue << 3 << QStringList();
        // Fields are cut every three characters: "999" is clamped to 255, "-10" to 0, and " 7x"
        // reads as 7 up to the letter.
        QTest::newRow("channels clamped, fields read at their start")
            << lines({"[Data01]999-10 7x"}) << QStringLiteral("255000007") + QString(36, u'0') << 0
            << QStringList();
        // The length is given because the data holds zero bytes, at which a plain C string would
        // end. The tag is not at the start of its line and so does not count.
        QTest::newRow("binary bytes")
            << QByteArray("\0\xff[Data01]\r\x80\x81\n\n\0", 16) << zeros << 0 << QStringList();
    }
    void reading()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, colours);
        QFETCH(int, layout);
        QFETCH(QStringList, captions);

        const CaptionTexts before = oldCaptions();
        const ConfigFileContent read = readConfigFile(file, before);
        QCOMPARE(formatColourSet(read.colours), colours);
        QCOMPARE(read.layoutIndex, layout);

        CaptionTexts expected = before;
        for (const QString &change : captions) {
            const qsizetype colon = change.indexOf(u':');
            // Only the first colon separates, so "0:" expects an empty text and a caption may hold
            // colons itself.
            expected[change.left(colon).toInt()] = change.mid(colon + 1);
        }
        // All slots are compared, so a caption changed by mistake fails as well as one that was
        // not read.
        for (int s = 0; s < CaptionSlots; ++s)
            QCOMPARE(read.captions[s], expected[s]);
    }

    void everyByteRoundTrips()
    {
        QByteArray all;
        for (int b = 0; b < 256; ++b)
            all.append(char(b));
        const QString text = fromWindows1252(all);
        QCOMPARE(text.size(), 256);
        QCOMPARE(text[0x80], QChar(0x20AC));
        QCOMPARE(text[0x9F], QChar(0x0178));
        QCOMPARE(text[0xE4], QChar(u'ä'));
        // This includes the few bytes Windows-1252 leaves undefined, such as 0x81: they too need a
        // character that leads back to the same byte.
        QCOMPARE(toWindows1252(text), all);
    }

    void unencodableCharacters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("CJK") << QStringLiteral("a\u4e2db") << QByteArray("a?b");
        // The character takes two QChars, a surrogate pair, but must give one question mark, not
        // two.
        QTest::newRow("outside the basic plane is one character")
            << QString::fromUtf8("x\xf0\x9f\x98\x80y") << QByteArray("x?y");
        // Byte 0x80 is the euro sign in this set, so U+0080 must not pass through as its own
        // number.
        QTest::newRow("C1 control that 1252 redefines") << QStringLiteral("\u0080") << QByteArray("?");
        QTest::newRow("lone surrogate") << QString(QChar(0xD800)) << QByteArray("?");
    }
    void unencodableCharacters()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(toWindows1252(text), bytes);
    }

    void lineBreakInCaptionKeepsSixteenLines()
    {
        ConfigFileContent content;
        // CR and LF are each replaced by a question mark. Written as they are, they would add
        // lines and push the later tags off their places.
        content.captions[3] = QStringLiteral("two\r\nlines\n");
        const QByteArray bytes = writeConfigFile(content);
        QCOMPARE(bytes.count("\r\n"), 16);
        QVERIFY(bytes.contains("[Data06]two??lines?\r\n"));
        QCOMPARE(readConfigFile(bytes, {}).captions[3], QStringLiteral("two??lines?"));
    }

    void portLayoutCode_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("port");
        QTest::addColumn<int>("layout");
        QTest::newRow("factory") << "000" << 0 << 0;
        // The first two characters are the port and the third is the layout: "03" and "2".
        QTest::newRow("port 3 layout 2") << "032" << 3 << 2;
        QTest::newRow("port 12 layout 4") << "124" << 12 << 4;
        QTest::newRow("short: port only") << "5" << 5 << 0;
        QTest::newRow("empty") << "" << 0 << 0;
        QTest::newRow("port 16") << "165" << 16 << 5;
        // Ports end at 16 and layouts at 5; beyond that each becomes 0.
        QTest::newRow("port 17 is off, layout 9 is 0") << "179" << 0 << 0;
        // The two parts are judged apart: the port is refused, but layout 3 stays.
        QTest::newRow("port 99 is off") << "993" << 0 << 3;
        // The port field is "-1", which is out of range and gives 0; the layout is the "2" after
        // it.
        QTest::newRow("signed port") << "-12" << 0 << 2;
        QTest::newRow("no digits") << "abc" << 0 << 0;
    }
    void portLayoutCode()
    {
        QFETCH(QString, code);
        QFETCH(int, port);
        QFETCH(int, layout);
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(readPortLayoutCode(code), (PortLayout{port, layout}));
    }

    void formatPortLayoutCode()
    {
        // The namespace is needed: inside the class the plain name finds this test slot, which
        // hides the function under test.
        QCOMPARE(oxel::formatPortLayoutCode({3, 2}), QStringLiteral("032"));
        QCOMPARE(oxel::formatPortLayoutCode({16, 5}), QStringLiteral("165"));
        QCOMPARE(oxel::formatPortLayoutCode({0, 0}), QStringLiteral("000"));
    }
};

// Runs with a QCoreApplication only, so no display is needed.
QTEST_GUILESS_MAIN(TestConfigFileFormat)
#include "tst_configfileformat.moc"
