#pragma once

// "Adressen": where a browser finds the board, each address as a link and
// as a QR code that a phone's camera opens, with the overlay's address for
// a stream's browser source beside it. Not modal; refilled when the
// addresses change.

#include <QDialog>
#include <QStringList>

class QLabel;
class QVBoxLayout;

namespace oxel {

class AddressesDialog : public QDialog
{
    Q_OBJECT

public:
    explicit AddressesDialog(QWidget *parent = nullptr);

    // The board's addresses (ending in "/"); empty while the output is off
    // or cannot listen, with `why` saying so.
    void setAddresses(const QStringList &boardUrls, const QString &why = QString());
    const QStringList &addresses() const { return m_urls; }

private:
    QWidget *addressRow(const QString &url);

    QStringList m_urls;
    QLabel *m_note = nullptr;
    QVBoxLayout *m_rows = nullptr;
};

} // namespace oxel
