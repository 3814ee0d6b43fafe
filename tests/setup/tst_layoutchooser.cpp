// The layout chooser without a window: slot map, selection order, caption
// edits and which clicks choose a layout.

#include "setup/layoutchooser.h"
#include "support/asserts.h"

#include <QSignalSpy>
#include <QTest>

using oxel::LayoutChooser;
using oxel::testing::AssertsOn;

namespace {

// Every slot holds a text naming it, so a wrong slot shows in the failure.
void fillSlots(LayoutChooser &chooser)
{
    for (int s = 0; s < oxel::CaptionSlots; ++s)
        chooser.setCaptionText(s, QStringLiteral("slot %1").arg(s));
}

} // namespace

class TestLayoutChooser : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void slotMap_data();
    void slotMap();
    void fillsBoxesThroughTheChosenLayout();
    void editStoresOnlyIntoShownBoxes();
    void clicksChooseOnlyAnotherLayout_data();
    void clicksChooseOnlyAnotherLayout();
    void selectLayoutAlwaysRefills();
};

void TestLayoutChooser::slotMap_data()
{
    QTest::addColumn<int>("layout");
    QTest::addColumn<int>("box");
    QTest::addColumn<int>("slot");

    const int rows[][3] = {{0, 0, 0}, {1, 0, 1}, {1, 1, 2}, {2, 0, 3},  {2, 1, 4},  {2, 2, 5},  {3, 0, 6},
                           {3, 1, 7}, {3, 2, 8}, {4, 0, 9}, {4, 1, 10}, {4, 2, 11}, {4, 3, 12}, {5, 0, 13}};
    for (const auto &r : rows)
        QTest::addRow("layout %d box %d", r[0], r[1]) << r[0] << r[1] << r[2];
}

// Each row: the box shows its slot after the selection, and an edit of that
// box lands in that slot and in no other.
void TestLayoutChooser::slotMap()
{
    QFETCH(int, layout);
    QFETCH(int, box);
    QFETCH(int, slot);

    LayoutChooser chooser;
    fillSlots(chooser);
    chooser.selectLayout(layout);
    QCOMPARE(chooser.layoutIndex(), layout);
    QVERIFY(chooser.boxVisible(box));
    QCOMPARE(chooser.boxText(box), QStringLiteral("slot %1").arg(slot));

    const oxel::CaptionTexts before = chooser.captionTexts();
    chooser.captionEdited(box, QStringLiteral("edited"));
    for (int s = 0; s < oxel::CaptionSlots; ++s)
        QCOMPARE(chooser.captionTexts()[size_t(s)], s == slot ? QStringLiteral("edited") : before[size_t(s)]);

    // The table is complete: boxes beyond the layout's count are hidden.
    const int n = LayoutChooser::captionCount(layout);
    QCOMPARE(LayoutChooser::firstSlot(layout) + box, slot);
    for (int j = 0; j < LayoutChooser::Boxes; ++j)
        QCOMPARE(chooser.boxVisible(j), j < n);
}

void TestLayoutChooser::fillsBoxesThroughTheChosenLayout()
{
    LayoutChooser chooser;
    fillSlots(chooser);
    QSignalSpy changes(&chooser, &LayoutChooser::boxesChanged);

    chooser.selectLayout(4);
    chooser.selectLayout(0);
    QCOMPARE(changes.count(), 2);

    // Box 1 shows slot 0; boxes 2 to 4 are hidden and keep layout 4's texts.
    QVERIFY(chooser.boxVisible(0));
    QCOMPARE(chooser.boxText(0), QStringLiteral("slot 0"));
    for (int j = 1; j < 4; ++j) {
        QVERIFY(!chooser.boxVisible(j));
        QCOMPARE(chooser.boxText(j), QStringLiteral("slot %1").arg(9 + j));
    }
    // Filling the boxes wrote each slot back unchanged.
    for (int s = 0; s < oxel::CaptionSlots; ++s)
        QCOMPARE(chooser.captionTexts()[size_t(s)], QStringLiteral("slot %1").arg(s));
}

