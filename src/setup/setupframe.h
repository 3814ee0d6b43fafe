#pragma once

// A group frame of the setup window: an etched outline with its caption set
// into the top edge. Children are placed relative to the frame's corner.

#include <QString>
#include <QWidget>

namespace oxel {

class SetupFrame : public QWidget
{
    Q_OBJECT

public:
    explicit SetupFrame(const QString &caption, QWidget *parent = nullptr);

    QString caption() const { return m_caption; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_caption;
};

} // namespace oxel
