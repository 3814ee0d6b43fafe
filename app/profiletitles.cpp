/*
 * Appends the profile's name to the titles of the program's windows. Windows that exist already
 * are renamed at construction; later ones, and later changes of title, are caught by an event
 * filter on the application, which the destructor takes off again.
 */
#include "profiletitles.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace oxel {

QString profileTitle(const QString &title, const QString &profile, const QString &untitled)
{
    if (profile.isEmpty())
        return title;
    const QString suffix = QStringLiteral(" – ") + profile;
    // A title that has the suffix stays as it is, so repeated calls don't pile it up: "Setup" with
    // profile "b" gives "Setup – b" once.
    if (title.endsWith(suffix))
        return title;
    return (title.isEmpty() ? untitled : title) + suffix;
}

ProfileTitles::ProfileTitles(QString profile, QObject *parent)
    : QObject(parent)
    , m_profile(std::move(profile))
{
    for (QWidget *window : QApplication::topLevelWidgets())
        window->setWindowTitle(
            profileTitle(window->windowTitle(), m_profile, QApplication::applicationName()));
    qApp->installEventFilter(this);
}

ProfileTitles::~ProfileTitles()
{
    qApp->removeEventFilter(this);
}

bool ProfileTitles::eventFilter(QObject *watched, QEvent *event)
{
    // A window gets the name before it shows, and again whenever its own
    // code sets a new title.
    if (event->type() == QEvent::Show || event->type() == QEvent::WindowTitleChange) {
        if (watched->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(watched);
            if (widget->isWindow()) {
                const QString title =
                    profileTitle(widget->windowTitle(), m_profile, QApplication::applicationName());
                // setWindowTitle() sends WindowTitleChange back to this filter; an unchanged title
                // ends the round.
                if (title != widget->windowTitle())
                    widget->setWindowTitle(title);
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace oxel
