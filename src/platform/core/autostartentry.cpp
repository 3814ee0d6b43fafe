/*
 * Composes, writes and removes the desktop entry of one profile. The file name and the arguments
 * follow from the profile alone, so exists, write and remove agree on the file without further
 * state. write takes its text from contents, which passes the program and each argument through
 * execArgument before joining them with blanks. Failures come back as false with a text for the
 * operator and a warning in the log.
 */
#include "platform/core/autostartentry.h"

#include "platform/seams/logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>

namespace oxel {

AutostartEntry::AutostartEntry(QString profile, QString program)
    : m_profile(std::move(profile))
    , m_program(std::move(program))
{
}

// Only reports; write() and remove() do not consult it.
bool AutostartEntry::supported()
{
#ifdef Q_OS_WIN
    return false;
#else
    return true;
#endif
}

QString AutostartEntry::autostartFolder()
{
    // XDG_CONFIG_HOME when set, else ~/.config, as the session looks.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("autostart"));
}

QString AutostartEntry::filePath() const
{
    const QString name = m_profile.isEmpty() ? QStringLiteral("de.oxel.display.desktop")
                                             : QStringLiteral("de.oxel.display-%1.desktop").arg(m_profile);
    return QDir(autostartFolder()).filePath(name);
}

bool AutostartEntry::exists() const
{
    return QFileInfo::exists(filePath());
}

QStringList AutostartEntry::arguments() const
{
    QStringList arguments{QStringLiteral("--unattended"), QStringLiteral("--fullscreen")};
    // The name is an argument of its own, so execArgument can quote one that holds blanks.
    if (!m_profile.isEmpty())
        arguments << QStringLiteral("--profile") << m_profile;
    return arguments;
}

QString AutostartEntry::execArgument(const QString &argument)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    QString quoted = argument;
    // An empty argument needs quotes too, or it would vanish between the blanks of the Exec line.
    const bool needsQuotes = argument.isEmpty() || std::any_of(argument.cbegin(), argument.cend(),
                                                               [](QChar c) { return reserved.contains(c); });
    // Quoting comes before the doubling below, because the backslashes added here must be doubled
    // as well: a$b becomes "a\$b" and then "a\\$b". A plain 50% needs no quotes and ends as 50%%.
    if (needsQuotes) {
        quoted.clear();
        for (const QChar c : argument) {
            // These four keep a meaning inside quotes and need a backslash; for the other reserved
            // characters the quotes are enough.
            if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
                quoted += u'\\';
            quoted += c;
        }
        quoted = u'"' + quoted + u'"';
    }
    // A string value escapes its backslashes; a field code's % doubles.
    quoted.replace(u'\\', QStringLiteral("\\\\"));
    quoted.replace(u'%', QStringLiteral("%%"));
    return quoted;
}

QByteArray AutostartEntry::contents() const
{
    QStringList exec{execArgument(m_program)};
    for (const QString &argument : arguments())
        exec << execArgument(argument);
    const QString name = m_profile.isEmpty() ? QStringLiteral("Oxel3 PC Monitor")
                                             : QStringLiteral("Oxel3 PC Monitor – %1").arg(m_profile);
    QString text;
    text += QStringLiteral("[Desktop Entry]\n");
    text += QStringLiteral("Type=Application\n");
    text += QStringLiteral("Name=%1\n").arg(name);
    text += QStringLiteral("Comment=Shows the scoreboard full-screen at login\n");
    text += QStringLiteral("Comment[de]=Zeigt die Anzeigetafel beim Anmelden im Vollbild\n");
    // arg() does not scan the inserted text again, so a % doubled by execArgument stays as it is.
    text += QStringLiteral("Exec=%1\n").arg(exec.join(u' '));
    text += QStringLiteral("Icon=oxel-display\n");
    text += QStringLiteral("Terminal=false\n");
    text += QStringLiteral("X-GNOME-Autostart-enabled=true\n");
    return text.toUtf8();
}

bool AutostartEntry::write(QString *error) const
{
    const QString path = filePath();
    // The form shown to the operator; the log keeps the path as Qt uses it.
    const QString shown = QDir::toNativeSeparators(path);
    if (!QDir().mkpath(autostartFolder())) {
        *error = QStringLiteral("Der Ordner „%1“ lässt sich nicht anlegen.")
                     .arg(QDir::toNativeSeparators(autostartFolder()));
        qCWarning(lcStart) << "cannot create" << autostartFolder();
        return false;
    }
    // An earlier entry stays in place until commit() succeeds, so the session does not find a
    // half-written one.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("„%1“ lässt sich nicht schreiben (%2).").arg(shown, file.errorString());
        qCWarning(lcStart) << "cannot write" << path << file.errorString();
        return false;
    }
    const QByteArray bytes = contents();
    // A short write ends the test before commit() is reached, and the new text is dropped with the
    // file object.
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        *error = QStringLiteral("„%1“ lässt sich nicht schreiben (%2).").arg(shown, file.errorString());
        qCWarning(lcStart) << "cannot write" << path << file.errorString();
        return false;
    }
    qCInfo(lcStart) << "autostart entry written:" << path;
    return true;
}

bool AutostartEntry::remove(QString *error) const
{
    QFile file(filePath());
    // An entry that is not there counts as removed, so removing twice succeeds both times.
    if (!file.exists() || file.remove()) {
        qCInfo(lcStart) << "autostart entry removed:" << file.fileName();
        return true;
    }
    *error = QStringLiteral("„%1“ lässt sich nicht entfernen (%2).")
                 .arg(QDir::toNativeSeparators(file.fileName()), file.errorString());
    qCWarning(lcStart) << "cannot remove" << file.fileName() << file.errorString();
    return false;
}

} // namespace oxel
