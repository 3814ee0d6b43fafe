/*
 * Lists a folder's picture files by suffix and steps through them in natural name order.
 * slideNames() sorts with the comparison slideAfter() searches with, so a list passed to
 * slideAfter() has to be in that order. The caller keeps the current name; nothing is remembered
 * here.
 */
#include "intermission/slidefolder.h"

#include <QDir>

#include <algorithm>
#include <array>

namespace oxel {

namespace {

// Compares runs of digits by their value and everything else by its
// characters without regard to case.
int compareNames(QStringView a, QStringView b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype ei = i;
            qsizetype ej = j;
            while (ei < a.size() && a[ei].isDigit())
                ++ei;
            while (ej < b.size() && b[ej].isDigit())
                ++ej;
            QStringView na = a.sliced(i, ei - i);
            QStringView nb = b.sliced(j, ej - j);
            // One digit is left, so "000" compares as "0".
            while (na.size() > 1 && na.front() == u'0')
                na = na.sliced(1);
            while (nb.size() > 1 && nb.front() == u'0')
                nb = nb.sliced(1);
            // Without leading zeros the longer run is the larger number: "2" sorts before "10"
            // with no conversion that could overflow.
            if (na.size() != nb.size())
                return na.size() < nb.size() ? -1 : 1;
            if (const int c = na.compare(nb); c != 0)
                return c;
            i = ei;
            j = ej;
            continue;
        }
        const char32_t ca = a[i].toCaseFolded().unicode();
        const char32_t cb = b[j].toCaseFolded().unicode();
        if (ca != cb)
            return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    // At least one name is used up; the one with characters left sorts later: "a" against "a1"
    // gives 0 - 1 = -1.
    return (a.size() - i > 0) - (b.size() - j > 0);
}

} // namespace

bool slideNameLess(const QString &a, const QString &b)
{
    const int order = compareNames(a, b);
    // "a01" and "A1" compare equal above; the exact text then keeps different names from tying.
    return order != 0 ? order < 0 : a < b;
}

bool isSlideName(const QString &fileName)
{
    static const std::array<QLatin1StringView, 4> suffixes{
        QLatin1StringView(".png"), QLatin1StringView(".jpg"), QLatin1StringView(".jpeg"),
        QLatin1StringView(".svg")};
    return std::any_of(suffixes.begin(), suffixes.end(), [&](QLatin1StringView suffix) {
        return fileName.size() > suffix.size() && fileName.endsWith(suffix, Qt::CaseInsensitive);
    });
}

QStringList slideNames(const QString &folder)
{
    // QDir takes an empty path for the working directory.
    if (folder.isEmpty())
        return {};
    QStringList names;
    const QStringList entries = QDir(folder).entryList(QDir::Files | QDir::Readable, QDir::Unsorted);
    for (const QString &name : entries)
        if (isSlideName(name))
            names.append(name);
    std::sort(names.begin(), names.end(), slideNameLess);
    return names;
}

QString slideAfter(const QStringList &names, const QString &current)
{
    if (names.isEmpty())
        return {};
    if (current.isEmpty())
        return names.constFirst();
    // The current name need not be in the list: after a vanished "3.png", "2.png" and "10.png"
    // give "10.png". Past the last it wraps round, so a single slide follows itself.
    const auto next = std::upper_bound(names.begin(), names.end(), current, slideNameLess);
    return next == names.end() ? names.constFirst() : *next;
}

} // namespace oxel
