#pragma once

// What the audience sees, and who chose it: the operator (setup window,
// display keys, command line), the network, or the silence of the device.
// Every switch is logged with where it came from. The board keeps taking
// frames whatever is shown, so a switch back shows the current board at
// once. Stored in the settings sections "Show" (the choice and the message)
// and "Pause" (the slides' folder, seconds per slide, minutes of silence).

#include "board/board.h"
#include "intermission/shown.h"
#include "intermission/silenceswitch.h"

#include <QLoggingCategory>
#include <QObject>
#include <QTimer>

#include <functional>

namespace oxel {

class KeyValueStore;

Q_DECLARE_LOGGING_CATEGORY(lcShow) // "oxel.show": every switch of what the audience sees, and why

class Intermission : public QObject
{
    Q_OBJECT

public:
    using Clock = SilenceSwitch::Clock;
    using Now = std::function<Clock::time_point()>;

    static constexpr int DefaultSecondsPerSlide = 10;
    static constexpr int MaxSecondsPerSlide = 3600;
    static constexpr int MaxAfterMinutes = 24 * 60;

    // Watches `board` for frames that change it (for the switch by
    // silence); `now` is the clock (tests drive their own).
    explicit Intermission(Board &board, Now now = &Clock::now, QObject *parent = nullptr);
    ~Intermission() override;

    Shown shown() const { return m_shown; }
    QString message() const { return m_message; }
    QString folder() const { return m_folder; }
    int secondsPerSlide() const { return m_secondsPerSlide; }
    int afterMinutes() const { return m_afterMinutes; }
    bool switchedBySilence() const { return m_silence.switchedBySilence(); }

    // Shows `shown`; `source` says who asked, for the log ("Menü", "Taste",
    // "Befehlszeile", "Netz 192.0.2.7").
    void show(Shown shown, const QString &source);
    // The message for "Text", held to three lines and 200 characters.
    void setMessage(const QString &text, const QString &source);
    void setFolder(const QString &folder);
    void setSecondsPerSlide(int seconds);
    // 0 switches the silence off.
    void setAfterMinutes(int minutes);

    void restore(const KeyValueStore &store);
    void store(KeyValueStore &store) const;

    // Looks whether the silence has lasted long enough (the timer's call;
    // tests call it after moving their clock).
    void checkSilence();

Q_SIGNALS:
    // What is shown or the message changed.
    void changed();
    // The folder or the seconds per slide changed.
    void slidesChanged();

private:
    void boardChanged();
    void apply(Shown shown, const QString &source);
    void scheduleCheck();

    Board &m_board;
    Now m_now;
    Board::ViewerId m_viewer = 0;
    quint64 m_frames = 0;
    Board::ChangeSet m_sinceFrame;
    Shown m_shown = Shown::Board;
    QString m_message;
    QString m_folder;
    int m_secondsPerSlide = DefaultSecondsPerSlide;
    int m_afterMinutes = 0;
    SilenceSwitch m_silence;
    QTimer m_check;
};

} // namespace oxel
