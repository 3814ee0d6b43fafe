#pragma once

// The menu "Hilfe": "Über Oxel3 PC Monitor" says the version, the licence,
// and where the setup, the configuration files and the recordings are kept,
// for an operator who must find them on a PC nobody set up for them.

#include <QObject>
#include <QString>

#include <functional>

class QMenu;
class QWidget;

namespace oxel {

struct AboutFacts
{
    QString version;          // "3.40"
    QString profile;          // empty for the factory start
    QString settingsFile;     // the settings store (a file, or a registry key on Windows)
    QString configFolder;     // where Save and Load start
    QString recordingsFolder; // "Aufzeichnungen" in the configuration folder
};

// The box's text (rich text: the paths stay on one line each).
QString aboutText(const AboutFacts &facts);

class HelpMenu : public QObject
{
    Q_OBJECT

public:
    static const QString AboutTitle;

    // `facts` is asked each time the box opens: the folders may change.
    HelpMenu(QMenu &menu, QWidget &parent, std::function<AboutFacts()> facts);

    void showAbout();

private:
    QWidget &m_parent;
    std::function<AboutFacts()> m_facts;
};

} // namespace oxel
