#pragma once

// The serial port link: the port list, `portIndex`, the status text
// `statusText` and `openPort`. Every event of the port runs the decoder's drain.
// A chosen port that does not open (missing, busy, no permission) is tried
// again once a second until it opens or another entry is chosen; a device
// that vanishes while open is looked for the same way, also when its entry is
// chosen again while the device is still away.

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

    // True while the chosen port is tried again: it never opened, or its
    // device vanished.
    bool reconnecting() const { return m_reconnect.isActive(); }

public Q_SLOTS:
    // The port list's click: sets `portIndex` to the chosen index and runs
    // `openPort`. Choosing the entry whose vanished device is being looked
    // for goes on looking for that device if it still cannot be opened.
    void selectPort(int index);

Q_SIGNALS:
    void statusChanged(const QString &status);

private:
    void openPort();
    bool openChosen();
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
    // What the timer tries: the opening steps again (the port never opened),
    // or the vanished device where it is now.
    enum class Retry { Opening, VanishedDevice };
    Retry m_retry = Retry::Opening;
    // A retry's failures go to the debug log; the first one was a warning.
    bool m_quiet = false;
    QTimer m_reconnect;
};

} // namespace oxel
