// Loading any file as a configuration file: nothing breaks, no caption
// comes in longer than a caption can be, and what a Save then writes loads
// back to the same setup (the second Save writes the same bytes).

#include "fuzzsupport.h"

#include "compose/captiontexts.h"
#include "settings/configfileformat.h"
#include "settings/configfiles.h"
#include "setup/session.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <memory>

using namespace oxel;
using oxel::fuzz::check;

namespace {

QString path(const char *name)
{
    return fuzz::scratch().filePath(QString::fromLatin1(name));
}

// A short write counts as a failure, so a cut-off file is not taken for the input.
bool writeFile(const QString &file, QByteArrayView bytes)
{
    QFile out(file);
    return out.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           out.write(bytes.data(), bytes.size()) == bytes.size();
}

// A file that cannot be opened reads as empty, just like an empty file.
QByteArray readFile(const QString &file)
{
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

struct Program
{
    fuzz::QuietPort port;
    fuzz::RoundMeasurer measurer;
    fuzz::SilentMessageBox messages;
    Session session{port, measurer, messages};
    fuzz::AnswerFileChooser chooser;
    ConfigFiles files{session.colours, session.layouts, chooser, messages};

    bool load(const QString &file)
    {
        // The load takes no path, so the chooser's answer must be set first.
        chooser.answer = file;
        return files.loadConfigFile();
    }
    QByteArray save(const QString &file)
    {
        chooser.answer = file;
        check(files.saveConfigFile(), "a save failed");
        return readFile(file);
    }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::ensureApplication();
    fuzz::check(fuzz::scratch().isValid(), "no scratch folder");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // The view copies nothing and is valid only while the fuzzer's buffer is, that is, during this
    // call.
    const QByteArrayView input(reinterpret_cast<const char *>(data), qsizetype(size));

    // The pure reader first: it must take anything.
    CaptionTexts defaults;
    const ConfigFileContent content = readConfigFile(input, defaults);
    check(content.layoutIndex >= 0 && content.layoutIndex <= 5, "layout out of range");

    const QString loaded = path("input.cfg");
    check(writeFile(loaded, input), "cannot write the input");

    Program program;
    // The result is ignored because arbitrary bytes may be refused; the checks below must hold
    // either way.
    program.load(loaded);
    for (const QString &caption : program.session.layouts.captionTexts())
        check(caption.size() <= MaxCaptionLength, "an overlong caption was loaded");
    check(program.session.layouts.layoutIndex() >= 0 && program.session.layouts.layoutIndex() <= 5,
          "layout out of range after a load");

    const QByteArray first = program.save(path("first.cfg"));
    // A fresh setup, so that equal bytes can only come from what the file holds and not from
    // values left by the first load.
    Program again;
    check(again.load(path("first.cfg")), "a saved file does not load");
    const QByteArray second = again.save(path("second.cfg"));
    // The two saves are compared with each other and not with the input, which need not look like
    // anything a save writes.
    check(first == second, "a saved setup does not load back to itself");
    return 0;
}
