#include "app/shell/StatusItem.h"

#include "app/shell/FreedesktopNotificationCenter.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

namespace zav {

namespace {

constexpr int iconSide = 16;
// Tray icons are scaled to the panel's size; drawing at twice the size keeps the count legible.
constexpr int traySide = 2 * iconSide;

QImage sized(const QImage& image)
{
    if (image.isNull())
        return {};
    return image.scaled(iconSide, iconSide, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage drawTrayImage(const QImage& image, const QString& count)
{
    QImage canvas(traySide, traySide, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!image.isNull())
        painter.drawImage(QRect(0, 0, traySide, traySide), image);
    if (count.isEmpty())
        return canvas;

    QFont font = QApplication::font();
    font.setBold(true);
    font.setPixelSize(13);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    const int height = 16;
    const int width = qMin(traySide, qMax(height, metrics.horizontalAdvance(count) + 6));
    const QRectF badge(traySide - width, traySide - height, width, height);
    QPainterPath path;
    path.addRoundedRect(badge, height / 2.0, height / 2.0);
    painter.fillPath(path, QColor(0xC8, 0x1E, 0x1E));
    painter.setPen(Qt::white);
    painter.drawText(badge, Qt::AlignCenter, count);
    return canvas;
}

} // namespace

QString statusLabel(PresenceStatus presence, qint64 unreadCount)
{
    QString label = QStringLiteral("Murvale — ") + displayName(presence);
    if (unreadCount >= 1)
        label += QStringLiteral(", ") + QString::number(unreadCount) + QStringLiteral(" unread");
    return label;
}

QImage statusImage(const PresenceImageSource& images, PresenceStatus presence, MacVisualSkin skin)
{
    QImage image = images(presence, skin == MacVisualSkin::oldStyleLegacy);
    if (image.isNull())
        image = images(presence, false);
    if (image.isNull()) {
        const QIcon applicationIcon = QApplication::windowIcon();
        if (!applicationIcon.isNull())
            image = applicationIcon.pixmap(iconSide, iconSide).toImage();
    }
    return sized(image);
}

StatusItem::StatusItem(PresenceImageSource images, QMenu* menu, QObject* parent)
    : QObject(parent)
    , m_images(std::move(images))
{
    m_trayIcon.setContextMenu(menu);
    connect(&m_trayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            emit clicked();
    });
}

void StatusItem::apply(const MacStatusItemPresentation& presentation)
{
    m_presentation = presentation;
    m_title = presentation.unreadCount >= 1 ? QString::number(presentation.unreadCount) : QString();
    m_toolTip = statusLabel(presentation.presence, presentation.unreadCount);
    m_image = statusImage(m_images, presentation.presence, presentation.skin);
    m_trayImage = drawTrayImage(m_image, m_title);
    m_trayIcon.setIcon(QIcon(QPixmap::fromImage(m_trayImage)));
    m_trayIcon.setToolTip(m_toolTip);
}

void StatusItem::showMessage(const UserNotification& notification)
{
    m_lastMessage = notification;
    showInTray(m_trayIcon, notification);
}

} // namespace zav

#include "moc_StatusItem.cpp"
