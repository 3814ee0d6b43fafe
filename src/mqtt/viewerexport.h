#pragma once

// The board page for a broker, as static files that any web server can
// serve (also the broker itself, mosquitto's http_dir): the program's own
// index.html, overlay.html, app.js and style.css, the browser's MQTT client
// beside them, and the broker's address and topic written into the two
// pages, so app.js subscribes to <topic>/board and <topic>/changes over MQTT
// on WebSockets instead of asking the program's /live.

#include "mqtt/brokerurl.h"

#include <QString>

namespace oxel {

struct ViewerExport
{
    // Writes the files into `folder` (made if missing); false with the
    // reason in German in `error`. The broker must be a ws:// or wss://
    // address, the topic a valid prefix.
    static bool write(const QString &folder, const BrokerUrl &broker, const QString &topic, QString *error);

    // A page of the web output with the broker's address and the MQTT
    // client put in before its script.
    static QByteArray brokerPage(const QByteArray &page, const BrokerUrl &broker, const QString &topic);
    // Whether this build carries the browser's MQTT client.
    static bool haveClient();
};

} // namespace oxel
