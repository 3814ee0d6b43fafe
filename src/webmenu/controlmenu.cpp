/*
 * Ties a checkable menu entry to the control channel and shows the channel's token when the entry
 * goes on. The entry and the channel follow each other: toggling sets the channel, and
 * enabledChanged sets the entry. Each switch-on builds a new dialog from the current token and
 * addresses; switching off just hides it.
 */
#include "webmenu/controlmenu.h"

#include "web/controlchannel.h"
#include "web/weboutput.h"
#include "webmenu/qrcode.h"
#include "webmenu/qrimage.h"

#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QVBoxLayout>

namespace oxel {

ControlMenu::ControlMenu(QMenu &menu, ControlChannel &control, WebOutput &web, QWidget &window)
    : m_control(control)
    , m_web(web)
    , m_window(window)
{
    menu.addSeparator();
    m_action = menu.addAction(QStringLiteral("Fernsteuerung erlauben"));
    m_action->setObjectName(QStringLiteral("ControlEnabled"));
    m_action->setCheckable(true);
    // Set before toggled is connected, so a channel that is already on does not open the key
    // dialog at start.
    m_action->setChecked(m_control.enabled());
    connect(m_action, &QAction::toggled, this, [this](bool on) {
        // Comes before showKey, which reads the token from the channel.
        m_control.setEnabled(on);
        if (on)
            showKey();
        else if (m_dialog)
            m_dialog->hide();
        Q_EMIT toggled();
    });
    // setChecked emits toggled only when the value changes, which ends the round trip. A change
    // made elsewhere also runs the handler above and so shows or hides the dialog.
    connect(&m_control, &ControlChannel::enabledChanged, m_action, &QAction::setChecked);
}

QStringList ControlMenu::controlUrls(const QStringList &boardUrls, const QByteArray &token)
{
    QStringList out;
    for (const QString &url : boardUrls)
        out << url + QStringLiteral("control#token=") + QString::fromLatin1(token);
    return out;
}

void ControlMenu::showKey()
{
    // Drops the dialog with the previous key, labels included; deleting null does nothing on the
    // first call.
    delete m_dialog;
    m_dialog = new QDialog(&m_window);
    m_dialog->setObjectName(QStringLiteral("ControlKeyDialog"));
    m_dialog->setWindowTitle(QStringLiteral("Fernsteuerung"));
    auto *layout = new QVBoxLayout(m_dialog);
    const QByteArray token = m_control.token();
    auto *note =
        new QLabel(QStringLiteral("Der Schlüssel wird nur jetzt gezeigt. Für einen neuen die Fernsteuerung "
                                  "aus- und wieder einschalten.\n\nSchlüssel (Authorization: Bearer …):"),
                   m_dialog);
    note->setWordWrap(true);
    layout->addWidget(note);
    auto *key = new QLabel(QString::fromLatin1(token), m_dialog);
    key->setObjectName(QStringLiteral("ControlKey"));
    key->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(key);
    const QStringList urls = controlUrls(m_web.urls(), token);
    if (urls.isEmpty())
        layout->addWidget(new QLabel(
            QStringLiteral("Die Steuerseite gibt es, sobald die Anzeige im Browser an ist."), m_dialog));
    for (const QString &url : urls) {
        auto *link = new QLabel(url, m_dialog);
        link->setObjectName(QStringLiteral("ControlUrl"));
        link->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(link);
        const QrCode code = QrCode::encode(url);
        // If the address cannot be encoded, its text still stands above.
        if (!code.isNull()) {
            auto *picture = new QLabel(m_dialog);
            picture->setPixmap(QPixmap::fromImage(qrImage(code, 4)));
            layout->addWidget(picture);
        }
    }
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, m_dialog);
    // Closing only hides the dialog, so m_dialog stays valid until the next showKey replaces it.
    connect(buttons, &QDialogButtonBox::rejected, m_dialog, &QDialog::hide);
    layout->addWidget(buttons);
    m_dialog->show();
}

} // namespace oxel
