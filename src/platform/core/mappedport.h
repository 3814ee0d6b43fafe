#pragma once

// The port that the link sees: a port number opens either a serial device or,
// when its "Ports" entry is "tcp://host:port", a network connection. The link
// and the decoder cannot tell which. Every byte read passes an optional tap.

#include "platform/seams/bytetap.h"
#include "platform/seams/serialportseam.h"

#include <QStringList>

#include <chrono>
#include <functional>

namespace oxel {

class MappedPort final : public SerialPortSeam
{
public:
    // The settings store's "Ports" entries for numbers 1..16, number 1 first.
    using EntryReader = std::function<QStringList()>;
    // The entries in the per-user settings store, read afresh.
    static QStringList userEntries();

    MappedPort(SerialPortSeam &serial, SerialPortSeam &network, EntryReader entries);
    ~MappedPort() override;
    MappedPort(const MappedPort &) = delete;
    MappedPort &operator=(const MappedPort &) = delete;

    // True while the number chosen last stands for a network address.
    bool network() const { return m_active == &m_network; }
    // Null for none; the tap must outlive its use here.
    void setTap(ByteTap *tap) { m_tap = tap; }

    bool isOpen() const override { return m_active->isOpen(); }
    bool close() override;
    void setPortName(int portNumber) override;
    bool clear() override;
    bool setSettings(const LineSettings &settings) override;
    bool open() override;
    bool reopen() override;
    QStringList describePorts() override;
    QString errorText() const override { return m_active->errorText(); }

    qint64 bytesWaiting() override;
    int readByte() override;

private:
    void forward(SerialPortSeam &source, Event event);

    SerialPortSeam &m_serial;
    SerialPortSeam &m_network;
    EntryReader m_entries;
    SerialPortSeam *m_active = &m_serial;
    ListenerId m_serialListener = 0;
    ListenerId m_networkListener = 0;
    ByteTap *m_tap = nullptr;
    // When the port last reported bytes: their arrival, for the tap.
    std::chrono::steady_clock::time_point m_reported{};
};

} // namespace oxel
