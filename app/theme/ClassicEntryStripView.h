#pragma once

#include <QRectF>
#include <QWidget>

namespace zav {

// The narrow pale-yellow strip at the left of the sign-in and account forms, with the
// online presence icon and the logo. It looks the same in light and dark appearance.
class ClassicEntryStripView : public QWidget {
    Q_OBJECT
public:
    explicit ClassicEntryStripView(QWidget* parent = nullptr);

    static constexpr QRectF iconRect{9, 8, 32, 32};
    static constexpr QRectF logoRect{1, 43, 48, 24};
    static inline const QString logoText = QStringLiteral("ZAV\u00B2");

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace zav
