#pragma once

// The serial port link: the port list, `portIndex`, the status text
// `statusText` and `openPort`. Every event of the port runs the decoder's drain.
// A device that vanishes while open is looked for once a second for as long
// as its entry stays chosen, also when that entry is chosen again while the
// device is still away.

#include "platform/seams/linesettings.h"
#include "platform/seams/serialportseam.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

namespace oxel {

class FrameDecoder;

class SerialLink : public QObject
{
    Q_OBJECT

public:
    static constexpr int ReconnectIntervalMs = 1000;
    // Port numbers 1..16; index 0 is "off".
    static constexpr int Ports = 16;
    static const QString ComportError;
    // The device's line, "19200,N,8,1", read once at compile time.
    static constexpr std::string_view LineSettingsText = "19200,N,8,1";
    static constexpr LineSettings DeviceLineSettings = *parseLineSettings(LineSettingsText);

    SerialLink(SerialPortSeam &port, FrameDecoder &decoder, QObject *parent = nullptr);
    ~SerialLink() override;

    // "off", "1" .. "16", in list order.
    static QStringList portListEntries();

    int portIndex() const { return m_portIndex; }
    const QString &statusText() const { return m_status; }

    // The tool tips of the list entries, in list order: which device stands
    // behind each one now.
    QStringList entryToolTips() const;

    // True while a vanished device is being looked for.
    bool reconnecting() const { return m_reconnect.isActive(); }

public Q_SLOTS:
    // The port list's click: sets `portIndex` to the chosen index and runs
    // `openPort`. Choosing the entry whose vanished device is being looked
    // for goes on looking if the device still cannot be opened.
    void selectPort(int index);

Q_SIGNALS:
    void statusChanged(const QString &status);

private:
    void openPort();
    bool guard(const char *step, bool stepSucceeded);
    void setStatusText(const QString &text);
    void portEvent(SerialPortSeam::Event event);
    void tryReconnect();

    SerialPortSeam &m_port;
    SerialPortSeam::ListenerId m_listener = 0;
    FrameDecoder &m_decoder;
    int m_portIndex = 0;
    QString m_status;
    // The last `openPort` opened the port, so losing it is worth a retry.
    bool m_opened = false;
    QTimer m_reconnect;
};

} // namespace oxel
