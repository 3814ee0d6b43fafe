#pragma once

// Debian's chromium, headless, driven over its DevTools protocol for tests
// that load the program's pages as a user's browser does: open a page at an
// exact viewport size, evaluate a script in it, take a screenshot. Each
// instance has its own profile folder and debugging port (port 0) and
// reaches nothing but loopback.

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QWebSocket>

#include <map>
#include <memory>

#include <csignal>
#include <sys/prctl.h>

namespace oxel::testing {

class HeadlessChromium
{
public:
    HeadlessChromium() = default;
    ~HeadlessChromium() { stop(); }
    HeadlessChromium(const HeadlessChromium &) = delete;
    HeadlessChromium &operator=(const HeadlessChromium &) = delete;

    static QString executable() { return QStandardPaths::findExecutable(QStringLiteral("chromium")); }

    // The fonts the browser finds: the system's, or only those a page names
    // (OnlyNamed), where every generic family (sans-serif and the browser's
    // own defaults) is a serif face, so that a page which loses its font
    // families shows it, whatever the system's fallback is.
    enum class Fonts { System, OnlyNamed };
    static constexpr const char *OnlyNamedFallback = "DejaVu Serif";

    // Starts the browser and connects to it; false with the reason in error().
    bool start(Fonts fonts = Fonts::System)
    {
        if (!m_profile.isValid())
            return fail(QStringLiteral("no temporary profile folder"));
        const QString program = executable();
        if (program.isEmpty())
            return fail(QStringLiteral("chromium is not installed"));
        m_process = std::make_unique<QProcess>();
        m_process->setProcessChannelMode(QProcess::SeparateChannels);
        if (!unhintedFonts(fonts))
            return fail(QStringLiteral("cannot write the browser's font configuration"));
        // A test that crashes or aborts must not leave its browser running
        // on the shared machine.
        m_process->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
        m_process->start(program,
                         {
                             QStringLiteral("--headless"),
                             QStringLiteral("--no-sandbox"),
                             QStringLiteral("--disable-gpu"),
                             QStringLiteral("--no-first-run"),
                             QStringLiteral("--no-default-browser-check"),
                             QStringLiteral("--disable-extensions"),
                             QStringLiteral("--disable-background-networking"),
                             QStringLiteral("--disable-component-update"),
                             QStringLiteral("--disable-sync"),
                             QStringLiteral("--no-pings"),
                             // Host names resolve to nothing: only loopback addresses load.
                             QStringLiteral("--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1"),
                             QStringLiteral("--user-data-dir=") + m_profile.path(),
                             QStringLiteral("--remote-debugging-port=0"),
                             QStringLiteral("about:blank"),
                         });
        if (!m_process->waitForStarted(30000))
            return fail(QStringLiteral("chromium did not start: ") + m_process->errorString());

        // The browser names its DevTools endpoint on stderr once it listens.
        static const QRegularExpression listening(QStringLiteral("DevTools listening on (ws://\\S+)"));
        QByteArray said;
        QUrl endpoint;
        const bool found = QTest::qWaitFor(
            [&] {
                said += m_process->readAllStandardError();
                const QRegularExpressionMatch m = listening.match(QString::fromLocal8Bit(said));
                if (m.hasMatch())
                    endpoint = QUrl(m.captured(1));
                return endpoint.isValid() || m_process->state() == QProcess::NotRunning;
            },
            60000);
        if (!found || !endpoint.isValid())
            return fail(QStringLiteral("no DevTools endpoint from chromium: ") +
                        QString::fromLocal8Bit(said));

        m_socket = std::make_unique<QWebSocket>();
        m_socket->setMaxAllowedIncomingMessageSize(256 * 1024 * 1024);
        QObject::connect(m_socket.get(), &QWebSocket::textMessageReceived, m_socket.get(),
                         [this](const QString &text) { received(text); });
        m_socket->open(endpoint);
        if (!QTest::qWaitFor([&] { return m_socket->state() == QAbstractSocket::ConnectedState; }, 30000))
            return fail(QStringLiteral("cannot reach chromium's DevTools: ") + m_socket->errorString());
        return true;
    }

