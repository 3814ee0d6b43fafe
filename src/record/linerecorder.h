#pragma once

// Records every byte that the port hands to the decoder, with its arrival
// time, into a new file (recordingformat.h). Bytes are formatted into memory
// and written in chunks, at most a second late, so the display never waits
// for the disk. A write that fails (a full disk) ends the recording; what was
// written stays in the file.

#include "platform/seams/bytetap.h"

#include <QDateTime>
#include <QFile>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <string>
#include <vector>

namespace oxel {

class LineRecorder final : public QObject, public ByteTap
{
    Q_OBJECT

public:
    static constexpr int FlushIntervalMs = 1000;
    static constexpr std::size_t ChunkBytes = 64 * 1024;
    // The folder inside the configuration folder that holds the recordings.
    static const QString FolderName;

    explicit LineRecorder(QObject *parent = nullptr);
    ~LineRecorder() override;

    // Starts a new file in `folder` (created when missing), named by the
    // local date and time, "2026-12-20_10-15-03.rec". False, with the
    // operator's message in lastError(), when the file cannot be made.
    bool start(const QString &folder);
    // Writes what is buffered and closes the file.
    void stop();

    bool recording() const { return m_file.isOpen(); }
    // The file of the recording under way, or of the last one.
    const QString &filePath() const { return m_path; }
    const QString &lastError() const { return m_lastError; }

    void tapped(std::chrono::steady_clock::time_point arrival, quint8 byte) override;

    // The file name for a recording started at that local time; a profile's
    // recordings carry its name, "2026-12-20_10-15-03_Halle1.rec", so two
    // boards can record into one folder side by side.
    static QString fileNameFor(const QDateTime &started, const QString &profile = {});
    void setProfile(const QString &profile) { m_profile = profile; }

Q_SIGNALS:
    void recordingChanged(bool recording);
    // The recording ended on its own: the message says why, for the operator.
    void failed(const QString &message);

private:
    void endLine();
    // False when the file took less than all; then the recording has ended.
    bool writeBuffer(bool tell = true);
    void flush();
    // Ends the recording after a failed write; `tell` emits failed().
    void fail(bool tell);

    QFile m_file;
    QString m_path;
    QString m_profile;
    QString m_lastError;
    QTimer m_flushTimer;
    std::chrono::steady_clock::time_point m_started{};
    std::string m_buffer;
    // The bytes that arrived at m_lineArrival, not yet in the buffer.
    std::vector<quint8> m_line;
    std::chrono::steady_clock::time_point m_lineArrival{};
};

} // namespace oxel
