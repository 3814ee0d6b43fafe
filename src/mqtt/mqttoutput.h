#pragma once

// The broker output as the operator sets it up: on or off (menu
// "Netzwerk"), the rest from the settings store's section "Mqtt"
// (mqttsettings.h). One more viewer of the board: a web feed of its own
// (so it runs with the web output off) whose messages go to the broker
// client's thread. status() and changed() are for the menu.

#include "mqtt/mqttsettings.h"
#include "mqtt/mqttstatus.h"

#include <QObject>

#include <functional>
#include <memory>

namespace oxel {

class Board;
class KeyValueStore;
class MqttClient;
class WebFeed;

class MqttOutput : public QObject
{
    Q_OBJECT

public:
    // What the audience sees and the message, for the feed's messages.
    void setShown(const QString &screen, const QString &text);

    // `composedLayout` gives the layout of the last composition (-1 before
    // the first), `midFrame` whether the decoder is inside a frame.
    MqttOutput(Board &board, std::function<int()> composedLayout, std::function<bool()> midFrame,
               QObject *parent = nullptr);
    ~MqttOutput() override;

    bool isEnabled() const { return m_settings.enabled; }
    void setEnabled(bool enabled);
    const MqttSettings &settings() const { return m_settings; }
    // Applies at once: a running client reconnects with the new settings.
    void setSettings(const MqttSettings &settings);

    MqttStatus status() const { return m_status; }
    QString statusText() const { return m_status.text(); }
    // The running client; null while off or when the settings are unusable.
    MqttClient *client() const { return m_client.get(); }

    // Also keeps the installation's id for the client id (made and stored
    // at the first start).
    void restoreSettings(KeyValueStore &store);
    void storeSettings(KeyValueStore &store) const;

Q_SIGNALS:
    void changed();

private:
    void apply();
    void setStatus(const MqttStatus &status);

    Board &m_board;
    std::function<int()> m_composedLayout;
    std::function<bool()> m_midFrame;
    MqttSettings m_settings;
    MqttStatus m_status;
    std::unique_ptr<WebFeed> m_feed;
    QString m_screen = QStringLiteral("board");
    QString m_shownText;
    std::unique_ptr<MqttClient> m_client;
};

} // namespace oxel
