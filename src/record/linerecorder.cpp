/*
 * Groups incoming bytes by arrival time into text lines and writes these to a file in chunks.
 * Bytes pass two stages: m_line collects those that share one arrival time, endLine() formats them
 * into m_buffer, and writeBuffer() empties that into the file once it reaches ChunkBytes, when the
 * timer fires or at stop(). The open file is itself the recording state, so closing it, in stop()
 * or fail(), is what ends a recording.
 */
#include "record/linerecorder.h"

#include "platform/seams/logging.h"
#include "record/recordingformat.h"

#include <QDateTime>
#include <QDir>

namespace oxel {

const QString LineRecorder::FolderName = QStringLiteral("Aufzeichnungen");

LineRecorder::LineRecorder(QObject *parent)
    : QObject(parent)
{
    m_flushTimer.setInterval(FlushIntervalMs);
    connect(&m_flushTimer, &QTimer::timeout, this, &LineRecorder::flush);
    // endLine() checks the size only after appending, so the spare 4096 bytes take the line that
    // carries the buffer past ChunkBytes without a reallocation.
    m_buffer.reserve(ChunkBytes + 4096);
}

LineRecorder::~LineRecorder()
{
    // Closing the file alone would lose the pending line and the unwritten buffer.
    stop();
}

QString LineRecorder::fileNameFor(const QDateTime &started, const QString &profile)
{
    const QString time = started.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
    return (profile.isEmpty() ? time : time + u'_' + profile) + QStringLiteral(".rec");
}

bool LineRecorder::start(const QString &folder)
{
    if (recording())
        return true;
    m_lastError.clear();
    const QDateTime now = QDateTime::currentDateTime();
    const QDir dir(folder);
    if (!dir.mkpath(QStringLiteral("."))) {
        m_lastError =
            QStringLiteral("Die Aufzeichnung kann nicht beginnen: Der Ordner „%1“ lässt sich nicht anlegen.")
                .arg(QDir::toNativeSeparators(folder));
        qCWarning(lcRecord).noquote() << "cannot create the folder" << folder;
        return false;
    }
    // Two starts within a second get two files.
    QString name = fileNameFor(now, m_profile);
    // The four characters cut off are ".rec": a second start in the same second gives
    // "2026-12-20_10-15-03-2.rec", a third "-3.rec".
    for (int n = 2; dir.exists(name); ++n)
        name = fileNameFor(now, m_profile).chopped(4) + QStringLiteral("-%1.rec").arg(n);
    m_path = dir.filePath(name);
    m_file.setFileName(m_path);
    // NewOnly lets the open fail rather than overwrite a file that appeared since the check above.
    // Unbuffered makes a full disk show in write() itself, where writeBuffer() looks for it.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
        m_lastError =
            QStringLiteral(
                "Die Aufzeichnung kann nicht beginnen: Die Datei „%1“ lässt sich nicht anlegen (%2).")
                .arg(QDir::toNativeSeparators(m_path), m_file.errorString());
        qCWarning(lcRecord).noquote() << "cannot create" << m_path << m_file.errorString();
        return false;
    }
    // Arrival times come from the same steady clock, so setting the system time during a recording
    // does not shift them; the local time goes only into the remark.
    m_started = std::chrono::steady_clock::now();
    m_buffer.clear();
    // A write that fails inside tapped() can leave that call's byte here; it must not enter the
    // new recording.
    m_line.clear();
    m_buffer += recording::FirstLine;
    m_buffer += "\n# started ";
    m_buffer += now.toString(Qt::ISODateWithMs).toStdString();
    m_buffer += '\n';
    m_flushTimer.start();
    // The head goes out at once, so even an empty recording is a recording.
    if (!writeBuffer(false))
        return false;
    // Sent only once the head is in the file. Until then a failure stays silent, and the caller
    // learns of it from the result and lastError().
    Q_EMIT recordingChanged(true);
    return true;
}

void LineRecorder::stop()
{
    if (!recording())
        return;
    // The pending line has to reach the buffer before the buffer is written. If either step fails,
    // fail() has already closed the file and sent the signals, so nothing is left to do here.
    endLine();
    if (!writeBuffer())
        return;
    m_flushTimer.stop();
    m_file.close();
    Q_EMIT recordingChanged(false);
}

void LineRecorder::tapped(std::chrono::steady_clock::time_point arrival, quint8 byte)
{
    if (!recording())
        return;
    // A new arrival time closes the line before it; for the first byte m_line is still empty and
    // endLine() does nothing.
    if (arrival != m_lineArrival)
        endLine();
    m_lineArrival = arrival;
    m_line.push_back(byte);
}

void LineRecorder::endLine()
{
    if (m_line.empty())
        return;
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(m_lineArrival - m_started).count();
    recording::appendLine(m_buffer, micros, m_line.data(), m_line.size());
    m_line.clear();
    if (m_buffer.size() >= ChunkBytes)
        writeBuffer();
}

void LineRecorder::flush()
{
    // Bytes with the same arrival time that come after this flush start a second line with an
    // equal time, which parse() accepts.
    endLine();
    writeBuffer();
}

bool LineRecorder::writeBuffer(bool tell)
{
    if (!recording())
        return false;
    if (m_buffer.empty())
        return true;
    // A short write is a disk filling up; the next one says why it stopped.
    std::size_t done = 0;
    while (done < m_buffer.size()) {
        const qint64 written = m_file.write(m_buffer.data() + done, qint64(m_buffer.size() - done));
        // Zero counts as a failure too, since the loop would otherwise never advance.
        if (written <= 0) {
            fail(tell);
            return false;
        }
        done += std::size_t(written);
    }
    m_buffer.clear();
    return true;
}

void LineRecorder::fail(bool tell)
{
    // Error and text are read before close(), which may reset them.
    const bool full = m_file.error() == QFileDevice::ResourceError;
    const QString reason = m_file.errorString();
    qCWarning(lcRecord).noquote() << "writing" << m_path << "failed:" << reason;
    m_flushTimer.stop();
    m_buffer.clear();
    m_line.clear();
    m_file.close();
    const QString file = QDir::toNativeSeparators(m_path);
    m_lastError =
        full
            ? QStringLiteral(
                  "Die Aufzeichnung wurde beendet: Der Datenträger ist voll. Was bis dahin in die Datei „%1“ "
                  "geschrieben werden konnte, bleibt erhalten.")
                  .arg(file)
            : QStringLiteral(
                  "Die Aufzeichnung wurde beendet: Die Datei „%1“ lässt sich nicht weiter schreiben (%2). "
                  "Was bis dahin geschrieben werden konnte, bleibt erhalten.")
                  .arg(file, reason);
    if (!tell)
        return;
    // By now the file is closed and the message set, so receivers see recording() as false.
    Q_EMIT recordingChanged(false);
    Q_EMIT failed(m_lastError);
}

} // namespace oxel
