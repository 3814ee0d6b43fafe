/*
 * Drives ColourModel against a real Board and PreviewColours and checks which elements each colour
 * group paints, in what order and how often. Most tests put the sliders in a known state, start
 * recording, trigger one action and then judge the recorded repaints and the final colours.
 * Swatches, presets and copies must walk a slider one unit at a time, while setValue jumps in a
 * single repaint. The recorded walk is condensed into runs such as "R+9", which makes whole walks
 * comparable as text. The remaining tests compare the program's palettes and presets with tables
 * kept for the tests.
 */
#include "colourtables.h"

#include "board/board.h"
#include "setup/colourcodes.h"
#include "setup/colourmodel.h"
#include "setup/palettes.h"
#include "setup/previewcolours.h"
#include "setup/stylepresets.h"
#include "support/asserts.h"

#include <QRegularExpression>
#include <QTest>

#include <map>
#include <set>
#include <span>
#include <vector>

using namespace oxel;
using namespace oxel::test;
using enum oxel::ColourGroup;
using oxel::testing::AssertsOn;

namespace {

// Indexed by groupIndex, so the order must be that of groups 1 to 5. Preset 8 has to reproduce
// exactly these colours.
const Rgb Factory[5] = {{255, 255, 0}, {0, 0, 0}, {200, 200, 0}, {50, 50, 0}, {0, 0, 0}};

// Counts every repaint and what the group looked like right after it.
struct Repaint
{
    ColourGroup group;
    Rgb colour;
};

// The model is built on references to board and previews, so both are declared before it: they are
// constructed first and destroyed last.
struct Fixture
{
    Board board;
    PreviewColours previews;
    ColourModel model{board, previews};
    std::vector<Repaint> repaints;

    // Goes through the model, so any slider that moves repaints its group. Call it before record()
    // when those repaints should not count.
    void setColours(const Rgb (&groups)[5])
    {
        for (const ColourGroup g : AllColourGroups)
            model.setColour(g, groups[groupIndex(g)]);
    }
    void record()
    {
        // Every call adds another connection, so a second record() on the same fixture would store
        // each repaint twice. To start afresh later, clear repaints directly.
        repaints.clear();
        // Runs synchronously inside the signal, so the colour is read before the walk takes its
        // next step.
        const auto record = [this](ColourGroup g) { repaints.push_back({g, model.colour(g)}); };
        QObject::connect(&model, &ColourModel::groupRepainted, &model, record);
    }

