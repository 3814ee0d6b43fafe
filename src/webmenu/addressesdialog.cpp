/*
 * Lists the board's addresses in a scrolling column, with a note above that explains them or says
 * why there are none. The constructor builds the fixed parts once; setAddresses then replaces the
 * note and all rows on every call, building each row through addressRow.
 */
#include "webmenu/addressesdialog.h"

#include "webmenu/qrcode.h"
#include "webmenu/qrimage.h"

#include <QHostAddress>
#include <QUrl>

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace oxel {

namespace {

// Big enough for a phone across a desk; four pixels a module keeps every
// module a whole number of pixels.
constexpr int ModulePixels = 4;

// The address lands in both an attribute and the text of rich text, so characters such as & and
// quotes have to be escaped for either place.
QString link(const QString &url)
{
    const QString escaped = url.toHtmlEscaped();
    return QStringLiteral("<a href=\"%1\">%1</a>").arg(escaped);
}

} // namespace

AddressesDialog::AddressesDialog(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Adressen"));
    setObjectName(QStringLiteral("AddressesDialog"));

    auto *layout = new QVBoxLayout(this);
    m_note = new QLabel(this);
    m_note->setWordWrap(true);
    layout->addWidget(m_note);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *rows = new QWidget(scroll);
    m_rows = new QVBoxLayout(rows);
    // Pushes the rows to the top. setAddresses relies on this stretch staying the last item.
    m_rows->addStretch();
    scroll->setWidget(rows);
    layout->addWidget(scroll, 1);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("Schließen"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    resize(560, 520);
    // Has to come last, as it uses m_note and m_rows. The empty list gives the note its text for
    // the switched-off state.
    setAddresses({});
}

void AddressesDialog::setAddresses(const QStringList &boardUrls, const QString &why)
{
    m_urls = boardUrls;
    // Stops at one item, the stretch. takeAt hands over ownership of the layout item, and deleting
    // that does not delete its widget, so both are deleted here.
    while (m_rows->count() > 1) {
        QLayoutItem *item = m_rows->takeAt(0);
        delete item->widget();
        delete item;
    }
    // Inserting at i keeps the order of the list and places each row before the stretch.
    for (int i = 0; i < m_urls.size(); ++i)
        m_rows->insertWidget(i, addressRow(m_urls.at(i)));

    if (!m_urls.isEmpty())
        m_note->setText(QStringLiteral("Im Browser öffnen oder den Code mit der Kamera des Telefons scannen. "
                                       "Für ein Overlay im Stream die Adresse mit /overlay als Browserquelle "
                                       "eintragen."));
    else
        m_note->setText(why.isEmpty() ? QStringLiteral("Die Anzeige im Browser ist ausgeschaltet.") : why);
}

QWidget *AddressesDialog::addressRow(const QString &url)
{
    // Created without a parent: inserting it into m_rows gives it one.
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);

    // A phone cannot reach this PC's own loopback address: no code to scan
    // for it, only the link for a browser on this PC.
    const QHostAddress host(QUrl(url).host());
    if (!host.isLoopback()) {
        auto *code = new QLabel(row);
        code->setObjectName(QStringLiteral("QrCode"));
        const QImage image = qrImage(QrCode::encode(url), ModulePixels);
        code->setPixmap(QPixmap::fromImage(image));
        code->setToolTip(url);
        layout->addWidget(code, 0, Qt::AlignTop);
    }

    QString overlay = url;
    // Adds the slash only where it is missing, so an address with or without it ends in a single
    // "/overlay".
    if (!overlay.endsWith(QLatin1Char('/')))
        overlay += QLatin1Char('/');
    overlay += QStringLiteral("overlay");
    auto *links = new QLabel(QStringLiteral("Anzeige: %1<br>Overlay: %2").arg(link(url), link(overlay)), row);
    links->setObjectName(QStringLiteral("Links"));
    links->setTextFormat(Qt::RichText);
    links->setTextInteractionFlags(Qt::TextBrowserInteraction);
    // The label opens a clicked link itself, so no linkActivated handler is needed.
    links->setOpenExternalLinks(true);
    layout->addWidget(links, 1, Qt::AlignTop);
    return row;
}

} // namespace oxel
