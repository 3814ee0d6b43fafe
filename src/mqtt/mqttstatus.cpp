/*
 * Turns a status into the German text for the operator and says which failures a retry may mend.
 * text() goes by the state first and looks at the failure only when connected or failed. Settings
 * faults return a finished sentence at once, while the others collect theirs in a variable and
 * share the closing words about a new attempt. Whoever fills the status must put the right thing
 * into broker and detail, because their meaning changes with the failure.
 */
#include "mqtt/mqttstatus.h"

namespace oxel {

// A failure added to the enum later counts as retried unless it is listed here. text() does not
// call this method, so its early returns for settings faults have to be kept in step by hand.
bool MqttStatus::retried() const
{
    switch (failure) {
    case Failure::None:
    case Failure::InvalidUrl:
    case Failure::WebSocketsUnsupported:
    case Failure::InvalidTopic:
    case Failure::CredentialsInUrl: return false;
    default: return true;
    }
}

QString MqttStatus::text() const
{
    switch (state) {
    case State::Off: return QStringLiteral("Aus");
    case State::Connecting: return QStringLiteral("Verbinde mit %1 …").arg(broker);
    case State::Connected:
        // The connection stands but messages are turned down, so the line says both; detail holds
        // the topic prefix. Other failures are not shown while connected.
        if (failure == Failure::PublishDenied)
            return QStringLiteral(
                       "Verbunden mit %1, doch der Broker erlaubt diesem Benutzer das Senden unter "
                       "„%2“ nicht (Zugriffsrechte beim Broker prüfen).")
                .arg(broker, detail);
        return QStringLiteral("Verbunden mit %1").arg(broker);
    case State::Failed: break;
    }
    QString why;
    // There is no default label, so compilers that check enum switches can point out a new failure
    // left without a text.
    switch (failure) {
    case Failure::None:
    case Failure::Other:
        // Both values go into one arg() call, which replaces them in a single pass: a "%2" inside
        // the broker text stays as it is, where chained calls would replace it.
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
    // Here broker carries the topic prefix, put there by MqttOutput::apply(), not an address.
    case Failure::InvalidTopic:
        return QStringLiteral("Das Thema „%1“ ist ungültig (nicht leer, ohne + und #).").arg(broker);
    // Repeats broker as it stands, so user name and password must have been taken out before, as
    // MqttOutput::apply() does.
    case Failure::CredentialsInUrl:
        return QStringLiteral("Die Broker-Adresse „%1“ enthält Benutzername oder Passwort; diese gehören "
                              "in die Einträge Username und Password, die Adresse ohne sie eintragen.")
            .arg(broker);
    // Names the file from detail and leaves the broker out, as the fault lies on this computer.
    case Failure::CaFileUnreadable:
        why = QStringLiteral("Die Zertifikatsdatei „%1“ (CaFile) fehlt, ist nicht lesbar oder enthält kein "
                             "Zertifikat.")
                  .arg(detail);
        break;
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
        why =
            QStringLiteral("Der Broker %1 verweigert die Anmeldung (nicht berechtigt; Username und Password "
                           "prüfen).")
                .arg(broker);
        break;
    // The wording for the failed state; while connected, the branch further up answers.
    case Failure::PublishDenied:
        why = QStringLiteral("Der Broker %1 erlaubt diesem Benutzer das Senden unter „%2“ nicht.")
                  .arg(broker, detail);
        break;
    case Failure::Closed:
        why = QStringLiteral("Der Broker %1 hat die Verbindung geschlossen.").arg(broker);
        break;
    case Failure::ClosedPlainOnTls:
        why = QStringLiteral("Der Broker %1 hat die Verbindung gleich nach dem Aufbau geschlossen; erwartet "
                             "er TLS, ist mqtts:// einzutragen.")
                  .arg(broker);
        break;
    case Failure::SessionTakenOver:
        why = QStringLiteral("Sitzung beim Broker %1 von einem anderen Gerät mit derselben Client-ID "
                             "übernommen (ClientId prüfen).")
                  .arg(broker);
        break;
    // Worded as a guess, drawn from repeated early closing; SessionTakenOver is for a broker that
    // said so.
    case Failure::SessionTakenOverLikely:
        why = QStringLiteral("Der Broker %1 trennt die Verbindung immer wieder kurz nach dem Aufbau; "
                             "vermutlich nutzt ein anderes Gerät dieselbe Client-ID (ClientId prüfen).")
                  .arg(broker);
        break;
    case Failure::NotMqtt:
        why = QStringLiteral("Der Broker %1 hat mit etwas geantwortet, das kein MQTT ist (Adresse und Port "
                             "prüfen; erwartet er TLS, ist mqtts:// einzutragen).")
                  .arg(broker);
        break;
    case Failure::ProtocolRefused:
        why = QStringLiteral("Der Broker %1 lehnt MQTT %2 ab (Eintrag Protocol prüfen).").arg(broker, detail);
        break;
    case Failure::TlsUnknownCa:
        why = QStringLiteral("Das Zertifikat des Brokers %1 stammt von keiner vertrauten Stelle (CaFile "
                             "prüfen).")
                  .arg(broker);
        break;
    case Failure::TlsHostMismatch:
        why = QStringLiteral("Das Zertifikat des Brokers %1 gilt nicht für diesen Namen.").arg(broker);
        break;
    case Failure::TlsExpired:
        why = QStringLiteral("Das Zertifikat des Brokers %1 ist abgelaufen.").arg(broker);
        break;
    case Failure::TlsNotYetValid:
        why = QStringLiteral("Das Zertifikat des Brokers %1 ist noch nicht gültig (Uhrzeit prüfen).")
                  .arg(broker);
        break;
    case Failure::TlsNotSpoken:
        why =
            QStringLiteral("Der Broker %1 spricht an diesem Port kein TLS; ohne TLS ist mqtt:// einzutragen.")
                .arg(broker);
        break;
    case Failure::Tls:
        // OpenSSL's own words go to the log on a line of their own.
        why = QStringLiteral("Die verschlüsselte Verbindung zum Broker %1 ist gescheitert.").arg(broker);
        break;
    }
    // An empty detail leaves the line for None and Other ending in ": ". Trimming it, dropping the
    // colon and adding a full stop turns "Keine Verbindung zum Broker b:1883: " into "Keine
    // Verbindung zum Broker b:1883."
    if (why.endsWith(QLatin1Char(':')) || why.endsWith(QStringLiteral(": ")))
        why = why.trimmed().chopped(1) + QLatin1Char('.');
    return why + QStringLiteral(" Neuer Versuch folgt.");
}

} // namespace oxel