    // The walk as runs of unit steps, "R+132 G+229 B+239". Fails the test
    // if any repaint moved more than one channel by more than one unit.
    QString runs(ColourGroup group, Rgb start) const
    {
        // start must be the group's colour when recording began, because the first repaint is
        // measured against it. From {170, 0, 5}, a first repaint of {171, 0, 5} differs by {1, 0,
        // 0} and opens the run "R+1".
        QStringList out;
        Rgb last = start;
        for (const Repaint &r : repaints) {
            // Repaints of other groups are skipped without complaint; a test that forbids them has
            // to check the groups itself.
            if (r.group != group)
                continue;
            const int d[3] = {r.colour.red - last.red, r.colour.green - last.green,
                              r.colour.blue - last.blue};
            int channel = -1;
            for (int c = 0; c < 3; ++c) {
                if (d[c] == 0)
                    continue;
                // Fails on a second changed channel as well as on a jump of two or more.
                if (channel != -1 || (d[c] != 1 && d[c] != -1))
                    return QStringLiteral("not a unit step");
                channel = c;
            }
            if (channel == -1)
                return QStringLiteral("repaint without change");
            const QString step = QString(QLatin1Char("RGB"[channel])) + (d[channel] > 0 ? u'+' : u'-');
            // Same channel and direction as the last run: the count after the two-character prefix
            // goes up by one, "G+254" to "G+255". A change of direction opens a new run, so going
            // up and back reads "R+255 R-255".
            if (!out.isEmpty() && out.last().startsWith(step))
                out.last() = step + QString::number(out.last().mid(2).toInt() + 1);
            else
                out << step + QLatin1Char('1');
            last = r.colour;
        }
        // No repaint of the group gives the empty string, which is what a walk already at its
        // target is expected to return.
        return out.join(u' ');
    }
};

// Every colour property of the board and the previews, by kind: "cellId.fore" -> colours by index.
std::map<QString, std::vector<Rgb>> allColours(const Board &board, const PreviewColours &previews)
{
    std::map<QString, std::vector<Rgb>> out;
    // Both colours of every element are listed, even where no group paints one of them, so a stray
    // write to "Picture1.fore" shows up too. The element parameter is generic because board
    // elements and previews come from different calls.
    const auto add = [&](const QString &kind, int count, auto element) {
        for (int i = 0; i < count; ++i) {
            out[kind + QLatin1String(".fore")].push_back(element(i).foreColor);
            out[kind + QLatin1String(".back")].push_back(element(i).backColor);
        }
    };
    add(QStringLiteral("Form1"), 1, [&](int) { return board[windowId()]; });
    add(QStringLiteral("PicD"), Board::Lines, [&](int i) { return board[panelId(i)]; });
    add(QStringLiteral("LabA"), Board::Cells, [&](int i) { return board[cellId(i)]; });
    add(QStringLiteral("LabB"), Board::Cells, [&](int i) { return board[separatorId(i)]; });
    add(QStringLiteral("LabC"), Board::Captions, [&](int i) { return board[captionId(i)]; });
    add(QStringLiteral("Label3"), 1, [&](int) { return board[footerId()]; });
    add(QStringLiteral("Label1"), PreviewColours::DigitPlaceholders,
        [&](int i) { return previews.digitPlaceholder(i); });
    add(QStringLiteral("Label7"), PreviewColours::CaptionPlaceholders,
        [&](int i) { return previews.captionPlaceholder(i); });
    add(QStringLiteral("Picture1"), PreviewColours::Boxes, [&](int i) { return previews.previewBox(i); });
    return out;
}

} // namespace

