#pragma once

// A tmpfs of a few kilobytes of a test's own, mounted on a folder of its
// temporary directory and unmounted again however the test ends. Mounting
// needs root; without it mounted() is false and error() says why.

#include <QFile>
#include <QString>

#include <cerrno>
#include <system_error>

#include <sys/mount.h>

namespace oxel::testing {

class SmallFileSystem
{
public:
    SmallFileSystem(const QString &path, int kilobytes)
        : m_path(QFile::encodeName(path))
    {
        const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k";
        m_mounted =
            ::mount("tmpfs", m_path.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) == 0;
        if (!m_mounted)
            m_error = QString::fromStdString(std::generic_category().message(errno));
    }
    ~SmallFileSystem()
    {
        if (m_mounted)
            ::umount2(m_path.constData(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem &) = delete;
    SmallFileSystem &operator=(const SmallFileSystem &) = delete;

    bool mounted() const { return m_mounted; }
    QString error() const { return m_error; }

private:
    QByteArray m_path;
    bool m_mounted = false;
    QString m_error;
};

} // namespace oxel::testing
