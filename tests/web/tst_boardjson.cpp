// The feed's JSON, built from a real board without any socket: every element
// in slot order with the fields of its kind, geometry in the display's
// coordinates, colours, visibility, texts that stay text, and change messages
// that carry exactly what a viewer needs to redraw.

#include "board/linetext.h"
#include "web/boardjson.h"

#include "board/displaylook.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <limits>
#include <random>
#include <vector>

using namespace oxel;

namespace {

// Broken JSON gives a warning with the text and an empty object, so the comparisons that follow
// fail on missing values while the log shows the cause.
QJsonObject parse(const QByteArray &json)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        qWarning() << "invalid JSON:" << error.errorString() << json;
    return doc.object();
}

// An unknown id gives an empty object, whose fields then read as an empty string, 0 or false.
QJsonObject elementById(const QJsonObject &message, const QString &id)
{
    for (const QJsonValue v : message.value(QStringLiteral("elements")).toArray())
        if (v.toObject().value(QStringLiteral("id")).toString() == id)
            return v.toObject();
    return {};
}

// Keeps the order of the message, so that callers can check slot order as well as presence.
QStringList ids(const QJsonObject &message)
{
    QStringList out;
    for (const QJsonValue v : message.value(QStringLiteral("elements")).toArray())
        out << v.toObject().value(QStringLiteral("id")).toString();
    return out;
}

// A header as it stands once a layout is on display. Both times exceed 32 bits, which is why the
// tests read them back with toInteger() and not toInt().
FeedHeader composed(int layout = 2)
{
    return FeedHeader{layout, 17, 1766224800123, "4f1c0b7e-6c1d-4a8e-9a51-2f0e3b8d7c65", 1766224000000};
}

// Builds a change set by hand, one bit per slot, independent of what was really altered on the
// board. The parameter hides the function ids() above within this body.
Board::ChangeSet only(std::initializer_list<ElementId> ids)
{
    Board::ChangeSet set;
    for (const ElementId id : ids)
        set.set(size_t(Board::slot(id)));
    return set;
}

} // namespace