// Tests that need a model build their own Fixture for each function or data row, so no slider
// position carries over from one to the next.
class TestColourModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // After a repaint of a group, exactly its elements carry its colour,
    // every index of them, hidden ones included.
    void repaintPaintsExactlyTheGroupsElements_data()
    {
        QTest::addColumn<ColourGroup>("group");
        QTest::addColumn<QStringList>("painted");
        QTest::newRow("1 digits foreground")
            << DigitsFore << QStringList{"LabA.fore", "LabB.fore", "Label3.fore", "Label1.fore"};
        QTest::newRow("2 digits background")
            << DigitsBack << QStringList{"PicD.back", "Label3.back", "Label1.back"};
        QTest::newRow("3 text foreground") << TextFore << QStringList{"LabC.fore", "Label7.fore"};
        QTest::newRow("4 text background") << TextBack << QStringList{"LabC.back", "Label7.back"};
        QTest::newRow("5 screen") << Screen << QStringList{"Form1.back", "Picture1.back"};
    }
    void repaintPaintsExactlyTheGroupsElements()
    {
        QFETCH(ColourGroup, group);
        QFETCH(QStringList, painted);
        Fixture f;
        for (int k = 0; k < Board::Lines; ++k)
            f.board.setVisible(panelId(k), false);
        for (int k = 0; k < Board::Captions; ++k)
            f.board.setVisible(captionId(k), false);

        // Three different values, so swapped channels would show both in the elements and in the
        // labels.
        const Rgb colour{11, 22, 33};
        f.model.setColour(group, colour);

        for (const auto &[kind, colours] : allColours(f.board, f.previews)) {
            int carrying = 0;
            for (const Rgb &c : colours)
                carrying += c == colour;
            // All or nothing: a listed kind must carry the colour at every index, and any other
            // kind at none. This also relies on no element having {11, 22, 33} as its starting
            // colour.
            const int expected = painted.contains(kind) ? int(colours.size()) : 0;
            QVERIFY2(carrying == expected, qPrintable(QStringLiteral("%1: %2 of %3 carry the colour")
                                                          .arg(kind)
                                                          .arg(carrying)
                                                          .arg(colours.size())));
        }
        QCOMPARE(f.model.valueLabel(group, 0), QStringLiteral("R:11"));
        QCOMPARE(f.model.valueLabel(group, 1), QStringLiteral("G:22"));
        QCOMPARE(f.model.valueLabel(group, 2), QStringLiteral("B:33"));
    }

    void valueLabelsArePlainDecimal_data()
    {
        QTest::addColumn<Rgb>("colour");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("ends of the range") << Rgb{0, 128, 255} << QStringList{"R:0", "G:128", "B:255"};
        QTest::newRow("one digit") << Rgb{7, 9, 1} << QStringList{"R:7", "G:9", "B:1"};
        QTest::newRow("two digits") << Rgb{10, 99, 50} << QStringList{"R:10", "G:99", "B:50"};
    }
    void valueLabelsArePlainDecimal()
    {
        QFETCH(Rgb, colour);
        QFETCH(QStringList, labels);
        Fixture f;
        for (int c = 0; c < 3; ++c)
            QCOMPARE(f.model.valueLabel(TextBack, c), QString()); // empty until first repaint
        f.model.setColour(TextBack, colour);
        f.model.repaintColourGroup(TextBack); // a value of 0 never changed: paint it too
        for (int c = 0; c < 3; ++c)
            QCOMPARE(f.model.valueLabel(TextBack, c), labels.at(c));
    }

    void onlyRealValueChangesRepaint()
    {
        Fixture f;
        f.model.setColour(TextFore, {0, 20, 30});
        f.record();
        f.model.setValue(TextFore, 1, 20); // unchanged
        QCOMPARE(f.repaints.size(), size_t(0));

        // A direct setValue goes from 0 to 10 in one repaint; only the stepping calls pass through
        // the values between.
        f.model.setValue(TextFore, 0, 10); // only red moves, the whole group repaints
        QCOMPARE(f.repaints.size(), size_t(1));
        QCOMPARE(f.board[captionId(3)].foreColor, (Rgb{10, 20, 30}));
        QCOMPARE(f.previews.captionPlaceholder(13).foreColor, (Rgb{10, 20, 30}));

        // 300 ends at 255 and -4 at 0. Both differ from the values before, 10 and 30, so each adds
        // one repaint and the total below is three.
        f.model.setValue(TextFore, 0, 300); // held to the slider's range
        f.model.setValue(TextFore, 2, -4);
        QCOMPARE(f.model.colour(TextFore), (Rgb{255, 20, 0}));
        // No such group or channel: nothing happens. A group number from
        // outside names no group unless it is 1..5.
        QVERIFY(!colourGroupNumbered(0));
        QVERIFY(!colourGroupNumbered(6));
        QCOMPARE(colourGroupNumbered(5), std::optional(Screen));
        // Channels run from 0 to 2. With assertions on, this call would stop the test program, so
        // it is made only where it is ignored.
        if (!AssertsOn) // a bug of the calling code, ignored in release builds
            f.model.setValue(DigitsFore, 3, 5);
        QCOMPARE(f.repaints.size(), size_t(3));
    }

    // After start-up loading, a value equal to the slider's initial 0 must
    // still paint its group.
    void repaintAllPaintsEveryGroupOnce()
    {
        Fixture f;
        // Groups 1, 2 and 5 are black, equal to the untouched sliders, so setColour alone leaves
        // them unpainted. Only repaintAll can bring their elements to black.
        f.setColours({{0, 0, 0}, {0, 0, 0}, {200, 200, 0}, {50, 50, 0}, {0, 0, 0}});
        f.record();
        f.model.repaintAll();
        QCOMPARE(f.repaints.size(), size_t(5));
        // Position in the recording equals groupIndex, which proves the order as well as the
        // count.
        for (const ColourGroup g : AllColourGroups)
            QCOMPARE(f.repaints[groupIndex(g)].group, g);
        QCOMPARE(f.board[cellId(0)].foreColor, (Rgb{0, 0, 0}));
        QCOMPARE(f.board[windowId()].backColor, (Rgb{0, 0, 0}));
        QCOMPARE(f.previews.digitPlaceholder(14).backColor, (Rgb{0, 0, 0}));
        QCOMPARE(f.model.valueLabel(Screen, 2), QStringLiteral("B:0"));
    }

    void swatchWalks_data()
    {
        QTest::addColumn<ColourGroup>("group");
        QTest::addColumn<Rgb>("start");
        QTest::addColumn<int>("swatch");
        QTest::addColumn<QString>("runs");
        QTest::addColumn<Rgb>("target");
        QTest::newRow("background 4 from black")
            << DigitsBack << Rgb{0, 0, 0} << 4 << "R+132 G+229 B+239" << Rgb{132, 229, 239};
        QTest::newRow("text background 4 from black")
            << TextBack << Rgb{0, 0, 0} << 4 << "R+132 G+229 B+239" << Rgb{132, 229, 239};
        // Each channel walks on its own and may go either way: 200 - 164 = 36, 200 - 182 = 18, 200
        // + 17 = 217.
        QTest::newRow("foreground 7 from grey")
            << DigitsFore << Rgb{200, 200, 200} << 7 << "R-164 G-182 B+17" << Rgb{36, 18, 217};
        // The swatch shows red 170 but its target is 171. Starting at 170 makes that single step
        // visible.
        QTest::newRow("foreground 4 goes to red 171")
            << TextFore << Rgb{170, 0, 5} << 4 << "R+1 G+255 B-5" << Rgb{171, 255, 0};
        QTest::newRow("foreground 6 goes to red 250")
            << DigitsFore << Rgb{241, 92, 84} << 6 << "R+9" << Rgb{250, 92, 84};
        // Starts at the very colour the swatch shows, so the four steps to 245 prove that the
        // click walks to the target and not to the shown colour.
        QTest::newRow("screen 6 goes to red 245")
            << Screen << Rgb{241, 92, 84} << 6 << "R+4" << Rgb{245, 92, 84};
        // Starts at the target of foreground swatch 7. The screen's swatch 7 ends one lower in red
        // and blue, so the two tables can't stand in for each other.
        QTest::newRow("screen 7 is its own colour")
            << Screen << Rgb{36, 18, 217} << 7 << "R-1 B-1" << Rgb{35, 18, 216};
        QTest::newRow("already at the target") << TextBack << Rgb{22, 99, 63} << 1 << "" << Rgb{22, 99, 63};
    }
    void swatchWalks()
    {
        QFETCH(ColourGroup, group);
        QFETCH(Rgb, start);
        QFETCH(int, swatch);
        QFETCH(QString, runs);
        QFETCH(Rgb, target);
        Fixture f;
        // Set before recording, so that the jump to the start colour is not taken for a step of
        // the walk.
        f.model.setColour(group, start);
        f.record();

        f.model.swatchClicked(group, swatch);

        QCOMPARE(f.runs(group, start), runs);
        // runs() looks at one group only; this loop makes sure that the click repainted no other.
        for (const Repaint &r : f.repaints)
            QCOMPARE(r.group, group);
        QCOMPARE(f.model.colour(group), target);
        QCOMPARE(f.model.valueLabel(group, 0), QStringLiteral("R:%1").arg(target.red));
        QCOMPARE(f.model.valueLabel(group, 1), QStringLiteral("G:%1").arg(target.green));
        QCOMPARE(f.model.valueLabel(group, 2), QStringLiteral("B:%1").arg(target.blue));
    }

    void walksEndWithinTheSliderRange()
    {
        Fixture f;
        f.record();
        // The walk has to stop at 255 without further repaints for the missing 745 units; the same
        // holds at 0 for the target -1.
        f.model.stepSliderTo(DigitsFore, 0, 1000);
        QCOMPARE(f.model.value(DigitsFore, 0), 255);
        f.model.stepSliderTo(DigitsFore, 0, -1);
        QCOMPARE(f.model.value(DigitsFore, 0), 0);
        QCOMPARE(f.runs(DigitsFore, {0, 0, 0}), QStringLiteral("R+255 R-255"));
        if (!AssertsOn) { // no such swatch or preset: bugs of the calling code, ignored in release builds
            f.model.swatchClicked(Screen, 12);
            f.model.applyStylePreset(16);
        }
        // 255 steps up and 255 down. In release builds this also shows that swatch 12, one past
        // the screen's last, and preset 16 repainted nothing.
        QCOMPARE(f.repaints.size(), size_t(510));
    }

    void copyIsOneWayAtTheClicksValues()
    {
        Fixture f;
        f.model.setColour(Screen, {10, 20, 30});
        f.model.setColour(DigitsBack, {12, 20, 25});
        f.record();

        // The first argument is the group that changes, the second the source. Green is 20 in
        // both, so it gets no run: red goes from 12 to 10, then blue from 25 to 30.
        f.model.copyColourGroup(DigitsBack, Screen);
        QCOMPARE(f.runs(DigitsBack, {12, 20, 25}), QStringLiteral("R-2 B+5"));
        QCOMPARE(f.model.colour(DigitsBack), (Rgb{10, 20, 30}));
        QCOMPARE(f.model.colour(Screen), (Rgb{10, 20, 30}));
        QCOMPARE(f.board[panelId(0)].backColor, (Rgb{10, 20, 30}));

        f.model.setValue(Screen, 0, 99); // a later change of the source is not followed
        QCOMPARE(f.model.colour(DigitsBack), (Rgb{10, 20, 30}));

        // Cleared by hand, because another record() would connect a second recorder.
        f.repaints.clear();
        f.model.copyColourGroup(TextBack, DigitsBack);
        f.model.copyColourGroup(TextBack, DigitsBack); // same colour already: nothing runs
        QCOMPARE(f.runs(TextBack, {0, 0, 0}), QStringLiteral("R+10 G+20 B+30"));
    }

    // Something reacting to the walk moves the source while it is copied:
    // the target still ends at the source's colour of the click.
    void copyReadsTheSourceBeforeAnythingMoves()
    {
        Fixture f;
        f.model.setColour(TextFore, {5, 6, 7});
        // The first step of DigitsFore already turns the source into {200, 201, 202}. A copy that
        // read the source channel by channel would then end with green 201 instead of 6. The check
        // on the group keeps the listener from reacting to the repaints it causes itself.
        QObject::connect(&f.model, &ColourModel::groupRepainted, &f.model, [&f](ColourGroup g) {
            if (g == DigitsFore)
                f.model.setColour(TextFore, {200, 201, 202});
        });
        f.model.copyColourGroup(DigitsFore, TextFore);
        QCOMPARE(f.model.colour(DigitsFore), (Rgb{5, 6, 7}));
    }

    void presetCaptionsInButtonOrder()
    {
        // The position is the index that applyStylePreset takes, so a changed order would also
        // shift "Snow" (1) and "Yello" (8), which other tests address by number.
        const QStringList expected{"Sunrise", "Snow",   "Night", "Gras", "Fruit", "Sun", "Petrol", "Pigeon",
                                   "Yello",   "Autumn", "Taupe", "Plum", "Blues", "RGB", "Aqua",   "Neon"};
        QStringList captions;
        for (const StylePreset &p : StylePresets)
            captions << QString(p.caption);
        QCOMPARE(captions, expected);
    }

    // Every preset, from the factory colours: groups 1 to 5 in turn, each
    // red, green, blue, ending at the preset's exact colours.
    void presetsWalkGroupByGroup_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < StylePresetCount; ++i)
            QTest::newRow(StylePresets[size_t(i)].caption.data()) << i;
    }
    void presetsWalkGroupByGroup()
    {
        QFETCH(int, index);
        // The table row holds one nine-digit code per group. Joined in group order, they must give
        // the preset's 45-character set.
        const PresetRow &row = StylePresetTable[index];
        const QString set(StylePresets[size_t(index)].colourSet);
        QCOMPARE(QString(StylePresets[size_t(index)].caption), QString::fromLatin1(row.caption));
        QString written;
        for (const char *code : row.groups)
            written += QString::fromLatin1(code);
        QCOMPARE(set, written);
        for (const ColourGroup g : AllColourGroups) {
            for (int c = 0; c < 3; ++c) {
                // colourSetPosition counts from 1, mid() from 0, hence the - 1.
                const QStringView field = QStringView(set).mid(colourSetPosition(g, c) - 1, 3);
                bool ok = false;
                // Stricter than leadingNumber: toInt refuses a field with letters after its
                // digits, so a damaged preset can't pass as a shorter number.
                const int v = field.toInt(&ok);
                QVERIFY2(ok && v >= 0 && v <= 255, qPrintable(field.toString()));
            }
        }

        Fixture f;
        f.setColours(Factory);
        f.record();
        f.model.applyStylePreset(index);

        int lastGroup = 0;
        for (const Repaint &r : f.repaints) {
            // Group numbers may repeat or rise but never fall, so no group is resumed once a later
            // one has begun.
            QVERIFY(groupNumber(r.group) >= lastGroup);
            lastGroup = groupNumber(r.group);
        }
        int steps = 0;
        for (const ColourGroup g : AllColourGroups) {
            const Rgb from = Factory[groupIndex(g)];
            const Rgb to = fromCode(row.groups[groupIndex(g)]);
            QCOMPARE(f.model.colour(g), to);
            // On a bad step runs() returns a sentence instead of runs; "not" and "without" are the
            // words that give it away. The pattern after that leaves every part optional, since a
            // channel already at its target has no run, but rejects a channel that turns back, as
            // in "R-5 R+2".
            const QString runs = f.runs(g, from);
            QVERIFY2(!runs.contains(QLatin1String("not")) && !runs.contains(QLatin1String("without")),
                     qPrintable(runs));
            // at most one run per channel, in the order red, green, blue
            QVERIFY2(
                QRegularExpression(QStringLiteral("^(R\\S+)? ?(G\\S+)? ?(B\\S+)?$")).match(runs).hasMatch(),
                qPrintable(runs));
            // The shortest possible walk: a group going from {255, 255, 0} to {0, 0, 0} costs 510
            // steps. Equality with the number of repaints rules out detours and repeated paints.
            steps += qAbs(to.red - from.red) + qAbs(to.green - from.green) + qAbs(to.blue - from.blue);
        }
        QCOMPARE(int(f.repaints.size()), steps);
    }

    void yelloIsTheFactorySetup()
    {
        Fixture f;
        // A fresh model has its sliders at 0, which is already right for the black groups 2 and 5;
        // moving away first makes preset 8 walk them as well.
        f.model.applyStylePreset(1); // "Snow": somewhere else first
        f.model.applyStylePreset(8);
        for (const ColourGroup g : AllColourGroups)
            QCOMPARE(f.model.colour(g), Factory[groupIndex(g)]);
        // Every slider now stands at its target, so applying the preset again must not repaint at
        // all.
        f.record();
        f.model.applyStylePreset(8);
        QCOMPARE(f.repaints.size(), size_t(0));
    }

    void snowWalksDigitRedThroughEveryValue()
    {
        Fixture f;
        f.setColours(Factory);
        f.record();
        f.model.applyStylePreset(1);
        QVERIFY(f.repaints.size() >= 255);
        for (int i = 0; i < 255; ++i) {
            QCOMPARE(f.repaints[size_t(i)].group, DigitsFore);
            // Red starts at 255 and the first repaint comes after the first step: index 0 shows
            // 254 and index 254 shows 0. Index 255 is then the first step of green, from 255 to
            // 254.
            QCOMPARE(f.repaints[size_t(i)].colour.red, 254 - i);
        }
        QCOMPARE(f.repaints[255].colour, (Rgb{0, 254, 0}));
    }

    // The windows repaint on these listeners; a whole walk must cost them
    // one notification each, not one per step.
    void aWalkNotifiesTheWindowsOnce()
    {
        Fixture f;
        // Each channel starts at the end opposite to its value in "Snow", which makes the walk as
        // long as it can be. The changes made by this setup are taken and dropped, so that the set
        // read after the walk holds only the walk's own.
        f.setColours({{255, 255, 255}, {0, 0, 0}, {255, 255, 255}, {0, 0, 0}, {0, 0, 0}});
        (void)f.previews.takeChanges();
        int boardCalls = 0;
        int previewCalls = 0;
        f.board.addViewer([&] { ++boardCalls; });
        f.previews.setChangeListener([&] { ++previewCalls; });

        f.model.applyStylePreset(1); // "Snow": all fifteen sliders across the range
        QCOMPARE(boardCalls, 1);
        QCOMPARE(previewCalls, 1);
        QVERIFY(f.previews.takeChanges().all());

        f.model.setValue(Screen, 0, 7);
        QCOMPARE(previewCalls, 2);
        // takeChanges also empties the set, so this one holds only what the screen group touched
        // since the last call: the preview boxes and no placeholder.
        const PreviewColours::ChangeSet changed = f.previews.takeChanges();
        QCOMPARE(int(changed.count()), PreviewColours::Boxes);
        QVERIFY(changed.test(size_t(PreviewColours::previewBoxSlot(5))));
    }

    void initialPreviewColours()
    {
        // There is no model here, so these are the previews' own starting colours and not the
        // black of sliders at 0.
        const PreviewColours p;
        QCOMPARE(p.digitPlaceholder(0).foreColor, (Rgb{255, 255, 128}));
        QCOMPARE(p.captionPlaceholder(13).backColor, (Rgb{64, 64, 64}));
        QCOMPARE(p.previewBox(5).backColor, (Rgb{64, 64, 64}));
    }

    void palettes()
    {
        QCOMPARE(palette(DigitsFore).size(), size_t(8));
        QCOMPARE(palette(TextBack).size(), size_t(8));
        QCOMPARE(palette(Screen).size(), size_t(12));

        // Only these rows walk somewhere other than the colour they show.
        std::set<std::pair<ColourGroup, int>> differing;
        for (const ColourGroup g : AllColourGroups) {
            const auto swatches = palette(g);
            for (size_t i = 0; i < swatches.size(); ++i) {
                for (const Rgb &c : {swatches[i].colour, swatches[i].target})
                    for (int v : {c.red, c.green, c.blue})
                        QVERIFY(v >= 0 && v <= 255);
                if (!(swatches[i].colour == swatches[i].target))
                    differing.insert({g, int(i)});
            }
        }
        const std::set<std::pair<ColourGroup, int>> expected{
            {DigitsFore, 4}, {DigitsFore, 6}, {DigitsFore, 7}, {TextFore, 4},
            {TextFore, 6},   {TextFore, 7},   {Screen, 6}};
        QCOMPARE(differing, expected);
        // Pins the colours shown, not the targets: row 4 shows red 170 here and walks to 171.
        QCOMPARE(palette(DigitsFore)[4].colour, (Rgb{170, 255, 0}));
        QCOMPARE(palette(TextFore)[7].colour, (Rgb{35, 18, 216}));
        QCOMPARE(palette(Screen)[6].colour, (Rgb{241, 92, 84}));
    }

    // Each swatch of each group shows its colour and walks the group, from
    // a colour far from all of them, to its target.
    void everySwatchShowsAndWalksToItsRow_data()
    {
        QTest::addColumn<ColourGroup>("group");
        QTest::addColumn<int>("index");
        QTest::addColumn<Rgb>("colour");
        QTest::addColumn<Rgb>("target");
        // Spans let tables of 8 and 12 rows share one array. The foreground and background tables
        // each serve two groups.
        const std::pair<ColourGroup, std::span<const SwatchRow>> tables[] = {
            {DigitsFore, ForegroundSwatches}, {DigitsBack, BackgroundSwatches},
            {TextFore, ForegroundSwatches},   {TextBack, BackgroundSwatches},
            {Screen, ScreenSwatches},
        };
        for (const auto &[group, rows] : tables) {
            // Compared before any row is added, so that the test's palette(group)[index] stays in
            // range.
            QCOMPARE(palette(group).size(), rows.size());
            for (size_t i = 0; i < rows.size(); ++i)
                QTest::addRow("group %d swatch %d", groupNumber(group), int(i))
                    << group << int(i) << rows[i].colour << rows[i].target;
        }
    }
    void everySwatchShowsAndWalksToItsRow()
    {
        QFETCH(ColourGroup, group);
        QFETCH(int, index);
        QFETCH(Rgb, colour);
        QFETCH(Rgb, target);
        QCOMPARE(palette(group)[size_t(index)].colour, colour);
        QCOMPARE(palette(group)[size_t(index)].target, target);
        Fixture f;
        // Set directly, so the click has to walk from here. Both the shown colour and the target
        // are checked, since they differ in some rows.
        f.model.setColour(group, {100, 150, 50});
        f.model.swatchClicked(group, index);
        QCOMPARE(f.model.colour(group), target);
    }
};

// Starts a QCoreApplication without a GUI, which is enough because the colours are plain values
// and no window is opened. The class with Q_OBJECT is defined in a .cpp file, so its moc output
// has to be included after it.
QTEST_GUILESS_MAIN(TestColourModel)
#include "tst_colourmodel.moc"
