#include "monitor/monitorwindow.h"

#include "board/displaycover.h"
#include "board/frameage.h"
#include "platform/gui/twips.h"

#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>
#include <QtMath>

#include <chrono>

namespace oxel {

MonitorWindow::MonitorWindow(Board &board, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_board(board)
{
    setWindowTitle(QStringLiteral("Monitorfenster"));
    setMinimumSize(160, 120);
    resize(480, 320);

    auto *layout = new QVBoxLayout(this);
    layout->addStretch(1);
    m_age = new QLabel(this);
    m_age->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_age);
    // Below the age, so the picture ends above the age as before.
    m_noticeLine = new QLabel(this);
    m_noticeLine->setObjectName(QStringLiteral("noticeLine"));
    m_noticeLine->setAlignment(Qt::AlignCenter);
    m_noticeLine->setWordWrap(true);
    QPalette noticeColours = m_noticeLine->palette();
    noticeColours.setColor(QPalette::Window, QColor(160, 0, 0));
    noticeColours.setColor(QPalette::WindowText, Qt::white);
    m_noticeLine->setPalette(noticeColours);
    m_noticeLine->setAutoFillBackground(true);
    m_noticeLine->hide();
    layout->addWidget(m_noticeLine);

    m_repaintTimer.setSingleShot(true);
    m_repaintTimer.setInterval(RepaintIntervalMs);
    connect(&m_repaintTimer, &QTimer::timeout, this, &MonitorWindow::repaintPicture);
    m_ageTimer.setInterval(1000);
    connect(&m_ageTimer, &QTimer::timeout, this, &MonitorWindow::showAge);
    showAge();
}

MonitorWindow::~MonitorWindow()
{
    if (m_viewer)
        m_board.removeViewer(m_viewer);
}

void MonitorWindow::showEvent(QShowEvent *event)
{
    // A viewer only while shown: a closed monitor costs the board nothing.
    if (!m_viewer)
        m_viewer = m_board.addViewer([this] { boardChanged(); });
    repaintPicture();
    m_ageTimer.start();
    QWidget::showEvent(event);
}

void MonitorWindow::hideEvent(QHideEvent *event)
{
    if (m_viewer)
        m_board.removeViewer(m_viewer);
    m_viewer = 0;
    m_repaintTimer.stop();
    m_ageTimer.stop();
    QWidget::hideEvent(event);
}

void MonitorWindow::boardChanged()
{
    // The first change after a quiet spell waits out the interval, so a
    // stream of frames costs ten paints a second whatever its rate.
    if (!m_repaintTimer.isActive())
        m_repaintTimer.start();
}

QRect MonitorWindow::pictureArea() const
{
    const QRect label = m_age->geometry();
    return QRect(QPoint(0, 0), QPoint(width() - 1, label.top() - 1 - layout()->spacing()));
}

// The picture is painted in device pixels and copied pixel for pixel, so it
// is as sharp as the screen at any device pixel ratio.
QRect MonitorWindow::pictureDeviceRect() const
{
    const qreal ratio = devicePixelRatioF();
    const QRect area = pictureArea();
    const QRect device(QPoint(qFloor(area.left() * ratio), qFloor(area.top() * ratio)),
                       QPoint(qCeil((area.right() + 1) * ratio) - 1, qCeil((area.bottom() + 1) * ratio) - 1));
    QRect r(QPoint(), m_picture.size());
    r.moveCenter(device.center());
    return r;
}

QRect MonitorWindow::pictureRect() const
{
    const qreal ratio = devicePixelRatioF();
    const QRect r = pictureDeviceRect();
    return QRect(QPoint(qFloor(r.left() / ratio), qFloor(r.top() / ratio)),
                 QPoint(qCeil((r.right() + 1) / ratio) - 1, qCeil((r.bottom() + 1) / ratio) - 1));
}

void MonitorWindow::setCover(DisplayCover *cover)
{
    if (m_cover)
        disconnect(m_cover, nullptr, this, nullptr);
    m_cover = cover;
    // Like a change of the board: at most ten pictures a second.
    if (m_cover)
        connect(m_cover, &DisplayCover::changed, this, [this] {
            if (isVisible() && !m_repaintTimer.isActive())
                m_repaintTimer.start();
        });
}

QString MonitorWindow::ageText() const
{
    return m_age->text();
}

void MonitorWindow::showNotice(const QString &text)
{
    m_noticeLine->setText(text);
    m_noticeLine->setVisible(!text.isEmpty());
    // The picture makes room for the line, or takes it back.
    layout()->activate();
    if (isVisible())
        repaintPicture();
}

void MonitorWindow::repaintPicture()
{
    if (m_viewer)
        (void)m_board.takeChanges(m_viewer);
    showAge();
    const Element &window = m_board[windowId()];
    const QRect area = pictureArea();
    if (window.width <= 0 || window.height <= 0 || area.width() < 1 || area.height() < 1) {
        m_picture = QImage();
        update();
        return;
    }
    // The display's shape, as large as the window allows, in device pixels.
    const qreal ratio = devicePixelRatioF();
    const QSize room(qFloor(area.width() * ratio), qFloor(area.height() * ratio));
    const QSize size =
        QSize(window.width, window.height).scaled(room, Qt::KeepAspectRatio).expandedTo({1, 1});
    // Texts take their size from the picture's dots per inch, lengths from
    // the screen's: both the same, so the picture is the display scaled.
    const QScreen *s = screen();
    const int dotsPerMeter = qRound((s ? s->logicalDotsPerInch() : 96.0) / 0.0254);
    const bool resized = m_picture.size() != size || m_picture.dotsPerMeterX() != dotsPerMeter;
    if (resized) {
        m_picture = QImage(size, QImage::Format_RGB32);
        m_picture.setDotsPerMeterX(dotsPerMeter);
        m_picture.setDotsPerMeterY(dotsPerMeter);
    }
    const BoardPainter::Canvas canvas{&m_picture, m_picture.rect(), s,
                                      size.width() / twipsToPixelsF(window.width, s)};
    QPainter painter(&m_picture);
    if (m_cover && m_cover->covers())
        m_cover->paintPreview(painter, m_picture.rect(), canvas.scale);
    else
        m_painter.paint(painter, QRegion(m_picture.rect()), m_painter.paintings(canvas), canvas);
    painter.end();
    if (resized)
        update();
    else
        update(pictureRect());
}

void MonitorWindow::showAge()
{
    const FrameAge age =
        frameAge(m_board.frameCount(), std::chrono::steady_clock::now() - m_board.lastFrameSteady());
    // Ten times a second the same text: a label told it again lays itself
    // out and repaints all the same.
    if (age.text != m_age->text())
        m_age->setText(age.text);
    if (age.silent == m_silentShown)
        return;
    m_silentShown = age.silent;
    // A silent device in red, so it is seen from across the desk.
    QPalette palette = m_age->palette();
    palette.setColor(QPalette::WindowText,
                     age.silent ? QColor(200, 0, 0) : this->palette().color(QPalette::WindowText));
    m_age->setPalette(palette);
}

void MonitorWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (isVisible())
        repaintPicture();
}

void MonitorWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // In device pixels, as the picture is.
    const qreal ratio = devicePixelRatioF();
    painter.setWorldTransform(QTransform::fromScale(1 / ratio, 1 / ratio));
    const QRect picture = pictureDeviceRect();
    const QRect all(0, 0, qCeil(width() * ratio), qCeil(height() * ratio));
    // Around the picture the window's own colour, like a frame.
    QRegion around = QRegion(all) - picture;
    for (const QRect &r : around)
        painter.fillRect(r, palette().color(QPalette::Window));
    if (!m_picture.isNull())
        painter.drawImage(picture.topLeft(), m_picture);
}

} // namespace oxel
