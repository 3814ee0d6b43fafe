#pragma once

// Catches what the program logs while it lives, so a test can check that a
// failure says why. Messages of every level are caught, whatever the logging
// rules, for the categories named.

#include <QLoggingCategory>
#include <QStringList>

#include <utility>

namespace oxel::testing {

class LogCapture
{
public:
    struct Message
    {
        QtMsgType type;
        QString category;
        QString text;
    };

    explicit LogCapture(QStringList categories)
        : m_categories(std::move(categories))
    {
        s_current = this;
        m_previousFilter = QLoggingCategory::installFilter(&LogCapture::filter);
        m_previousHandler = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previousHandler);
        QLoggingCategory::installFilter(m_previousFilter);
        s_current = nullptr;
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    // The texts logged at `type` in `category`, in order.
    QStringList texts(QtMsgType type, const QString &category) const
    {
        QStringList out;
        for (const Message &m : m_messages) {
            if (m.type == type && m.category == category)
                out << m.text;
        }
        return out;
    }

private:
    static void filter(QLoggingCategory *category)
    {
        if (s_current->m_previousFilter)
            s_current->m_previousFilter(category);
        if (s_current->m_categories.contains(QLatin1StringView(category->categoryName()))) {
            for (QtMsgType t : {QtDebugMsg, QtInfoMsg, QtWarningMsg, QtCriticalMsg})
                category->setEnabled(t, true);
        }
    }
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        const QString category = QString::fromLatin1(context.category ? context.category : "");
        if (s_current->m_categories.contains(category))
            s_current->m_messages.push_back({type, category, text});
        else if (s_current->m_previousHandler)
            s_current->m_previousHandler(type, context, text);
    }

    static inline LogCapture *s_current = nullptr;
    QStringList m_categories;
    QList<Message> m_messages;
    QLoggingCategory::CategoryFilter m_previousFilter = nullptr;
    QtMessageHandler m_previousHandler = nullptr;
};

} // namespace oxel::testing