void TestLayoutChooser::editStoresOnlyIntoShownBoxes()
{
    LayoutChooser chooser;
    fillSlots(chooser);
    chooser.selectLayout(1);

    // Box 2 edits slot 2 under layout 1; slot 4 (box 2 of layout 2) keeps its text.
    chooser.captionEdited(1, QStringLiteral("Zwischenzeit"));
    QCOMPARE(chooser.captionTexts()[2], QStringLiteral("Zwischenzeit"));
    QCOMPARE(chooser.captionTexts()[4], QStringLiteral("slot 4"));

    // An emptied box stores the empty text.
    chooser.captionEdited(0, QString());
    QCOMPARE(chooser.captionTexts()[1], QString());

    // A hidden box stores nothing.
    const oxel::CaptionTexts before = chooser.captionTexts();
    chooser.captionEdited(2, QStringLiteral("hidden"));
    QCOMPARE(chooser.captionTexts(), before);

    // Back to layout 1 after another: the edits are still there.
    chooser.selectLayout(2);
    chooser.selectLayout(1);
    QCOMPARE(chooser.boxText(0), QString());
    QCOMPARE(chooser.boxText(1), QStringLiteral("Zwischenzeit"));
}

void TestLayoutChooser::clicksChooseOnlyAnotherLayout_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("chosen");

    QTest::newRow("option 3") << "option" << 3 << 3;
    QTest::newRow("preview 5") << "preview" << 5 << 5;
    for (int i : {5, 7, 8, 9})
        QTest::addRow("digit %d of preview 4", i) << "digit" << i << 4;
    QTest::newRow("digit 0 of preview 2") << "digit" << 0 << 2;
    QTest::newRow("digit 1 of preview 0") << "digit" << 1 << 0;
    QTest::newRow("digit 14 of preview 5") << "digit" << 14 << 5;
    if (!AssertsOn) { // bugs of the calling code, ignored in release builds
        QTest::newRow("option 7 names no layout") << "option" << 7 << 1;
        QTest::newRow("digit 15 is no placeholder") << "digit" << 15 << 1;
    }
}

void TestLayoutChooser::clicksChooseOnlyAnotherLayout()
{
    QFETCH(QString, kind);
    QFETCH(int, index);
    QFETCH(int, chosen);

    LayoutChooser chooser;
    fillSlots(chooser);
    chooser.selectLayout(1);
    QSignalSpy changes(&chooser, &LayoutChooser::boxesChanged);

    auto click = [&](int i) {
        if (kind == QLatin1String("option"))
            chooser.optionClicked(i);
        else if (kind == QLatin1String("preview"))
            chooser.previewClicked(i);
        else
            chooser.digitPlaceholderClicked(i);
    };
    click(index);
    QCOMPARE(chooser.layoutIndex(), chosen);
    QCOMPARE(changes.count(), chosen == 1 ? 0 : 1);
    QCOMPARE(chooser.boxText(0), QStringLiteral("slot %1").arg(LayoutChooser::firstSlot(chosen)));

    // The same click again, now on the chosen layout, runs no selection: a
    // box the operator left hidden keeps whatever it holds.
    changes.clear();
    click(index);
    QCOMPARE(changes.count(), 0);
}

// Restoring a stored setup or loading a file selects the layout that may
// already be chosen: the boxes must show the new slot texts all the same.
void TestLayoutChooser::selectLayoutAlwaysRefills()
{
    LayoutChooser chooser;
    chooser.selectLayout(0);
    chooser.setCaptionText(0, QStringLiteral("Laufzeit:"));
    QCOMPARE(chooser.boxText(0), QString());
    chooser.selectLayout(0);
    QCOMPARE(chooser.boxText(0), QStringLiteral("Laufzeit:"));
}

QTEST_GUILESS_MAIN(TestLayoutChooser)
#include "tst_layoutchooser.moc"
