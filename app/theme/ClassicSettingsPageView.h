#pragma once

#include <QString>
#include <QWidget>

namespace zav {

// A preferences page or dialog body: the panel colour with a group frame whose top line
// runs through the middle of the title and breaks around it.
class ClassicSettingsPageView : public QWidget {
    Q_OBJECT
public:
    // The title is fixed for the page's life; the creator sets the geometry afterwards.
    explicit ClassicSettingsPageView(const QString& title, QWidget* parent = nullptr);

    const QString& title() const { return m_title; }

    // Where the title is drawn, in widget coordinates: x 11, 2 pixels below the top edge,
    // the title's measured width plus 6 and its line height.
    QRectF titleRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const QString m_title;
};

} // namespace zav
