// Starting with any settings file, opened as the program opens its store
// (looked at first, platform/core/settingsfilecheck.h): nothing breaks,
// every value comes in held to its range, and restore, store, restore is a
// fixed point (what the next start stores is what this one stored).

#include "fuzzsupport.h"

#include "compose/captiontexts.h"
#include "platform/core/qsettingsstore.h"
#include "platform/core/usersettings.h"
#include "settings/configfiles.h"
#include "settings/storedsettings.h"
#include "setup/session.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdint>
#include <memory>

using namespace oxel;
using oxel::fuzz::check;

namespace {

// Restores a fresh session from a file holding the fuzzer's bytes, stores it in memory, then
// restores a second session from that memory and stores it again. The first result must keep its
// values in range, and the second must equal it. Each round builds its own Program, so the store
// is all that passes from one to the other.
struct Program
{
    fuzz::QuietPort port;
    fuzz::RoundMeasurer measurer;
    fuzz::SilentMessageBox messages;
    // Members are initialised in the order they are declared: port, measurer and messages have to
    // stand above the session built from them, and the session above files.
    Session session{port, measurer, messages};
    fuzz::AnswerFileChooser chooser;
    ConfigFiles files{session.colours, session.layouts, chooser, messages};

    fuzz::MemoryStore restoreAndStore(KeyValueStore &from)
    {
        restoreSettings(from, session, files, QString());
        fuzz::MemoryStore stored;
        check(storeSettings(stored, session), "storing failed");
        return stored;
    }
};

void checkRanges(const fuzz::MemoryStore &stored)
{
    static const QRegularExpression rgb(QStringLiteral("^(\\d{3})(\\d{3})(\\d{3})$"));
    for (int g = 1; g <= 5; ++g) {
        // A missing key reads as an empty text, which does not match, so a colour that was never
        // stored fails too.
        const auto m =
            rgb.match(stored.read(QStringLiteral("Settings"), QStringLiteral("data0%1").arg(g), {}));
        check(m.hasMatch(), "a colour is not stored as nine digits");
        for (int c = 1; c <= 3; ++c)
            check(m.captured(c).toInt() <= 255, "a colour channel is out of range");
    }
    for (int key = 6; key <= 19; ++key) {
        // Padded to two digits: key 6 reads data06, key 19 reads data19.
        const QString caption = stored.read(QStringLiteral("Settings"),
                                            QStringLiteral("data%1").arg(key, 2, 10, QLatin1Char('0')), {});
        check(caption.size() <= MaxCaptionLength, "an overlong caption was restored");
    }
    const QString portLayout = stored.read(QStringLiteral("Settings"), QStringLiteral("data20"), {});
    check(portLayout.size() == 3, "port and layout are not three digits");
    // "165" is port 16 with layout 5, the highest pair that passes.
    check(portLayout.left(2).toInt() <= 16 && portLayout.mid(2).toInt() <= 5, "port or layout out of range");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::ensureApplication();
    fuzz::check(fuzz::scratch().isValid(), "no scratch folder");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // A new name for every input: QSettings keeps parsed files by name.
    static quint64 serial = 0;
    const QString file = fuzz::scratch().filePath(QStringLiteral("settings-%1.conf").arg(++serial));
    {
        // The block closes the file, which flushes it, before the settings are opened from it. An
        // input of no bytes is valid.
        QFile out(file);
        check(out.open(QIODevice::WriteOnly), "cannot write the input");
        check(out.write(reinterpret_cast<const char *>(data), qint64(size)) == qint64(size), "short write");
    }

    fuzz::MemoryStore first;
    {
        QSettingsStore hostile(openSettingsFile(file));
        Program program;
        first = program.restoreAndStore(hostile);
    }
    QFile::remove(file);
    checkRanges(first);

    Program again;
    const fuzz::MemoryStore second = again.restoreAndStore(first);
    // Compares the whole tables, so a key present in only one of them fails as well.
    check(first.values == second.values, "restore, store, restore is not a fixed point");
    return 0;
}