// Most tests set up a Board, build a message with the free functions and read it back through
// parse(). Those functions also serve as the reference for BoardJson, which keeps objects between
// messages and must give the same bytes.
class TestBoardJson : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void snapshotListsEveryElementInSlotOrder()
    {
        const Board board;
        const QJsonObject s = parse(snapshotJson(board, composed()));
        QCOMPARE(s.value("type").toString(), QStringLiteral("snapshot"));
        QCOMPARE(s.value("version").toInt(), 1);
        QCOMPARE(s.value("layout").toInt(), 2);
        QCOMPARE(s.value("frames").toInteger(), 17);
        QCOMPARE(s.value("lastFrame").toInteger(), 1766224800123);
        QStringList names = ids(s);
        // One fewer than the board has, because the window is sent as an object of its own and not
        // in "elements".
        QCOMPARE(names.size(), Board::ElementCount - 1);
        QCOMPARE(names.first(), QStringLiteral("PicD0"));
        // The four panels take places 0 to 3, then come 24 characters and 24 separators, so LabC3
        // stands at 4 + 48 + 3 = 55.
        QCOMPARE(names.at(4), QStringLiteral("LabA0"));
        QCOMPARE(names.at(4 + 24), QStringLiteral("LabB0"));
        QCOMPARE(names.at(4 + 48 + 3), QStringLiteral("LabC3"));
        QCOMPARE(names.last(), QStringLiteral("Label3"));
        // removeDuplicates() alters the list and returns how many it removed, so it comes after
        // the checks by position.
        QCOMPARE(names.removeDuplicates(), 0);
    }

    // What a page needs besides the elements to draw what the display
    // shows: the display's own typeface, stacking and clipping, in the
    // names the elements' "kind" uses.
    void snapshotSaysHowTheDisplayDrawsIt()
    {
        const QJsonObject look = parse(snapshotJson(Board(), composed())).value("look").toObject();
        const QJsonObject font = look.value("font").toObject();
        QStringList families;
        for (const char *family : DisplayFontFamilies)
            families << QString::fromLatin1(family);
        QCOMPARE(font.value("families").toVariant().toStringList(), families);
        QCOMPARE(font.value("weight").toInt(), 700);
        // Both lists are compared in order: the same five kinds stand in each, but in a different
        // sequence.
        QCOMPARE(look.value("stack").toVariant().toStringList(),
                 (QStringList{"caption", "footer", "panel", "cell", "sep"}));
        QCOMPARE(look.value("clip").toVariant().toStringList(),
                 (QStringList{"panel", "cell", "sep", "caption", "footer"}));
        // Every kind an element has stands in both lists.
        for (const QJsonValue e : parse(snapshotJson(Board(), composed())).value("elements").toArray()) {
            const QString kind = e.toObject().value("kind").toString();
            QVERIFY2(look.value("stack").toArray().contains(kind), qPrintable(kind));
            QVERIFY2(look.value("clip").toArray().contains(kind), qPrintable(kind));
        }
        // A BoardJson that has sent nothing yet must describe the look just as the free function
        // does.
        BoardJson kept;
        QCOMPARE(parse(kept.snapshot(Board(), composed())).value("look").toObject(), look);
    }

    // The key sets are exact, so a field too many fails like one too few. Cells and separators
    // name a parent and have no "back"; captions and footer have a "back" and no parent; a panel
    // has no text fields at all.
    void fieldsFollowTheKind_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("fields");
        const QStringList box = {"id", "kind", "x", "y", "w", "h", "visible"};
        QTest::newRow("panel") << "PicD1"
                               << "panel" << box + QStringList{"back"};
        QTest::newRow("cell") << "LabA7"
                              << "cell" << box + QStringList{"parent", "text", "font", "fore", "align"};
        QTest::newRow("separator") << "LabB23"
                                   << "sep" << box + QStringList{"parent", "text", "font", "fore", "align"};
        QTest::newRow("caption") << "LabC0"
                                 << "caption" << box + QStringList{"text", "font", "fore", "back", "align"};
        QTest::newRow("footer") << "Label3"
                                << "footer" << box + QStringList{"text", "font", "fore", "back", "align"};
    }
    void fieldsFollowTheKind()
    {
        QFETCH(QString, id);
        QFETCH(QString, kind);
        QFETCH(QStringList, fields);
        const Board board;
        const QJsonObject e = elementById(parse(snapshotJson(board, composed())), id);
        QCOMPARE(e.value("kind").toString(), kind);
        QStringList keys = e.keys();
        // Both sides are sorted, since the table lists the fields in reading order.
        keys.sort();
        fields.sort();
        QCOMPARE(keys, fields);
    }

    // Colours are written as # and two lowercase hex digits for each part, with leading zeros: 10,
    // 171, 255 gives #0aabff. Font sizes keep their fractions.
    void coloursAndFontsAsTheBoardHoldsThem()
    {
        Board board;
        board.setBackColor(windowId(), Rgb{10, 171, 255});
        board.setBackColor(panelId(2), Rgb{0, 0, 0});
        board.setForeColor(cellId(13), Rgb{255, 0, 15});
        board.setForeColor(captionId(1), Rgb{1, 2, 3});
        board.setBackColor(captionId(1), Rgb{254, 253, 252});
        board.setFontSize(cellId(13), 123.5);
        const QJsonObject s = parse(snapshotJson(board, composed()));
        QCOMPARE(s.value("window").toObject().value("back").toString(), QStringLiteral("#0aabff"));
        QCOMPARE(elementById(s, "PicD2").value("back").toString(), QStringLiteral("#000000"));
        QCOMPARE(elementById(s, "LabA13").value("fore").toString(), QStringLiteral("#ff000f"));
        QCOMPARE(elementById(s, "LabA13").value("font").toDouble(), 123.5);
        // Not set above, so this is the size a new board starts with.
        QCOMPARE(elementById(s, "LabB0").value("font").toDouble(), 41.25);
        QCOMPARE(elementById(s, "LabC1").value("fore").toString(), QStringLiteral("#010203"));
        QCOMPARE(elementById(s, "LabC1").value("back").toString(), QStringLiteral("#fefdfc"));
        QCOMPARE(elementById(s, "Label3").value("align").toString(), QStringLiteral("centre"));
        QCOMPARE(elementById(s, "LabC1").value("align").toString(), QStringLiteral("left"));
    }

    // A cell's place on the board is relative to its panel, but the message gives the sum: cell 8
    // lies in panel 1 (six cells to a panel), so x is 1500 + 1200 = 2700. Captions have no parent
    // and keep their own values.
    void cellsArePlacedInTheDisplaysCoordinates()
    {
        Board board;
        board.setLeft(panelId(1), 1500);
        board.setTop(panelId(1), 4500);
        board.setWidth(windowId(), 28800);
        board.setHeight(windowId(), 16200);
        board.setLeft(cellId(8), 1200);
        board.setLeft(captionId(0), 30);
        board.setTop(captionId(0), 45);
        const QJsonObject s = parse(snapshotJson(board, composed()));
        const QJsonObject cell = elementById(s, "LabA8");
        QCOMPARE(cell.value("parent").toString(), QStringLiteral("PicD1"));
        QCOMPARE(cell.value("x").toInt(), 1500 + 1200);
        QCOMPARE(cell.value("y").toInt(), 4500 + Board::CellTop);
        QCOMPARE(cell.value("w").toInt(), 555);
        QCOMPARE(elementById(s, "LabC0").value("x").toInt(), 30);
        QCOMPARE(elementById(s, "LabC0").value("y").toInt(), 45);
        QCOMPARE(s.value("window").toObject().value("width").toInt(), 28800);
        QCOMPARE(s.value("window").toObject().value("height").toInt(), 16200);
    }

    // The header decides here, not the board: an equally untouched board shows its elements under
    // composed(). Layout and last frame are null, which a viewer can tell from a real 0.
    void nothingIsVisibleBeforeTheFirstComposition()
    {
        const Board board;
        const QJsonObject s = parse(snapshotJson(board, FeedHeader{}));
        QVERIFY(s.value("layout").isNull());
        QVERIFY(s.value("lastFrame").isNull());
        for (const QJsonValue v : s.value("elements").toArray())
            QVERIFY2(!v.toObject().value("visible").toBool(),
                     qPrintable(v.toObject().value("id").toString()));
    }

    // "visible" is the result of the element's own flag and its panel's. Hiding panel 3 hides
    // cells 18 to 23 in the message although their own flags were not touched.
    void visibilityFollowsElementAndPanel()
    {
        Board board;
        board.setVisible(panelId(3), false);
        board.setVisible(captionId(2), false);
        const QJsonObject s = parse(snapshotJson(board, composed()));
        QVERIFY(elementById(s, "PicD0").value("visible").toBool());
        QVERIFY(elementById(s, "LabA0").value("visible").toBool());
        QVERIFY(!elementById(s, "LabB5").value("visible").toBool()); // the hidden separator at offset 5
        QVERIFY(elementById(s, "LabB4").value("visible").toBool());
        QVERIFY(!elementById(s, "PicD3").value("visible").toBool());
        QVERIFY(!elementById(s, "LabA18").value("visible").toBool()); // in the hidden panel
        QVERIFY(!elementById(s, "LabB20").value("visible").toBool());
        QVERIFY(!elementById(s, "LabC2").value("visible").toBool());
        QVERIFY(elementById(s, "LabC1").value("visible").toBool());
    }

    // Each text could do harm in some place the JSON may end up: inside a script element, in
    // markup, or within a JSON string. The runner's flag lies beyond 16 bits and needs a surrogate
    // pair.
    void hostileTextsStayText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("script") << QStringLiteral("<script>alert(1)</script>");
        QTest::newRow("markup and entity") << QStringLiteral("<img src=x onerror=alert(1)>&amp;");
        // Left unescaped, this would end the string and open another element, which the count at
        // the end of the test would show.
        QTest::newRow("quotes and backslash") << QStringLiteral("\"},{\"id\":\"x\\");
        QTest::newRow("control characters") << QStringLiteral("a\nb\rc\td") + QChar(0x01) + QChar(0x1f);
        QTest::newRow("line separators") << QString(QChar(0x2028)) + QChar(0x2029);
        QTest::newRow("non-ASCII") << QStringLiteral("Zeit: 1,5 € – Läufer „Ö“ 🏁");
        QTest::newRow("closing tag") << QStringLiteral("</script><script>");
    }
    void hostileTextsStayText()
    {
        QFETCH(QString, text);
        Board board;
        board.setCaption(captionId(1), text);
        board.setCaption(cellId(0), text);
        const QByteArray json = snapshotJson(board, composed());
        // Checked on the raw bytes, as parsing would undo the escapes. Without a literal '<' no
        // text can close a script element that holds the JSON.
        QVERIFY(!json.contains('<'));
        QVERIFY(!json.contains('>'));
        // These bytes are U+2028 in UTF-8: allowed raw in JSON, but a line end to older
        // JavaScript.
        QVERIFY(!json.contains("\xe2\x80\xa8"));
        const QJsonObject s = parse(json);
        QCOMPARE(elementById(s, "LabC1").value("text").toString(), text);
        QCOMPARE(elementById(s, "LabA0").value("text").toString(), text);
        // No text broke out of its string to add or swallow an element.
        QCOMPARE(ids(s).size(), Board::ElementCount - 1);
    }

    void changeCarriesOnlyWhatChanged()
    {
        Board board;
        board.setCaption(cellId(3), QStringLiteral("7"));
        // The set decides what is sent: caption 0 goes out although nothing on it was altered. The
        // last argument says whether the layout changed; when false, "layout" and "window" stay
        // out.
        const QJsonObject c = parse(changeJson(board, composed(), only({cellId(3), captionId(0)}), false));
        QCOMPARE(c.value("type").toString(), QStringLiteral("change"));
        QCOMPARE(c.value("frames").toInteger(), 17);
        QCOMPARE(c.value("lastFrame").toInteger(), 1766224800123);
        QVERIFY(!c.contains("layout"));
        QVERIFY(!c.contains("window"));
        QCOMPARE(ids(c), (QStringList{"LabA3", "LabC0"}));
        QCOMPARE(elementById(c, "LabA3").value("text").toString(), QStringLiteral("7"));
    }

    void frameWithoutChangesStillSaysTheDeviceIsAlive()
    {
        const Board board;
        const QJsonObject c = parse(changeJson(board, composed(), {}, false));
        // keys() is sorted by name. With nothing changed, "elements" is left out altogether, not
        // sent empty.
        QCOMPARE(c.keys(), (QStringList{"frames", "lastFrame", "type"}));
    }

    void windowOnlyWhenItChanged()
    {
        Board board;
        board.setBackColor(windowId(), Rgb{0, 0, 128});
        const QJsonObject c = parse(changeJson(board, composed(), only({windowId()}), false));
        QCOMPARE(c.value("window").toObject().value("back").toString(), QStringLiteral("#000080"));
        // The window's bit alone brings no element, so the key is missing here too.
        QVERIFY(!c.contains("elements"));
    }

    // A panel's cells are placed and shown through it: when it moves or
    // hides, a viewer needs their new objects too.
    void panelChangeBringsItsCells()
    {
        Board board;
        board.setLeft(panelId(2), 900);
        // Only the panel's own bit is set; its six characters and six separators must be added
        // when the message is built. Panel 2 owns 2 * 6 = 12 up to 17.
        const QJsonObject c = parse(changeJson(board, composed(), only({panelId(2)}), false));
        QStringList expected{"PicD2"};
        for (int i = 12; i < 18; ++i)
            expected << QStringLiteral("LabA%1").arg(i);
        for (int i = 12; i < 18; ++i)
            expected << QStringLiteral("LabB%1").arg(i);
        QCOMPARE(ids(c), expected);
        // The cell's own left is 0, so it lands exactly where its panel was moved.
        QCOMPARE(elementById(c, "LabA12").value("x").toInt(), 900);
    }

    void layoutChangeSendsEverything()
    {
        const Board board;
        // The set names a single cell, but the layout flag overrides it and every element goes
        // out.
        const QJsonObject c = parse(changeJson(board, composed(4), only({cellId(0)}), true));
        QCOMPARE(c.value("layout").toInt(), 4);
        QCOMPARE(ids(c).size(), Board::ElementCount - 1);
        QVERIFY(elementById(c, "PicD0").value("visible").toBool());
    }

    // The lines as plain text, for programs that want the figures: in the
    // snapshot always, in a change whenever a character or separator of
    // any line changed.
    void linesAsPlainText()
    {
        Board board;
        const char *texts[] = {"1", "2", "3", "4", "5", "6"};
        for (int j = 0; j < Board::CellsPerLine; ++j) {
            board.setCaption(cellId(j), QString::fromLatin1(texts[j]));
            board.setCaption(cellId(18 + j), QStringLiteral(" "));
        }
        // Separator n belongs behind cell n: ':' after cell 1 and '.' after cell 3 turn 123456
        // into 12:34.56.
        board.setCaption(separatorId(1), QStringLiteral(":"));
        board.setCaption(separatorId(3), QStringLiteral("."));
        // A blank separator adds nothing to the text, so the line ends in "56" and not "5 6".
        // Blank cells do count, which gives the fourth line its spaces on both sides.
        board.setCaption(separatorId(4), QStringLiteral(" "));
        board.setCaption(cellId(20), QStringLiteral("7"));
        board.setCaption(separatorId(20), QStringLiteral("."));
        board.setCaption(cellId(21), QStringLiteral("5"));
        const QStringList lines{"12:34.56", "", "", "  7.5  "};
        const QJsonObject s = parse(snapshotJson(board, composed()));
        QCOMPARE(s.value("lines").toVariant().toStringList(), lines);
        QCOMPARE(s.value("instance").toString(), QStringLiteral("4f1c0b7e-6c1d-4a8e-9a51-2f0e3b8d7c65"));
        QCOMPARE(s.value("started").toInteger(), 1766224000000);
        // Lines count from 1 here, and a number beyond the fourth gives an empty string.
        QCOMPARE(lineText(board, 1), lines[0]);
        QCOMPARE(lineText(board, 5), QString());

        // One separator of the first line is enough to send all four lines.
        QCOMPARE(parse(changeJson(board, composed(), only({separatorId(3)}), false))
                     .value("lines")
                     .toVariant()
                     .toStringList(),
                 lines);
        QVERIFY(!parse(changeJson(board, composed(), only({captionId(0)}), false)).contains("lines"));
    }

    // What a viewer that missed changes gets: a change that carries the
    // window and every element, byte for byte a change of layout.
    void catchUpIsAChangeOfEverything_data()
    {
        QTest::addColumn<int>("layout");
        QTest::newRow("composed") << 3;
        QTest::newRow("before the first composition") << -1;
    }
    void catchUpIsAChangeOfEverything()
    {
        QFETCH(int, layout);
        Board board;
        board.setCaption(cellId(7), QStringLiteral("9"));
        const FeedHeader header = composed(layout);
        // catchUpJson() works from the finished snapshot alone, without the board. The reference
        // is a change with every bit set, the window's included.
        QCOMPARE(catchUpJson(snapshotJson(board, header)),
                 changeJson(board, header, Board::ChangeSet().set(), true));
    }

    // The feed keeps element objects between messages: over a long run of
    // changes of every kind (layout switches, panel moves, odd font sizes
    // and texts) they give byte for byte what building everything anew gives.
    void keptObjectsGiveTheSameBytes()
    {
        Board board;
        // The board collects changes for each viewer from its registration on; the callback has
        // nothing to do, since the loop fetches them itself.
        const Board::ViewerId viewer = board.addViewer([] {});
        BoardJson kept;
        // The fixed seed makes a failure repeatable. The generator's sequence is set by the C++
        // standard, and pick() uses a plain remainder because the results of the library's
        // distributions may differ between platforms.
        std::mt19937 random(20261220);
        const auto pick = [&](int n) { return int(random() % unsigned(n)); };
        // Values whose text form is easy to get wrong: endless fractions, very small and large
        // numbers, a negative one, and NaN, for which JSON has no number.
        const std::vector<double> fonts = {
            0,     18,  42.75, 1.0 / 3,     12.5,       1e-5,
            -3.25, 300, 2.5e7, 123456.7891, 99999999.5, std::numeric_limits<double>::quiet_NaN()};
        const QStringList texts = {"", "8", ":", "Laufzeit:", "<b>&</b>", "\"\\\n", "Zürich ✓", "😀"};
        FeedHeader header{-1, 0, 0, "4f1c0b7e-6c1d-4a8e-9a51-2f0e3b8d7c65", 1766224000000};
        for (int step = 0; step < 600; ++step) {
            // Any slot can come up, the window's included, so every setter meets every kind of
            // element.
            const ElementId id = Board::idAt(pick(Board::ElementCount));
            switch (pick(8)) {
            case 0: board.setCaption(id, texts[pick(int(texts.size()))]); break;
            case 1: board.setLeft(id, pick(30000) - 1000); break;
            case 2: board.setTop(id, pick(20000)); break;
            case 3: board.setFontSize(id, fonts[size_t(pick(int(fonts.size())))]); break;
            case 4: board.setForeColor(id, Rgb{pick(256), pick(256), pick(256)}); break;
            case 5: board.setBackColor(id, Rgb{pick(256), pick(256), pick(256)}); break;
            case 6: board.setVisible(id, pick(2) == 0); break;
            case 7: board.setWidth(id, pick(20000)); break;
            default: QFAIL("pick(8) gave more than 7");
            }
            // The header moves on at each step, even when the setter changed nothing, so kept
            // output cannot simply be repeated.
            ++header.frames;
            header.lastFrameMs = 1766224800000 + step;
            // Taken once per step and used for all the calls below. A snapshot asked for before
            // change() needs this set, since the kept objects do not reflect it yet.
            Board::ChangeSet changed = board.takeChanges(viewer);
            // Now and then a viewer asks for the snapshot in the middle.
            if (pick(5) == 0)
                QCOMPARE(kept.snapshot(board, header, changed), snapshotJson(board, header));
            bool layoutChanged = false;
            if (pick(20) == 0) {
                // Gives -1 to 5, so the run also falls back to the state without a layout, and may
                // "change" to the layout it already has.
                header.layout = pick(7) - 1;
                layoutChanged = true;
            }
            // Must still be complete when the snapshot above has already seen the same set.
            QCOMPARE(kept.change(board, header, changed, layoutChanged),
                     changeJson(board, header, changed, layoutChanged));
            // No set is passed this time: change() has just brought the kept objects up to date,
            // so this call has to come after it.
            QCOMPARE(kept.snapshot(board, header), snapshotJson(board, header));
        }
    }
};

// Runs with a QCoreApplication only, so neither the board nor its JSON may come to need a display.
QTEST_GUILESS_MAIN(TestBoardJson)
#include "tst_boardjson.moc"
