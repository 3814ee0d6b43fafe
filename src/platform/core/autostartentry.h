#pragma once

// The desktop's autostart entry of one profile ("Beim Anmelden starten"): a
// desktop entry in $XDG_CONFIG_HOME/autostart (~/.config/autostart) that the
// session starts at every login, with --unattended --fullscreen and, for a
// profile, --profile NAME. One file per profile, "de.oxel.display.desktop"
// for the factory profile and "de.oxel.display-NAME.desktop" for NAME, so
// each profile's entry leaves the others alone.
//
// Not on Windows (supported() is false there): its autostart is the
// registry's Run key, which this program does not write.

#include <QString>
#include <QStringList>

namespace oxel {

class AutostartEntry
{
public:
    // `program` is the binary the entry starts (absolute path).
    AutostartEntry(QString profile, QString program);

    static bool supported();

    // The folder of the session's autostart entries.
    static QString autostartFolder();
    QString filePath() const;
    bool exists() const;

    // Writes the entry (atomically, the folder made when missing), or
    // removes it. False with a German text for the operator in `error`.
    bool write(QString *error) const;
    bool remove(QString *error) const;

    // The file's text.
    QByteArray contents() const;
    // The arguments after the program.
    QStringList arguments() const;

    // One argument as the Exec key wants it: quoted where it holds a
    // reserved character, then escaped as a string value.
    static QString execArgument(const QString &argument);

private:
    QString m_profile;
    QString m_program;
};

} // namespace oxel
