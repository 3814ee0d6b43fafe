#pragma once

// Answers for the two seams that need an operator: the file dialog and the
// message box. Everything else in these tests is real.

#include "platform/seams/filechooser.h"
#include "platform/seams/messagebox.h"

#include <QList>
#include <QStringList>

#include <optional>

namespace oxel::test {

class FakeFileChooser final : public FileChooser
{
public:
    // The next answer: a path to confirm, or nothing for a cancel.
    std::optional<QString> answer;
    QList<Request> requests;

    std::optional<QString> chooseFile(const Request &request) override
    {
        requests.append(request);
        return answer;
    }
};

class FakeMessageBox final : public MessageBox
{
public:
    QStringList texts;
    QList<Icon> icons;

    void showMessage(const QString &text, Icon icon) override
    {
        texts.append(text);
        icons.append(icon);
    }
};

} // namespace oxel::test
