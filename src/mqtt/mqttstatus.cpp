/*
 * Sorts broker failures into those worth another try and those only new settings can mend, and
 * words each state for the menu. In text() the states other than Failed return their line at once,
 * and so do the three settings failures. The remaining failures gather their sentence in a local
 * string, which gets the notice of a new attempt at the end.
 */
#include "mqtt/mqttstatus.h"

namespace oxel {

bool MqttStatus::retried() const
{
    switch (failure) {
    case Failure::None:
    case Failure::InvalidUrl:
    case Failure::WebSocketsUnsupported:
    case Failure::InvalidTopic: return false;
    // A Failure value added later counts as retried unless it is listed above.
    default: return true;
    }
}

QString MqttStatus::text() const
{
    switch (state) {
    case State::Off: return QStringLiteral("Aus");
    case State::Connecting: return QStringLiteral("Verbinde mit %1 …").arg(broker);
    case State::Connected: return QStringLiteral("Verbunden mit %1").arg(broker);
    case State::Failed: break;
    }
    QString why;
    switch (failure) {
    case Failure::None:
    case Failure::Other:
        // Both values go into one arg() call, so a "%1" or "%2" inside the broker's name or the
        // detail is not taken for a placeholder.
        why = QStringLiteral("Keine Verbindung zum Broker %1: %2").arg(broker, detail);
        break;
    case Failure::InvalidUrl:
        return QStringLiteral("Die Broker-Adresse „%1“ ist ungültig (zum Beispiel mqtt://broker:1883 "
                              "oder mqtts://broker:8883).")
            .arg(broker);
    case Failure::WebSocketsUnsupported:
        return QStringLiteral("Über WebSockets (%1) kann dieses Programm nicht senden; bitte eine "
                              "Adresse mit mqtt:// oder mqtts:// eintragen.")
            .arg(broker);
    case Failure::InvalidTopic:
        return QStringLiteral("Das Thema „%1“ ist ungültig (nicht leer, ohne + und #).").arg(broker);
    case Failure::NameUnknown:
        why = QStringLiteral("Den Broker %1 gibt es nicht (Name unbekannt).").arg(broker);
        break;
    case Failure::Refused:
        why = QStringLiteral("Der Broker %1 nimmt keine Verbindung an.").arg(broker);
        break;
    case Failure::NoAnswer: why = QStringLiteral("Der Broker %1 antwortet nicht.").arg(broker); break;
    case Failure::Dropped:
        why = QStringLiteral("Die Verbindung zum Broker %1 ist abgebrochen.").arg(broker);
        break;
    case Failure::BadCredentials:
        why = QStringLiteral("Der Broker %1 lehnt Benutzername oder Passwort ab.").arg(broker);
        break;
    case Failure::NotAuthorized:
        why = QStringLiteral("Der Broker %1 erlaubt diesem Programm das Senden nicht.").arg(broker);
        break;
    case Failure::Tls:
        why = QStringLiteral("Die verschlüsselte Verbindung zum Broker %1 ist gescheitert: %2")
                  .arg(broker, detail);
        break;
    }
    // With an empty detail the sentence ends in ": ". Trimming and cutting one character turns
    // "Keine Verbindung zum Broker pc:1883: " into "Keine Verbindung zum Broker pc:1883" before
    // the full stop is added; the colon before the port stays.
    if (why.endsWith(QLatin1Char(':')) || why.endsWith(QStringLiteral(": ")))
        why = why.trimmed().chopped(1) + QLatin1Char('.');
    return why + QStringLiteral(" Neuer Versuch folgt.");
}

} // namespace oxel
