#include "web/boardjson.h"

#include <algorithm>
#include <cmath>

namespace oxel {

namespace {

constexpr int WindowSlot = 0;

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
            out += QString(ch).toUtf8();
        }
    }
    out += '"';
}

void appendNumber(QByteArray &out, double v)
{
    out += std::isfinite(v) ? QByteArray::number(v, 'g', 12) : QByteArray("0");
}

void appendInt(QByteArray &out, qint64 v)
{
    out += QByteArray::number(v);
}

void appendBool(QByteArray &out, bool v)
{
    out += v ? "true" : "false";
}

const char *kindName(ElementKind kind)
{
    switch (kind) {
    case ElementKind::Window: return "window";
    case ElementKind::Panel: return "panel";
    case ElementKind::CharCell: return "cell";
    case ElementKind::SepCell: return "sep";
    case ElementKind::Caption: return "caption";
    case ElementKind::Footer: return "footer";
    }
    return "window";
}

bool isCell(ElementId id)
{
    return id.kind == ElementKind::CharCell || id.kind == ElementKind::SepCell;
}

ElementId panelOf(ElementId cell)
{
    return PicD(cell.index / Board::CellsPerLine);
}

void appendElement(QByteArray &out, const Board &board, ElementId id, bool composed)
{
    const Element &e = board[id];
    int x = e.left;
    int y = e.top;
    bool visible = composed && e.visible;
    out += "{\"id\":\"";
    out += ElementName(id);
    out += "\",\"kind\":\"";
    out += kindName(id.kind);
    out += '"';
    if (isCell(id)) {
        const ElementId panel = panelOf(id);
        const Element &p = board[panel];
        x += p.left;
        y += p.top;
        visible = visible && p.visible;
        out += ",\"parent\":\"";
        out += ElementName(panel);
        out += '"';
    }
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

void appendWindow(QByteArray &out, const Board &board)
{
    const Element &w = board[Form1Window()];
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

// The fields after "type": the layout when asked for, the frame count and
// the time of the last frame.
void appendHeader(QByteArray &out, const FeedHeader &header, bool withLayout)
{
    if (withLayout) {
        out += ",\"layout\":";
        if (header.layout < 0)
            out += "null";
        else
            appendInt(out, header.layout);
    }
    out += ",\"frames\":";
    out += QByteArray::number(header.frames);
    out += ",\"lastFrame\":";
    if (header.lastFrameMs <= 0)
        out += "null";
    else
        appendInt(out, header.lastFrameMs);
}

void appendElements(QByteArray &out, const Board &board, const Board::ChangeSet &which, bool composed)
{
    out += ",\"elements\":[";
    bool first = true;
    for (int s = WindowSlot + 1; s < Board::ElementCount; ++s) {
        if (!which.test(size_t(s)))
            continue;
        if (!first)
            out += ',';
        first = false;
        appendElement(out, board, Board::idAt(s), composed);
    }
    out += ']';
}

} // namespace

QByteArray ElementName(ElementId id)
{
    switch (id.kind) {
    case ElementKind::Window: return QByteArrayLiteral("Form1");
    case ElementKind::Panel: return "PicD" + QByteArray::number(id.index);
    case ElementKind::CharCell: return "LabA" + QByteArray::number(id.index);
    case ElementKind::SepCell: return "LabB" + QByteArray::number(id.index);
    case ElementKind::Caption: return "LabC" + QByteArray::number(id.index);
    case ElementKind::Footer: return QByteArrayLiteral("Label3");
    }
    return {};
}

Board::ChangeSet AffectedElements(const Board::ChangeSet &changed)
{
    Board::ChangeSet affected = changed;
    for (int k = 0; k < Board::Lines; ++k) {
        if (!changed.test(size_t(Board::slot(PicD(k)))))
            continue;
        for (int j = 0; j < Board::CellsPerLine; ++j) {
            const int i = k * Board::CellsPerLine + j;
            affected.set(size_t(Board::slot(LabA(i))));
            affected.set(size_t(Board::slot(LabB(i))));
        }
    }
    return affected;
}

QByteArray SnapshotJson(const Board &board, const FeedHeader &header)
{
    QByteArray out;
    out.reserve(12 * 1024);
    out += "{\"type\":\"snapshot\",\"version\":";
    appendInt(out, FeedVersion);
    appendHeader(out, header, true);
    appendWindow(out, board);
    appendElements(out, board, Board::ChangeSet().set(), header.layout >= 0);
    out += '}';
    return out;
}

QByteArray ChangeJson(const Board &board, const FeedHeader &header, const Board::ChangeSet &changed,
                      bool layoutChanged)
{
    QByteArray out;
    out.reserve(1024);
    out += "{\"type\":\"change\"";
    appendHeader(out, header, layoutChanged);
    if (changed.test(WindowSlot))
        appendWindow(out, board);
    Board::ChangeSet elements = layoutChanged ? Board::ChangeSet().set() : AffectedElements(changed);
    elements.reset(WindowSlot);
    if (elements.any())
        appendElements(out, board, elements, header.layout >= 0);
    out += '}';
    return out;
}

} // namespace oxel
