#pragma once

#include <QWidget>

namespace zav {

// The sunken well behind a list, the transcript or the composer: the list background with a
// dark outer and a light inner frame line. Windows put their scroll view inside, inset by 2.
class ClassicListFrameView : public QWidget {
    Q_OBJECT
public:
    explicit ClassicListFrameView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace zav
