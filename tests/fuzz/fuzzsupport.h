#pragma once

// What every fuzz target shares: a Qt application for the objects that need
// one, the failure report, and stand-ins for the seams that would need an
// operator or hardware.

#include "platform/seams/filechooser.h"
#include "platform/seams/keyvaluestore.h"
#include "platform/seams/messagebox.h"
#include "platform/seams/serialportseam.h"
#include "platform/seams/textmeasurer.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace oxel::fuzz {

// The fuzzer and the corpus replay both stop at the first broken promise:
// the fuzzer keeps the input that did it, the replay names the file.
[[noreturn]] inline void fail(const char *what)
{
    std::fprintf(stderr, "fuzz: %s\n", what);
    std::abort();
}

inline void check(bool ok, const char *what)
{
    if (!ok)
        fail(what);
}

inline void ensureApplication()
{
    static int argc = 1;
    static char name[] = "oxel-fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)app;
}

// A folder for the inputs written as files: in memory where the system
// offers it, since the fuzzer writes one per input.
inline QTemporaryDir &scratch()
{
    static QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists()
                                 ? QStringLiteral("/dev/shm/oxel-fuzz-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/oxel-fuzz-XXXXXX"));
    return dir;
}

// A port that accepts every step and never delivers a byte.
class QuietPort final : public SerialPortSeam
{
public:
    qint64 bytesWaiting() override { return 0; }
    int readByte() override { return -1; }
    bool isOpen() const override { return m_open; }
    bool close() override
    {
        m_open = false;
        return true;
    }
    void setPortName(int) override {}
    bool clear() override { return true; }
    bool setSettings(const LineSettings &) override { return true; }
    bool open() override
    {
        m_open = true;
        return true;
    }
    bool reopen() override { return false; }
    QStringList describePorts() override { return {}; }
    QString errorText() const override { return {}; }

private:
    bool m_open = false;
};

// Round numbers: 12 twips a character per point, 24 twips a line per point.
class RoundMeasurer final : public TextMeasurer
{
public:
    double textWidth(const QString &text, int size) override { return 12.0 * size * double(text.size()); }
    double textHeight(const QString &, int size) override { return 24.0 * size; }
};

class SilentMessageBox final : public MessageBox
{
public:
    void showMessage(const QString &, Icon) override { ++shown; }
    int shown = 0;
};

class AnswerFileChooser final : public FileChooser
{
public:
    std::optional<QString> answer;
    std::optional<QString> chooseFile(const Request &) override { return answer; }
};

// A store in memory, to compare what two stores of the same setup hold.
class MemoryStore final : public KeyValueStore
{
public:
    QString read(const QString &section, const QString &key, const QString &defaultValue) const override
    {
        return values.value(section + QLatin1Char('/') + key, defaultValue);
    }
    bool write(const QString &section, const QString &key, const QString &value) override
    {
        values.insert(section + QLatin1Char('/') + key, value);
        return true;
    }
    bool sync() override { return true; }

    QHash<QString, QString> values;
};

} // namespace oxel::fuzz
