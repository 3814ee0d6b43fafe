/*
 * Turns a board into the feed's JSON by appending text straight to a byte array. One route writes
 * element objects directly from the board for each message; the other, BoardJson, keeps each
 * element's object and pastes it into later messages. Both routes share the same head, element and
 * list writers, which is what keeps their bytes equal, so a change to the shape belongs in those
 * writers and not in one route. Pieces after the first field bring their own leading comma, and
 * the function that builds a message adds the closing brace last.
 */
#include "web/boardjson.h"

#include "board/displaylook.h"
#include "board/linetext.h"

#include <algorithm>
#include <cmath>

namespace oxel {

namespace {

// The window's place in a ChangeSet. It has its own "window" object, so the element loops start
// one slot after it.
constexpr int WindowSlot = 0;

// Writes a colour as a quoted string. Each channel is clamped to 0..255 first, since the table
// lookup below needs two values of 0..15: 128 gives 8 and 0, so "80", and 300 becomes 255, so
// "ff".
void appendColour(QByteArray &out, Rgb c)
{
    static constexpr char hex[] = "0123456789abcdef";
    const int channels[3] = {c.red, c.green, c.blue};
    out += "\"#";
    for (const int v : channels) {
        const int b = std::clamp(v, 0, 255);
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    out += '"';
}

// JSON string escaping. Markup characters are escaped too, so the text
// stays text even where a reader pastes the JSON into a page.
void appendString(QByteArray &out, const QString &text)
{
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        switch (u) {
        case u'"': out += "\\\""; continue;
        case u'\\': out += "\\\\"; continue;
        case u'\n': out += "\\n"; continue;
        case u'\r': out += "\\r"; continue;
        case u'\t': out += "\\t"; continue;
        default: break;
        }
        if (u < 0x20 || u == u'<' || u == u'>' || u == u'&' || u == 0x2028 || u == 0x2029 ||
            ch.isSurrogate()) {
            // Lone surrogates cannot be encoded; pairs are escaped as pairs.
            out += "\\u";
            out += hex[(u >> 12) & 15];
            out += hex[(u >> 8) & 15];
            out += hex[(u >> 4) & 15];
            out += hex[u & 15];
        } else if (u < 0x80) {
            out += char(u);
        } else {
            // One unit is a whole character here, because the branch above has taken the
            // surrogates; converting half a pair to UTF-8 would lose it.
            out += QString(ch).toUtf8();
        }
    }
    out += '"';
}

// Font sizes are whole or a few decimals: written by hand those come out as
// the general form with twelve digits writes them, without its big-number
// arithmetic; anything else takes that form.
void appendNumber(QByteArray &out, double v)
{
    // JSON has no notation for infinity or NaN, so a 0 keeps the message readable.
    if (!std::isfinite(v)) {
        out += '0';
        return;
    }
    constexpr double Scale = 10000;
    const double scaled = std::round(v * Scale);
    // The short way is open only to numbers that four decimals give back exactly. Below 1e7 that
    // is at most eleven digits, within the twelve of the general form. Negative numbers, including
    // -0.0, go to the general form.
    if (!std::signbit(v) && v < 1e7 && scaled / Scale == v) {
        const auto units = qint64(scaled);
        out += QByteArray::number(units / qint64(Scale));
        qint64 fraction = units % qint64(Scale);
        if (fraction != 0) {
            char digits[6] = {'.'};
            int n = 1;
            // Writes decimals from the tenths down and stops when nothing is left, so inner zeros
            // stay and trailing ones go. For 12.05 `units` is 120500 and the fraction 500: 500 /
            // 1000 gives 0, then 500 / 100 gives 5, which makes ".05". The point and four digits
            // fit the six bytes.
            for (qint64 d = qint64(Scale) / 10; d > 0 && fraction != 0; d /= 10) {
                digits[n++] = char('0' + fraction / d);
                fraction %= d;
            }
            out.append(digits, n);
        }
        return;
    }
    out += QByteArray::number(v, 'g', 12);
}

void appendInt(QByteArray &out, qint64 v)
{
    out += QByteArray::number(v);
}

void appendBool(QByteArray &out, bool v)
{
    out += v ? "true" : "false";
}

// The words for "kind" in an element and for the "stack" and "clip" lists of the look. A reader
// matches one against the other, so they have to come from this one place.
const char *kindName(ElementKind kind)
{
    switch (kind) {
    case ElementKind::Window: return "window";
    case ElementKind::Panel: return "panel";
    case ElementKind::Cell: return "cell";
    case ElementKind::Separator: return "sep";
    case ElementKind::Caption: return "caption";
    case ElementKind::Footer: return "footer";
    }
    return "window";
}

// Separators count as cells here: both lie on a panel, are placed relative to it and have no
// background of their own.
bool isCell(ElementId id)
{
    return id.kind == ElementKind::Cell || id.kind == ElementKind::Separator;
}

// Cells and separators are numbered through all lines, CellsPerLine to a panel, so whole division
// finds the panel. affectedElements() walks the same numbering the other way.
ElementId panelOf(ElementId cell)
{
    return panelId(cell.index / Board::CellsPerLine);
}

// Writes one element's complete object. `composed` is false until a layout has been composed and
// then forces "visible" to false whatever the element itself says.
void appendElement(QByteArray &out, const Board &board, ElementId id, bool composed)
{
    const Element &e = board[id];
    int x = e.left;
    int y = e.top;
    bool visible = composed && e.visible;
    out += "{\"id\":\"";
    out += elementName(id);
    out += "\",\"kind\":\"";
    out += kindName(id.kind);
    out += '"';
    // Moves a cell from its panel's coordinates to the display's: a cell at left 50 on a panel at
    // left 100 is sent as x 150. It shows only if its panel does. Because these values are folded
    // in, a changed panel makes its cells' objects out of date.
    if (isCell(id)) {
        const ElementId panel = panelOf(id);
        const Element &p = board[panel];
        x += p.left;
        y += p.top;
        visible = visible && p.visible;
        out += ",\"parent\":\"";
        out += elementName(panel);
        out += '"';
    }
    // Panels are bare areas: they send no text, font, text colour or alignment.
    if (id.kind != ElementKind::Panel) {
        out += ",\"text\":";
        appendString(out, e.caption);
    }
    out += ",\"x\":";
    appendInt(out, x);
    out += ",\"y\":";
    appendInt(out, y);
    out += ",\"w\":";
    appendInt(out, e.width);
    out += ",\"h\":";
    appendInt(out, e.height);
    if (id.kind != ElementKind::Panel) {
        out += ",\"font\":";
        appendNumber(out, e.fontSize);
        out += ",\"fore\":";
        appendColour(out, e.foreColor);
    }
    // Cells are transparent over their panel; everything else is opaque.
    if (!isCell(id)) {
        out += ",\"back\":";
        appendColour(out, e.backColor);
    }
    if (id.kind != ElementKind::Panel) {
        out += ",\"align\":";
        out += e.alignment == Alignment::Centre ? "\"centre\"" : "\"left\"";
    }
    out += ",\"visible\":";
    appendBool(out, visible);
    out += '}';
}

// Unlike the elements, the window reports its own visibility even before the first layout. Starts
// with a comma, so it must follow another field.
void appendWindow(QByteArray &out, const Board &board)
{
    const Element &w = board[windowId()];
    out += ",\"window\":{\"width\":";
    appendInt(out, w.width);
    out += ",\"height\":";
    appendInt(out, w.height);
    out += ",\"back\":";
    appendColour(out, w.backColor);
    out += ",\"visible\":";
    appendBool(out, w.visible);
    out += '}';
}

// The kinds' names as the elements' "kind" says them.
template <size_t N> void appendKinds(QByteArray &out, const std::array<ElementKind, N> &kinds)
{
    out += '[';
    for (size_t i = 0; i < N; ++i) {
        if (i > 0)
            out += ',';
        out += '"';
        out += kindName(kinds[i]);
        out += '"';
    }
    out += ']';
}

// How the display draws what the elements say: the same for the program's
// whole run, so only snapshots carry it.
const QByteArray &lookJson()
{
    // Built on the first call and then shared. The bytes must stay the same for the whole run,
    // because catchUpJson() finds the look in a finished snapshot by searching for exactly this
    // text, leading comma included.
    static const QByteArray json = [] {
        QByteArray out = ",\"look\":{\"font\":{\"families\":[";
        for (size_t i = 0; i < DisplayFontFamilies.size(); ++i) {
            if (i > 0)
                out += ',';
            appendString(out, QString::fromLatin1(DisplayFontFamilies[i]));
        }
        out += "],\"weight\":";
        appendInt(out, DisplayFontWeight);
        out += "},\"stack\":";
        appendKinds(out, DisplayStacking);
        out += ",\"clip\":";
        appendKinds(out, DisplayClipping);
        out += '}';
        return out;
    }();
    return json;
}

// The fields after "type": the layout when asked for, the frame count and
// the time of the last frame.
void appendHeader(QByteArray &out, const FeedHeader &header, bool withLayout)
{
    if (withLayout) {
        // A negative layout means none has been composed yet and is sent as null, so a reader
        // never sees -1.
        out += ",\"layout\":";
        if (header.layout < 0)
            out += "null";
        else
            appendInt(out, header.layout);
    }
    out += ",\"frames\":";
    // The count is unsigned 64-bit, so it does not pass through appendInt(), which takes a signed
    // value.
    out += QByteArray::number(header.frames);
    out += ",\"lastFrame\":";
    if (header.lastFrameMs <= 0)
        out += "null";
    else
        appendInt(out, header.lastFrameMs);
}

void appendShown(QByteArray &out, const FeedHeader &header)
{
    out += ",\"screen\":";
    appendString(out, header.screen);
    out += ",\"text\":";
    appendString(out, header.text);
}

// The "elements" list of `which`, each element's object written by
// `append(out, slot)`.
template <typename Append>
void appendElementList(QByteArray &out, const Board::ChangeSet &which, Append append)
{
    out += ",\"elements\":[";
    // Slots may be skipped, so the slot number cannot tell whether a comma is due; this flag does.
    bool first = true;
    for (int s = WindowSlot + 1; s < Board::ElementCount; ++s) {
        if (!which.test(size_t(s)))
            continue;
        if (!first)
            out += ',';
        first = false;
        append(out, s);
    }
    out += ']';
}

void appendElements(QByteArray &out, const Board &board, const Board::ChangeSet &which, bool composed)
{
    appendElementList(out, which,
                      [&](QByteArray &o, int s) { appendElement(o, board, Board::idAt(s), composed); });
}

} // namespace

// The same names serve as an element's "id" and as a cell's "parent", which lets a reader join the
// two. Window and footer exist once and carry no number.
QByteArray elementName(ElementId id)
{
    switch (id.kind) {
    case ElementKind::Window: return QByteArrayLiteral("Form1");
    case ElementKind::Panel: return "PicD" + QByteArray::number(id.index);
    case ElementKind::Cell: return "LabA" + QByteArray::number(id.index);
    case ElementKind::Separator: return "LabB" + QByteArray::number(id.index);
    case ElementKind::Caption: return "LabC" + QByteArray::number(id.index);
    case ElementKind::Footer: return QByteArrayLiteral("Label3");
    }
    return {};
}

Board::ChangeSet affectedElements(const Board::ChangeSet &changed)
{
    // Starts from the changes themselves and only adds to them. For panel k the added cells and
    // separators are k * CellsPerLine up to (k + 1) * CellsPerLine - 1. The window's bit passes
    // through untouched.
    Board::ChangeSet affected = changed;
    for (int k = 0; k < Board::Lines; ++k) {
        if (!changed.test(size_t(Board::slot(panelId(k)))))
            continue;
        for (int j = 0; j < Board::CellsPerLine; ++j) {
            const int i = k * Board::CellsPerLine + j;
            affected.set(size_t(Board::slot(cellId(i))));
            affected.set(size_t(Board::slot(separatorId(i))));
        }
    }
    return affected;
}

namespace {

// The four lines as plain text ("lines"): what a program that wants the
// figures, not the display, reads.
void appendLines(QByteArray &out, const Board &board)
{
    out += ",\"lines\":[";
    // lineText() is asked for lines counted from 1, while panels are counted from 0.
    for (int line = 1; line <= Board::Lines; ++line) {
        if (line > 1)
            out += ',';
        appendString(out, lineText(board, line));
    }
    out += ']';
}

// Whether a change touches a line's text.
bool changesLines(const Board::ChangeSet &elements)
{
    // Looks at which elements changed, not at what changed in them, so a cell that merely moved
    // also counts. Captions and the footer are not part of the lines.
    for (int i = 0; i < Board::Cells; ++i)
        if (elements.test(size_t(Board::slot(cellId(i)))) ||
            elements.test(size_t(Board::slot(separatorId(i)))))
            return true;
    return false;
}

// Writes everything ahead of the elements and leaves the object open for the caller. The order
// matters: catchUpJson() drops what stands before the layout, so only fields that belong to
// snapshots alone may come before it.
void appendSnapshotHead(QByteArray &out, const Board &board, const FeedHeader &header)
{
    out += "{\"type\":\"snapshot\",\"version\":";
    appendInt(out, FeedVersion);
    out += ",\"instance\":";
    appendString(out, QString::fromLatin1(header.instance));
    out += ",\"started\":";
    if (header.startedMs <= 0)
        out += "null";
    else
        appendInt(out, header.startedMs);
    appendHeader(out, header, true);
    appendShown(out, header);
    appendWindow(out, board);
    out += lookJson();
    appendLines(out, board);
}

// The change message up to its elements, also left open. The layout field appears only when the
// layout changed, so its absence tells a reader to keep the one it has.
void appendChangeHead(QByteArray &out, const Board &board, const FeedHeader &header,
                      const Board::ChangeSet &changed, bool layoutChanged)
{
    out += "{\"type\":\"change\"";
    appendHeader(out, header, layoutChanged);
    if (layoutChanged || header.shownChanged)
        appendShown(out, header);
    // Tests the changes as the board gave them, because changedElements() removes the window's
    // bit.
    if (changed.test(WindowSlot))
        appendWindow(out, board);
    // Goes through affectedElements(), so a change to a panel alone sends the lines again as well.
    if (layoutChanged || changesLines(affectedElements(changed)))
        appendLines(out, board);
}

// The elements a change message carries.
Board::ChangeSet changedElements(const Board::ChangeSet &changed, bool layoutChanged)
{
    Board::ChangeSet elements = layoutChanged ? Board::ChangeSet().set() : affectedElements(changed);
    elements.reset(WindowSlot);
    return elements;
}

} // namespace

QByteArray catchUpJson(const QByteArray &snapshot)
{
    // The snapshot's own fields (version, instance, start) come before the
    // layout; everything from there on is what a change of layout carries.
    const qsizetype layout = snapshot.indexOf(",\"layout\":");
    // Anything that is not a snapshot with a layout comes back unchanged. The search cannot stop
    // early inside the instance's text, because appendString() escapes quotes.
    if (!snapshot.startsWith("{\"type\":\"snapshot\"") || layout < 0)
        return snapshot;
    // The look is the snapshot's alone, too (it never changes in a run).
    QByteArray out = QByteArray("{\"type\":\"change\"") + snapshot.sliced(layout);
    // Cutting the look out leaves valid JSON, since the piece removed begins with its own comma
    // and ends with its own brace.
    const qsizetype look = out.indexOf(lookJson());
    if (look >= 0)
        out.remove(look, lookJson().size());
    return out;
}

QByteArray snapshotJson(const Board &board, const FeedHeader &header)
{
    QByteArray out;
    out.reserve(16 * 1024);
    appendSnapshotHead(out, board, header);
    // All elements are asked for; the window's bit is set too, but the list skips that slot.
    appendElements(out, board, Board::ChangeSet().set(), header.layout >= 0);
    out += '}';
    return out;
}

QByteArray changeJson(const Board &board, const FeedHeader &header, const Board::ChangeSet &changed,
                      bool layoutChanged)
{
    QByteArray out;
    out.reserve(8 * 1024);
    appendChangeHead(out, board, header, changed, layoutChanged);
    const Board::ChangeSet elements = changedElements(changed, layoutChanged);
    // With no element changed, the "elements" field is left out entirely and not sent as an empty
    // list.
    if (elements.any())
        appendElements(out, board, elements, header.layout >= 0);
    out += '}';
    return out;
}

// Rewrites the kept objects of the given slots. appendElement() only appends, so the old text is
// cleared first. The window's entry is never filled.
void BoardJson::update(const Board &board, const Board::ChangeSet &which, bool composed)
{
    for (int s = WindowSlot + 1; s < Board::ElementCount; ++s) {
        if (!which.test(size_t(s)))
            continue;
        QByteArray &e = m_elements[size_t(s)];
        e.clear();
        appendElement(e, board, Board::idAt(s), composed);
    }
}

QByteArray BoardJson::change(const Board &board, const FeedHeader &header, const Board::ChangeSet &changed,
                             bool layoutChanged)
{
    const bool composed = header.layout >= 0;
    // Whether the board counts as composed shows in every element.
    const bool all = layoutChanged || !m_filled || composed != m_composed;
    // What is sent and what is rewritten are two sets: the message carries only these elements,
    // even when every kept object is written anew.
    const Board::ChangeSet elements = changedElements(changed, layoutChanged);
    update(board, all ? Board::ChangeSet().set() : elements, composed);
    m_filled = true;
    m_composed = composed;

    QByteArray out;
    out.reserve(8 * 1024);
    appendChangeHead(out, board, header, changed, layoutChanged);
    if (elements.any())
        appendKept(out, elements);
    out += '}';
    return out;
}

// Gives an empty array for the window, which is not kept. The reference points into this object,
// so its content changes with the next rewrite.
const QByteArray &BoardJson::kept(ElementId id) const
{
    static const QByteArray none;
    const int s = Board::slot(id);
    return s > WindowSlot ? m_elements[size_t(s)] : none;
}

void BoardJson::appendKept(QByteArray &out, const Board::ChangeSet &which) const
{
    appendElementList(out, which, [this](QByteArray &o, int s) { o += m_elements[size_t(s)]; });
}

// Brings the kept objects up to date without making a message. Everything is rewritten on first
// use, or when the first layout makes "visible" meaningful.
void BoardJson::refresh(const Board &board, const FeedHeader &header, const Board::ChangeSet &changed)
{
    const bool composed = header.layout >= 0;
    const bool all = !m_filled || composed != m_composed;
    update(board, all ? Board::ChangeSet().set() : affectedElements(changed), composed);
    m_filled = true;
    m_composed = composed;
}

QByteArray BoardJson::snapshot(const Board &board, const FeedHeader &header, const Board::ChangeSet &since)
{
    // Must come before the objects are pasted below. A change missing from `since` would leave its
    // element's old object in the snapshot; one that change() gets again later merely costs a
    // second rewrite.
    refresh(board, header, since);
    QByteArray out;
    out.reserve(16 * 1024);
    appendSnapshotHead(out, board, header);
    appendKept(out, Board::ChangeSet().set());
    out += '}';
    return out;
}

} // namespace oxel