    // Opens a tab of exactly this viewport size on the address.
    bool open(const QUrl &url, QSize viewport)
    {
        // One tab at a time: the last one's page stops talking to its server.
        m_session.clear();
        if (!m_target.isEmpty())
            call(QStringLiteral("Target.closeTarget"), {{QStringLiteral("targetId"), m_target}});
        m_target.clear();
        m_error.clear();
        const QJsonObject target = call(QStringLiteral("Target.createTarget"),
                                        {{QStringLiteral("url"), QStringLiteral("about:blank")}});
        const QString targetId = target.value(QStringLiteral("targetId")).toString();
        if (targetId.isEmpty())
            return fail(QStringLiteral("no tab: ") + m_error);
        m_target = targetId;
        const QJsonObject attached =
            call(QStringLiteral("Target.attachToTarget"),
                 {{QStringLiteral("targetId"), targetId}, {QStringLiteral("flatten"), true}});
        m_session = attached.value(QStringLiteral("sessionId")).toString();
        if (m_session.isEmpty())
            return fail(QStringLiteral("cannot attach to the tab: ") + m_error);
        resize(viewport);
        call(QStringLiteral("Page.navigate"), {{QStringLiteral("url"), url.toString()}});
        return m_error.isEmpty();
    }

    // A new viewport size for the open tab, as when the window is resized.
    bool resize(QSize viewport)
    {
        call(QStringLiteral("Emulation.setDeviceMetricsOverride"),
             {{QStringLiteral("width"), viewport.width()},
              {QStringLiteral("height"), viewport.height()},
              {QStringLiteral("deviceScaleFactor"), 1},
              {QStringLiteral("mobile"), false}});
        return m_error.isEmpty();
    }

    // Transparent where the open tab paints nothing, as in a stream's
    // browser source (the default is white).
    void setTransparentBackground()
    {
        call(QStringLiteral("Emulation.setDefaultBackgroundColorOverride"),
             {{QStringLiteral("color"), QJsonObject{{QStringLiteral("r"), 0},
                                                    {QStringLiteral("g"), 0},
                                                    {QStringLiteral("b"), 0},
                                                    {QStringLiteral("a"), 0}}}});
    }

    // The value of a script expression in the open tab (JSON-able values).
    QJsonValue evaluate(const QString &expression)
    {
        const QJsonObject result =
            call(QStringLiteral("Runtime.evaluate"),
                 {{QStringLiteral("expression"), expression}, {QStringLiteral("returnByValue"), true}});
        return result.value(QStringLiteral("result")).toObject().value(QStringLiteral("value"));
    }

    // Waits until the expression is true in the tab.
    bool waitFor(const QString &expression, int timeoutMs = 30000)
    {
        return QTest::qWaitFor(
            [&] {
                if (evaluate(expression).toBool())
                    return true;
                QTest::qWait(50);
                return false;
            },
            timeoutMs);
    }

    QImage screenshot()
    {
        const QJsonObject shot = call(QStringLiteral("Page.captureScreenshot"),
                                      {{QStringLiteral("format"), QStringLiteral("png")}});
        const QByteArray png =
            QByteArray::fromBase64(shot.value(QStringLiteral("data")).toString().toLatin1());
        return QImage::fromData(png, "PNG").convertToFormat(QImage::Format_ARGB32);
    }

    const QString &error() const { return m_error; }

