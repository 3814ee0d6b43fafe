#pragma once

// With a profile, every window of the program names it in its title
// ("Monitorfenster – Halle1"): the setup window, the display window, the
// monitor window and every dialog and message box, also those that are
// added later, so the operator of two boards always sees which one a window
// belongs to. Without a profile nothing is installed and every title stays
// as it is.

#include <QObject>
#include <QString>

namespace oxel {

// `title` with the profile's name after it; a window without a title of
// its own gets `untitled` (what the window system shows for it) before it.
// Unchanged for the factory profile and for a title that names it already.
QString profileTitle(const QString &title, const QString &profile, const QString &untitled);

class ProfileTitles : public QObject
{
    Q_OBJECT

public:
    // Watches every window of the application while it lives.
    explicit ProfileTitles(QString profile, QObject *parent = nullptr);
    ~ProfileTitles() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString m_profile;
};

} // namespace oxel
