/*
 * Decides whether a settings file may be handed to QSettings, going from the cheap looks to the
 * costly one: what kind of file the path leads to, how large it is, and only then what its text
 * holds. The first look that finds something wrong settles the verdict. The text goes to a scan
 * that tries each place where a value may begin and decodes a few characters there, so that
 * escaped spellings are compared in the form QSettings would see. Nothing is kept between calls.
 */
#include "platform/core/settingsfilecheck.h"

#include <QFile>

#include <array>
#include <string_view>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace oxel {

namespace {

// The first characters of the value that starts at `from`, decoded the way
// QSettings unescapes an INI value, except that blanks outside quotes are
// dropped everywhere, not only at the start and after a quote (more texts
// match, none is missed). Stops at a line's end or a comma, where a value
// or a list element ends.
std::u16string decodedStart(const QByteArray &text, qsizetype from, std::size_t wanted)
{
    std::u16string decoded;
    bool quoted = false;
    qsizetype i = from;
    const qsizetype end = text.size();
    auto isHex = [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    };
    // Only right for characters that isHex accepted. The comparisons lean on ASCII order, digits
    // before capitals before small letters: 'B' fails both tests and gives 66 - 65 + 10 = 11.
    auto hexValue = [](char c) { return c <= '9' ? c - '0' : (c >= 'a' ? c - 'a' + 10 : c - 'A' + 10); };
    while (i < end && decoded.size() < wanted) {
        const char c = text.at(i++);
        // A comma ends the value even inside quotes. That loses no match, as the caller starts
        // afresh after every comma.
        if (c == '\n' || c == '\r' || c == ',')
            break;
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        if (!quoted && (c == ' ' || c == '\t'))
            continue;
        if (c != '\\') {
            // Through unsigned char, so that a byte above 127 is not sign-extended: 0xC3 becomes
            // 0x00C3, not 0xFFC3.
            decoded.push_back(char16_t(static_cast<unsigned char>(c)));
            continue;
        }
        if (i >= end)
            break;
        const char e = text.at(i++);
        static constexpr std::array<std::pair<char, char>, 11> Codes = {{{'a', '\a'},
                                                                         {'b', '\b'},
                                                                         {'f', '\f'},
                                                                         {'n', '\n'},
                                                                         {'r', '\r'},
                                                                         {'t', '\t'},
                                                                         {'v', '\v'},
                                                                         {'"', '"'},
                                                                         {'?', '?'},
                                                                         {'\'', '\''},
                                                                         {'\\', '\\'}}};
        // The flag is needed because a continue inside the inner loop would not reach the outer
        // one.
        bool coded = false;
        for (const auto &[code, value] : Codes) {
            if (e == code) {
                decoded.push_back(char16_t(value));
                coded = true;
                break;
            }
        }
        if (coded)
            continue;
        // Numeric escapes run as long as digits follow; Qt keeps 16 bits of them.
        if (e == 'x' && i < end && isHex(text.at(i))) {
            // Higher bits fall out at the top: \x10040 runs through 0x1004 to 0x0040, which is
            // '@', so \x10040Variant( is found as well. The 'V' is no hex digit and ends the
            // number.
            char16_t value = 0;
            while (i < end && isHex(text.at(i)))
                value = char16_t((value << 4) + hexValue(text.at(i++)));
            decoded.push_back(value);
        } else if (e >= '0' && e <= '7') {
            // Octal, with the first digit already taken: \100 goes 1, 8, 64 and is '@' too.
            auto value = char16_t(e - '0');
            while (i < end && text.at(i) >= '0' && text.at(i) <= '7')
                value = char16_t((value << 3) + (text.at(i++) - '0'));
            decoded.push_back(value);
        }
        // Anything else after a backslash (a line break included) stands for nothing.
    }
    return decoded;
}

#ifdef Q_OS_UNIX
QString kindOf(mode_t mode)
{
    if (S_ISFIFO(mode))
        return QStringLiteral("a FIFO");
    if (S_ISDIR(mode))
        return QStringLiteral("a directory");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("a device");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    return QStringLiteral("not a regular file");
}
#endif

} // namespace

bool holdsSerialisedValue(const QByteArray &text)
{
    static constexpr std::u16string_view Markers[] = {u"@Variant(", u"@DateTime("};
    // The length of the longer marker, "@DateTime("; "@Variant(" has 9. A longer marker needs this
    // raised, or it could never match.
    constexpr std::size_t Longest = 10;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i > 0) {
            const char before = text.at(i - 1);
            if (before != '=' && before != ',' && before != '\n' && before != '\r')
                continue;
        }
        // In "k=1, @Variant(" the start after '=' yields only "1"; the one after the comma drops
        // the blank and yields the marker.
        const std::u16string start = decodedStart(text, i, Longest);
        for (const std::u16string_view marker : Markers) {
            if (std::u16string_view(start).substr(0, marker.size()) == marker)
                return true;
        }
    }
    return false;
}

SettingsFileCheck checkSettingsFile(const QString &fileName)
{
    using Verdict = SettingsFileCheck::Verdict;
    QByteArray text;
#ifdef Q_OS_UNIX
    const QByteArray path = QFile::encodeName(fileName);
    struct stat link = {};
    // lstat, not stat: a link to nothing would give ENOENT with stat and pass for a file not made
    // yet, which is usable.
    if (::lstat(path.constData(), &link) != 0)
        return errno == ENOENT ? SettingsFileCheck{}
                               : SettingsFileCheck{Verdict::NotARegularFile, QStringLiteral("not reachable")};
    struct stat target = link;
    const bool linked = S_ISLNK(link.st_mode);
    if (linked && ::stat(path.constData(), &target) != 0)
        return {Verdict::NotARegularFile, QStringLiteral("a link to nothing")};
    if (!S_ISREG(target.st_mode))
        return {Verdict::NotARegularFile,
                linked ? QStringLiteral("a link to ") + kindOf(target.st_mode) : kindOf(target.st_mode)};
    if (target.st_size > MaxSettingsFileSize)
        return {Verdict::TooLarge, QStringLiteral("%1 bytes").arg(qint64(target.st_size))};
    // Opened without waiting, and looked at again once open: the path may
    // have changed since the look above.
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {}; // unreadable for this user: QSettings reads it as empty, as always
    QFile file;
    // fstat looks at the very file that will be read, whatever the path names by now. Opening the
    // QFile must stay last in this chain: once it succeeds it owns the descriptor, and before that
    // the ::close below has to release it.
    if (struct stat opened = {}; ::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) ||
                                 opened.st_size > MaxSettingsFileSize ||
                                 !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return {Verdict::NotARegularFile, QStringLiteral("changing while it was looked at")};
    }
    // One byte beyond the limit, so that a file that grew since fstat shows up as too large below
    // instead of being cut off unnoticed.
    text = file.read(MaxSettingsFileSize + 1);
#else
    // Here the kinds of file are not told apart; a missing file and one that does not open both
    // count as usable.
    QFile file(fileName);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return {};
    if (file.size() > MaxSettingsFileSize)
        return {Verdict::TooLarge, QStringLiteral("%1 bytes").arg(file.size())};
    text = file.read(MaxSettingsFileSize + 1);
#endif
    if (text.size() > MaxSettingsFileSize)
        return {Verdict::TooLarge, QStringLiteral("over %1 bytes").arg(MaxSettingsFileSize)};
    if (holdsSerialisedValue(text))
        return {Verdict::Unreadable, QStringLiteral("a value of serialised binary data")};
    return {};
}

} // namespace oxel
