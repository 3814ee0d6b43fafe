/*
 * Maps each choice to its stored name, label and key, and back, by scanning one small table.
 * Message text goes through one line splitter shared by the check, the normalising and the cut, so
 * all three count lines alike. Nothing is kept between calls.
 */
#include "intermission/shown.h"

#include <QStringList>

namespace oxel {

namespace {

struct Names
{
    Shown shown = Shown::Board;
    QStringView name;
    QStringView label;
    QStringView key;
};

// The first row is also what names() falls back to, so the board stays first.
constexpr std::array<Names, 5> Table{{
    {Shown::Board, u"board", u"Tafel", u"b"},
    {Shown::Pause, u"pause", u"Pause", u"p"},
    {Shown::Text, u"text", u"Text", u"t"},
    {Shown::Clock, u"clock", u"Uhr", u"u"},
    {Shown::Black, u"black", u"Schwarz", u"s"},
}};

const Names &names(Shown shown)
{
    for (const Names &n : Table)
        if (n.shown == shown)
            return n;
    return Table[0];
}

QStringList messageLines(QStringView text)
{
    QString unified = text.toString();
    // The pair goes first: replacing "\r" alone beforehand would make two line ends of each
    // "\r\n".
    unified.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    unified.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = unified.split(QLatin1Char('\n'));
    for (QString &line : lines)
        line = line.trimmed();
    // Only the ends are stripped; "a\n\nb" stays three lines, the empty one counting towards the
    // limit.
    while (!lines.isEmpty() && lines.constFirst().isEmpty())
        lines.removeFirst();
    while (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

QString shownName(Shown shown)
{
    return names(shown).name.toString();
}

std::optional<Shown> shownNamed(QStringView name)
{
    for (const Names &n : Table)
        if (name.trimmed().compare(n.name, Qt::CaseInsensitive) == 0)
            return n.shown;
    return std::nullopt;
}

QString shownLabel(Shown shown)
{
    return names(shown).label.toString();
}

std::optional<Shown> shownForKey(Qt::KeyboardModifiers modifiers, QStringView text)
{
    // Shift only chooses the character: "B" is not "b", as with q and c.
    if (modifiers & (Qt::AltModifier | Qt::MetaModifier | Qt::ControlModifier))
        return std::nullopt;
    // An exact match, so empty text or several characters at once choose nothing.
    for (const Names &n : Table)
        if (text == n.key)
            return n.shown;
    return std::nullopt;
}

QString messageProblem(QStringView text)
{
    // Measured on the raw text, so blanks that trimming would drop count too.
    if (text.size() > MaxMessageLength)
        return QStringLiteral("Der Text ist länger als %1 Zeichen.").arg(MaxMessageLength);
    if (messageLines(text).size() > MaxMessageLines)
        return QStringLiteral("Der Text hat mehr als %1 Zeilen.").arg(MaxMessageLines);
    return {};
}

QString normalisedMessage(QStringView text)
{
    return messageLines(text).join(QLatin1Char('\n'));
}

QString heldMessage(QStringView text)
{
    // Cut before splitting; the later steps only shorten, so the result stays within the length.
    QStringList lines = messageLines(text.left(MaxMessageLength));
    while (lines.size() > MaxMessageLines)
        lines.removeLast();
    return lines.join(QLatin1Char('\n'));
}

} // namespace oxel