    void stop()
    {
        if (!m_process)
            return;
        if (m_socket && m_socket->state() == QAbstractSocket::ConnectedState) {
            m_session.clear();
            send(QStringLiteral("Browser.close"), {});
            m_socket->flush();
        }
        if (!QTest::qWaitFor([&] { return m_process->state() == QProcess::NotRunning; }, 15000)) {
            m_process->terminate();
            if (!m_process->waitForFinished(10000))
                m_process->kill();
            m_process->waitForFinished(10000);
        }
        m_socket.reset();
        m_process.reset();
    }

private:
    // Outlines drawn unhinted, as the display window draws its texts
    // (displayFont's PreferNoHinting): the system's fontconfig setup with
    // hinting turned off, for this browser only. Hinted (Debian's "slight"),
    // glyph edges snap to other pixels than the display's: the system's
    // choice, which no page can change.
    bool unhintedFonts(Fonts fonts)
    {
        static const char *const unhinted = R"(
  <match target="font">
    <edit name="hinting" mode="assign"><bool>false</bool></edit>
    <edit name="hintstyle" mode="assign"><const>hintnone</const></edit>
  </match>
)";
        QByteArray setup =
            "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n";
        if (fonts == Fonts::System) {
            setup += "  <include ignore_missing=\"yes\">/etc/fonts/fonts.conf</include>\n";
        } else {
            // None of the system's rules: no family stands in for another,
            // but for the generic ones, each bound to a serif face.
            setup += "  <dir>/usr/share/fonts</dir>\n  <cachedir>" +
                     m_profile.filePath(QStringLiteral("fontconfig")).toUtf8() + "</cachedir>\n";
            for (const char *generic :
                 {"sans-serif", "sans", "serif", "monospace", "system-ui", "Arial", "Helvetica",
                  "Times New Roman", "Times", "Courier New", "Monospace"}) {
                setup += QByteArray("  <alias binding=\"strong\"><family>") + generic +
                         "</family><prefer><family>" + OnlyNamedFallback + "</family></prefer></alias>\n";
            }
        }
        setup += unhinted;
        setup += "</fontconfig>\n";
        QFile config(m_profile.filePath(QStringLiteral("fonts.conf")));
        if (!config.open(QIODevice::WriteOnly) || config.write(setup) != setup.size() || !config.flush())
            return false;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("FONTCONFIG_FILE"), config.fileName());
        m_process->setProcessEnvironment(environment);
        return true;
    }

    bool fail(const QString &why)
    {
        m_error = why;
        return false;
    }

    int send(const QString &method, const QJsonObject &params)
    {
        const int id = ++m_lastId;
        QJsonObject message{{QStringLiteral("id"), id},
                            {QStringLiteral("method"), method},
                            {QStringLiteral("params"), params}};
        if (!m_session.isEmpty())
            message.insert(QStringLiteral("sessionId"), m_session);
        m_socket->sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
        return id;
    }

    // One command and its answer; events in between are not needed.
    QJsonObject call(const QString &method, const QJsonObject &params)
    {
        if (!m_socket)
            return {};
        const int id = send(method, params);
        if (!QTest::qWaitFor([&] { return m_replies.count(id) != 0; }, 60000)) {
            m_error = method + QStringLiteral(": no answer from chromium");
            return {};
        }
        const QJsonObject reply = m_replies[id];
        m_replies.erase(id);
        if (reply.contains(QStringLiteral("error"))) {
            m_error =
                method + QStringLiteral(": ") +
                QString::fromUtf8(QJsonDocument(reply.value(QStringLiteral("error")).toObject()).toJson());
            return {};
        }
        return reply.value(QStringLiteral("result")).toObject();
    }

    void received(const QString &text)
    {
        const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
        const QJsonValue id = message.value(QStringLiteral("id"));
        if (id.isDouble())
            m_replies[id.toInt()] = message;
    }

    QTemporaryDir m_profile;
    std::unique_ptr<QProcess> m_process;
    std::unique_ptr<QWebSocket> m_socket;
    QString m_target;
    QString m_session;
    QString m_error;
    int m_lastId = 0;
    std::map<int, QJsonObject> m_replies;
};

} // namespace oxel::testing
