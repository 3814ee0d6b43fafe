/*
 * Adds the entry that opens the about box and builds the box's text. Each click asks the facts
 * function anew and passes its answer to aboutText(), which needs no window itself.
 */
#include "helpmenu.h"

#include <QDir>
#include <QMenu>
#include <QMessageBox>

namespace oxel {

const QString HelpMenu::AboutTitle = QStringLiteral("Über Oxel3 PC Monitor");

QString aboutText(const AboutFacts &facts)
{
    // The text is HTML: unescaped, a & or < in a folder name would be read as markup.
    const auto path = [](const QString &p) { return QDir::toNativeSeparators(p).toHtmlEscaped(); };
    QString text = QStringLiteral("<h3>Oxel3 PC Monitor %1</h3>").arg(facts.version.toHtmlEscaped());
    text += QStringLiteral("<p>Zeigt die Anzeigetafel des Zeitmessgeräts Oxel3 groß auf einem Bildschirm "
                           "oder Projektor.</p>");
    if (!facts.profile.isEmpty())
        text += QStringLiteral("<p>Profil: <b>%1</b></p>").arg(facts.profile.toHtmlEscaped());
    text += QStringLiteral("<p>Lizenz: © 2026 The oxel-display developers. Alle Rechte vorbehalten; "
                           "über die Nutzung des installierten Programms hinaus ist kein Recht zum "
                           "Kopieren, Ändern oder Weitergeben eingeräumt.</p>");
    text += QStringLiteral("<p>Die Einstellung:<br><tt>%1</tt></p>").arg(path(facts.settingsFile));
    text += QStringLiteral("<p>Die Konfigurationsdateien:<br><tt>%1</tt></p>").arg(path(facts.configFolder));
    text += QStringLiteral("<p>Die Aufzeichnungen:<br><tt>%1</tt></p>").arg(path(facts.recordingsFolder));
    return text;
}

// The menu becomes the QObject parent and so deletes this object; the parent widget must outlive
// it, as only a reference is kept.
HelpMenu::HelpMenu(QMenu &menu, QWidget &parent, std::function<AboutFacts()> facts)
    : QObject(&menu)
    , m_parent(parent)
    , m_facts(std::move(facts))
{
    QAction *about = menu.addAction(AboutTitle);
    // On macOS Qt moves an entry with this role to the application menu.
    about->setMenuRole(QAction::AboutRole);
    connect(about, &QAction::triggered, this, &HelpMenu::showAbout);
}

void HelpMenu::showAbout()
{
    QMessageBox::about(&m_parent, AboutTitle, aboutText(m_facts()));
}

} // namespace oxel
